#include "foundation/TextLogFile.h"

#include "foundation/CStopWatch.h"
#include "foundation/DateText.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/Clock.h"
#include "platform/OwnFiles.h"
#include "platform/ProgramFolder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace Quarn {

TextLogFile::TextLogFile(QObject *parent)
    : QObject(parent)
{}

TextLogFile::~TextLogFile()
{
    if (m_open)
        CloseLogFile();
}

void TextLogFile::SetBufferSize(int size)
{
    m_bufferSize = std::max(size, 1);
    m_buffer.clear();
}

void TextLogFile::SetPathAndName(const QString &path)
{
    m_pathAndName = NormalisePath(path);
    m_dated = false;
}

void TextLogFile::SetSeparator(const QString &separator, bool escapeSeparator)
{
    m_separator = separator;
    m_escapeSeparator = escapeSeparator;
}

void TextLogFile::SetDatedPathAndName(const QString &folder, const QString &prefix)
{
    m_pathAndName = AddTrailingBackslash(folder) + prefix;
    m_dated = true;
}

void TextLogFile::OpenLogFile(const QString &path)
{
    if (!path.isEmpty())
        SetPathAndName(path);
    m_open = true;
}

void TextLogFile::EraseLogFile()
{
    if (m_dated)
        return;
    if (m_open)
        CloseLogFile();
    // The entry itself: a link at the log's name goes, not what it points at.
    (void)RemoveEntry(m_pathAndName);
}

void TextLogFile::CloseLogFile()
{
    WriteBuffer();
    m_open = false;
}

void TextLogFile::WriteToLog(const QString &text)
{
    if (!m_open)
        return;
    // Only a handler of MessageWritten can come back in here while a line is
    // being added; the line that comes back waits for that one to finish.
    for (int attempt = 0; m_busy && attempt < m_busyWaitAttempts; ++attempt)
        WaitLettingEventsRun(m_busyWaitMilliseconds);
    if (m_busy || !m_open)
        return;

    m_busy = true;
    const Entry entry{Clock::Now(), text};
    m_buffer.append(entry);
    emit MessageWritten(text, FormatTimeStamp(entry.time), m_id);
    if (m_buffer.size() >= m_bufferSize)
        WriteBuffer();
    m_busy = false;
}

void TextLogFile::SetBusyWait(int attempts, quint32 milliseconds)
{
    m_busyWaitAttempts = attempts;
    m_busyWaitMilliseconds = milliseconds;
}

void TextLogFile::WriteBuffer()
{
    if (m_buffer.isEmpty())
        return;
    QString path = m_pathAndName;
    if (m_dated) {
        // The dated name is the program's own: an existing file in another case is the same log.
        path += FormatDateText(m_buffer.constFirst().time, QStringLiteral("yymmdd"))
                + QStringLiteral(".LOG");
        const QFileInfo file(path);
        path = FileInFolderAnyCase(file.path(), file.fileName());
    }
    m_lastWrittenPath = path;

    QFile file(path);
    if (const QString failure = OpenToAppend(file, GroupReadFileMode); !failure.isEmpty()) {
        // The log cannot hold why it was not written: the first reason is
        // kept for whoever closes it, and every one goes to standard error.
        if (m_writeFailure.isEmpty())
            m_writeFailure = failure;
        qWarning().noquote() << failure;
    } else {
        QByteArray lines;
        for (const Entry &entry : std::as_const(m_buffer)) {
            QString text = entry.text;
            if (m_escapeSeparator && !m_separator.isEmpty() && text.contains(m_separator))
                text = u'"' + text + u'"';
            const QString line = m_timeStampFormat.isEmpty()
                                     ? text
                                     : FormatTimeStamp(entry.time) + m_separator + text;
            lines += line.toUtf8() + "\r\n";
        }
        // A failed write loses this batch; the log carries on with the next.
        file.write(lines);
    }
    m_buffer.clear();
}

QString TextLogFile::FormatTimeStamp(const QDateTime &time) const
{
    return m_timeStampFormat.isEmpty() ? QString() : FormatDateText(time, m_timeStampFormat);
}

} // namespace Quarn

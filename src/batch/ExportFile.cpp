#include "batch/ExportFile.h"

#include "batch/CodePage1252.h"
#include "batch/PendingExportFiles.h"
#include "foundation/AppError.h"
#include "foundation/basDiskFunctions1.h"

#include <QFile>

#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

ExportFile::ExportFile(QString path)
    : m_path(std::move(path))
{}

ExportFile::~ExportFile() = default;

void ExportFile::WriteLine(const QString &line)
{
    if (!m_file) {
        // A written file left by an interrupted export of the same name is
        // no one's: it is written afresh.
        m_file = std::make_unique<QFile>(ExportPartPath(m_path));
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const QString reason = m_file->errorString();
            m_file.reset();
            Raise(reason);
        }
        m_hasLines = true;
    }
    // One buffer for every line: its room is made once.
    m_line.resize(0);
    AppendWindows1252(m_line, line);
    m_line.append("\r\n", 2);
    if (m_file->write(m_line) != m_line.size())
        Raise(m_file->errorString());
}

void ExportFile::Close()
{
    if (!m_file || !m_file->isOpen())
        return;
    if (!m_file->flush())
        Raise(m_file->errorString());
    if (::fsync(m_file->handle()) != 0)
        Raise(u"the file could not be written to the disk"_s);
    m_file->close();
    if (m_file->error() != QFileDevice::NoError)
        Raise(m_file->errorString());
}

void ExportFile::Discard()
{
    if (!m_file)
        return;
    m_file->close();
    const bool removed = !m_file->exists() || m_file->remove();
    const QString reason = m_file->errorString();
    m_file.reset();
    if (!removed)
        Raise(reason);
}

void ExportFile::Raise(const QString &reason, std::source_location where) const
{
    throw AppError(static_cast<std::int32_t>(FileErrorNumber::PathFileAccess),
                   u"Path/File access error: %1 (%2)"_s.arg(m_path, reason),
                   u"ExportFile"_s,
                   where);
}

} // namespace Quarn

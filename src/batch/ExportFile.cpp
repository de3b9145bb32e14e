/*
 * Gathers the lines of one export in a memory buffer and passes them in blocks to a held file,
 * which the first line creates. Both kinds of line end in EndLine, and WriteOut alone writes and
 * hashes, so the digest covers the bytes handed to the file. Close comes after the last line: it
 * writes the rest, flushes and fixes the digest. Discard is the other way out, and failures leave
 * through Raise as an AppError.
 */
#include "batch/ExportFile.h"

#include "batch/CodePage1252.h"
#include "batch/PendingExportFiles.h"
#include "foundation/AppError.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/HeldFile.h"
#include "platform/OwnFiles.h"

#include <QFileInfo>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// The lines are written to the file in blocks of this size.
constexpr qsizetype WriteBlockBytes = 64 * 1024;

} // namespace

ExportFile::ExportFile(QString path)
    : m_path(std::move(path))
{}

ExportFile::~ExportFile() = default;

QString ExportFile::PartName() const
{
    return QFileInfo(ExportPartPath(m_path)).fileName();
}

QString ExportFile::Folder() const
{
    return QFileInfo(m_path).path();
}

void ExportFile::Open()
{
    // A written file left by an interrupted export of the same name is no
    // one's: it is written afresh, and a link at its name is not followed.
    QString failure;
    m_file = HeldFile::Create(Folder(), PartName(), GroupReadFileMode, failure);
    if (!m_file)
        Raise(failure);
    // A block is written out once the buffer reaches its size, so the last line may run past it;
    // the extra 1024 bytes take that line without a new allocation.
    m_buffer.reserve(WriteBlockBytes + 1024);
    // Set after the creation succeeded, so a failed Open leaves HasLines false.
    m_hasLines = true;
}

void ExportFile::WriteLine(const QString &line)
{
    if (!m_file)
        Open();
    AppendWindows1252(m_buffer, line);
    EndLine();
}

void ExportFile::WriteEncodedLine(QByteArrayView line)
{
    if (!m_file)
        Open();
    m_buffer.append(line);
    EndLine();
}

void ExportFile::EndLine()
{
    m_buffer.append("\r\n", 2);
    if (m_buffer.size() >= WriteBlockBytes)
        WriteOut();
}

void ExportFile::WriteOut()
{
    if (const QString failure = m_file->Write(m_buffer.constData(), m_buffer.size());
        !failure.isEmpty())
        Raise(u"Could not write "_s + PartName() + u": "_s + failure);
    m_hash.addData(m_buffer);
    // Emptied by resize, which keeps the reserved room for the next block.
    m_buffer.resize(0);
}

void ExportFile::Close()
{
    // A digest marks the file as closed, so a second call does nothing.
    if (!m_file || !m_digest.isEmpty())
        return;
    WriteOut();
    if (const QString failure = m_file->Flush(); !failure.isEmpty())
        Raise(u"Could not write "_s + PartName() + u" to the disk: "_s + failure);
    m_digest = m_hash.result().toHex();
}

void ExportFile::Discard()
{
    m_buffer.resize(0);
    if (!m_file)
        return;
    const QString failure = m_file->RemoveIfAt(PartName());
    // Let go before the failure is raised, so a second Discard finds nothing to do.
    m_file.reset();
    if (!failure.isEmpty())
        Raise(failure, Left::PartStays);
}

void ExportFile::Raise(const QString &failure, Left left, std::source_location where) const
{
    const QString follows =
        left == Left::PartStays
            ? u"; the part-written file stays at that name, and its rows wait for the next "
              "export."_s
            : u"; "_s + QFileInfo(m_path).fileName()
                  + u" is not put in place, and its rows wait for the next export."_s;
    throw AppError(static_cast<std::int32_t>(FileErrorNumber::PathFileAccess),
                   WithExportFolder(u"Path/File access error: "_s + failure + follows, Folder()),
                   u"ExportFile"_s,
                   where);
}

} // namespace Quarn

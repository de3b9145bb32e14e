#include "batch/ExportFile.h"

#include "batch/CodePage1252.h"
#include "batch/PendingExportFiles.h"
#include "foundation/AppError.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/OwnFiles.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// The lines are written to the file in blocks of this size.
constexpr qsizetype WriteBlockBytes = 64 * 1024;

} // namespace

ExportFile::ExportFile(QString path)
    : m_path(std::move(path))
{}

ExportFile::~ExportFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void ExportFile::Open()
{
    // A written file left by an interrupted export of the same name is no
    // one's: it is written afresh, and a link at its name is not followed.
    QString failure;
    m_descriptor = CreateAfresh(ExportPartPath(m_path), GroupReadFileMode, failure);
    if (m_descriptor < 0)
        Raise(failure);
    m_buffer.reserve(WriteBlockBytes + 1024);
    m_hasLines = true;
}

void ExportFile::WriteLine(const QString &line)
{
    if (m_descriptor < 0)
        Open();
    AppendWindows1252(m_buffer, line);
    m_buffer.append("\r\n", 2);
    if (m_buffer.size() >= WriteBlockBytes)
        WriteOut();
}

void ExportFile::WriteOut()
{
    const char *data = m_buffer.constData();
    qsizetype left = m_buffer.size();
    // A write that the system cuts short (a full disk) is followed by one
    // that fails with the reason.
    while (left > 0) {
        const ssize_t written = ::write(m_descriptor, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            RaiseSystemError(errno);
        }
        data += written;
        left -= written;
    }
    m_buffer.resize(0);
}

void ExportFile::Close()
{
    if (m_descriptor < 0)
        return;
    WriteOut();
    if (::fsync(m_descriptor) != 0)
        RaiseSystemError(errno);
    struct stat written
    {};
    if (::fstat(m_descriptor, &written) != 0)
        RaiseSystemError(errno);
    m_written = {written.st_dev, written.st_ino, true};
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    if (::close(descriptor) != 0)
        RaiseSystemError(errno);
}

void ExportFile::Discard()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    m_buffer.resize(0);
    if (!m_hasLines)
        return;
    if (const QString failure = RemoveEntry(ExportPartPath(m_path)); !failure.isEmpty())
        Raise(failure);
}

bool WrittenFile::StandsAt(const QString &path) const
{
    struct stat named
    {};
    return closed && ::lstat(QFile::encodeName(path).constData(), &named) == 0
           && S_ISREG(named.st_mode) && named.st_dev == device && named.st_ino == inode;
}

void ExportFile::Raise(const QString &reason, std::source_location where) const
{
    throw AppError(static_cast<std::int32_t>(FileErrorNumber::PathFileAccess),
                   u"Path/File access error: %1 (%2)"_s.arg(m_path, reason),
                   u"ExportFile"_s,
                   where);
}

void ExportFile::RaiseSystemError(int error, std::source_location where) const
{
    Raise(qt_error_string(error), where);
}

} // namespace Quarn

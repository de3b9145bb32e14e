#include "batch/ExportFile.h"

#include "batch/CodePage1252.h"
#include "batch/PendingExportFiles.h"
#include "foundation/AppError.h"
#include "foundation/basDiskFunctions1.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Owner read and write, group read: a collecting system reads the files
// through the group, nobody else at all.
constexpr mode_t ExportFileMode = S_IRUSR | S_IWUSR | S_IRGRP;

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
    // one's: it is written afresh.
    const QByteArray part = QFile::encodeName(ExportPartPath(m_path));
    m_descriptor =
        ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ExportFileMode);
    if (m_descriptor < 0)
        RaiseSystemError(errno);
    // Such a file keeps the mode it was made with, perhaps a wider one.
    struct stat status
    {};
    if (::fstat(m_descriptor, &status) != 0)
        RaiseSystemError(errno);
    if ((status.st_mode & 07777 & ~ExportFileMode) != 0
        && ::fchmod(m_descriptor, status.st_mode & ExportFileMode) != 0)
        RaiseSystemError(errno);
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
    const QByteArray part = QFile::encodeName(ExportPartPath(m_path));
    if (::unlink(part.constData()) != 0 && errno != ENOENT)
        RaiseSystemError(errno);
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

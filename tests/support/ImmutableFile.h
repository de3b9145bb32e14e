#pragma once

#include "FileContents.h"

#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Quarn {

// Sets or clears the immutable flag of a file or a folder: an immutable file
// cannot be replaced, renamed or removed, while the rest of its folder can;
// nothing in an immutable folder can be made, renamed or removed, whoever
// asks. False when the file system has no such flag or the account may not
// set it (it takes root).
inline bool SetImmutable(const QString &path, bool immutable)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int flags = 0;
    bool set = file >= 0 && ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    set = set && ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    if (file >= 0)
        ::close(file);
    return set;
}

// Whether files in the folder can be made immutable here. The probe has a
// name of its own: tests side by side may ask of the same folder.
inline bool ImmutableFilesIn(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/immutable-probe-XXXXXX"));
    return probe.open() && SetImmutable(probe.fileName(), true)
           && SetImmutable(probe.fileName(), false);
}

} // namespace Quarn

#include "platform/OwnFiles.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// A folder nested deeper than this in a folder the program made is none of
// its making: the removal stops there rather than run out of descriptors.
constexpr int DeepestFolder = 64;

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

QString Reason(const QString &what, const QString &path, int error)
{
    return what + u" "_s + path + u": "_s + qt_error_string(error);
}

QString LinkRefused(const QString &path)
{
    return u"A symbolic link stands at "_s + path + u"; it is not followed"_s;
}

// Removes everything inside the open folder; closes it.
QString EmptyFolder(int folder, const QString &path, int depth)
{
    DIR *listing = ::fdopendir(folder);
    if (!listing) {
        const int error = errno;
        ::close(folder);
        return Reason(u"Could not list"_s, path, error);
    }
    QString failure;
    while (failure.isEmpty()) {
        errno = 0;
        const dirent *entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0)
                failure = Reason(u"Could not list"_s, path, errno);
            break;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString inside = path + u"/"_s + QFile::decodeName(name);
        struct stat status
        {};
        if (::fstatat(::dirfd(listing), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            failure = Reason(u"Could not look at"_s, inside, errno);
            break;
        }
        if (S_ISDIR(status.st_mode)) {
            if (depth >= DeepestFolder) {
                failure = u"Folders nested too deep in "_s + path;
                break;
            }
            const int child = ::openat(::dirfd(listing),
                                       name.constData(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                failure = Reason(u"Could not open"_s, inside, errno);
                break;
            }
            failure = EmptyFolder(child, inside, depth + 1);
            if (failure.isEmpty()
                && ::unlinkat(::dirfd(listing), name.constData(), AT_REMOVEDIR) != 0)
                failure = Reason(u"Could not remove"_s, inside, errno);
        } else if (::unlinkat(::dirfd(listing), name.constData(), 0) != 0) {
            failure = Reason(u"Could not remove"_s, inside, errno);
        }
    }
    ::closedir(listing);
    return failure;
}

// The entry of the name in the open folder (AT_FDCWD: the name is a path)
// goes, never what a link there points at; path names it in the reason.
QString RemoveEntryAt(int folder, const QByteArray &entry, const QString &path)
{
    struct stat status
    {};
    // Nothing stands there, either, where a folder on the way is a file.
    if (::fstatat(folder, entry.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? QString()
                                                   : Reason(u"Could not look at"_s, path, errno);
    if (S_ISDIR(status.st_mode))
        return path + u" is a folder"_s;
    if (::unlinkat(folder, entry.constData(), 0) != 0 && errno != ENOENT)
        return Reason(u"Could not remove"_s, path, errno);
    return QString();
}

} // namespace

QString RemoveEntry(const QString &path)
{
    return RemoveEntryAt(AT_FDCWD, Native(path), path);
}

int CreateAfresh(const QString &path, mode_t mode, QString &failure)
{
    return CreateAfreshAt(AT_FDCWD, path, path, mode, failure);
}

int CreateAfreshAt(
    int folder, const QString &name, const QString &path, mode_t mode, QString &failure)
{
    const QByteArray entry = Native(name);
    failure = RemoveEntryAt(folder, entry, path);
    if (!failure.isEmpty())
        return -1;
    const int descriptor = ::openat(
        folder, entry.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor < 0) {
        // Something took the name between the removal and the creation: it
        // is left as it is.
        failure = Reason(u"Could not create"_s, path, errno);
        return -1;
    }
    // The umask may take more away; nothing (a folder's default access list)
    // may give more.
    struct stat status
    {};
    if (::fstat(descriptor, &status) != 0
        || ((status.st_mode & 07777 & ~mode) != 0
            && ::fchmod(descriptor, status.st_mode & mode) != 0)) {
        failure = Reason(u"Could not set the mode of"_s, path, errno);
        ::close(descriptor);
        ::unlinkat(folder, entry.constData(), 0);
        return -1;
    }
    failure.clear();
    return descriptor;
}

QString CreateAfresh(QFile &file, mode_t mode)
{
    const QString path = file.fileName();
    QString failure;
    const int descriptor = CreateAfresh(path, mode, failure);
    if (descriptor < 0)
        return failure;
    if (!file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return u"Could not write "_s + path + u": "_s + file.errorString();
    }
    return QString();
}

QString OpenToAppend(QFile &file, mode_t mode)
{
    const QString path = file.fileName();
    // Not blocking, so that a pipe at the name cannot hold the program until
    // someone reads it; it is refused below.
    const int descriptor =
        ::open(Native(path).constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
               mode);
    if (descriptor < 0) {
        if (errno == ELOOP)
            return LinkRefused(path);
        // A pipe nobody reads, or a device without its driver.
        if (errno == ENXIO)
            return path + u" is not a plain file; it is not written to"_s;
        return Reason(u"Could not open"_s, path, errno);
    }
    QString failure;
    struct stat status
    {};
    if (::fstat(descriptor, &status) != 0)
        failure = Reason(u"Could not look at"_s, path, errno);
    else if (!S_ISREG(status.st_mode))
        failure = path + u" is not a plain file; it is not written to"_s;
    else if (status.st_nlink > 1)
        failure = path + u" has other names (hard links); it is not written to"_s;
    else if ((status.st_mode & 07777 & ~mode) != 0
             && ::fchmod(descriptor, status.st_mode & mode) != 0)
        failure = Reason(u"Could not set the mode of"_s, path, errno);
    else if (::fcntl(descriptor, F_SETFL, O_APPEND) != 0)
        failure = Reason(u"Could not open"_s, path, errno);
    else if (!file.open(descriptor,
                        QIODevice::WriteOnly | QIODevice::Append,
                        QFileDevice::AutoCloseHandle))
        failure = u"Could not open "_s + path + u": "_s + file.errorString();
    if (!failure.isEmpty() && !file.isOpen())
        ::close(descriptor);
    return failure;
}

QString RemoveFolderTree(const QString &path)
{
    const QByteArray name = Native(path);
    const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        if (errno == ENOENT)
            return QString();
        if (errno == ELOOP || IsLinkEntry(path))
            return LinkRefused(path);
        return Reason(u"Could not open"_s, path, errno);
    }
    if (QString failure = EmptyFolder(folder, path, 0); !failure.isEmpty())
        return failure;
    // rmdir never follows a link that took the folder's place meanwhile.
    if (::rmdir(name.constData()) != 0)
        return Reason(u"Could not remove"_s, path, errno);
    return QString();
}

QString NarrowMode(const QString &path, mode_t allowed, mode_t *before, mode_t *after)
{
    const QByteArray name = Native(path);
    struct stat status
    {};
    if (::lstat(name.constData(), &status) != 0)
        return Reason(u"Could not look at"_s, path, errno);
    if (S_ISLNK(status.st_mode))
        return LinkRefused(path);
    const mode_t found = status.st_mode & 07777;
    const mode_t kept = S_ISGID | S_ISVTX;
    const mode_t narrowed = found & (allowed | kept);
    if (before)
        *before = found;
    if (after)
        *after = narrowed;
    if (narrowed == found)
        return QString();
    // AT_SYMLINK_NOFOLLOW refuses a link put in the entry's place since the
    // look above, instead of changing what it points at.
    if (::fchmodat(AT_FDCWD, name.constData(), narrowed, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == EOPNOTSUPP ? LinkRefused(path)
                                   : Reason(u"Could not set the mode of"_s, path, errno);
    return QString();
}

bool IsLinkEntry(const QString &path)
{
    struct stat status
    {};
    return ::lstat(Native(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool EntryExists(const QString &path)
{
    struct stat status
    {};
    return ::lstat(Native(path).constData(), &status) == 0;
}

bool IsPlainFileEntry(const QString &path)
{
    struct stat status
    {};
    return ::lstat(Native(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace Quarn

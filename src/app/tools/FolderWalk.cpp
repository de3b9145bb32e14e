/*
 * Opens a folder by walking its path from the root, so the descriptor handed back is the folder
 * that was looked at, not whatever its name leads to later. WalkToFolder keeps four things in
 * step: the descriptor reached, its path for messages, the parts still to walk and the links
 * followed. Each named part is looked at first, then made, replaced by its link's target, or
 * opened beneath the current descriptor. What the tool must not work through ends in a Refusal,
 * other failures in an AppError.
 */
#include "FolderWalk.h"

#include "foundation/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Links met on the way, at most, as the system allows.
constexpr int MostLinks = 40;

// The name must be a single part: O_NOFOLLOW refuses a link only at the last part of a path and
// would follow those before it.
Descriptor OpenChild(int folder, const QString &name)
{
    return Descriptor(::openat(
        folder, Native(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Descriptor OpenRoot()
{
    return Descriptor(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Makes the folder in its parent, writable by the account running the tool
// alone until its mode is set on the descriptor opened on it: whatever is
// put at the name in between (a link) is refused, never followed.
Descriptor MakeFolder(int parent, const QString &name, const QString &path)
{
    if (::mkdirat(parent, Native(name).constData(), 0700) != 0)
        throw AppError(AppErrorBase,
                       u"Could not create "_s + path + u": "_s + qt_error_string(errno));
    Descriptor made = OpenChild(parent, name);
    struct stat status = {};
    // A real folder swapped in by another account opens without trouble, so its owner is compared
    // as well.
    if (!made.IsOpen() || ::fstat(made.Get(), &status) != 0 || status.st_uid != ::geteuid())
        throw Refusal{path
                      + u" was replaced by another entry while it was made; nothing was "
                        "written into it"_s};
    if (::fchmod(made.Get(), FolderMode) != 0)
        throw AppError(AppErrorBase, u"Could not set the permissions of "_s + path);
    return made;
}

} // namespace

QByteArray Native(const QString &name)
{
    return QFile::encodeName(name);
}

QString Joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString AccountNameOrNumber(uid_t account)
{
    const passwd *entry = ::getpwuid(account);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(account);
}

// The sticky bit does not count here, unlike in CheckNoOtherAccountMoves: it stops others from
// moving entries, not from making a link. A folder of root's with mode 1777 gives false, as does
// one that cannot be looked at.
bool OnlyTrustedWrite(int folder)
{
    struct stat status = {};
    if (::fstat(folder, &status) != 0)
        return false;
    return (status.st_uid == 0 || status.st_uid == ::geteuid())
           && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The path is taken from the root even without a leading slash, so callers pass an absolute one.
Descriptor WalkToFolder(const QString &folder, const WalkRules &rules)
{
    QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    Descriptor current = OpenRoot();
    QString path = u"/"_s;
    if (rules.check)
        rules.check(current.Get(), path);
    int links = 0;
    while (!parts.isEmpty()) {
        const QString part = parts.takeFirst();
        const bool named = parts.isEmpty();
        if (part == u"."_s)
            continue;
        const bool up = part == u".."_s;
        // The name of a followed link is never added to path, so path holds real folders only and
        // cutting its last part agrees with what ".." opens. At the root it stays "/".
        const QString inside = up ? QFileInfo(path).path() : Joined(path, part);
        struct stat status = {};
        if (!up
            && ::fstatat(current.Get(), Native(part).constData(), &status, AT_SYMLINK_NOFOLLOW)
                   != 0) {
            if (errno != ENOENT || !rules.makeMissing)
                throw AppError(AppErrorBase,
                               u"Could not look at "_s + inside + u": "_s + qt_error_string(errno));
            current = MakeFolder(current.Get(), part, inside);
            path = inside;
            if (rules.check)
                rules.check(current.Get(), path);
            continue;
        }
        if (!up && S_ISLNK(status.st_mode)) {
            if (named && rules.refuseLinkAsFolder)
                throw Refusal{inside + u" is a symbolic link; give the folder it stands for"_s};
            if (!OnlyTrustedWrite(current.Get()))
                throw Refusal{inside
                              + u" is a symbolic link in a folder that another account owns "
                                "or may write; give the folder it stands for"_s};
            // Ends links that lead in a circle: the 41st is a failure.
            if (++links > MostLinks)
                throw AppError(AppErrorBase, inside + u": too many symbolic links"_s);
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t length =
                ::readlinkat(current.Get(), Native(part).constData(), target.data(), target.size());
            // readlinkat cuts a long target without saying so, so a full buffer counts as a
            // failure.
            if (length < 0 || length >= target.size())
                throw AppError(AppErrorBase, u"Could not read the link "_s + inside);
            target.truncate(length);
            const QString to = QFile::decodeName(target);
            // In /srv with "x" left after "data", and data leading to "../mnt/d", the parts become
            // "..", "mnt", "d", "x", and the walk ends in /mnt/d/x.
            parts = to.split(u'/', Qt::SkipEmptyParts) + parts;
            // A relative target starts in the folder that holds the link, which current still is.
            if (to.startsWith(u'/')) {
                current = OpenRoot();
                path = u"/"_s;
            }
            continue;
        }
        if (!up && !S_ISDIR(status.st_mode))
            throw AppError(AppErrorBase, inside + u" is not a folder"_s);
        Descriptor next = OpenChild(current.Get(), part);
        if (!next.IsOpen()) {
            if (errno == ELOOP || errno == ENOTDIR)
                throw Refusal{inside
                              + u" was replaced by a symbolic link or a file; give the "
                                "folder it stands for"_s};
            throw AppError(AppErrorBase,
                           u"Could not open "_s + inside + u": "_s + qt_error_string(errno));
        }
        current = std::move(next);
        path = inside;
        if (rules.check)
            rules.check(current.Get(), path);
    }
    return current;
}

} // namespace Quarn

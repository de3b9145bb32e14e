/*
 * Makes a randomly named folder in TMPDIR for the length of the object's life, then empties and
 * removes it. The constructor walks to TMPDIR with a check on each folder passed, makes the folder
 * there and keeps both descriptors open, since the destructor needs them again. CreateFile and
 * OpenFile work through the folder's descriptor. FilePath serves code that takes only a path,
 * which is why no folder above may be one in which another account can move entries.
 */
#include "PrivateWorkFolder.h"

#include "FolderWalk.h"
#include "foundation/AppError.h"

#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr mode_t PrivateMode = 0700;

// Refuses a folder on TMPDIR's way in which another account could move
// what the tool makes and put its own in its place.
void CheckNoOtherAccountMoves(int folder, const QString &path, const QString &tmpdir)
{
    struct stat status = {};
    if (::fstat(folder, &status) != 0)
        throw AppError(AppErrorBase,
                       u"Could not look at "_s + path + u": "_s + qt_error_string(errno));
    QString reason;
    // The owner is tested whatever the mode, because a sticky bit does not bind the folder's
    // owner, who may still rename any entry. A /tmp of root's with mode 1777 passes; the same
    // folder with 0777 is refused.
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        reason =
            path + u" belongs to another account ("_s + AccountNameOrNumber(status.st_uid) + u")"_s;
    else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0)
        reason = path + u" may be written by other accounts and has no sticky bit"_s;
    if (!reason.isEmpty())
        throw Refusal{u"TMPDIR "_s + tmpdir + u" is refused: "_s + reason
                      + u", so another account could move the tool's private folder there and "
                        "put its own in its place. Set TMPDIR to a folder that only root or "
                        "this account may change (/tmp will do)."_s};
}

QString RandomName()
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = u"quarn-prepare-folder-"_s;
    // Letters holds 62 characters and a closing zero, which the - 1 leaves out; bounded() stays
    // below its argument, so the index runs from 0 to 61.
    for (int i = 0; i < 12; ++i)
        name += QLatin1Char(Letters[QRandomGenerator::system()->bounded(int(sizeof Letters - 1))]);
    return name;
}

} // namespace

PrivateWorkFolder::PrivateWorkFolder(const QString &tmpdir)
    : m_tmpdirPath(tmpdir)
{
    WalkRules rules;
    rules.makeMissing = false;
    // TMPDIR may itself be a link, but WalkToFolder still follows it only out of a folder that
    // OnlyTrustedWrite accepts, and checks the folders of its target too.
    rules.refuseLinkAsFolder = false;
    rules.check = [&tmpdir](int folder, const QString &path) {
        CheckNoOtherAccountMoves(folder, path, tmpdir);
    };
    m_tmpdir = WalkToFolder(tmpdir, rules);
    // Only a name already taken leads to another round, with 101 tries at most; otherwise the
    // round ends with the folder open or with a throw.
    for (int attempt = 0; !m_folder.IsOpen(); ++attempt) {
        const QString name = RandomName();
        if (::mkdirat(m_tmpdir.Get(), Native(name).constData(), PrivateMode) != 0) {
            // Kept before the message is built, since calls made for it may change errno.
            const int error = errno;
            if (error == EEXIST && attempt < 100)
                continue;
            throw AppError(AppErrorBase,
                           u"Could not make a private folder in "_s + tmpdir + u": "_s
                               + qt_error_string(error)
                               + u". The tool makes its private folder in the folder TMPDIR "
                                 "names (/tmp when it names none): set TMPDIR to a folder this "
                                 "account may write, that only root or this account may "
                                 "change."_s);
        }
        m_name = name;
        m_path = Joined(tmpdir, name);
        m_folder = Descriptor(::openat(m_tmpdir.Get(),
                                       Native(name).constData(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status = {};
        // No other account can touch it there; whatever stands at the name
        // is checked all the same before anything goes into it.
        if (!m_folder.IsOpen() || ::fstat(m_folder.Get(), &status) != 0 || !S_ISDIR(status.st_mode)
            || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0
            || ::fchmod(m_folder.Get(), PrivateMode) != 0)
            throw Refusal{m_path
                          + u", the tool's private folder, was replaced by another entry while "
                            "it was made; nothing was written into it"_s};
    }
}

PrivateWorkFolder::~PrivateWorkFolder()
{
    if (!m_folder.IsOpen())
        return;
    // AT_REMOVEDIR takes an empty folder only, so the files go first.
    RemoveEntries();
    // Removed only while its name still leads to it.
    struct stat held = {};
    struct stat named = {};
    if (::fstat(m_folder.Get(), &held) == 0
        && ::fstatat(m_tmpdir.Get(), Native(m_name).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlinkat(m_tmpdir.Get(), Native(m_name).constData(), AT_REMOVEDIR);
}

QString PrivateWorkFolder::FilePath(const QString &name) const
{
    return Joined(m_path, name);
}

// failure is written only when the file could not be made, so callers pass an empty string and
// test it afterwards. O_EXCL makes a name already taken a failure.
Descriptor PrivateWorkFolder::CreateFile(const QString &name, QString &failure) const
{
    Descriptor file(::openat(m_folder.Get(),
                             Native(name).constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             0600));
    if (!file.IsOpen())
        failure = u"Could not create "_s + FilePath(name) + u": "_s + qt_error_string(errno);
    return file;
}

Descriptor PrivateWorkFolder::OpenFile(const QString &name, QString &failure) const
{
    Descriptor file(
        ::openat(m_folder.Get(), Native(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.IsOpen())
        failure = u"Could not open "_s + FilePath(name) + u": "_s + qt_error_string(errno);
    return file;
}

// Only files are ever made in it: a database, its journal, the settings
// file and the temporary files of their whole writes.
void PrivateWorkFolder::RemoveEntries() const
{
    // fdopendir takes over the descriptor and closedir closes it, so the listing gets one of its
    // own; m_folder is still needed for the unlinkat calls.
    const int listed = ::openat(m_folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *listing = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    // The names are gathered first so that nothing is removed while the folder is being read.
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(listing);
    // Without AT_REMOVEDIR a subfolder would stay, and the private folder around it with it.
    for (const QByteArray &name : std::as_const(names))
        ::unlinkat(m_folder.Get(), name.constData(), 0);
}

} // namespace Quarn

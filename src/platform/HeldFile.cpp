/*
 * Keeps a folder and one file in it open as two descriptors, and does all later work on the file
 * through that pair. Create or OpenOwn makes the pair; Write and Flush put bytes on the disk,
 * ReadDigest reads them back, and GiveName adds the final name. GiveName flushes only the folder's
 * entries, so a caller that needs the contents to survive a power cut calls Flush before it.
 * StandsAt is the shared test of identity: giving, renaming and removing a name all rest on it.
 */
#include "platform/HeldFile.h"

#include "platform/OwnFiles.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

QByteArray Native(const QString &name)
{
    return QFile::encodeName(name);
}

// The error comes in as a number because calls made in between may change errno. With "Could not
// read", "a.tmp" and EIO the text is "Could not read a.tmp: " and the system's words for EIO.
QString Reason(const QString &what, const QString &name, int error)
{
    return what + u" "_s + name + u": "_s + qt_error_string(error);
}

// The folder's entries on the disk; why not, in the system's words.
QString SyncFolder(int folder)
{
    // EINVAL and ENOTSUP mean that the file system has no sync for a folder, so they count as done
    // and not as a failure.
    if (::fsync(folder) == 0 || errno == EINVAL || errno == ENOTSUP)
        return QString();
    return u"Could not write the folder's entries to the disk: "_s + qt_error_string(errno);
}

// The folder as configured: a link on the way to it, or at its own name, is
// the administrator's choice of folder.
Descriptor OpenFolderAt(const QString &folder, QString &failure)
{
    Descriptor descriptor(::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.IsOpen())
        failure = u"Could not open the folder: "_s + qt_error_string(errno);
    return descriptor;
}

bool SameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Gives the open file a further name in the folder. Root may link a
// descriptor itself; any account may link the file its descriptor names
// through /proc. Neither follows or replaces anything at the name.
int LinkDescriptor(int file, int folder, const QByteArray &name)
{
    // An empty path with AT_EMPTY_PATH links the descriptor's own file. Without the needed
    // privilege the kernel answers ENOENT, so that error leads on to the way through /proc. EEXIST
    // and the like are final.
    if (::linkat(file, "", folder, name.constData(), AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOENT && errno != EPERM)
        return -1;
    char byDescriptor[64];
    std::snprintf(byDescriptor, sizeof byDescriptor, "/proc/self/fd/%d", file);
    // AT_SYMLINK_FOLLOW is needed because the /proc entry is itself a symbolic link: without it
    // the call would try to link that entry and not the open file.
    return ::linkat(AT_FDCWD, byDescriptor, folder, name.constData(), AT_SYMLINK_FOLLOW);
}

// A file system that links no file (FAT) or no descriptor.
bool LinksUnsupported(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

} // namespace

HeldFile::HeldFile(Descriptor folder, QString name, Descriptor file)
    : m_folder(std::move(folder))
    , m_name(std::move(name))
    , m_file(std::move(file))
{}

// Closes both descriptors and leaves every name of the file in place; an unwanted name has to be
// removed with RemoveIfAt before.
HeldFile::~HeldFile() = default;

std::unique_ptr<HeldFile>
HeldFile::Create(const QString &folder, const QString &name, mode_t mode, QString &failure)
{
    Descriptor folderDescriptor = OpenFolderAt(folder, failure);
    if (!folderDescriptor.IsOpen())
        return nullptr;
    Descriptor file(CreateAfreshAt(folderDescriptor.Get(), name, name, mode, failure));
    if (!file.IsOpen())
        return nullptr;
    return std::unique_ptr<HeldFile>(
        new HeldFile(std::move(folderDescriptor), name, std::move(file)));
}

std::unique_ptr<HeldFile>
HeldFile::OpenOwn(const QString &folder, const QString &name, QString &failure, bool *missing)
{
    // Stays false when the folder itself cannot be opened, even if it does not exist: missing
    // speaks only of the file's name.
    if (missing)
        *missing = false;
    Descriptor folderDescriptor = OpenFolderAt(folder, failure);
    if (!folderDescriptor.IsOpen())
        return nullptr;
    PlainFileAt opened = OpenPlainFileAt(folderDescriptor.Get(), Native(name));
    switch (opened.outcome) {
    case PlainFileAt::Outcome::Open:
        break;
    case PlainFileAt::Outcome::NotPlain:
        failure = NotPlainFile(name, opened.status.st_mode);
        return nullptr;
    case PlainFileAt::Outcome::NotLookedAt:
    case PlainFileAt::Outcome::NotOpened:
        if (missing)
            *missing = opened.error == ENOENT;
        failure =
            Reason(opened.outcome == PlainFileAt::Outcome::NotLookedAt ? u"Could not look at"_s
                                                                       : u"Could not open"_s,
                   name,
                   opened.error);
        return nullptr;
    }
    // The owner is compared with the effective account, the one under which the program creates
    // files.
    if (opened.status.st_uid != ::geteuid()) {
        failure = name + u" is another account's file"_s;
        return nullptr;
    }
    failure.clear();
    return std::unique_ptr<HeldFile>(
        new HeldFile(std::move(folderDescriptor), name, std::move(opened.file)));
}

QString HeldFile::Write(const char *data, qint64 size)
{
    return WriteAll(m_file.Get(), data, size);
}

QString HeldFile::Flush()
{
    return ::fsync(m_file.Get()) == 0 ? QString() : qt_error_string(errno);
}

// An empty result can only mean failure: a file of no bytes still has a digest, and each digest is
// 64 hex characters.
QByteArray HeldFile::ReadDigest(QString &failure) const
{
    QCryptographicHash digest(DigestAlgorithm);
    char block[64 * 1024];
    for (off_t at = 0;;) {
        // pread takes its own offset and leaves the descriptor's position alone, so a later Write
        // goes on where the last one ended. A file of 150000 bytes is read at 0, 65536 and 131072,
        // and the read at 150000 gives 0 and ends the loop.
        const ssize_t read = ::pread(m_file.Get(), block, sizeof block, at);
        if (read < 0) {
            if (errno == EINTR)
                continue;
            failure = Reason(u"Could not read"_s, m_name, errno);
            return QByteArray();
        }
        if (read == 0)
            break;
        digest.addData(QByteArrayView(block, read));
        at += read;
    }
    failure.clear();
    return digest.result().toHex();
}

// Device and inode are enough here because the open descriptor keeps the inode from being reused.
// A failed look counts as not standing there.
bool HeldFile::StandsAt(const QString &name) const
{
    struct stat held
    {};
    struct stat named
    {};
    return ::fstat(m_file.Get(), &held) == 0
           && ::fstatat(m_folder.Get(), Native(name).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISREG(named.st_mode) && SameFile(held, named);
}

QString HeldFile::NotStandingAt(const QString &name) const
{
    const QString &path = name;
    struct stat named
    {};
    QString what;
    if (::fstatat(m_folder.Get(), Native(name).constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        what = Reason(u"Could not look at"_s, path, errno);
    else if (!S_ISREG(named.st_mode))
        what = NotPlainFile(path, named.st_mode);
    else
        what = path + u" is not the file the program wrote"_s;
    return what;
}

QString HeldFile::TakenBy(const QString &to) const
{
    struct stat named
    {};
    // Empty when the look fails, for instance because the entry has gone again; callers then
    // report the system's error instead.
    if (::fstatat(m_folder.Get(), Native(to).constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return QString();
    return to + u" already exists ("_s + EntryKindInWords(named.st_mode)
           + u"); it is not replaced"_s;
}

QString HeldFile::GiveName(const QString &from, const QString &to, QString &unflushed)
{
    unflushed.clear();
    // Already there: another program renamed or linked it there, or an
    // earlier try got as far as the name.
    if (!StandsAt(to)) {
        if (!StandsAt(from))
            return NotStandingAt(from);
        const QByteArray target = Native(to);
        if (LinkDescriptor(m_file.Get(), m_folder.Get(), target) != 0) {
            // Saved at once, since the StandsAt and TakenBy calls below overwrite errno.
            const int error = errno;
            if (StandsAt(to)) {
                // Given the name by another program meanwhile.
            } else if (const QString taken = TakenBy(to); error == EEXIST && !taken.isEmpty()) {
                return taken;
            } else if (!StandsAt(from)) {
                // Gone from every name meanwhile: a file without a name
                // cannot be given one.
                return NotStandingAt(from);
            } else if (!LinksUnsupported(error) && error != ENOENT) {
                // Only errors that say linking is impossible here, or ENOENT (as without /proc),
                // go on to the rename; others, such as a full disk, end here.
                return u"Could not give "_s + from + u" the name "_s + to + u": "_s
                       + qt_error_string(error);
            } else if (const QString failure = RenameInPlace(from, to); !failure.isEmpty()) {
                return failure;
            }
        }
    }
    // Runs also when the name was already there, since an earlier try may have stopped before its
    // flush. A failed flush goes into unflushed alone, as the name itself has been given. After a
    // link the name from still stands; after a rename it is gone.
    unflushed = FlushFolder();
    return QString();
}

QString HeldFile::RenameInPlace(const QString &from, const QString &to)
{
    const QByteArray source = Native(from);
    const QByteArray target = Native(to);
    int renamed = ::renameat2(
        m_folder.Get(), source.constData(), m_folder.Get(), target.constData(), RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system that cannot refuse to replace: nothing may stand at
        // the name just before.
        struct stat named
        {};
        if (::fstatat(m_folder.Get(), target.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
            // Set by hand so that the branch below words this case like a refusal by renameat2
            // itself.
            errno = EEXIST;
        } else {
            renamed =
                ::renameat(m_folder.Get(), source.constData(), m_folder.Get(), target.constData());
        }
    }
    if (renamed != 0) {
        const int error = errno;
        if (StandsAt(to))
            return QString();
        if (const QString taken = TakenBy(to); error == EEXIST && !taken.isEmpty())
            return taken;
        return u"Could not rename "_s + from + u" to "_s + to + u": "_s + qt_error_string(error);
    }
    // A rename moves whatever stands at from, unlike a link made through the descriptor, so
    // success alone does not prove that this file was moved.
    if (StandsAt(to))
        return QString();
    // Another entry took the place of the written file between the look and
    // the rename: it goes back to where it stood.
    (void)::renameat2(
        m_folder.Get(), target.constData(), m_folder.Get(), source.constData(), RENAME_NOREPLACE);
    return from + u" was replaced while it was put in place"_s;
}

QString HeldFile::FlushFolder() const
{
    return SyncFolder(m_folder.Get());
}

QString HeldFile::FlushFolderAt(const QString &folder)
{
    QString failure;
    const Descriptor descriptor = OpenFolderAt(folder, failure);
    if (!descriptor.IsOpen())
        return failure;
    return SyncFolder(descriptor.Get());
}

QString HeldFile::RemoveIfAt(const QString &name) const
{
    if (!StandsAt(name))
        return QString();
    // ENOENT means that another program removed the name after the look, which is the result
    // wanted. The removal is not yet on the disk; FlushFolder sees to that.
    if (::unlinkat(m_folder.Get(), Native(name).constData(), 0) != 0 && errno != ENOENT)
        return Reason(u"Could not remove"_s, name, errno);
    return QString();
}

} // namespace Quarn

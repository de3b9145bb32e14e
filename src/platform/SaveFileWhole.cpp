#include "platform/SaveFileWhole.h"

#include "platform/FolderEntries.h"
#include "platform/OwnFiles.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 CopyBlockBytes = 1024 * 1024;
// What a whole-file write gathers before it gives it to the system.
constexpr qint64 PendingBytes = 64 * 1024;

QString SystemReason(int error)
{
    return qt_error_string(error);
}

// A file system that cannot flush a descriptor of this kind (some do not
// for folders) has nothing more to write: that is no failure.
bool FlushedOrUnsupported(int descriptor)
{
    if (::fsync(descriptor) == 0)
        return true;
    return errno == EINVAL || errno == ENOTSUP;
}

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// A folder of the program's own choosing, for the entries in it.
Descriptor OpenFolderOf(const QString &path, QString &failure)
{
    const QString folder = QFileInfo(path).absolutePath();
    Descriptor descriptor(::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.IsOpen())
        failure = u"Could not open the folder "_s + folder + u": "_s + SystemReason(errno);
    return descriptor;
}

// The file at the name itself, opened without following a link and without
// waiting on a pipe; anything but a plain file is refused.
Descriptor OpenPlainFile(int folder, const QString &path, QString &failure)
{
    PlainFileAt opened = OpenPlainFileAt(folder, Native(QFileInfo(path).fileName()));
    if (opened.outcome == PlainFileAt::Outcome::Open)
        return std::move(opened.file);
    if (opened.outcome == PlainFileAt::Outcome::NotPlain)
        failure = NotPlainFile(path, opened.status.st_mode) + u"; it is not put in place"_s;
    else
        failure = u"Could not open "_s + path + u": "_s + SystemReason(opened.error);
    return Descriptor();
}

QString FolderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// What a whole-file write adds to the name for its temporary file: a mark
// of the program's own that no person would give a copy of theirs, then
// random hexadecimal digits. Only a name of exactly this form is ever taken
// for a leftover: an administrator's "quarn.INI.original", ".bak", "~" or
// dated copy, or any other name beside the file, is never touched.
constexpr char TemporaryMark[] = ".~quarn-unfinished~";
constexpr int TemporaryDigits = 16;

QString TemporaryName(const QString &target)
{
    return target + QLatin1StringView(TemporaryMark)
           + u"%1"_s.arg(
               QRandomGenerator::system()->generate64(), TemporaryDigits, 16, QChar(u'0'));
}

// Whether the name is one that a whole-file write gave its temporary file:
// a name, the mark, and exactly the random digits.
bool IsTemporaryName(const QByteArray &name)
{
    const QByteArrayView mark(TemporaryMark);
    const qsizetype at = name.lastIndexOf(mark);
    if (at <= 0 || name.size() != at + mark.size() + TemporaryDigits)
        return false;
    for (qsizetype index = at + mark.size(); index < name.size(); ++index) {
        const char character = name.at(index);
        if ((character < '0' || character > '9') && (character < 'a' || character > 'f'))
            return false;
    }
    return true;
}

// Removes what earlier whole-file writes in the folder left when they
// stopped before their rename (a kill, a power cut), whatever name they
// wrote: plain files of this account at a temporary name (the program's
// mark, then the random digits) that no write holds locked any more. A link
// or another account's file at such a name is left as it is; nothing is
// followed, and no other name is touched.
void RemoveLeftoversIn(const QString &folderPath)
{
    const Descriptor folder(
        ::open(Native(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
        return;
    const int listed = ::dup(folder.Get());
    DIR *listing = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (IsTemporaryName(name))
            names.append(name);
    }
    ::closedir(listing);
    for (const QByteArray &name : std::as_const(names)) {
        const Descriptor file(::openat(
            folder.Get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened
        {};
        struct stat named
        {};
        if (!file.IsOpen() || ::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)
            || opened.st_uid != ::geteuid() || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::fstatat(folder.Get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(folder.Get(), name.constData(), 0);
    }
}

// Whether the descriptor is the file at the path, not a link or another
// file put there since.
bool StandsAt(int descriptor, const QByteArray &path)
{
    struct stat opened
    {};
    struct stat named
    {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.constData(), &named) == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

WholeFile::WholeFile(QString path, mode_t mode, FoundMode found)
    : m_target(std::move(path))
    , m_mode(mode)
    , m_found(found)
{}

WholeFile::~WholeFile()
{
    Cancel();
}

QString WholeFile::Open()
{
    m_pending.clear();
    m_writeFailure.clear();
    struct stat status
    {};
    const bool keep = m_found == FoundMode::Kept
                      && ::lstat(QFile::encodeName(m_target).constData(), &status) == 0
                      && S_ISREG(status.st_mode);
    RemoveLeftoversIn(FolderOf(m_target));
    // A name nobody else can have chosen, made only if nothing stands there.
    int descriptor = -1;
    QByteArray temporary;
    for (int attempt = 0; descriptor < 0 && attempt < 100; ++attempt) {
        temporary = QFile::encodeName(TemporaryName(m_target));
        descriptor = ::open(temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            keep ? status.st_mode & 0777 : m_mode);
        if (descriptor < 0 && errno != EEXIST)
            break;
        if (descriptor < 0)
            continue;
        // Held until it has its name: a write in the same folder elsewhere
        // takes a file it cannot lock for a live one, not for a leftover.
        // Where the file system gives no lock at all (NFS without its lock
        // service, some FUSE mounts: ENOLCK, EOPNOTSUPP and the like), no
        // clean-up can lock it either, and one removes only what it has
        // locked: the file is written unlocked.
        const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
        const bool lockable = held || errno == EWOULDBLOCK;
        if ((held || !lockable) && StandsAt(descriptor, temporary))
            break;
        // Taken for a leftover before it was locked: the clean-up that holds
        // it removes it, or has removed it already; another name is made.
        ::close(descriptor);
        descriptor = -1;
        errno = EEXIST;
    }
    if (descriptor < 0)
        return u"Could not create a file beside "_s + m_target + u": "_s + SystemReason(errno);
    m_temporary = QFile::decodeName(temporary);
    // A file found keeps its mode whatever the umask, as it was.
    if ((keep && ::fchmod(descriptor, status.st_mode & 0777) != 0)
        || !QFile::open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = SystemReason(errno);
        ::close(descriptor);
        ::unlink(temporary.constData());
        m_temporary.clear();
        return u"Could not write "_s + m_target + u": "_s + reason;
    }
    return QString();
}

QString WholeFile::Commit()
{
    QString failure;
    if (!isOpen())
        failure = u"Could not write "_s + m_target + u": it was not opened"_s;
    else if (!WritePending())
        failure = u"Could not write "_s + m_target + u": "_s + m_writeFailure;
    else if (!flush() || error() != QFileDevice::NoError)
        failure = u"Could not write "_s + m_target + u": "_s + errorString();
    else if (!FlushedOrUnsupported(handle()))
        failure = u"Could not write "_s + m_target + u" to the disk: "_s + SystemReason(errno);
    if (!failure.isEmpty()) {
        Cancel();
        return failure;
    }
    // Its lock lasts through the rename, on a descriptor of its own: until
    // the file has its name, no other write takes it for a leftover.
    const Descriptor locked(::dup(handle()));
    close();
    if (std::rename(QFile::encodeName(m_temporary).constData(),
                    QFile::encodeName(m_target).constData())
        != 0) {
        failure = u"Could not rename "_s + m_temporary + u" to "_s + m_target + u": "_s
                  + SystemReason(errno);
        Cancel();
        return failure;
    }
    m_temporary.clear();
    return SyncFolder(FolderOf(m_target));
}

void WholeFile::Cancel()
{
    m_pending.clear();
    close();
    if (m_temporary.isEmpty())
        return;
    ::unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
}

bool WholeFile::seek(qint64 position)
{
    return WritePending() && QFile::seek(position);
}

qint64 WholeFile::writeData(const char *data, qint64 length)
{
    if (!m_writeFailure.isEmpty())
        return -1;
    if (m_pending.size() + length < PendingBytes) {
        m_pending.append(data, length);
        return length;
    }
    return WritePending() && WriteToDescriptor(data, length) ? length : -1;
}

bool WholeFile::WritePending()
{
    const bool written = WriteToDescriptor(m_pending.constData(), m_pending.size());
    m_pending.clear();
    return written;
}

bool WholeFile::WriteToDescriptor(const char *data, qint64 length)
{
    if (!m_writeFailure.isEmpty())
        return false;
    m_writeFailure = WriteAll(handle(), data, length);
    if (m_writeFailure.isEmpty())
        return true;
    setErrorString(m_writeFailure);
    return false;
}

QString SyncFolder(const QString &folder)
{
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return u"Could not open the folder "_s + folder + u": "_s + SystemReason(errno);
    const bool flushed = FlushedOrUnsupported(descriptor);
    const int error = errno;
    ::close(descriptor);
    if (!flushed)
        return u"Could not write the folder "_s + folder + u" to the disk: "_s
               + SystemReason(error);
    return QString();
}

QString RenameDurably(const QString &from, const QString &to)
{
    QString failure;
    const Descriptor fromFolder = OpenFolderOf(from, failure);
    if (!fromFolder.IsOpen())
        return failure;
    const Descriptor toFolder = OpenFolderOf(to, failure);
    if (!toFolder.IsOpen())
        return failure;
    // Flushed through the descriptor that is renamed: never a second open by
    // name, which a link could send elsewhere or a pipe could hold.
    const Descriptor file = OpenPlainFile(fromFolder.Get(), from, failure);
    if (!file.IsOpen())
        return failure;
    if (!FlushedOrUnsupported(file.Get()))
        return u"Could not write "_s + from + u" to the disk: "_s + SystemReason(errno);
    const QByteArray fromName = Native(QFileInfo(from).fileName());
    struct stat opened
    {};
    struct stat named
    {};
    if (::fstat(file.Get(), &opened) != 0
        || ::fstatat(fromFolder.Get(), fromName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        return from + u" was replaced while it was put in place; it is not put in place"_s;
    if (::renameat(fromFolder.Get(),
                   fromName.constData(),
                   toFolder.Get(),
                   Native(QFileInfo(to).fileName()).constData())
        != 0)
        return u"Could not rename "_s + from + u" to "_s + to + u": "_s + SystemReason(errno);
    if (!FlushedOrUnsupported(toFolder.Get()))
        return u"Could not write the folder "_s + FolderOf(to) + u" to the disk: "_s
               + SystemReason(errno);
    if (FolderOf(from) != FolderOf(to) && !FlushedOrUnsupported(fromFolder.Get()))
        return u"Could not write the folder "_s + FolderOf(from) + u" to the disk: "_s
               + SystemReason(errno);
    return QString();
}

void RemoveUnfinishedWholeFiles(const QString &target)
{
    RemoveLeftoversIn(FolderOf(target));
}

void RemoveUnfinishedWholeFilesIn(const QString &folder)
{
    RemoveLeftoversIn(folder);
}

QString ReplaceWithCopy(const QString &source, const QString &target)
{
    WholeFile copy(target, OwnerOnlyFileMode);
    if (QString failure = copy.Open(); !failure.isEmpty())
        return failure;
    QFile sourceFile(source);
    if (!sourceFile.open(QIODevice::ReadOnly))
        return u"Could not read "_s + source + u": "_s + sourceFile.errorString();
    while (!sourceFile.atEnd()) {
        const QByteArray block = sourceFile.read(CopyBlockBytes);
        if (block.isEmpty() && sourceFile.error() != QFileDevice::NoError)
            return u"Could not read "_s + source + u": "_s + sourceFile.errorString();
        if (copy.write(block) != block.size())
            return u"Could not copy "_s + source + u" to "_s + target + u": "_s
                   + copy.errorString();
    }
    return copy.Commit();
}

} // namespace Quarn

#include "platform/FolderEntries.h"

#include "platform/FileNames.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const char TestFileName[] = "ZLQTEST.$$$";

qint64 Milliseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

qint64 Nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The file's state as a sighting, seen at no time yet.
FileSighting StateOf(const struct stat &status)
{
    FileSighting state;
    state.size = status.st_size;
    state.modifiedNs = Nanoseconds(status.st_mtim);
    state.changedNs = Nanoseconds(status.st_ctim);
    return state;
}

// The bytes of a name as a folder's listing gave it, whatever its encoding.
QByteArray Native(const QString &name)
{
    return FileNameBytes(name);
}

QString Reason(const QString &what, const QString &path, int error)
{
    return what + u" "_s + path + u": "_s + qt_error_string(error);
}

// A file system that cannot flush a descriptor of this kind (some do not
// for folders) has nothing more to write: that is no failure.
bool FlushedOrUnsupported(int descriptor)
{
    if (::fsync(descriptor) == 0)
        return true;
    return errno == EINVAL || errno == ENOTSUP;
}

// A lease break is told by SIGIO, with the descriptor (F_SETSIG), which
// would end the program by default. A writer that opens the file in the
// moment a lease is tried breaks it: it is let go at once, so that the
// writer's open waits for no import.
void LetLeaseGo(int, siginfo_t *signal, void *)
{
    const int saved = errno;
    if (signal)
        ::fcntl(signal->si_fd, F_SETLEASE, F_UNLCK);
    errno = saved;
}

void HearLeaseBreaks()
{
    static const bool heard = [] {
        struct sigaction action
        {};
        action.sa_sigaction = &LetLeaseGo;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_SIGINFO;
        return ::sigaction(SIGIO, &action, nullptr) == 0;
    }();
    (void)heard;
}

// The open file flags of a process's descriptor, from its fdinfo; -1 when
// they cannot be read.
long OpenFlags(int fdinfoFolder, const char *descriptor)
{
    const int info = ::openat(fdinfoFolder, descriptor, O_RDONLY | O_CLOEXEC);
    if (info < 0)
        return -1;
    char text[512];
    const ssize_t read = ::read(info, text, sizeof text - 1);
    ::close(info);
    if (read <= 0)
        return -1;
    text[read] = '\0';
    const char *flags = std::strstr(text, "flags:");
    return flags ? std::strtol(flags + 6, nullptr, 8) : -1;
}

bool ProcessWrites(const char *process, dev_t device, ino_t inode)
{
    const std::string base = std::string("/proc/") + process;
    const int descriptors = ::open((base + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptors < 0)
        return false;
    const Descriptor heldDescriptors(descriptors);
    const int fdinfo = ::open((base + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdinfo < 0)
        return false;
    const Descriptor heldFdinfo(fdinfo);
    Descriptor listed(::dup(descriptors));
    DIR *listing = listed.IsOpen() ? ::fdopendir(listed.Get()) : nullptr;
    if (!listing)
        return false;
    // Closed with the listing.
    (void)listed.Release();
    bool writes = false;
    while (const dirent *entry = ::readdir(listing)) {
        struct stat status
        {};
        if (entry->d_name[0] == '.' || ::fstatat(descriptors, entry->d_name, &status, 0) != 0
            || status.st_dev != device || status.st_ino != inode)
            continue;
        const long flags = OpenFlags(fdinfo, entry->d_name);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
            writes = true;
            break;
        }
    }
    ::closedir(listing);
    return writes;
}

std::atomic<qint64> &FileAgesAhead()
{
    static std::atomic<qint64> ahead = 0;
    return ahead;
}

// This computer's time of day, in milliseconds since the epoch: what its
// own file systems stamp a change with.
qint64 TimeOfDayMs()
{
    return QDateTime::currentMSecsSinceEpoch() + FileAgesAhead();
}

// Milliseconds since this computer's boot, counted through a suspend, on a
// clock that no setting of the time of day moves (NTP stepping it, an
// administrator, a virtual machine resumed): a wait measured on it is one
// that passed.
qint64 NowMs()
{
    timespec time{};
    if (::clock_gettime(CLOCK_BOOTTIME, &time) != 0)
        ::clock_gettime(CLOCK_MONOTONIC, &time);
    return Milliseconds(time) + FileAgesAhead();
}

QString WithSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

QString NotPlainFile(const QString &path, unsigned int mode)
{
    return path + u" is "_s + EntryKindInWords(mode) + u", not a plain file"_s;
}

QString EntryKindInWords(unsigned int mode)
{
    if (S_ISLNK(mode))
        return u"a symbolic link"_s;
    if (S_ISFIFO(mode))
        return u"a named pipe"_s;
    if (S_ISDIR(mode))
        return u"a folder"_s;
    if (S_ISSOCK(mode))
        return u"a socket"_s;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return u"a device"_s;
    return u"a plain file"_s;
}

QString NotPlainFileForWriting(const QString &path, LinkAtName link)
{
    const QByteArray name = Native(path);
    struct stat entry
    {};
    if (::lstat(name.constData(), &entry) != 0 || S_ISREG(entry.st_mode))
        return QString();
    if (!S_ISLNK(entry.st_mode))
        return NotPlainFile(path, entry.st_mode);
    if (link == LinkAtName::Replaced)
        return QString();
    struct stat target
    {};
    if (::stat(name.constData(), &target) != 0 || S_ISREG(target.st_mode))
        return QString();
    return path + u" is a symbolic link to "_s + EntryKindInWords(target.st_mode)
           + u", not a plain file"_s;
}

QString SyncDescriptor(int descriptor, const QString &path)
{
    if (FlushedOrUnsupported(descriptor))
        return QString();
    return Reason(u"Could not write to the disk"_s, path, errno);
}

QString WriteAll(int descriptor, const char *data, qint64 length)
{
    for (qint64 done = 0; done < length;) {
        const ssize_t written =
            ::write(descriptor, data + done, static_cast<size_t>(length - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return qt_error_string(written < 0 ? errno : ENOSPC);
        done += written;
    }
    return QString();
}

Descriptor::~Descriptor()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = other.Release();
    }
    return *this;
}

int Descriptor::Release()
{
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    return descriptor;
}

OpenFolder::OpenFolder(Descriptor descriptor, QString path)
    : m_descriptor(std::move(descriptor))
    , m_path(WithSlash(std::move(path)))
{}

std::shared_ptr<OpenFolder> OpenFolder::Open(const QString &path, QString &failure, bool *missing)
{
    QString name = path;
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    const int descriptor =
        ::open(Native(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (missing)
        *missing = descriptor < 0 && errno == ENOENT;
    if (descriptor < 0) {
        const int error = errno;
        struct stat status
        {};
        if (::lstat(Native(name).constData(), &status) == 0 && !S_ISDIR(status.st_mode))
            failure = name + u" is "_s + EntryKindInWords(status.st_mode)
                      + u", not a folder; it is not followed or used"_s;
        else
            failure = Reason(u"Could not open the folder"_s, name, error);
        return nullptr;
    }
    failure.clear();
    return std::shared_ptr<OpenFolder>(new OpenFolder(Descriptor(descriptor), name));
}

std::shared_ptr<OpenFolder>
OpenFolder::Subfolder(const QString &name, bool create, QString &failure) const
{
    const QByteArray entry = Native(name);
    const QString path = PathOf(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int descriptor =
            ::openat(Handle(), entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor >= 0) {
            failure.clear();
            return std::shared_ptr<OpenFolder>(new OpenFolder(Descriptor(descriptor), path));
        }
        const int error = errno;
        struct stat status
        {};
        if (::fstatat(Handle(), entry.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(status.st_mode)) {
                failure = Reason(u"Could not open the folder"_s, path, error);
                return nullptr;
            }
            failure = path + u" is "_s + EntryKindInWords(status.st_mode)
                      + u", not a folder; it is not followed or used"_s;
            return nullptr;
        }
        if (errno != ENOENT || !create) {
            failure = Reason(u"Could not open the folder"_s, path, errno);
            return nullptr;
        }
        // Made relative to the folder: nothing outside it is made. Another
        // entry that took the name meanwhile is looked at again above.
        if (::mkdirat(Handle(), entry.constData(), 0777) != 0 && errno != EEXIST) {
            failure = Reason(u"Cannot create the required folder"_s, path, errno);
            return nullptr;
        }
    }
    failure = Reason(u"Could not open the folder"_s, path, ENOENT);
    return nullptr;
}

QString OpenFolder::CheckWritable() const
{
    const QString path = PathOf(QString::fromLatin1(TestFileName));
    struct stat status
    {};
    if (::fstatat(Handle(), TestFileName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode))
            return path + u" is a folder"_s;
        // A leftover, or a link someone left: the entry goes, never what a
        // link points at.
        if (::unlinkat(Handle(), TestFileName, 0) != 0 && errno != ENOENT)
            return Reason(u"Cannot delete files from the required folder"_s, m_path, errno);
    }
    const int descriptor = ::openat(
        Handle(), TestFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return Reason(u"Cannot access (write) the required folder"_s, m_path, errno);
    static const char text[] = "TESTING WRITE ACCESS TO FOLDER\r\n";
    const bool written = ::write(descriptor, text, sizeof text - 1) == sizeof text - 1;
    const int error = errno;
    ::close(descriptor);
    if (!written) {
        ::unlinkat(Handle(), TestFileName, 0);
        return Reason(u"Cannot access (write) the required folder"_s, m_path, error);
    }
    if (::unlinkat(Handle(), TestFileName, 0) != 0)
        return Reason(u"Cannot delete files from the required folder"_s, m_path, errno);
    return QString();
}

QString OpenFolder::Sync() const
{
    return SyncDescriptor(Handle(), m_path);
}

const char ImportClaimName[] = ".~quarn-import-claim~";

namespace {

// The account that runs the process, by name where it has one.
QString AccountOf(const QByteArray &process)
{
    struct stat status
    {};
    if (::stat(("/proc/" + process).constData(), &status) != 0)
        return QString();
    struct passwd entry
    {};
    struct passwd *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(status.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(status.st_uid);
}

// What holds a lock on the file, where this computer can tell (a process
// of its own, listed in /proc/locks: "process 1234 (quarn) of the account
// nobody"); empty for a holder it cannot see, as on another computer.
QString LockHolderOf(const struct stat &file)
{
    QFile locks(u"/proc/locks"_s);
    if (!locks.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray device = QByteArray::number(major(file.st_dev), 16).rightJustified(2, '0')
                              + ':'
                              + QByteArray::number(minor(file.st_dev), 16).rightJustified(2, '0')
                              + ':' + QByteArray::number(quint64(file.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:2d:5678 0 EOF"; a waiter's
        // line has "->" in its second place.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) == "->" || fields.at(5) != device)
            continue;
        const QByteArray process = fields.at(4);
        if (process.toLongLong() <= 0)
            continue;
        QFile name(u"/proc/"_s + QString::fromLatin1(process) + u"/comm"_s);
        const QString program = name.open(QIODevice::ReadOnly)
                                    ? QString::fromLocal8Bit(name.readAll().trimmed())
                                    : QString();
        const QString account = AccountOf(process);
        return u"process "_s + QString::fromLatin1(process)
               + (program.isEmpty() ? QString() : u" ("_s + program + u")"_s)
               + (account.isEmpty() ? QString() : u" of the account "_s + account);
    }
    return QString();
}

} // namespace

OpenFolder::Claim OpenFolder::ClaimImport(QString &why) const
{
    why.clear();
    if (m_claim.IsOpen())
        return Claim::Held;
    // A claim file removed and made again by someone while it was being
    // claimed is claimed again: only the file at the name counts.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        Descriptor claim(::openat(Handle(), ImportClaimName, flags | O_CREAT | O_EXCL, 0666));
        if (claim.IsOpen()) {
            // Whatever the umask: each installation that imports the folder,
            // of whatever account, must be able to open it for writing.
            (void)::fchmod(claim.Get(), 0666);
        } else if (errno == EEXIST) {
            struct stat status
            {};
            if (::fstatat(Handle(), ImportClaimName, &status, AT_SYMLINK_NOFOLLOW) == 0
                && !S_ISREG(status.st_mode)) {
                why = EntryKindInWords(status.st_mode) + u" stands at its name"_s;
                return Claim::Refused;
            }
            claim = Descriptor(::openat(Handle(), ImportClaimName, flags));
        }
        struct stat opened
        {};
        if (!claim.IsOpen() || ::fstat(claim.Get(), &opened) != 0) {
            if (errno == ENOENT)
                continue;
            why = errno == ELOOP ? EntryKindInWords(S_IFLNK) + u" stands at its name"_s
                                 : qt_error_string(errno);
            return Claim::Refused;
        }
        if (!S_ISREG(opened.st_mode)) {
            why = EntryKindInWords(opened.st_mode) + u" stands at its name"_s;
            return Claim::Refused;
        }
        if (::flock(claim.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                why = LockHolderOf(opened);
                return Claim::HeldByAnother;
            }
            why = qt_error_string(errno);
            return Claim::Refused;
        }
        struct stat named
        {};
        if (::fstatat(Handle(), ImportClaimName, &named, AT_SYMLINK_NOFOLLOW) != 0
            || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
            continue;
        m_claim = std::move(claim);
        return Claim::Held;
    }
    why = u"another file keeps taking its name"_s;
    return Claim::Refused;
}

PlainFileAt OpenPlainFileAt(int folder, const QByteArray &name)
{
    PlainFileAt opened;
    if (::fstatat(folder, name.constData(), &opened.status, AT_SYMLINK_NOFOLLOW) != 0) {
        opened.error = errno;
        return opened;
    }
    opened.outcome = PlainFileAt::Outcome::NotPlain;
    if (!S_ISREG(opened.status.st_mode))
        return opened;
    opened.file = Descriptor(::openat(
        folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened.file.IsOpen() && errno == ELOOP) {
        opened.status.st_mode = S_IFLNK;
        return opened;
    }
    if (!opened.file.IsOpen() || ::fstat(opened.file.Get(), &opened.status) != 0) {
        opened.error = errno;
        opened.file = Descriptor();
        opened.outcome = PlainFileAt::Outcome::NotOpened;
        return opened;
    }
    if (!S_ISREG(opened.status.st_mode)) {
        opened.file = Descriptor();
        return opened;
    }
    opened.outcome = PlainFileAt::Outcome::Open;
    return opened;
}

ReadOnceFile::ReadOnceFile(std::shared_ptr<const OpenFolder> folder, QString name)
    : m_folder(std::move(folder))
    , m_name(std::move(name))
{
    const QByteArray entry = Native(m_name);
    const QString path = Path();
    struct stat status
    {};
    // Looked at before it is opened: opening a device may itself act.
    if (::fstatat(m_folder->Handle(), entry.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        m_error = errno;
        m_state = errno == ENOENT ? State::Missing : State::Refused;
        m_refusal = Reason(u"Could not look at"_s, path, errno);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        Refuse(NotPlainFile(path, status.st_mode) + u"; it is not read"_s);
        return;
    }
    const int descriptor = ::openat(m_folder->Handle(),
                                    entry.constData(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            m_state = State::Missing;
            m_refusal = Reason(u"Could not open"_s, path, errno);
            return;
        }
        if (errno == ELOOP) {
            Refuse(NotPlainFile(path, S_IFLNK) + u"; it is not read"_s);
            return;
        }
        // Another program holds a lease on it (a write lease is refused to
        // any open that would wait): it is that program's, for now.
        if (errno == EWOULDBLOCK) {
            m_state = State::Locked;
            m_refusal = path + u" is held by another program (a lease)"_s;
            return;
        }
        const int error = errno;
        Refuse(Reason(u"Could not open"_s, path, error), error);
        return;
    }
    m_descriptor = Descriptor(descriptor);
    // Whatever took the name between the look and the open is looked at
    // again on the descriptor itself.
    if (::fstat(descriptor, &status) != 0) {
        Refuse(Reason(u"Could not look at"_s, path, errno));
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        Refuse(NotPlainFile(path, status.st_mode) + u"; it is not read"_s);
        return;
    }
    // As it was opened, seen so no earlier than now: the clock is read after
    // the look. Whatever changes it later is another program's writing.
    m_openedSighting = StateOf(status);
    m_openedSighting.seenOn = ThisComputerAndBoot();
    m_openedSighting.seenSinceMs = NowMs();
    if (!Lock())
        return;
    if (!GuardAgainstWriters(status)) {
        m_state = State::Locked;
        m_refusal = path + u" is open for writing in another program"_s;
        m_descriptor = Descriptor();
        return;
    }
    // Reads from a plain file wait for the disk, not for a writer.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    m_state = State::Open;
}

std::unique_ptr<ReadOnceFile> ReadOnceFile::AtPath(const QString &path)
{
    const QFileInfo info(path);
    QString failure;
    bool missing = false;
    std::shared_ptr<const OpenFolder> folder = OpenFolder::Open(info.path(), failure, &missing);
    if (!folder) {
        auto file = std::unique_ptr<ReadOnceFile>(new ReadOnceFile(path));
        file->m_state = missing ? State::Missing : State::Refused;
        file->m_refusal = failure;
        return file;
    }
    return std::make_unique<ReadOnceFile>(std::move(folder), info.fileName());
}

ReadOnceFile::ReadOnceFile(QString path)
    : m_name(std::move(path))
{}

void ReadOnceFile::Refuse(const QString &reason, int error)
{
    m_error = error;
    m_state = State::Refused;
    m_refusal = reason;
    m_descriptor = Descriptor();
}

qint64 ReadOnceFile::Read(char *into, qint64 most)
{
    if (!IsOpen()) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        const ssize_t read = ::read(m_descriptor.Get(), into, static_cast<size_t>(most));
        if (read >= 0 || errno != EINTR)
            return read;
    }
}

bool ReadOnceFile::Rewind()
{
    return IsOpen() && ::lseek(m_descriptor.Get(), 0, SEEK_SET) == 0;
}

qint64 ReadOnceFile::Size() const
{
    struct stat status
    {};
    if (!IsOpen() || ::fstat(m_descriptor.Get(), &status) != 0)
        return -1;
    return status.st_size;
}

qint64 ReadOnceFile::ModifiedMs() const
{
    struct stat status
    {};
    if (!IsOpen() || ::fstat(m_descriptor.Get(), &status) != 0)
        return 0;
    return Milliseconds(status.st_mtim);
}

bool ReadOnceFile::StillAtItsName() const
{
    struct stat opened
    {};
    struct stat named
    {};
    return IsOpen() && ::fstat(m_descriptor.Get(), &opened) == 0
           && ::fstatat(m_folder->Handle(), Native(m_name).constData(), &named, AT_SYMLINK_NOFOLLOW)
                  == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool ReadOnceFile::Lock()
{
    const int descriptor = m_descriptor.Get();
    int refused = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    m_lockedExclusively = refused == 0;
    // NFS turns flock into a byte-range lock, whose exclusive form needs a
    // descriptor open for writing (EBADF): a shared one still meets a
    // writer's lock. The import claims the folder besides (ClaimForImport).
    if (refused != 0 && refused != EWOULDBLOCK)
        refused = ::flock(descriptor, LOCK_SH | LOCK_NB) == 0 ? 0 : errno;
    // A file system that gives no lock at all leaves the file to the checks
    // of its writers alone.
    if (refused != EWOULDBLOCK)
        return true;
    m_state = State::Locked;
    m_refusal = Reason(u"Could not lock"_s, Path(), refused);
    m_descriptor = Descriptor();
    return false;
}

OpenFolder::Claim ReadOnceFile::ClaimForImport(QString &why) const
{
    why.clear();
    if (!IsOpen()) {
        why = m_refusal;
        return OpenFolder::Claim::Refused;
    }
    if (m_lockedExclusively)
        return OpenFolder::Claim::Held;
    return m_folder->ClaimImport(why);
}

ReadOnceFile::LeaseProbe ReadOnceFile::ProbeLease() const
{
    if (::fcntl(m_descriptor.Get(), F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(m_descriptor.Get(), F_SETLEASE, F_UNLCK);
        return LeaseProbe::Granted;
    }
    return errno == EAGAIN ? LeaseProbe::WriterHasIt : LeaseProbe::NotGranted;
}

bool ReadOnceFile::GuardAgainstWriters(const struct stat &status)
{
    m_device = status.st_dev;
    m_inode = status.st_ino;
    m_localFileSystem = !OnSharedFileSystem(m_descriptor.Get());
    HearLeaseBreaks();
    const LeaseProbe lease =
        ::fcntl(m_descriptor.Get(), F_SETSIG, SIGIO) == 0 ? ProbeLease() : LeaseProbe::NotGranted;
    if (m_localFileSystem && lease == LeaseProbe::Granted) {
        m_leaseProves = true;
        return true;
    }
    if (m_localFileSystem && lease == LeaseProbe::WriterHasIt)
        return false;
    // Another account's file (EACCES), a file system without leases
    // (EINVAL), a network file system (EAGAIN whenever the server granted
    // no delegation or oplock): only the writers this account can see, and
    // the file's quiet time.
    return !WriterOpenSeen(m_device, m_inode);
}

bool ReadOnceFile::ChangedSinceOpened() const
{
    struct stat status
    {};
    return ::fstat(m_descriptor.Get(), &status) != 0
           || !StateOf(status).SameState(m_openedSighting);
}

ReadOnceFile::Writing ReadOnceFile::WritingState() const
{
    if (!IsOpen() || m_writerCame)
        return Writing::WriterCame;
    if (m_leaseProves) {
        // A writer has it open now, or wrote to it since it was opened.
        const LeaseProbe lease = ProbeLease();
        if (lease != LeaseProbe::NotGranted) {
            m_writerCame = lease == LeaseProbe::WriterHasIt || ChangedSinceOpened();
            return m_writerCame ? Writing::WriterCame : Writing::Finished;
        }
    }
    m_writerCame = WriterOpenSeen(m_device, m_inode);
    if (m_writerCame)
        return Writing::WriterCame;
    return UnchangedForMs() >= FileQuietMilliseconds ? Writing::Finished
                                                     : Writing::MayStillBeWritten;
}

qint64 ReadOnceFile::SeenSince(const FileSighting &state, qint64 now) const
{
    // Only a sighting of this computer and boot was timed by this clock:
    // another computer's, or this one's before a restart, tells nothing of
    // how long ago it was, and the wait starts again. One after now cannot
    // be either.
    const QString here = ThisComputerAndBoot();
    for (const FileSighting *seen : {&m_earlierSighting, &m_openedSighting}) {
        if (seen->IsKnown() && seen->SameState(state) && !here.isEmpty() && seen->seenOn == here
            && seen->seenSinceMs <= now)
            return seen->seenSinceMs;
    }
    return now;
}

FileSighting ReadOnceFile::Sighting() const
{
    struct stat status
    {};
    if (!IsOpen() || ::fstat(m_descriptor.Get(), &status) != 0)
        return {};
    FileSighting seen = StateOf(status);
    seen.seenOn = ThisComputerAndBoot();
    // Read after the look: the file was so at that moment or before.
    seen.seenSinceMs = SeenSince(seen, NowMs());
    return seen;
}

qint64 ReadOnceFile::UnchangedForMs() const
{
    // Read before the look: the file was so at that moment or later.
    const qint64 now = NowMs();
    const qint64 timeOfDay = TimeOfDayMs();
    struct stat status
    {};
    if (!IsOpen() || ::fstat(m_descriptor.Get(), &status) != 0)
        return 0;
    // A lease proves that nobody has the file open for writing: only a last
    // line without its end waits, on the time this computer's own disk
    // stamped the file's last change with.
    if (m_leaseProves)
        return timeOfDay - Milliseconds(status.st_ctim);
    return now - SeenSince(StateOf(status), now);
}

QString ThisComputerAndBoot()
{
    static const QString here = [] {
        const QByteArray boot = QSysInfo::bootUniqueId();
        if (boot.isEmpty())
            return QString();
        // Both ids are hexadecimal texts; a host name is given so.
        QByteArray computer = QSysInfo::machineUniqueId();
        if (computer.isEmpty())
            computer = QSysInfo::machineHostName().toUtf8().toHex();
        return QString::fromLatin1(computer) + u'/' + QString::fromLatin1(boot);
    }();
    return here;
}

void RunFileAgesAhead(qint64 milliseconds)
{
    FileAgesAhead() = milliseconds;
}

bool WriterOpenSeen(dev_t device, ino_t inode)
{
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return false;
    bool seen = false;
    while (const dirent *entry = ::readdir(processes)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        if (ProcessWrites(entry->d_name, device, inode)) {
            seen = true;
            break;
        }
    }
    ::closedir(processes);
    return seen;
}

bool OnSharedFileSystem(int descriptor)
{
    struct statfs system
    {};
    if (::fstatfs(descriptor, &system) != 0)
        return true;
    // Only the file systems known to keep their files on this computer's own
    // disks or memory (the magic numbers of linux/magic.h, and of ZFS and
    // bcachefs, which keep theirs to themselves). Any other may be served
    // from elsewhere: a network share (NFS, SMB, 9P, AFS, Ceph), a host's
    // folder seen by a virtual machine (virtiofs, vboxsf), or a FUSE mount,
    // where a lease granted here does not see the other side's writers.
    switch (static_cast<unsigned long>(system.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // XFS
    case 0x9123683EUL: // Btrfs
    case 0x01021994UL: // tmpfs
    case 0x858458F6UL: // ramfs
    case 0xF2F52010UL: // F2FS
    case 0x3153464AUL: // JFS
    case 0x52654973UL: // ReiserFS
    case 0x3434UL:     // NILFS
    case 0x2FC12FC1UL: // ZFS
    case 0xCA451A4EUL: // bcachefs
    case 0x794C7630UL: // overlay (of local folders, as in a container)
    case 0x4D44UL:     // FAT
    case 0x2011BAB0UL: // exFAT
    case 0x5346544EUL: // NTFS
    case 0x7366746EUL: // NTFS (ntfs3)
    case 0x482BUL:     // HFS+
    case 0x15013346UL: // UDF
        return false;
    default:
        return true;
    }
}

QString ReadOnceFile::Flush() const
{
    if (!IsOpen())
        return m_refusal;
    return SyncDescriptor(m_descriptor.Get(), Path());
}

QString MoveEntryBetween(const OpenFolder &from, const OpenFolder &to, const QString &name)
{
    const QByteArray entry = Native(name);
    struct stat status
    {};
    if (::fstatat(to.Handle(), entry.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(status.st_mode))
        return to.PathOf(name) + u" is a folder"_s;
    if (::renameat(from.Handle(), entry.constData(), to.Handle(), entry.constData()) != 0)
        return u"Could not move "_s + from.PathOf(name) + u" to "_s + to.PathOf(name) + u": "_s
               + qt_error_string(errno);
    if (QString failure = to.Sync(); !failure.isEmpty())
        return failure;
    return from.Sync();
}

QString RemoveEntryIn(const OpenFolder &folder, const QString &name)
{
    if (::unlinkat(folder.Handle(), Native(name).constData(), 0) != 0 && errno != ENOENT)
        return qt_error_string(errno);
    return folder.Sync();
}

} // namespace Quarn

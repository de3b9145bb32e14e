#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <memory>
#include <sys/stat.h>

namespace Quarn {

// Folders that other systems write (an enquirer's import folder) are worked
// on through descriptors: the folder is opened once, and every entry of it
// is opened, moved or removed relative to that descriptor, never by a path
// that a link put in the folder's or the entry's place could send elsewhere.
// Each function returns an empty text, or why it failed.

// "<path> is a named pipe, not a plain file": what stands at a name that
// is no plain file (a link, a pipe, a folder, a device, a socket).
QString NotPlainFile(const QString &path, unsigned int mode);

// What stands at a name that is no plain file ("a symbolic link", "a named
// pipe", ...), in the words of a message.
QString EntryKindInWords(unsigned int mode);

// What becomes of a symbolic link at a name a file is written to: the
// writer replaces the link itself (a file made afresh, written whole), or
// opens the name and writes where the link leads (Qt's printer).
enum class LinkAtName { Replaced, Followed };

// Why a name chosen for a file the program writes (by a person in a save
// dialog, or by the program) cannot take it: what stands there, or where a
// link there leads when the writer follows it, when that is no plain file
// ("<path> is a named pipe, not a plain file"). Empty when nothing, a plain
// file or a link (one to a plain file, or to nothing, when followed) stands
// there. A pipe would hold the writer until someone reads it, and a device,
// a folder or a socket is nobody's file to write over or delete.
QString NotPlainFileForWriting(const QString &path, LinkAtName link = LinkAtName::Replaced);

// Writes the data of the open file or folder to the disk (a file system that
// cannot for a folder has nothing more to write); path names it in the reason.
[[nodiscard]] QString SyncDescriptor(int descriptor, const QString &path);

// Writes all of the bytes to the descriptor: empty, or the system's reason
// alone when it takes them only in part ("No space left on device"; a write
// that takes nothing and names no cause is a disk that took no more).
[[nodiscard]] QString WriteAll(int descriptor, const char *data, qint64 length);

// A file descriptor, closed with its owner.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor)
        : m_descriptor(descriptor)
    {}
    ~Descriptor();
    Descriptor(Descriptor &&other) noexcept
        : m_descriptor(other.Release())
    {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int Get() const { return m_descriptor; }
    bool IsOpen() const { return m_descriptor >= 0; }
    int Release();

private:
    int m_descriptor = -1;
};

// A folder opened as itself: a link at its name is refused, not followed.
class OpenFolder
{
public:
    // Opens the folder at the path; missing tells a folder that is not there
    // from one that is refused (a link, a file, no right to enter).
    static std::shared_ptr<OpenFolder>
    Open(const QString &path, QString &failure, bool *missing = nullptr);

    // Opens the folder's subfolder of the name, made when missing if create
    // is given. A link, a file or any other entry at the name is refused
    // with the reason, and left as it is.
    std::shared_ptr<OpenFolder> Subfolder(const QString &name, bool create, QString &failure) const;

    // Whether a file can be made and removed in the folder: a test file
    // (ZLQTEST.$$$) is made afresh, whatever stands at its name removed
    // first without being followed, written and removed again.
    QString CheckWritable() const;

    // Writes the folder's entries to the disk.
    QString Sync() const;

    // Claims the import of the folder's files for this run alone, where a
    // file's own lock cannot (NFS gives an exclusive lock only through a
    // descriptor open for writing): an exclusive lock on the folder's claim
    // file (ImportClaimName), made when missing, readable and writable by
    // every account, so that every installation that imports the folder may
    // take it. Held as long as this object lives, and let go when its holder
    // ends, however it ends. why: the system's reason when Refused; when
    // HeldByAnother, what holds the claim where this computer can tell (a
    // process of its own: "process 1234 (quarn) of the account nobody").
    enum class Claim { Held, HeldByAnother, Refused };
    Claim ClaimImport(QString &why) const;

    int Handle() const { return m_descriptor.Get(); }
    // The path it was opened by, "/" at its end, for messages.
    const QString &Path() const { return m_path; }
    QString PathOf(const QString &name) const { return m_path + name; }

private:
    OpenFolder(Descriptor descriptor, QString path);

    Descriptor m_descriptor;
    QString m_path;
    mutable Descriptor m_claim;
};

// The claim file of an import folder: a name that no import file pattern
// ("VQ3*.") matches, and no person would choose.
extern const char ImportClaimName[];

// A plain file at a name in an open folder, opened for reading: looked at
// first (opening a device may itself act), then opened without following a
// link at the name and without waiting on a pipe (O_NOFOLLOW|O_NONBLOCK),
// and looked at again through the descriptor, since another entry may have
// taken the name in between. Each caller words its own failures.
struct PlainFileAt
{
    enum class Outcome {
        Open,
        // Nothing could be looked at there (error: the system's reason).
        NotLookedAt,
        // Something else stands there: status.st_mode tells what (S_IFLNK
        // for a link met at the open).
        NotPlain,
        // A plain file that could not be opened or looked at through its
        // descriptor (error).
        NotOpened,
    };
    Outcome outcome = Outcome::NotLookedAt;
    Descriptor file;
    // Of the file opened, or of what stands at the name.
    struct stat status = {};
    int error = 0;
};

PlainFileAt OpenPlainFileAt(int folder, const QByteArray &name);

// How long a file must have stayed unchanged before it counts as finished
// where nothing else can prove that its producer is done with it.
inline constexpr qint64 FileQuietMilliseconds = 120000;

// What this computer saw of a file: its size and its times of change as its
// file system stamps them (on a network share, by the server's clock, which
// may be off by any amount or jump), where it was seen (ThisComputerAndBoot),
// and since when it has been seen so there, by that boot's clock, which no
// setting of the time moves.
struct FileSighting
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    // Milliseconds since the boot of seenOn.
    qint64 seenSinceMs = 0;
    QString seenOn;

    bool IsKnown() const { return size >= 0; }
    // The same size and stamps: nothing was written to it, nor was it
    // renamed or its mode changed, in between.
    bool SameState(const FileSighting &other) const
    {
        return size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};

// A file of a folder others write, read once: opened without following a
// link at its name and without blocking (a named pipe cannot hold the
// program), accepted only as a plain file, locked as a program that still
// writes it would lock it (exclusively, or shared where an exclusive lock
// needs a descriptor open for writing, as on NFS, where ClaimForImport
// claims the folder besides), and read through that one descriptor.
//
// It is free only while no other program has it open for writing. On a
// local file system a read lease (F_SETLEASE, F_RDLCK) proves it for a
// file of the program's own account: the system refuses the lease while any
// writer has the file open. The lease is taken and let go at once, at the
// open and at each later look: held, it would make a writer's open wait
// (or fail, opened without blocking) for as long as the import ran. A file
// whose size or stamps changed since it was opened here was written by
// another program meanwhile.
// Where no lease proves it (another account's file, which the system
// leases only to a program with a capability that nothing installed
// carries; a network file system, NFS, SMB, FUSE and the like, where a
// lease is refused though nobody writes, or tells nothing of writers on
// other computers), the file counts as still written until this computer
// has seen it unchanged for the quiet time and no writer this account may
// see (its own processes, through /proc) has it open; another account's
// writer that pauses longer than that with the file open goes unseen.
class ReadOnceFile
{
public:
    enum class State {
        Open,
        // Nothing at the name (any more).
        Missing,
        // A plain file that another program holds locked, holds a lease on,
        // or has open for writing.
        Locked,
        // A link, a pipe, a device, a folder, or a file that cannot be read.
        Refused,
    };

    ReadOnceFile(std::shared_ptr<const OpenFolder> folder, QString name);
    // The file at a path: its folder opened as OpenFolder does (a link as
    // the folder itself refused), then the file in it.
    static std::unique_ptr<ReadOnceFile> AtPath(const QString &path);

    State Status() const { return m_state; }
    bool IsOpen() const { return m_state == State::Open; }
    // Why it is not open, naming the file.
    const QString &Refusal() const { return m_refusal; }
    // Refused because this account may not look at it or read it.
    bool AccessDenied() const
    {
        return m_state == State::Refused && (m_error == EACCES || m_error == EPERM);
    }

    const QString &Name() const { return m_name; }
    QString Path() const { return m_folder ? m_folder->PathOf(m_name) : m_name; }
    const std::shared_ptr<const OpenFolder> &Folder() const { return m_folder; }

    // Reads on from where the last read ended: the bytes read, 0 at the
    // end, -1 on a failure (errno set).
    qint64 Read(char *into, qint64 most);
    // Reads from the start again.
    bool Rewind();
    // The file's size now, -1 when it cannot be told.
    qint64 Size() const;
    // Its time of change now, in milliseconds since the epoch.
    qint64 ModifiedMs() const;
    // Whether the entry at the name is still this file, not one put in its
    // place since it was opened.
    bool StillAtItsName() const;
    // Writes the file's data to the disk through its descriptor.
    QString Flush() const;

    // Whether the file may still be written, as far as can be told now.
    enum class Writing {
        // Nobody writes it: a lease proves it, or, where none can, it has
        // not changed for the quiet time and no writer is seen.
        Finished,
        // Another program wrote to it since it was opened here, or has it
        // open for writing now, or is seen with it open. Once so, it stays
        // so.
        WriterCame,
        // No lease proves that nobody writes it, and it changed within the
        // quiet time.
        MayStillBeWritten,
    };
    Writing WritingState() const;
    bool NobodyWrites() const { return WritingState() == Writing::Finished; }
    // Whether a lease on a local file system proves who writes it.
    bool LeaseProves() const { return m_leaseProves; }
    // For how long, in milliseconds, this computer has seen the file
    // unchanged. Where a lease proves that nobody writes it, since its status
    // change time, which this computer's clock stamps and no program can set
    // back. Elsewhere (another account's file, a shared file system) since
    // the earliest sighting of the file as it stands by this computer in
    // this boot (this open, or an earlier run's, SetEarlierSighting), on the
    // boot clock, never from a file system's stamps: a server whose clock is
    // behind, ahead or jumps, another computer's sighting, or this
    // computer's time of day set forward or back can only make the wait
    // longer.
    qint64 UnchangedForMs() const;
    // The file as it stands now, seen so since the earliest moment known
    // (never later than now): what a run records for the next one.
    FileSighting Sighting() const;
    // What an earlier run saw of the file at this name; it counts only when
    // seen on this computer in this boot.
    void SetEarlierSighting(const FileSighting &earlier) { m_earlierSighting = earlier; }
    // Whether its quiet time is told from sightings (no lease proves who
    // writes it), so that a run records what it saw of it for the next.
    bool QuietFromSightings() const { return !m_leaseProves; }

    // Whether the file is the import's alone for as long as it is open:
    // locked exclusively, or, where its file system gives no exclusive lock
    // on a file opened for reading (NFS), through its folder's claim
    // (OpenFolder::ClaimImport). why: as ClaimImport gives it.
    OpenFolder::Claim ClaimForImport(QString &why) const;

private:
    // Refused or missing before its folder could be opened.
    explicit ReadOnceFile(QString path);
    void Refuse(const QString &reason, int error = 0);
    // Takes the lock: false, the state and refusal set, when the file is
    // held or cannot be locked.
    bool Lock();
    // Tries the lease, or looks for a writer: false when one has the file
    // open for writing.
    bool GuardAgainstWriters(const struct stat &status);
    // Whether a read lease can be had now (it is let go at once).
    enum class LeaseProbe { Granted, WriterHasIt, NotGranted };
    LeaseProbe ProbeLease() const;
    // Since when the file in that state has been seen, by this computer's
    // clock (now when it was not seen so before).
    qint64 SeenSince(const FileSighting &state, qint64 now) const;
    bool ChangedSinceOpened() const;

    std::shared_ptr<const OpenFolder> m_folder;
    QString m_name;
    Descriptor m_descriptor;
    State m_state = State::Refused;
    QString m_refusal;
    int m_error = 0;
    bool m_leaseProves = false;
    bool m_lockedExclusively = false;
    mutable bool m_writerCame = false;
    bool m_localFileSystem = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    FileSighting m_openedSighting;
    FileSighting m_earlierSighting;
};

// Where a file was seen: this computer (its machine id, or its host name
// where it has none) and its present boot (the kernel's boot id). Empty when
// the boot cannot be told: then no sighting counts.
QString ThisComputerAndBoot();

// The ages of files (ReadOnceFile::UnchangedForMs) are told against the
// system's clocks (the time of day, which stamps files on a local file
// system, and the boot clock of sightings), never against the program's
// clock (Clock), which tests fix at dates of their own. Tests of the
// program's parts run both ahead, to see files written just now as long
// untouched.
void RunFileAgesAhead(qint64 milliseconds);

// Whether a process this account may look at has the file (device and
// inode) open for writing.
bool WriterOpenSeen(dev_t device, ino_t inode);

// Whether the open file may lie on a file system shared with other computers
// or systems: any but one known to be a local disk (ext4, XFS, Btrfs, tmpfs
// and the like), so NFS, SMB/CIFS, FUSE, 9P, virtiofs, vboxsf, cluster file
// systems, one not known, or one that cannot be told. There a lease proves
// nothing about who writes it.
bool OnSharedFileSystem(int descriptor);

// Moves the file of the name from one open folder into another under the
// same name, in place of what stands there (never a folder), and writes both
// folders to the disk.
QString MoveEntryBetween(const OpenFolder &from, const OpenFolder &to, const QString &name);

// Removes the entry of the name in the folder (a link itself, never what it
// points at; never a folder) and writes the folder to the disk.
QString RemoveEntryIn(const OpenFolder &folder, const QString &name);

} // namespace Quarn

// Preloaded into a program under test (LD_PRELOAD=<this library>): the files
// below the folder named in QUARN_NETWORK_FOLDER answer as those of a
// network share do, by QUARN_NETWORK_KIND:
//   nfs4  NFS version 4 without a read delegation: an exclusive flock on a
//         descriptor open for reading only fails with EBADF (NFS makes it a
//         byte-range lock, whose exclusive form needs a writable one), a
//         read lease with EAGAIN although nobody writes, and fstatfs names
//         NFS;
//   nfs3  NFS version 3: the same flock, and a lease fails with EINVAL;
//   smb   SMB/CIFS without a read oplock (mounted cache=none, or served with
//         oplocks off): a read lease fails with EAGAIN although nobody
//         writes, and fstatfs names SMB2;
//   fuse-own-locks  one folder mounted by each computer through FUSE (sshfs),
//         each mount keeping its locks to itself: every flock is granted
//         and holds nothing another computer's program would meet (a
//         program on this computer is taken for one on another), a read
//         lease fails with EAGAIN, and fstatfs names FUSE;
//   virtiofs  a host's folder seen by a virtual machine: locks and leases
//         are this kernel's, granted without a word of the host's writers,
//         and fstatfs names virtiofs;
//   unknown  the same, with a file system type that nothing names.
// QUARN_NETWORK_CLOCK_OFFSET_SECONDS, when set, makes the file server's clock
// run that far ahead of this computer's (behind when below 0): fstat gives
// the times of the share's files as such a server stamps them.
// Every other file, and every other call, is the C library's.

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

enum class Kind { None, Nfs4, Nfs3, Smb, FuseOwnLocks, Virtiofs, Unknown };

Kind KindAsked()
{
    static const Kind kind = [] {
        const char *named = std::getenv("QUARN_NETWORK_KIND");
        if (!named)
            return Kind::None;
        if (std::strcmp(named, "nfs4") == 0)
            return Kind::Nfs4;
        if (std::strcmp(named, "nfs3") == 0)
            return Kind::Nfs3;
        if (std::strcmp(named, "smb") == 0)
            return Kind::Smb;
        if (std::strcmp(named, "fuse-own-locks") == 0)
            return Kind::FuseOwnLocks;
        if (std::strcmp(named, "virtiofs") == 0)
            return Kind::Virtiofs;
        if (std::strcmp(named, "unknown") == 0)
            return Kind::Unknown;
        return Kind::None;
    }();
    return kind;
}

// Whether the descriptor names a file below the shared folder.
bool OnShare(int descriptor)
{
    const char *folder = std::getenv("QUARN_NETWORK_FOLDER");
    if (KindAsked() == Kind::None || !folder || !*folder)
        return false;
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const std::string below = std::string(folder) + '/';
    return std::strncmp(path, below.c_str(), below.size()) == 0;
}

template<class Function>
Function Next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using Fcntl = int (*)(int, int, ...);

int Control(const char *name, int descriptor, int command, void *argument)
{
    if (command == F_SETLEASE && reinterpret_cast<long>(argument) != F_UNLCK
        && (KindAsked() == Kind::Nfs4 || KindAsked() == Kind::Nfs3 || KindAsked() == Kind::Smb
            || KindAsked() == Kind::FuseOwnLocks)
        && OnShare(descriptor)) {
        errno = KindAsked() == Kind::Nfs3 ? EINVAL : EAGAIN;
        return -1;
    }
    const Fcntl next = Next<Fcntl>(name);
    return next(descriptor, command, argument);
}

// The C library's statistics of the file system, its type the share's.
template<class System>
int Statistics(const char *name, int descriptor, System *system)
{
    using Function = int (*)(int, System *);
    const Function next = Next<Function>(name);
    const int result = next(descriptor, system);
    if (result == 0 && OnShare(descriptor)) {
        switch (KindAsked()) {
        case Kind::Smb:
            system->f_type = 0xFE534D42;
            break;
        case Kind::FuseOwnLocks:
            system->f_type = 0x65735546;
            break;
        case Kind::Virtiofs:
            system->f_type = 0x6A656A63;
            break;
        case Kind::Unknown:
            system->f_type = 0x0BADF00D;
            break;
        default:
            system->f_type = 0x6969;
        }
    }
    return result;
}

long ServerClockOffset()
{
    static const long seconds = [] {
        const char *named = std::getenv("QUARN_NETWORK_CLOCK_OFFSET_SECONDS");
        return named ? std::strtol(named, nullptr, 10) : 0L;
    }();
    return seconds;
}

// The C library's status of the file, its times as the server stamps them.
template<class Status>
int StatusAsServed(const char *name, int descriptor, Status *status)
{
    using Function = int (*)(int, Status *);
    const Function next = Next<Function>(name);
    const int result = next(descriptor, status);
    if (result == 0 && ServerClockOffset() != 0 && OnShare(descriptor)) {
        status->st_atim.tv_sec += ServerClockOffset();
        status->st_mtim.tv_sec += ServerClockOffset();
        status->st_ctim.tv_sec += ServerClockOffset();
    }
    return result;
}

} // namespace

extern "C" int fstat(int descriptor, struct stat *status)
{
    return StatusAsServed("fstat", descriptor, status);
}

extern "C" int fstat64(int descriptor, struct stat64 *status)
{
    return StatusAsServed("fstat64", descriptor, status);
}

extern "C" int flock(int descriptor, int operation)
{
    if (KindAsked() == Kind::FuseOwnLocks && OnShare(descriptor))
        return 0;
    if ((operation & LOCK_EX) && (KindAsked() == Kind::Nfs4 || KindAsked() == Kind::Nfs3)
        && OnShare(descriptor)) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
    }
    using Function = int (*)(int, int);
    static const Function next = Next<Function>("flock");
    return next(descriptor, operation);
}

extern "C" int fcntl(int descriptor, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    return Control("fcntl", descriptor, command, argument);
}

extern "C" int fcntl64(int descriptor, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    return Control("fcntl64", descriptor, command, argument);
}

extern "C" int fstatfs(int descriptor, struct statfs *system)
{
    return Statistics("fstatfs", descriptor, system);
}

extern "C" int fstatfs64(int descriptor, struct statfs64 *system)
{
    return Statistics("fstatfs64", descriptor, system);
}

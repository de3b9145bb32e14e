// Preloaded into a program under test (LD_PRELOAD=<this library>): the first
// link the program makes (linkat) is refused as QUARN_REFUSED_LINK says:
// "ENOSPC" (no space left on the device), "EIO" (a failing disk), or
// "taken" (another program writes a file of its own at the name just before
// the link, which then finds it there). From that refusal on, every write
// to a plain file and every flush fails (EIO after "EIO", ENOSPC otherwise),
// as on a disk that the database shares with the folder: the program cannot
// record the refusal either.

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

std::atomic<int> failing{0};

const char *Asked()
{
    const char *asked = std::getenv("QUARN_REFUSED_LINK");
    return asked && *asked ? asked : nullptr;
}

template<class Function>
Function Next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool FailsPlainFile(int descriptor)
{
    struct stat held
    {};
    return failing.load() != 0 && ::fstat(descriptor, &held) == 0 && S_ISREG(held.st_mode);
}

// Another program's file at the name, written before anything fails.
void TakeName(int folder, const char *name)
{
    const int file = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    static const char text[] = "ANOTHER PROGRAM'S FILE\r\n";
    using Write = ssize_t (*)(int, const void *, size_t);
    static const Write next = Next<Write>("write");
    (void)next(file, text, sizeof text - 1);
    ::close(file);
}

} // namespace

extern "C" int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    using Function = int (*)(int, const char *, int, const char *, int);
    static const Function next = Next<Function>("linkat");
    const char *asked = Asked();
    if (!asked || failing.load() != 0)
        return next(fromFolder, from, toFolder, to, flags);
    if (std::strcmp(asked, "taken") == 0) {
        TakeName(toFolder, to);
        const int linked = next(fromFolder, from, toFolder, to, flags);
        const int error = errno;
        failing.store(ENOSPC);
        errno = error;
        return linked;
    }
    const int error = std::strcmp(asked, "EIO") == 0 ? EIO : ENOSPC;
    failing.store(error);
    errno = error;
    return -1;
}

extern "C" ssize_t write(int descriptor, const void *data, size_t size)
{
    using Function = ssize_t (*)(int, const void *, size_t);
    static const Function next = Next<Function>("write");
    if (FailsPlainFile(descriptor)) {
        errno = failing.load();
        return -1;
    }
    return next(descriptor, data, size);
}

extern "C" ssize_t pwrite(int descriptor, const void *data, size_t size, off_t at)
{
    using Function = ssize_t (*)(int, const void *, size_t, off_t);
    static const Function next = Next<Function>("pwrite");
    if (FailsPlainFile(descriptor)) {
        errno = failing.load();
        return -1;
    }
    return next(descriptor, data, size, at);
}

extern "C" ssize_t pwrite64(int descriptor, const void *data, size_t size, off64_t at)
{
    using Function = ssize_t (*)(int, const void *, size_t, off64_t);
    static const Function next = Next<Function>("pwrite64");
    if (FailsPlainFile(descriptor)) {
        errno = failing.load();
        return -1;
    }
    return next(descriptor, data, size, at);
}

extern "C" ssize_t writev(int descriptor, const struct iovec *vector, int count)
{
    using Function = ssize_t (*)(int, const struct iovec *, int);
    static const Function next = Next<Function>("writev");
    if (FailsPlainFile(descriptor)) {
        errno = failing.load();
        return -1;
    }
    return next(descriptor, vector, count);
}

extern "C" int fsync(int descriptor)
{
    using Function = int (*)(int);
    static const Function next = Next<Function>("fsync");
    if (failing.load() != 0) {
        errno = failing.load();
        return -1;
    }
    return next(descriptor);
}

extern "C" int fdatasync(int descriptor)
{
    using Function = int (*)(int);
    static const Function next = Next<Function>("fdatasync");
    if (failing.load() != 0) {
        errno = failing.load();
        return -1;
    }
    return next(descriptor);
}

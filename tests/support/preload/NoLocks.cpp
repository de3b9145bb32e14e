// Preloaded into a program under test (LD_PRELOAD=<this library>): flock on
// a file below the folder named in QUARN_NO_LOCKS_FOLDER fails as on a share
// whose lock service is down (NFS version 3 without lockd, a FUSE mount that
// passes no locks): with ENOLCK, or with EOPNOTSUPP when
// QUARN_NO_LOCKS_ERROR says "EOPNOTSUPP". Every other file, and every other
// call, is the C library's.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

bool Lockless(int descriptor)
{
    const char *folder = std::getenv("QUARN_NO_LOCKS_FOLDER");
    if (!folder || !*folder)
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

int Refusal()
{
    const char *named = std::getenv("QUARN_NO_LOCKS_ERROR");
    return named && std::strcmp(named, "EOPNOTSUPP") == 0 ? EOPNOTSUPP : ENOLCK;
}

} // namespace

extern "C" int flock(int descriptor, int operation)
{
    if (Lockless(descriptor)) {
        errno = Refusal();
        return -1;
    }
    using Function = int (*)(int, int);
    static const Function next = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, "flock"));
    return next(descriptor, operation);
}

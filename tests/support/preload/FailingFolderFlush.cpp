// Preloaded into a program under test (LD_PRELOAD=<this library>): writing a
// folder named in QUARN_FAILING_FOLDER_FLUSH (paths separated by ":") to the
// disk fails with EIO ("Input/output error"), as on a failing disk, while the
// folder's entries change as usual; every other flush is the C library's.
// The folders are known by their device and inode, whatever path reaches
// them.

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>

namespace {

bool IsFailingFolder(int descriptor)
{
    const char *named = std::getenv("QUARN_FAILING_FOLDER_FLUSH");
    struct stat held
    {};
    if (!named || !*named || ::fstat(descriptor, &held) != 0 || !S_ISDIR(held.st_mode))
        return false;
    const std::string folders(named);
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        struct stat namedFolder
        {};
        if (!folder.empty() && ::stat(folder.c_str(), &namedFolder) == 0
            && namedFolder.st_dev == held.st_dev && namedFolder.st_ino == held.st_ino)
            return true;
        start = end + 1;
    }
    return false;
}

using Flush = int (*)(int);

Flush Next(const char *name)
{
    return reinterpret_cast<Flush>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int descriptor)
{
    if (IsFailingFolder(descriptor)) {
        errno = EIO;
        return -1;
    }
    static const Flush next = Next("fsync");
    return next(descriptor);
}

extern "C" int fdatasync(int descriptor)
{
    if (IsFailingFolder(descriptor)) {
        errno = EIO;
        return -1;
    }
    static const Flush next = Next("fdatasync");
    return next(descriptor);
}

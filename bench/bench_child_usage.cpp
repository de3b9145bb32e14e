// Starts a program as a child of its own and writes, once it has ended, its
// exit status (-1 when a signal ended it), processor time (user and system,
// in microseconds) and maximum resident size (KiB) to the report file, as
// "status user system maxrss":
//
//     bench_child_usage <report file> <program> [<argument>...]
//
// The kernel counts in a program's maximum resident size the memory of the
// process that started it: exec keeps the high-water mark of the memory it
// replaces, a copy of the parent's (or, under vfork, the parent's very
// memory). A benchmark that has grown cannot start the program it measures
// itself; this small process stands between them. The environment and the
// open files pass through unchanged.

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <report file> <program> [<argument>...]\n", argv[0]);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        execv(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int state = 0;
    rusage usage{};
    if (wait4(child, &state, 0, &usage) != child) {
        std::perror("wait4");
        return 2;
    }
    std::FILE *report = std::fopen(argv[1], "w");
    if (report == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    const auto microseconds = [](const timeval &time) {
        return static_cast<long long>(time.tv_sec) * 1000000LL + time.tv_usec;
    };
    std::fprintf(report,
                 "%d %lld %lld %ld\n",
                 WIFEXITED(state) ? WEXITSTATUS(state) : -1,
                 microseconds(usage.ru_utime),
                 microseconds(usage.ru_stime),
                 usage.ru_maxrss);
    return std::fclose(report) == 0 ? 0 : 2;
}

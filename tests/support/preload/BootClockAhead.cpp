// Preloaded into a program under test (LD_PRELOAD=<this library>): the
// boot clock (CLOCK_BOOTTIME) runs QUARN_BOOT_CLOCK_AHEAD_SECONDS ahead of
// the system's, as if the program were started that much later in the same
// boot. Every other clock is the system's.

#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace {

long Ahead()
{
    static const long seconds = [] {
        const char *named = std::getenv("QUARN_BOOT_CLOCK_AHEAD_SECONDS");
        return named ? std::strtol(named, nullptr, 10) : 0L;
    }();
    return seconds;
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec *time)
{
    using Function = int (*)(clockid_t, struct timespec *);
    static const auto next = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, "clock_gettime"));
    const int result = next(clock, time);
    if (result == 0 && clock == CLOCK_BOOTTIME)
        time->tv_sec += Ahead();
    return result;
}

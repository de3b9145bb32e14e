// Preloaded into a program under test (LD_PRELOAD=<this library>):
// - QUARN_CLOCK_AHEAD_SECONDS: the program starts as if that much later.
//   The time of day and the boot clock (CLOCK_BOOTTIME) run that far ahead
//   of the system's, so files written just before then look as long
//   untouched as they would at that later start, by either clock.
// - QUARN_CLOCK_SET_AHEAD_SECONDS: the time of day was set that far ahead
//   (below 0, back), as NTP stepping it or an administrator would: only the
//   time of day moves, no time passed.
// The clocks that measure intervals (CLOCK_MONOTONIC) are the system's.

#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <sys/time.h>

namespace {

long Seconds(const char *name)
{
    const char *named = std::getenv(name);
    return named ? std::strtol(named, nullptr, 10) : 0L;
}

// Time that passed: every clock that tells time since a moment.
long Passed()
{
    static const long seconds = Seconds("QUARN_CLOCK_AHEAD_SECONDS");
    return seconds;
}

// The time of day, passed and set.
long Ahead()
{
    static const long seconds = Passed() + Seconds("QUARN_CLOCK_SET_AHEAD_SECONDS");
    return seconds;
}

bool TimeOfDay(clockid_t clock)
{
    return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

template<class Function>
Function Next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec *time)
{
    using Function = int (*)(clockid_t, struct timespec *);
    static const Function next = Next<Function>("clock_gettime");
    const int result = next(clock, time);
    if (result == 0 && TimeOfDay(clock))
        time->tv_sec += Ahead();
    else if (result == 0 && clock == CLOCK_BOOTTIME)
        time->tv_sec += Passed();
    return result;
}

extern "C" int gettimeofday(struct timeval *time, void *zone)
{
    using Function = int (*)(struct timeval *, void *);
    static const Function next = Next<Function>("gettimeofday");
    const int result = next(time, zone);
    if (result == 0)
        time->tv_sec += Ahead();
    return result;
}

extern "C" time_t time(time_t *stored)
{
    using Function = time_t (*)(time_t *);
    static const Function next = Next<Function>("time");
    const time_t now = next(nullptr) + Ahead();
    if (stored)
        *stored = now;
    return now;
}

#pragma once

#include <QtGlobal>

namespace Quarn {

// Milliseconds since creation or the last Reset, from the system's 32-bit
// millisecond counter; a wrap of the counter in between still gives the true
// elapsed time (for spans under 49 days).
class CStopWatch
{
public:
    CStopWatch();

    quint32 Elapsed() const;
    void Reset();

    // Suspends the program without processing events.
    void SleepFor(quint32 milliseconds) const;

    // The timer periods the system offered when the stopwatch was made.
    quint32 MinimumResolution() const { return m_minimumResolution; }
    quint32 MaximumResolution() const { return m_maximumResolution; }

private:
    quint32 m_start;
    quint32 m_minimumResolution;
    quint32 m_maximumResolution;
};

// Lets events (timers, network replies, paint requests) run for the given
// time and returns after it; without an application it only waits. Whoever
// waits must keep its own work from being started again from inside the wait.
void WaitLettingEventsRun(quint32 milliseconds);

// Waits the given time while the windows still repaint and show the busy
// pointer, but begins nothing of its own: no timer fires and no socket is
// handled until the wait is over, and clicks, keys and closes are kept until
// the step that waited has ended (HeldInput). A wait for the database uses
// it, so that a timer, a screen or a box that comes due during the wait
// waits its turn instead of meeting the database half-got; without an
// application it only waits.
void WaitKeepingStepsOut(quint32 milliseconds);
// Whether such a wait is under way: work posted to the event loop that is
// a step of its own (a scripted click) puts itself off until it ends.
bool StepsKeptOut();

} // namespace Quarn

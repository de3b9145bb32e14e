#include "foundation/CStopWatch.h"

#include "foundation/HeldInput.h"
#include "foundation/PreservePointer.h"
#include "platform/SystemServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace Quarn {

CStopWatch::CStopWatch()
    : m_start(TickCount())
    , m_minimumResolution(TimerMinimumPeriod())
    , m_maximumResolution(TimerMaximumPeriod())
{}

quint32 CStopWatch::Elapsed() const
{
    // Unsigned arithmetic is modulo 2^32, which is what carries the wrap.
    return TickCount() - m_start;
}

void CStopWatch::Reset()
{
    m_start = TickCount();
}

void CStopWatch::SleepFor(quint32 milliseconds) const
{
    SleepMilliseconds(milliseconds);
}

void WaitLettingEventsRun(quint32 milliseconds)
{
    // Without an application there is no event loop to run: just wait.
    if (!QCoreApplication::instance()) {
        SleepMilliseconds(milliseconds);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {

int s_stepsKeptOut = 0;

// Short enough that a window being uncovered repaints at once to the eye.
constexpr qint64 RepaintSliceMilliseconds = 20;

} // namespace

void WaitKeepingStepsOut(quint32 milliseconds)
{
    if (!QCoreApplication::instance()) {
        SleepMilliseconds(milliseconds);
        return;
    }
    ++s_stepsKeptOut;
    BeginDatabaseWait();
    struct Done
    {
        ~Done()
        {
            EndDatabaseWait();
            --s_stepsKeptOut;
        }
    } done;
    // Whoever looks at the screen sees that it waits, on every window.
    const WaitPointer busy;
    // Timers cannot end this wait: they are what it keeps out. Keys, clicks
    // and closes come through to be kept (HeldInput), in their order with
    // one another, until the step that waited has ended.
    const QEventLoop::ProcessEventsFlags flags =
        QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        QCoreApplication::processEvents(flags);
        const qint64 left = static_cast<qint64>(milliseconds) - elapsed.elapsed();
        if (left <= 0)
            return;
        SleepMilliseconds(static_cast<quint32>(std::min(left, RepaintSliceMilliseconds)));
    }
}

bool StepsKeptOut()
{
    return s_stepsKeptOut > 0;
}

} // namespace Quarn

#include "foundation/CStopWatch.h"

#include "platform/SystemServices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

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

} // namespace Quarn

#pragma once

#include <QString>
#include <QUuid>

#include <functional>

namespace Quarn {

// The computer's network name; an empty text when it cannot be read.
QString MachineName();

// A new random identifier.
QUuid CreateGuid();

// The system's millisecond counter: milliseconds since the computer started,
// in 32 bits, so it wraps to 0 about every 49.7 days. Measure with the
// difference of two readings taken modulo 2^32.
quint32 TickCount();
// Tests put a counter of their own in place; an empty function restores the system's.
void SetTickSource(std::function<quint32()> source);

// The shortest and the longest period, in milliseconds, that the program's
// timers can be given.
quint32 TimerMinimumPeriod();
quint32 TimerMaximumPeriod();

// Suspends the program; no events are processed meanwhile.
void SleepMilliseconds(quint32 milliseconds);

} // namespace Quarn

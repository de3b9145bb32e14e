#pragma once

#include <QDateTime>

#include <functional>

namespace Quarn::Clock {

// The program's one source of the current local date and time. Tests fix it
// with SetNow and put the system clock back with Reset.
QDateTime Now();
QDate Today();

void SetNow(const QDateTime &fixed);
void SetSource(std::function<QDateTime()> source);
void Reset();

} // namespace Quarn::Clock

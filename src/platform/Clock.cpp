/*
 * Reads the system clock unless a replacement function is stored in the one static all callers
 * share.
 */
#include "platform/Clock.h"

namespace Quarn::Clock {

namespace {
std::function<QDateTime()> &Source()
{
    static std::function<QDateTime()> source;
    return source;
}
} // namespace

QDateTime Now()
{
    if (Source())
        return Source()();
    return QDateTime::currentDateTime();
}

QDate Today()
{
    return Now().date();
}

void SetNow(const QDateTime &fixed)
{
    Source() = [fixed] {
        return fixed;
    };
}

void SetSource(std::function<QDateTime()> source)
{
    Source() = std::move(source);
}

void Reset()
{
    // An empty function tests false, which sends Now() back to currentDateTime().
    Source() = nullptr;
}

} // namespace Quarn::Clock

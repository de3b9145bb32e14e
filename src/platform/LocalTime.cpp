#include "platform/LocalTime.h"

#include <QDateTime>
#include <QtGlobal>

#include <optional>

namespace Quarn {

namespace {

constexpr qint64 SecondsPerDay = 86400;

// Seconds since 1970-01-01 00:00 of the record's fields, read as if they were UTC.
std::optional<qint64> WallSeconds(const SystemTime &record)
{
    const QDate date(record.year, record.month, record.day);
    if (!date.isValid() || record.year > 9999 || record.hour > 23 || record.minute > 59
        || record.second > 59 || record.milliseconds > 999)
        return std::nullopt;
    return (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * SecondsPerDay
           + record.hour * 3600 + record.minute * 60 + record.second;
}

SystemTime RecordOf(qint64 wallSeconds, quint16 milliseconds)
{
    const qint64 days = wallSeconds >= 0 ? wallSeconds / SecondsPerDay
                                         : (wallSeconds - SecondsPerDay + 1) / SecondsPerDay;
    const qint64 secondOfDay = wallSeconds - days * SecondsPerDay;
    const QDate date = QDate(1970, 1, 1).addDays(days);
    SystemTime record;
    record.year = quint16(date.year());
    record.month = quint16(date.month());
    record.dayOfWeek = quint16(date.dayOfWeek() % 7);
    record.day = quint16(date.day());
    record.hour = quint16(secondOfDay / 3600);
    record.minute = quint16(secondOfDay / 60 % 60);
    record.second = quint16(secondOfDay % 60);
    record.milliseconds = milliseconds;
    return record;
}

// Local time minus UTC, in seconds, at a moment given in UTC.
qint64 OffsetAt(qint64 utcSeconds)
{
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime).offsetFromUtc();
}

} // namespace

bool LocalSystemTimeToUtc(const SystemTime &local, SystemTime &utc)
{
    const auto wall = WallSeconds(local);
    if (!wall)
        return false;
    // The offsets a day either side differ only near a change of summer time.
    const qint64 before = OffsetAt(*wall - SecondsPerDay);
    const qint64 after = OffsetAt(*wall + SecondsPerDay);
    qint64 seconds = *wall - before;
    if (before != after && OffsetAt(seconds) != before) {
        const qint64 withAfter = *wall - after;
        if (OffsetAt(withAfter) == after)
            seconds = withAfter;
        // Otherwise the clocks skipped this time: keep the offset from before the change.
    }
    utc = RecordOf(seconds, local.milliseconds);
    return true;
}

bool UtcSystemTimeToLocal(const SystemTime &utc, SystemTime &local)
{
    const auto seconds = WallSeconds(utc);
    if (!seconds)
        return false;
    local = RecordOf(*seconds + OffsetAt(*seconds), utc.milliseconds);
    return true;
}

void ReadSystemTimeZoneOnce()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}

} // namespace Quarn

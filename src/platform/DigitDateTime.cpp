#include "platform/DigitDateTime.h"

#include <QTimeZone>

#include <array>
#include <cstddef>

namespace Quarn {

namespace {

// The last day asked about is remembered, as rows come in date order.
bool IsSteadyLocalDay(QDate date)
{
    thread_local QDate lastDay;
    thread_local bool lastSteady = false;
    if (date != lastDay) {
        const QTime noon(12, 0);
        const int offset = QDateTime(date, noon).offsetFromUtc();
        lastSteady = QDateTime(date.addDays(-1), noon).offsetFromUtc() == offset
                     && QDateTime(date.addDays(1), noon).offsetFromUtc() == offset;
        lastDay = date;
    }
    return lastSteady;
}

} // namespace

std::optional<std::pair<QDate, QTime>> DigitDateTime(QStringView text)
{
    constexpr qsizetype Length = 19;
    if (text.size() != Length || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' '
        || text.at(13) != u':' || text.at(16) != u':')
        return std::nullopt;
    const auto digits = [&](qsizetype from) {
        const char16_t tens = text.at(from).unicode();
        const char16_t units = text.at(from + 1).unicode();
        if (tens < u'0' || tens > u'9' || units < u'0' || units > u'9')
            return -1;
        return (tens - u'0') * 10 + (units - u'0');
    };
    const int century = digits(0);
    const int year = digits(2);
    const int month = digits(5);
    const int day = digits(8);
    const int hour = digits(11);
    const int minute = digits(14);
    const int second = digits(17);
    if (century < 0 || year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(century * 100 + year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return std::pair(date, time);
}

std::optional<QDateTime> SteadyDigitDateTime(QStringView text)
{
    const auto parts = DigitDateTime(text);
    if (!parts)
        return std::nullopt;
    // The same readings come again and again (the day of many enquiries,
    // the moment a whole batch was sent), and each local date-time made asks
    // the C library for the zone's offset: the last ones made are kept, each
    // in the place its reading falls to. Only those of steady days are kept.
    struct Made
    {
        qint64 reading = -1;
        QDateTime dateTime;
    };
    constexpr std::size_t Kept = 64;
    thread_local std::array<Made, Kept> recent;
    constexpr qint64 SecondsADay = 86400;
    const qint64 reading =
        parts->first.toJulianDay() * SecondsADay + parts->second.msecsSinceStartOfDay() / 1000;
    Made &place = recent[static_cast<std::size_t>(reading ^ (reading >> 6)) % Kept];
    if (place.reading == reading)
        return place.dateTime;
    if (!IsSteadyLocalDay(parts->first))
        return std::nullopt;
    place = {reading, QDateTime(parts->first, parts->second)};
    return place.dateTime;
}

QDateTime WallClockDateTime(QDate date, QTime time)
{
    // Made from instants, never by the C library's conversion from local
    // time: that one picks either instant of a repeated hour after the
    // conversion before it. The offset of the day before is tried first: in
    // the hour the clocks repeat it gives the earlier instant, the one the
    // predecessor's clock most likely stamped.
    constexpr qint64 SecondsADay = 86400;
    constexpr qint64 UnixEpochDay = 2440588; // 1970-01-01 as a Julian day
    const qint64 wall =
        (date.toJulianDay() - UnixEpochDay) * SecondsADay + time.msecsSinceStartOfDay() / 1000;
    const auto offsetAt = [](qint64 utcSeconds) {
        return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime).offsetFromUtc();
    };
    const int before = offsetAt(wall - SecondsADay);
    const int after = offsetAt(wall + SecondsADay);
    for (const int offset : {before, after}) {
        const QDateTime local =
            QDateTime::fromMSecsSinceEpoch((wall - offset) * 1000 + time.msec(), Qt::LocalTime);
        if (local.date() == date && local.time() == time)
            return local;
        if (after == before)
            break;
    }
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace Quarn

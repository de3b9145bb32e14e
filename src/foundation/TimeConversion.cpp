#include "foundation/TimeConversion.h"

#include "foundation/DateText.h"

namespace Quarn {

namespace {

// Both directions: read the value, bring a value that carries its own zone to
// the zone converted from, convert the fields, assemble them in the zone converted to.
QVariant ConvertFields(const QVariant &value,
                       Qt::TimeSpec from,
                       bool (*convert)(const SystemTime &, SystemTime &),
                       Qt::TimeSpec to)
{
    auto date = DateFromValue(value);
    if (!date)
        return QVariant();
    if (date->timeSpec() != Qt::LocalTime)
        date = from == Qt::UTC ? date->toUTC() : date->toLocalTime();
    SystemTime converted;
    if (!convert(DateToSystemTime(*date), converted))
        return QVariant();
    return SystemTimeToDate(converted, to);
}

} // namespace

QVariant LocalToUtcDate(const QVariant &value)
{
    return ConvertFields(value, Qt::LocalTime, &LocalSystemTimeToUtc, Qt::UTC);
}

QVariant UtcToLocalDate(const QVariant &value)
{
    return ConvertFields(value, Qt::UTC, &UtcSystemTimeToLocal, Qt::LocalTime);
}

QVariant ParseCompactDate(const QVariant &value)
{
    if (value.isNull())
        return QVariant();
    const int type = value.metaType().id();
    // A date or date-time is already a date: its time of day is dropped.
    if (type == QMetaType::QDate) {
        const QDate date = value.toDate();
        return date.isValid() ? QVariant(LocalMidnight(date)) : QVariant();
    }
    if (type == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.isValid() ? QVariant(LocalMidnight(dateTime.date())) : QVariant();
    }
    if (type != QMetaType::QString)
        return QVariant();

    QString text = value.toString();
    text.remove(u'-');
    if (text.size() == 6)
        text.prepend(QStringLiteral("20"));
    if (text.size() != 8)
        return QVariant();
    // Only digits that name a real day (nothing rolled over into the next
    // month or century) would write back the same; every imported date
    // comes through here, so they are compared as numbers.
    int digits[8];
    for (int index = 0; index < 8; ++index) {
        const char16_t c = text.at(index).unicode();
        if (c < u'0' || c > u'9')
            return QVariant();
        digits[index] = c - u'0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int month = digits[4] * 10 + digits[5];
    const int day = digits[6] * 10 + digits[7];
    const auto date = DateSerial(year, month, day);
    if (!date || date->year() != year || date->month() != month || date->day() != day)
        return QVariant();
    return LocalMidnight(*date);
}

SystemTime DateToSystemTime(const QDateTime &date)
{
    SystemTime record;
    record.year = quint16(date.date().year());
    record.month = quint16(date.date().month());
    record.day = quint16(date.date().day());
    record.hour = quint16(date.time().hour());
    record.minute = quint16(date.time().minute());
    record.second = quint16(date.time().second());
    return record;
}

QDateTime SystemTimeToDate(const SystemTime &record, Qt::TimeSpec timeSpec)
{
    return QDateTime(QDate(record.year, record.month, record.day),
                     QTime(record.hour, record.minute, record.second),
                     timeSpec);
}

} // namespace Quarn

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
    const QDate date = CompactDateOf(value);
    return date.isValid() ? QVariant(LocalMidnight(date)) : QVariant();
}

QDate CompactDateOf(const QVariant &value)
{
    switch (value.typeId()) {
    // A date or date-time is already a date: its time of day is dropped.
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    case QMetaType::QString:
        break;
    default:
        return QDate();
    }

    // Hyphens may stand anywhere; six or eight digits remain, six of them
    // with the century left out. Every imported date comes through here, so
    // the text is read where it stands.
    const QString &text = *static_cast<const QString *>(value.constData());
    int digits[8];
    int count = 0;
    for (const QChar character : text) {
        if (character == QLatin1Char('-'))
            continue;
        if (count == 8 || character < QLatin1Char('0') || character > QLatin1Char('9'))
            return QDate();
        digits[count++] = character.unicode() - u'0';
    }
    const auto number = [&](int from) {
        return digits[from] * 10 + digits[from + 1];
    };
    int year = 0;
    if (count == 8)
        year = number(0) * 100 + number(2);
    else if (count == 6)
        year = 2000 + number(0);
    else
        return QDate();
    const int month = number(count - 4);
    const int day = number(count - 2);
    // Only digits that name a real day (nothing rolled over into the next
    // month) count; a year below 100 would be read as one of two digits.
    if (year < 100 || !QDate::isValid(year, month, day))
        return QDate();
    return QDate(year, month, day);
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

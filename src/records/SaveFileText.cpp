/*
 * Turns date values into text for the save files, testing for Null first so that a missing date
 * becomes an empty field.
 */
#include "records/SaveFileText.h"

#include "foundation/DateText.h"

#include <QDateTime>

namespace Quarn {

QString SaveFileDate(const QVariant &date)
{
    return date.isNull() ? QString() : LongDateText(date.toDate());
}

QString SaveFileDateAndTime(const QVariant &dateTime)
{
    if (dateTime.isNull())
        return QString();
    // Hours run from 00 to 23, and seconds are left out.
    const QDateTime value = dateTime.toDateTime();
    return LongDateText(value.date()) + QLatin1Char(' ')
           + value.time().toString(QStringLiteral("HH:mm"));
}

} // namespace Quarn

#pragma once

#include <QString>
#include <QVariant>

namespace Quarn {

// The fields of the record save files, which people read: a date in the
// long form of the regional settings, a date-time with its hours and
// minutes after it; Null gives an empty field.
QString SaveFileDate(const QVariant &date);
QString SaveFileDateAndTime(const QVariant &dateTime);

} // namespace Quarn

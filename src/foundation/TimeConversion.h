#pragma once

#include "platform/LocalTime.h"

#include <QDateTime>
#include <QVariant>

namespace Quarn {

// Message time stamps travel in UTC and are shown in local time. These take
// any value and give null for a value that is null or does not read as a date
// (DateFromValue); results are whole seconds.
//
// A date-time in local time is taken by its date and time fields; one that
// carries UTC or an offset of its own is first brought to local time, so both
// conversions can be given the result of the other.

// The UTC date-time (a QDateTime in UTC) of a local date-time.
QVariant LocalToUtcDate(const QVariant &value);

// The local date-time of a UTC date-time. A QDateTime in local time is read
// as the date and time fields of a UTC moment.
QVariant UtcToLocalDate(const QVariant &value);

// The date (time 00:00) of a compact date text, "yyyymmdd" or "yymmdd" with
// or without hyphens (a six-digit text is in the years 2000-2099), or of a
// date or date-time value; null for anything else, and for a text that is no
// calendar date.
QVariant ParseCompactDate(const QVariant &value);
// The day ParseCompactDate gives, or an invalid date where it gives null.
QDate CompactDateOf(const QVariant &value);

// The fields of a date-time; day of week and milliseconds are left 0.
SystemTime DateToSystemTime(const QDateTime &date);
// The date-time of a record's date and time fields, in the given kind of time (local or UTC);
// milliseconds and day of week are ignored.
QDateTime SystemTimeToDate(const SystemTime &record, Qt::TimeSpec timeSpec = Qt::LocalTime);

} // namespace Quarn

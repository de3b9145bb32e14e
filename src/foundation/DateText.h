#pragma once

#include "platform/DigitDateTime.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

namespace Quarn {

// The date-time that stands for "no date" in a date field: 30 December 1899, 00:00.
QDateTime ZeroDateTime();

// The start of the day in local time, as QDateTime(date, QTime(0, 0)) makes
// it. Dates of enquiries, responses and statements are held as local
// midnights, and each of those asks the system's time zone rules; the few
// days a run meets are kept, so that a day is worked out once. A running
// program's zone does not change (it is fixed at start-up).
QDateTime LocalMidnight(const QDate &date);

// A two-digit year as the program reads it: 0-29 are 2000-2029, 30-99 are
// 1930-1999. Other years are returned unchanged.
int CompleteTwoDigitYear(int year);

// The date formed from year, month and day with roll-over: a month above 12
// carries into the following years, a day beyond its month into the following
// months, and 0 or below counts back (day 0 of March is the last of February).
// The year is completed by CompleteTwoDigitYear first. Empty when the result
// falls outside the years 100 to 9999.
std::optional<QDate> DateSerial(int year, int month, int day);

// A date-time written with a pattern in the program's date letters: "d"/"dd"
// day, "m"/"mm" month (minutes right after "h"/"hh"), "mmm"/"mmmm" month
// name, "yy"/"yyyy" year, "h"/"hh" hour (24-hour clock), "n"/"nn" minutes,
// "s"/"ss" seconds, "/" and ":" the date and time separators; any other
// character stands for itself.
QString FormatDateText(const QDateTime &value, const QString &pattern);

// The general text of a date-time: the short date, followed by the time only
// when the time is not 00:00:00.
QString GeneralDateText(const QDateTime &value);

// The long date of the regional settings ("Friday, 20 May 2016" in the
// United Kingdom): record save files and other texts read by people.
QString LongDateText(const QDate &value);

// Whether a value reads as a date and which one: a QDateTime or QDate, or a
// text in one of the forms the program writes or people type ("13/06/2016",
// "13/06/2016 10:30:15", "13 June 2016", "2016-06-13 10:30:15", ...).
// Numbers and anything else do not.
std::optional<QDateTime> DateFromValue(const QVariant &value);

} // namespace Quarn

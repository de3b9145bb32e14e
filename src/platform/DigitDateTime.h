#pragma once

#include <QDate>
#include <QDateTime>
#include <QStringView>
#include <QTime>

#include <optional>
#include <utility>

namespace Quarn {

// The date and time of "yyyy-MM-dd HH:mm:ss" written in digits, read by
// position: the form the database stores and replies carry, read for every
// date of every row, where the general parsers try many forms first. Nothing
// when the text has another form or names no valid date and time.
std::optional<std::pair<QDate, QTime>> DigitDateTime(QStringView text);

// The same as a local date-time, only on a day whose local time keeps one
// offset from noon the day before to noon the day after: no time of it then
// falls in a gap or an overlap, and the result is the one Qt's own parser
// gives for the text. Nothing on another day, for the parser to read.
std::optional<QDateTime> SteadyDigitDateTime(QStringView text);

// The date and time as a wall-clock reading kept whole: the local date-time
// when the local clock shows that reading (the first time it shows it, when
// the clocks repeat an hour as summer time ends, whatever was converted
// before), else (a time the clocks skip when summer time starts) the same
// reading as a date-time of UTC, whose date and time are those given, so
// that it is stored as it was written.
QDateTime WallClockDateTime(QDate date, QTime time);

} // namespace Quarn

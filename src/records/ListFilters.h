#pragma once

#include "store/Sql.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace Quarn {

// Whose records an enquiry, response or statement list shows. No value:
// every enquirer's. A list of ids: the records without an enquirer and those
// of the listed enquirers, so an empty list (a user with no permitted
// enquirer) shows only the records without an enquirer.
using EnquirerIds = std::optional<QStringList>;

// The ids of a comma-joined text as Enquirers::GetEnquirerIdsAsString gives
// them; the empty text is the empty list, never a list of one empty id.
QStringList EnquirerIdsFromText(const QString &ids);

// "(EnquirerId IS NULL OR EnquirerId IN ('A','B'))", each id a bound value;
// with no ids, "EnquirerId IS NULL".
Sql EnquirerCondition(const QStringList &ids);

// " IN ('A','B')", each value bound: the condition to follow a column name.
// Lists longer than InListLimit are read in parts of that many.
Sql TextIn(const QStringList &values);
inline constexpr qsizetype InListLimit = 500;
// The same condition for a list read in parts, made up to one of a few
// lengths (powers of two, then InListLimit) with copies of its last value,
// which select nothing more: a query of many parts then has a few texts,
// each compiled once and kept. The list must not be empty.
Sql PaddedTextIn(const QStringList &values);

// The number at the start of a text typed as a number of days: leading
// blanks, a sign, digits, a decimal part and an exponent, rounded to the
// nearest whole number (a half to the even one); 0 when the text begins with
// no number. A number outside lowest..highest raises the overflow error.
qint64 LeadingWholeNumber(const QString &text, qint64 lowest, qint64 highest);

// A value given as a date (a QDate, QDateTime or a date text); anything else
// raises the type-mismatch error.
QDate RequiredDate(const QVariant &value);

// The date-time column within the last n days, today included, n read from
// the text by LeadingWholeNumber: BETWEEN the start of the day n - 1 days
// before today and the end of today; below 1 it means today alone.
Sql WithinLastDays(const Sql &column, const QString &daysText, qint64 highest);

} // namespace Quarn

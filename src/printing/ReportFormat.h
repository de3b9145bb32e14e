#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

namespace Quarn {

// The reports' number patterns, written in the program's own format language
// and read only here: "#" an optional digit, "0" a required digit, "," the
// thousands separator and "." the decimal point ("#,##0", "###,###,##0"),
// printed with the UK's separators whatever the locale, as the amounts beside
// them are; the named pattern "currency" is an amount of money, always in
// pounds with the UK's separators (PoundsText). The value is
// a fixed-point number with `valueDecimals` decimal places (an amount in
// ten-thousandths has 4); it is rounded half away from zero to the pattern's
// decimal places.
QString FormatNumberText(std::int64_t value, int valueDecimals, const QString &pattern);

// A date or date-time value in a date pattern of the program's format language
// (FormatDateText); a Null or empty value, or one that reads as no date, prints
// as empty text, so a record without the date still prints.
QString FormatReportDate(const QVariant &value, const QString &pattern);

// A date or date-time value in the general date form: the short date, and the
// time when it has one; empty text for Null.
QString GeneralReportDate(const QVariant &value);

} // namespace Quarn

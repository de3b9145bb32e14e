#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace Quarn {

// The field forms of the export files, by the numbers the system parameter
// ExportFormat holds. Any number but the first two means fixed length.
namespace ExportForm {
inline constexpr int CommaSeparated = 1;
inline constexpr int TabDelimited = 2;
inline constexpr int FixedLength = 3;
} // namespace ExportForm

// A money amount as the records hold it, in ten-thousandths, for a field of
// an export record (QVariant::fromValue).
struct CurrencyAmount
{
    qint64 TenThousandths = 0;
};

// An amount in its plain text form: a minus sign when below zero, the whole
// units without thousands separators, and a full stop and the fraction only
// when there is one, without trailing zeros (125000 is "12.5", 1000000 is
// "100"). Export files are read by other systems, so the separator is
// always the full stop, whatever the computer's language.
QString PlainAmountText(qint64 tenThousandths);

// One field of an export record, separator included. The value is text
// (taken as it stands), a whole or fractional number, a CurrencyAmount, a
// date (written ddmmyyyy, and then always 8 characters wide) or null (an
// invalid QVariant, or an invalid date), for which the first character of
// pad stands. Comma form: the text, quoted when it holds a comma, and ",";
// tab form: the text and a tab; fixed length: the text right-aligned in the
// width, filled with the pad character on the left and cut to its last
// width characters. Any other kind of value is refused with the warning
// "Cannot pad this variant type: " and its kind's number, and gives an empty
// text.
QString PadExportField(const QVariant &value, int width, const QString &pad, int form);

// A date field: the date (a QDate or QDateTime; null or invalid for none)
// written with the pattern in the program's date letters ("yyyymmdd",
// "yyyymmddhhnnss"), then padded with blanks to the pattern's length. No
// date gives blanks in the fixed form and an empty field in the others.
QString FormatExportField(const QVariant &value, const QString &format, int form);

// The name (without the folder) of a new export file in the folder as
// configured (empty or "+..." allowed): the prefix ("VQ7" or "DEB"), then in
// the automatic running mode the day and month "DDMM" and the sequence in
// three digits, in the other modes "_DDMMYY_HHMM" and, only when that name
// is taken, the sequence in two digits; then "." and the export file type.
// While the candidate exists the sequence goes up by one. When the name
// with sequence 999 is taken too, the sequence becomes 1000 and the result
// is empty: the folder has no free name.
QString MakeExportFileName(const QString &folder, const QString &prefix, qint32 &sequence);

// The warning given, and logged, when MakeExportFileName finds no free name.
QString NoFreeExportFileNameText(const QString &folder);

} // namespace Quarn

Q_DECLARE_METATYPE(Quarn::CurrencyAmount)

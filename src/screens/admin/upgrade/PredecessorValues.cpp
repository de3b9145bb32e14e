/*
 * Turns the loosely typed values of a predecessor table row into this program's types, or throws
 * an AppError numbered by ConversionError. A PredecessorRow finds the value by column name,
 * through a ColumnPositions shared between rows when it is given one, and the caller passes that
 * value to an As function. AsLong and AsInteger go through WholeNumber, and NumberOf serves the
 * values that have no more exact route. The conversions keep no state between calls; only the
 * column positions and a row's lookup count change.
 */
#include "screens/admin/upgrade/PredecessorValues.h"

#include "foundation/AppError.h"
#include "platform/DigitDateTime.h"
#include "platform/LegacyDatabase.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// The default argument is evaluated where Raise is called, so the error carries the place of the
// failed conversion and not this function.
[[noreturn]] void Raise(ConversionError error,
                        std::source_location where = std::source_location::current())
{
    const auto number = static_cast<std::int32_t>(error);
    switch (error) {
    case ConversionError::Overflow:
        throw AppError(number, u"Overflow"_s, QString(), where);
    case ConversionError::TypeMismatch:
        throw AppError(number, u"Type mismatch"_s, QString(), where);
    case ConversionError::InvalidUseOfNull:
        throw AppError(number, u"Invalid use of Null"_s, QString(), where);
    // Leaves the switch for the throw at the end, so that no path returns from a function declared
    // noreturn.
    case ConversionError::NoSuchColumn:
        break;
    }
    throw AppError(static_cast<std::int32_t>(ConversionError::NoSuchColumn),
                   u"Item cannot be found in the collection corresponding to the requested "
                   "name or ordinal."_s,
                   QString(),
                   where);
}

void RejectNull(const QVariant &value)
{
    if (value.isNull())
        Raise(ConversionError::InvalidUseOfNull);
}

// A number the value stands for, as a double; texts must be numbers.
double NumberOf(const QVariant &value)
{
    // Comes before the switch because a null of a numeric type would otherwise read as 0.
    RejectNull(value);
    switch (value.typeId()) {
    case QMetaType::Bool:
        // True counts as -1, so AsLong gives -1 for it and AsCurrency -10000.
        return value.toBool() ? -1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        // The C locale keeps the decimal point a point whatever the user's regional settings are.
        const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (!ok)
            Raise(ConversionError::TypeMismatch);
        return number;
    }
    default:
        Raise(ConversionError::TypeMismatch);
    }
}

// Integers are compared as they are, since a double cannot hold every 64-bit number. Anything else
// is rounded before the range is checked: for 16 bits 32767.4 becomes 32767 and passes, while
// 32767.5 becomes 32768 and overflows. The check must precede the cast, which is undefined for a
// double outside the target type, infinity and NaN included.
std::int64_t WholeNumber(const QVariant &value, std::int64_t lowest, std::int64_t highest)
{
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        const std::int64_t number = value.toLongLong();
        if (number < lowest || number > highest)
            Raise(ConversionError::Overflow);
        return number;
    }
    const double number = std::nearbyint(NumberOf(value)); // ties to even
    if (!std::isfinite(number) || number < static_cast<double>(lowest)
        || number > static_cast<double>(highest))
        Raise(ConversionError::Overflow);
    return static_cast<std::int64_t>(number);
}

} // namespace

QString AsText(const QVariant &value)
{
    RejectNull(value);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    // Handled here because QVariant's own text for a truth value is in small letters.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? u"True"_s : u"False"_s;
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

std::int32_t AsLong(const QVariant &value)
{
    return static_cast<std::int32_t>(WholeNumber(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int16_t AsInteger(const QVariant &value)
{
    return static_cast<std::int16_t>(WholeNumber(
        value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

bool AsBoolean(const QVariant &value)
{
    RejectNull(value);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The two words are tried before NumberOf, which would refuse them. Other texts must be
    // numbers: "0" is false, "-1" true, and "yes" raises a type mismatch. Nothing is rounded, so
    // "0.4" is true.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(u"True"_s, Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(u"False"_s, Qt::CaseInsensitive) == 0)
            return false;
    }
    return NumberOf(value) != 0.0;
}

std::int64_t AsCurrency(const QVariant &value)
{
    RejectNull(value);
    constexpr std::int64_t Scale = 10000;
    constexpr std::int64_t Highest = std::numeric_limits<std::int64_t>::max();
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        const std::int64_t number = value.toLongLong();
        // Tested by division before multiplying, because a signed overflow is undefined. The
        // largest whole amount accepted here is 922337203685477.
        if (number > Highest / Scale || number < -(Highest / Scale))
            Raise(ConversionError::Overflow);
        return number * Scale;
    }
    if (value.typeId() == QMetaType::QString) {
        // Decimal text is taken exactly, not through a binary fraction.
        static const QRegularExpression decimal(u"^([+-]?)(\\d+)(?:\\.(\\d*))?$"_s);
        const QRegularExpressionMatch match = decimal.match(value.toString().trimmed());
        // A text such as ".5" or "1e3" does not match the pattern and falls through to the
        // conversion by double below; "12." matches, with an empty fraction.
        if (match.hasMatch()) {
            const bool negative = match.captured(1) == u"-"_s;
            QStringView whole = match.capturedView(2);
            // Leading zeros must not count towards the fifteen digits; the last digit stays, so
            // "000" becomes "0".
            while (whole.size() > 1 && whole.front() == u'0')
                whole = whole.mid(1);
            const QString fraction = match.captured(3);
            // Fifteen digits and four decimals still fit the unsigned sum
            // below; the range of the type is checked once rounding is done,
            // as a negative amount reaches one further than a positive one.
            if (whole.size() > 15)
                Raise(ConversionError::Overflow);
            // Padding makes the decimals ten-thousandths: "12.5" keeps "5000", and the amount is
            // 120000 + 5000 = 125000.
            const QString kept = fraction.left(4).leftJustified(4, u'0');
            std::uint64_t amount = whole.toULongLong() * Scale + kept.toULongLong();
            const QString dropped = fraction.mid(4);
            if (!dropped.isEmpty()) {
                const QChar first = dropped.at(0);
                const bool beyondHalf = dropped.mid(1).contains(QRegularExpression(u"[1-9]"_s));
                // Rounds the amount without its sign, an exact half going to the even neighbour:
                // "0.00005" gives 0, "0.00015" gives 2, and "0.000051" gives 1 because a digit
                // follows the half.
                if (first > u'5' || (first == u'5' && (beyondHalf || amount % 2 != 0)))
                    ++amount;
            }
            constexpr auto Largest = static_cast<std::uint64_t>(Highest);
            if (amount > (negative ? Largest + 1 : Largest))
                Raise(ConversionError::Overflow);
            if (!negative)
                return static_cast<std::int64_t>(amount);
            // The lowest value has no positive counterpart in the signed type, so it is returned
            // directly instead of being negated: "-922337203685477.5808" arrives here as Largest +
            // 1.
            return amount > Largest ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(amount);
        }
    }
    const double number = std::nearbyint(NumberOf(value) * static_cast<double>(Scale));
    // The limit lies a little under the largest 64-bit number, so the cast below stays in range.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        Raise(ConversionError::Overflow);
    return static_cast<std::int64_t>(number);
}

QDateTime AsStored(const QVariant &value)
{
    RejectNull(value);
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    // The first moment of the day, which is not midnight where the clocks skip midnight.
    if (value.typeId() == QMetaType::QDate && value.toDate().isValid())
        return value.toDate().startOfDay();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // The program's own stored form is read without Qt's general format
        // parser, which costs more than the rest of a row's copy.
        if (const std::optional<QDateTime> stored = SteadyDigitDateTime(text))
            return *stored;
        // A day the clocks change on: a time they skip is still the one the
        // predecessor kept.
        if (const auto parts = DigitDateTime(text))
            return WallClockDateTime(parts->first, parts->second);
        // A date with a time is read as its two parts, and the time of day
        // on the wall clock as the stored form is, whatever came before.
        struct Form
        {
            QString date;
            char16_t separator;
            QString time;
        };
        // Tried in order. With slashes the day comes first, so "03/04/2007" is the third of April.
        // A separator of 0 and an empty time mark a form that is a date alone.
        static const Form forms[] = {{u"yyyy-MM-dd"_s, u' ', u"HH:mm:ss"_s},
                                     {u"yyyy-MM-dd"_s, u'T', u"HH:mm:ss"_s},
                                     {u"yyyy-MM-dd"_s, 0, QString()},
                                     {u"dd/MM/yyyy"_s, u' ', u"HH:mm:ss"_s},
                                     {u"dd/MM/yyyy"_s, 0, QString()}};
        for (const Form &form : forms) {
            // The whole text must fit the date form, so a text with a time is not cut down to its
            // date here.
            if (form.time.isEmpty()) {
                const QDateTime dateTime = QDateTime::fromString(text, form.date);
                if (dateTime.isValid())
                    return dateTime;
                continue;
            }
            // "2007-03-04T10:20:30" holds no space, so the first form is passed over and the
            // second splits it at the "T".
            const qsizetype at = text.indexOf(QChar(form.separator));
            if (at < 0)
                continue;
            const QDate date = QDate::fromString(text.left(at), form.date);
            const QTime time = QTime::fromString(text.mid(at + 1), form.time);
            if (date.isValid() && time.isValid())
                return WallClockDateTime(date, time);
        }
    }
    // Reached by texts that no form reads, by invalid dates and by other types, numbers among
    // them.
    Raise(ConversionError::TypeMismatch);
}

// A remembered position is used only after the column there is seen to bear the name asked for, so
// a stale one costs a search and never gives the wrong column. That comparison minds letter case:
// a name spelled otherwise than in the table is searched for in each row.
int ColumnPositions::Find(const LegacyTable &table, qsizetype lookup, QStringView column)
{
    const auto at = static_cast<std::size_t>(lookup);
    if (at < m_found.size()) {
        const int known = m_found[at];
        if (known >= 0 && known < table.Columns.size() && table.Columns.at(known) == column)
            return known;
    }
    const int index = table.ColumnIndex(column);
    if (at >= m_found.size())
        m_found.resize(at + 1, -1);
    // A name not found is kept as -1, which counts as unknown, so it is searched for again next
    // time.
    m_found[at] = index;
    return index;
}

// The row copies nothing: the table, the values and the positions, where given, must outlive it,
// and so must the values for a reference that Value returns.
PredecessorRow::PredecessorRow(const LegacyTable &table,
                               const QVariantList &values,
                               ColumnPositions *positions)
    : m_table(table)
    , m_values(values)
    , m_positions(positions)
{}

const QVariant &PredecessorRow::Value(QStringView column) const
{
    // Each row counts its lookups from 0, which lines them up with those of the row before. A row
    // that skips a name shifts the later ones, which are then searched for again.
    const int index =
        m_positions ? m_positions->Find(m_table, m_lookups++, column) : m_table.ColumnIndex(column);
    // A row with fewer values than the table has columns raises the same error as an unknown name.
    if (index < 0 || index >= m_values.size())
        Raise(ConversionError::NoSuchColumn);
    return m_values.at(index);
}

} // namespace Quarn

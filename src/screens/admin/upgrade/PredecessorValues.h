#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace Quarn {

struct LegacyTable;

// The numbered errors of a conversion that fails, as the predecessor's
// language raised them.
enum class ConversionError : std::int32_t {
    Overflow = 6,
    TypeMismatch = 13,
    InvalidUseOfNull = 94,
    NoSuchColumn = 3265,
};

// The conversions of the predecessor's values into the types of this
// program's records. Each takes a value as the predecessor's database gave it
// and raises an AppError when it cannot be converted: a text that is not a
// number never becomes 0, and a number too large for its type overflows.
// A null raises "Invalid use of Null"; callers that skip nulls test first.

// Any value as text; a date and time as "yyyy-MM-dd hh:mm:ss".
QString AsText(const QVariant &value);
// A whole number of 32 bits; a fraction is rounded to even, True is -1.
std::int32_t AsLong(const QVariant &value);
// A whole number of 16 bits, likewise.
std::int16_t AsInteger(const QVariant &value);
// Zero is false, any other number true; the texts "True" and "False".
bool AsBoolean(const QVariant &value);
// An amount in ten-thousandths, rounded to even beyond four decimals.
std::int64_t AsCurrency(const QVariant &value);
// A date or a date and time, handed over as it stands; a text must read as
// one ("yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" or "dd/mm/yyyy" with or without
// the time).
QDateTime AsStored(const QVariant &value);

// Where the columns a copy asks each row for were found, in the order it
// asks for them: every row of a table is read by the same names in the same
// order, so a name is checked against the column it named in the row before
// instead of being looked for among all the columns again. Kept for the rows
// of one table; a name found elsewhere is looked for and kept anew.
class ColumnPositions
{
public:
    // The position of the column the row's nth lookup names.
    int Find(const LegacyTable &table, qsizetype lookup, QStringView column);

private:
    std::vector<int> m_found;
};

// One row of a predecessor table, its values found by column name.
class PredecessorRow
{
public:
    PredecessorRow(const LegacyTable &table,
                   const QVariantList &values,
                   ColumnPositions *positions = nullptr);

    // The value of the column, letter case not counting; raises
    // NoSuchColumn when the table has no such column.
    const QVariant &Value(QStringView column) const;

private:
    const LegacyTable &m_table;
    const QVariantList &m_values;
    ColumnPositions *m_positions;
    // How many values this row was asked for.
    mutable qsizetype m_lookups = 0;
};

} // namespace Quarn

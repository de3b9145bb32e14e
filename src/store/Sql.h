#pragma once

#include <QAnyStringView>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <array>
#include <cstddef>
#include <optional>

namespace Quarn {

// One statement, or a piece of one, in two forms kept side by side:
// - Text(): what SQLite runs, every value a "?" placeholder, with Values() to
//   bind to them in order;
// - ToString(): the same statement with each value written as its literal
//   (quotes doubled, #dates#, True/False), for logs, display and tests.
// Statement text can only come from string literals in the code or from
// Name(), which takes nothing but plain identifiers; every value from outside
// enters through the factories below, which bind it. That is what keeps a
// value from changing what a statement does.
class Sql
{
public:
    Sql() = default;
    // Deliberately implicit for string literals: "SELECT * FROM " + Sql::Name(t).
    template<std::size_t N>
    Sql(const char (&constant)[N])
        : m_text(QLatin1StringView(constant, static_cast<qsizetype>(N - 1)))
        , m_literal(m_text)
    {}

    // A table, column, index or sort name. Only for names written in the code;
    // anything but letters, digits, "_", "." and the brackets and star of
    // qualified names raises, so a value can never pass for a name.
    static Sql Name(QAnyStringView name);

    const QString &Text() const { return m_text; }
    const QVariantList &Values() const { return m_values; }
    QString ToString() const { return m_literal; }
    bool IsEmpty() const { return m_text.isEmpty(); }

    Sql &operator+=(const Sql &other);
    friend Sql operator+(Sql left, const Sql &right) { return left += right; }

    // The bound values. Each comment gives the literal form ToString() shows.

    // 'text' with quotes doubled; the empty text stays '' (keys, names).
    static Sql Text(const QString &value);
    // As Text, but the empty text is NULL.
    static Sql TextOrNull(const QString &value);
    // A condition to follow a column name: " IS NULL" for the empty text,
    // " LIKE 'pattern'" when the text holds "*" (the wildcard; "%" and "_"
    // in the text match only themselves), else "= 'text'".
    static Sql TextOrNullWhere(const QString &value);
    // A condition to follow a column name: texts that begin with the prefix,
    // shown as " LIKE 'prefix*'"; the prefix itself is matched literally.
    static Sql StartsWith(const QString &prefix);
    // #yyyy/mm/dd# for a date or a text that reads as one, else NULL.
    static Sql Date(const QVariant &value);
    // #yyyy/mm/dd hh:mm:ss#, or NULL for Null. A value that is neither Null
    // nor a date raises.
    static Sql DateTime(const QVariant &value);
    // " IS NULL" for Null, else "=" and the DateTime literal.
    static Sql DateTimeWhere(const QVariant &value);
    // BETWEEN #first 00:00:00# AND #last 23:59:59#; times of day play no part.
    static Sql BetweenDates(const QDate &first, const QDate &last);
    // 'stamp'.
    static Sql TimeStamp(const QVariant &stamp);
    // " IS NULL" for Null, else "='stamp'".
    static Sql TimeStampWhere(const QVariant &stamp);
    static Sql Integer(qint64 value);
    // True or False; stored as 1 or 0.
    static Sql Flag(bool value);
    // An amount in ten-thousandths, shown with four decimals.
    static Sql Currency(qint64 tenThousandths);
    // Any stored value as it stands (Null, text, number), shown as a literal.
    static Sql Value(const QVariant &value);

    // A value given only when the statement runs: "?" in both forms. A
    // statement made once of names, constants and placeholders (the INSERT
    // of a stored record) runs many times through WithValues.
    static Sql Placeholder();
    // The statement with these values in place of its placeholders' (and of
    // any other value it holds), in order; a count that differs raises. The
    // literal form keeps its "?" marks: it shows the statement, not a run.
    Sql WithValues(QVariantList values) const;

    enum class Operator { And, Or };
    // " where " + condition when the clause is empty, else clause + " AND "
    // (or " OR ") + condition.
    static Sql ConcatWhereClause(const Sql &clause, const Sql &toAdd, Operator op = Operator::And);

private:
    static Sql Bound(const QVariant &value, const QString &literal);

    QString m_text;
    QString m_literal;
    QVariantList m_values;
};

// The storage forms of the database: dates and date-times as text
// "YYYY-MM-DD HH:MM:SS" (a date alone at 00:00:00), so that comparisons and
// BETWEEN work on the text.
namespace SqlStorage {

QString DateTimeText(const QDateTime &value);
// The present moment as rows keep it: to the second.
QDateTime NowToTheSecond();
QString DateText(const QDate &value);
// The storage form "YYYY-MM-DD HH:MM:SS" written into `form`, for a valid
// date of a four-digit year; for any other, false and nothing written (the
// two texts above write those through the general formatter).
using StorageForm = std::array<char16_t, 19>;
bool WriteStorageForm(const QDate &date, const QTime &time, StorageForm &form);
// A stored date-time column as the program holds it: Null stays Null, the
// storage form becomes a QDateTime; text that is no date is kept as it is.
QVariant DateTimeFromStorage(const QVariant &stored);
QVariant DateFromStorage(const QVariant &stored);
// The date of a stored column's text as SQLite hands it over (UTF-8): the
// storage form read by position without a string made for it, any other
// text as DateFromStorage reads it; nothing for text that is no date.
std::optional<QDate> DateFromStorageText(QByteArrayView text);

} // namespace SqlStorage

} // namespace Quarn

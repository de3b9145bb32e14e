/*
 * Builds SQL pieces whose values travel beside the text, and converts dates to and from the text
 * the database stores. A piece carries runnable text with "?" marks, a readable literal form and
 * the list of values; the factories fill all three together, and appending joins them in the same
 * order, so the marks and values of a finished statement line up. Date factories take their bound
 * value from the SqlStorage writers, while their literal is formatted separately for reading. The
 * SqlStorage readers go the other way, trying the fixed positional form first and falling back to
 * general date reading.
 */
#include "store/Sql.h"

#include "foundation/AppError.h"
#include "foundation/DateText.h"
#include "foundation/Utils.h"
#include "platform/Clock.h"

#include <QDateTime>

#include <algorithm>
#include <optional>
#include <utility>

namespace Quarn {

namespace {

// Used for the literal form alone: O'Brien shows as 'O''Brien', while the bound value keeps its
// single quote, since a placeholder needs no escaping.
QString Quoted(const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// Compares against plain ASCII ranges rather than asking QChar for its category, so accented
// letters and digits of other scripts are refused. Spaces, quotes and semicolons fail too, which
// keeps a name from ending early or starting another statement.
bool IsNameCharacter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
           || c == QLatin1Char('.') || c == QLatin1Char('[') || c == QLatin1Char(']')
           || c == QLatin1Char('*');
}

// A text for LIKE in which "%", "_" and the escape character stand for
// themselves; "*" becomes the wildcard when the caller asks for it.
QString LikePattern(const QString &value, bool starIsWildcard)
{
    QString pattern;
    pattern.reserve(value.size() + 4);
    for (const QChar c : value) {
        // The escape character has to be escaped as well, or a backslash in the value would change
        // the meaning of the character after it. With the star as wildcard, 50%_a* becomes
        // 50\%\_a%.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) {
            pattern += QLatin1Char('\\');
            pattern += c;
        } else if (c == QLatin1Char('*') && starIsWildcard) {
            pattern += QLatin1Char('%');
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// Unfinished on its own: the text holds a "?" but no value goes with it yet. Whoever copies it
// must append exactly one value and replace the literal, as TextOrNullWhere and StartsWith do. The
// ESCAPE clause has to name the same character LikePattern puts in.
const Sql &LikeOperator()
{
    static const Sql like(" LIKE ? ESCAPE '\\'");
    return like;
}

} // namespace

Sql Sql::Name(QAnyStringView name)
{
    const QString text = name.toString();
    // The empty test comes first because front() needs at least one character. A leading digit is
    // refused although digits may follow: T1 passes, 1T raises.
    const bool valid = !text.isEmpty() && !text.front().isDigit()
                       && std::all_of(text.begin(), text.end(), IsNameCharacter);
    if (!valid)
        throw AppError(AppErrorBase,
                       QStringLiteral("Not a valid name in a statement: ") + text,
                       QStringLiteral("Sql.Name"));
    Sql sql;
    sql.m_text = text;
    sql.m_literal = sql.m_text;
    return sql;
}

// The values must be appended in the same order as the text, because SQLite matches them to the
// "?" marks by position alone.
Sql &Sql::operator+=(const Sql &other)
{
    m_text += other.m_text;
    m_literal += other.m_literal;
    m_values += other.m_values;
    return *this;
}

// Adds one mark together with one value, which keeps their counts equal in whatever is built from
// it.
Sql Sql::Bound(const QVariant &value, const QString &literal)
{
    Sql sql;
    sql.m_text = QStringLiteral("?");
    sql.m_literal = literal;
    sql.m_values.append(value);
    return sql;
}

Sql Sql::Text(const QString &value)
{
    return Bound(value, Quoted(value));
}

Sql Sql::TextOrNull(const QString &value)
{
    if (value.isEmpty())
        return Sql("NULL");
    return Text(value);
}

Sql Sql::TextOrNullWhere(const QString &value)
{
    if (value.isEmpty())
        return Sql(" IS NULL");
    if (value.contains(QLatin1Char('*'))) {
        // The bound pattern and the shown literal differ on purpose: for AB_* the value bound is
        // AB\_%, while the log shows LIKE 'AB_*', the text as the caller gave it.
        Sql like = LikeOperator();
        like.m_literal = QStringLiteral(" LIKE ") + Quoted(value);
        like.m_values.append(LikePattern(value, true));
        return like;
    }
    Sql equal("= ");
    equal += Text(value);
    return equal;
}

Sql Sql::StartsWith(const QString &prefix)
{
    Sql like = LikeOperator();
    like.m_literal = QStringLiteral(" LIKE ") + Quoted(prefix + QLatin1Char('*'));
    // The prefix is escaped before the closing "%" is added, so that this last one alone acts as a
    // wildcard. A star inside the prefix stays an ordinary character here, unlike in
    // TextOrNullWhere.
    like.m_values.append(LikePattern(prefix, false) + QLatin1Char('%'));
    return like;
}

Sql Sql::Date(const QVariant &value)
{
    const auto dateTime = DateFromValue(value);
    if (!dateTime)
        return Sql("NULL");
    const QDate date = dateTime->date();
    return Bound(SqlStorage::DateText(date),
                 QLatin1Char('#') + date.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char('#'));
}

Sql Sql::DateTime(const QVariant &value)
{
    if (value.isNull())
        return Sql("NULL");
    const auto dateTime = DateFromValue(value);
    // Null has already returned, so what arrives here is a value that reads as no date. It raises
    // instead of turning into NULL, unlike in Date.
    if (!dateTime)
        throw AppError(13, QStringLiteral("Type mismatch"), QStringLiteral("FormatSQLDateTime"));
    return Bound(SqlStorage::DateTimeText(*dateTime),
                 QLatin1Char('#') + dateTime->toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                     + QLatin1Char('#'));
}

Sql Sql::DateTimeWhere(const QVariant &value)
{
    const Sql literal = DateTime(value);
    // No bound value can only mean Null here, since DateTime raises for anything else it cannot
    // read. The separate form is needed because in SQL "= NULL" is true for no row.
    if (literal.m_values.isEmpty())
        return Sql(" IS NULL");
    return Sql("=") + literal;
}

// Both ends are inclusive and compared as text. For 1 to 2 March 2024 the values are 2024-03-01
// 00:00:00 and 2024-03-02 23:59:59, so a row stored at any second of the last day is still found.
Sql Sql::BetweenDates(const QDate &first, const QDate &last)
{
    const QString shownFirst = first.toString(QStringLiteral("yyyy/MM/dd"));
    const QString shownLast = last.toString(QStringLiteral("yyyy/MM/dd"));
    Sql between("BETWEEN ");
    between += Bound(SqlStorage::DateText(first),
                     QLatin1Char('#') + shownFirst + QLatin1String(" 00:00:00#"));
    between += Sql(" AND ");
    between += Bound(SqlStorage::DateTimeText(QDateTime(last, QTime(23, 59, 59))),
                     QLatin1Char('#') + shownLast + QLatin1String(" 23:59:59#"));
    return between;
}

Sql Sql::TimeStamp(const QVariant &stamp)
{
    return Text(stamp.toString());
}

// Null needs its own form, as a comparison with "=" would never match a row whose stamp is NULL.
Sql Sql::TimeStampWhere(const QVariant &stamp)
{
    if (stamp.isNull())
        return Sql(" IS NULL");
    return Sql("=") + TimeStamp(stamp);
}

Sql Sql::Integer(qint64 value)
{
    return Bound(value, QString::number(value));
}

// The number is what gets bound; the words True and False appear in the literal form alone.
Sql Sql::Flag(bool value)
{
    return Bound(value ? 1 : 0, value ? QStringLiteral("True") : QStringLiteral("False"));
}

Sql Sql::Currency(qint64 tenThousandths)
{
    // No more decimals than the amount holds: 1234.5, 1234, -0.005.
    const qint64 whole = tenThousandths / 10000;
    // Division truncates toward zero, so the sign stays with the whole part unless that part is 0.
    // For -50 the whole is 0 and the part 50; the sign is added by hand, "0050" loses its last
    // zero, and -0.005 results. For -12345000 the whole is -1234 and brings its own minus, giving
    // -1234.5.
    const qint64 part = qAbs(tenThousandths % 10000);
    const QString sign = (tenThousandths < 0 && whole == 0) ? QStringLiteral("-") : QString();
    QString decimals = QStringLiteral("%1").arg(part, 4, 10, QLatin1Char('0'));
    while (decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    // The integer count of ten-thousandths is bound, so no rounding through floating point takes
    // place; the decimal text is for display.
    return Bound(tenThousandths,
                 sign + QString::number(whole)
                     + (decimals.isEmpty() ? QString() : QLatin1Char('.') + decimals));
}

Sql Sql::Value(const QVariant &value)
{
    if (value.isNull())
        return Sql("NULL");
    // Chooses by the type the variant holds, not by what its text looks like: the text "12" is
    // bound as text, the int 12 as an integer. Types without a case of their own are bound as
    // their text.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Flag(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return Integer(value.toLongLong());
    case QMetaType::QDate:
        return Date(value);
    case QMetaType::QDateTime:
        return DateTime(value);
    case QMetaType::Double:
        // Seventeen significant digits are enough to tell any two doubles apart, so the shown
        // literal identifies the bound value exactly.
        return Bound(value, QString::number(value.toDouble(), 'g', 17));
    default:
        return Text(value.toString());
    }
}

// The empty variant holds a place in the value list, so that WithValues can count how many values
// the statement expects.
Sql Sql::Placeholder()
{
    return Bound(QVariant(), QStringLiteral("?"));
}

Sql Sql::WithValues(QVariantList values) const
{
    if (values.size() != m_values.size())
        throw AppError(AppErrorBase,
                       QStringLiteral("%1 values given for a statement of %2: ")
                               .arg(values.size())
                               .arg(m_values.size())
                           + m_literal,
                       QStringLiteral("Sql.WithValues"));
    // Builds a new statement and leaves this one as it was, so one prepared piece can serve many
    // runs.
    Sql statement;
    statement.m_text = m_text;
    statement.m_literal = m_literal;
    statement.m_values = std::move(values);
    return statement;
}

// An empty clause is what marks the first condition, so a caller can start from a default Sql and
// add conditions in a loop. No brackets are put in: where And and Or are mixed, SQL binds AND more
// tightly.
Sql Sql::ConcatWhereClause(const Sql &clause, const Sql &toAdd, Operator op)
{
    if (clause.IsEmpty())
        return Sql(" where ") + toAdd;
    return clause + (op == Operator::And ? Sql(" AND ") : Sql(" OR ")) + toAdd;
}

namespace SqlStorage {

namespace {

// Years the storage form is written for digit by digit; others (and
// invalid dates) take the general formatter.
bool HasFourDigitYear(const QDate &date)
{
    const int year = date.year();
    return date.isValid() && year >= 0 && year <= 9999;
}

// Writes the value's last `count` digits at `at`.
void WriteDigits(char16_t *at, int value, int count)
{
    // Works from the last place to the first, so short values come out padded with zeros: 7 with a
    // count of 2 gives "07". The value must not be negative.
    for (int place = count - 1; place >= 0; --place) {
        at[place] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
}

} // namespace

// "YYYY-MM-DD HH:MM:SS" written digit by digit: every date of every row
// saved goes through here, and the general formatter asks the calendar and
// the locale for each one. The rows of one save mostly share a few days, so
// the text of the last day is kept: the calendar is asked only for a day
// other than the one before.
bool WriteStorageForm(const QDate &date, const QTime &time, StorageForm &form)
{
    // The day's text together with whether it can be written at all, so that a run of unwritable
    // dates is also answered without asking the calendar again.
    struct DayText
    {
        qint64 julianDay = 0;
        bool writable = false;
        std::array<char16_t, 10> text{};
    };
    // One per thread, so threads saving at the same time need no lock and cannot overwrite each
    // other's day.
    thread_local std::optional<DayText> lastDay;
    const qint64 julianDay = date.toJulianDay();
    if (!lastDay || lastDay->julianDay != julianDay) {
        DayText day{julianDay, HasFourDigitYear(date), {}};
        if (day.writable) {
            int year = 0;
            int month = 0;
            int dayOfMonth = 0;
            date.getDate(&year, &month, &dayOfMonth);
            char16_t *at = day.text.data();
            WriteDigits(at, year, 4);
            at[4] = u'-';
            WriteDigits(at + 5, month, 2);
            at[7] = u'-';
            WriteDigits(at + 8, dayOfMonth, 2);
        }
        lastDay = day;
    }
    // Leaves before the form is touched, which lets callers turn to the general formatter.
    if (!lastDay->writable)
        return false;
    char16_t *at = form.data();
    std::copy(lastDay->text.begin(), lastDay->text.end(), at);
    at[10] = u' ';
    // The time is not checked here and has to be valid, because the parts of an invalid QTime are
    // -1, which WriteDigits cannot write.
    WriteDigits(at + 11, time.hour(), 2);
    at[13] = u':';
    WriteDigits(at + 14, time.minute(), 2);
    at[16] = u':';
    WriteDigits(at + 17, time.second(), 2);
    return true;
}

QString DateTimeText(const QDateTime &value)
{
    StorageForm form;
    if (value.isValid() && WriteStorageForm(value.date(), value.time(), form))
        return QStringView(form.data(), static_cast<qsizetype>(form.size())).toString();
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Drops the milliseconds, which the stored text has no room for; a moment kept in memory then
// equals the same moment read back from its row.
QDateTime NowToTheSecond()
{
    const QDateTime now = Clock::Now();
    return QDateTime(now.date(),
                     QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

QString DateText(const QDate &value)
{
    StorageForm form;
    if (WriteStorageForm(value, QTime(0, 0), form))
        return QStringView(form.data(), static_cast<qsizetype>(form.size())).toString();
    return value.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(" 00:00:00");
}

namespace {

// The storage form itself, "YYYY-MM-DD HH:MM:SS", read by position: every
// date column of every row read goes through here. The date and time apart:
// a date column needs no local time made of them.
std::optional<std::pair<QDate, QTime>> StorageParts(const QVariant &stored)
{
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    // The type test above is what makes this cast valid; reading the string in place spares a copy
    // for each column.
    return DigitDateTime(*static_cast<const QString *>(stored.constData()));
}

std::optional<QDateTime> StoredDateTime(const QVariant &stored)
{
    if (const auto parts = StorageParts(stored))
        return QDateTime(parts->first, parts->second);
    return DateFromValue(stored);
}

} // namespace

QVariant DateTimeFromStorage(const QVariant &stored)
{
    if (stored.isNull())
        return {};
    const auto dateTime = StoredDateTime(stored);
    return dateTime ? QVariant(*dateTime) : stored;
}

QVariant DateFromStorage(const QVariant &stored)
{
    if (stored.isNull())
        return {};
    // Dates set in the program arrive as dates or date-times already; an
    // invalid one is kept as it came, as any value that reads as no date.
    if (stored.typeId() == QMetaType::QDate)
        return stored;
    if (stored.typeId() == QMetaType::QDateTime) {
        const QDateTime dateTime = stored.toDateTime();
        // The time of day is dropped, so a date column yields a plain date whichever way its value
        // came in.
        return dateTime.isValid() ? QVariant(dateTime.date()) : stored;
    }
    if (const auto parts = StorageParts(stored))
        return parts->first;
    const auto dateTime = StoredDateTime(stored);
    return dateTime ? QVariant(dateTime->date()) : stored;
}

std::optional<QDate> DateFromStorageText(QByteArrayView text)
{
    const auto digits = [&](qsizetype from, qsizetype length) {
        int value = 0;
        for (qsizetype index = from; index < from + length; ++index) {
            const char c = text.at(index);
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    // The length is tested first, so the fixed positions exist when they are read. Only texts at
    // midnight take this short way; one with another time of day goes through DateFromStorage
    // below.
    if (text.size() == 19 && text.at(4) == '-' && text.at(7) == '-' && text.at(10) == ' '
        && text.endsWith(" 00:00:00")) {
        const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
        if (date.isValid())
            return date;
    }
    const QVariant read = DateFromStorage(QString::fromUtf8(text));
    // DateFromStorage hands text it cannot read back unchanged, so the type of the result tells
    // whether a date was found.
    if (read.typeId() == QMetaType::QDate)
        return read.toDate();
    return std::nullopt;
}

} // namespace SqlStorage

} // namespace Quarn

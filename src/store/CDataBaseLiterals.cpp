#include "platform/Clock.h"
#include "store/CDataBase.h"

namespace Quarn {

namespace {

// "yyyyMMdd" as a number: every save of every record takes a stamp, and the
// general formatter asks the calendar and the locale for each one.
QString StampDate(const QDate &date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyyMMdd"));
    int number = date.year() * 10000 + date.month() * 100 + date.day();
    QString text(8, Qt::Uninitialized);
    for (qsizetype index = 7; index >= 0; --index, number /= 10)
        text[index] = QLatin1Char(static_cast<char>('0' + number % 10));
    return text;
}

QString TimestampText(const QDate &date, qint64 centiseconds)
{
    // "yyyyMMdd:<seconds of the day>.<two digits>", written straight into
    // one text: every record saved takes a stamp.
    const qint64 whole = centiseconds / 100;
    const qint64 fraction = centiseconds % 100;
    QString stamp = StampDate(date);
    stamp.reserve(stamp.size() + 9);
    stamp += QLatin1Char(':');
    if (whole > 0)
        stamp += QString::number(whole);
    stamp += QLatin1Char('.');
    stamp += QLatin1Char(static_cast<char>('0' + fraction / 10));
    stamp += QLatin1Char(static_cast<char>('0' + fraction % 10));
    return stamp;
}

} // namespace

QString CDataBase::EscapeQuotes(const QString &inputString)
{
    QString escaped = inputString;
    return escaped.replace(QLatin1Char('\''), QLatin1String("''"));
}

QString CDataBase::EscapeQuotesOrNull(const QString &inputString)
{
    return Sql::TextOrNull(inputString).ToString();
}

QString CDataBase::EscapeQuotesOrNullWhere(const QString &inputString)
{
    return Sql::TextOrNullWhere(inputString).ToString();
}

QString CDataBase::FormatSQLDate(const QVariant &date)
{
    return Sql::Date(date).ToString();
}

QString CDataBase::FormatSQLDateTime(const QVariant &date)
{
    return Sql::DateTime(date).ToString();
}

QString CDataBase::FormatSQLDateTimeWhere(const QVariant &date)
{
    return Sql::DateTimeWhere(date).ToString();
}

QString CDataBase::FormatSQLBetweenDates(const QDate &date1, const QDate &date2)
{
    return Sql::BetweenDates(date1, date2).ToString();
}

QString CDataBase::SQLTimeStamp(const QVariant &timeStamp)
{
    return Sql::TimeStamp(timeStamp).ToString();
}

QString CDataBase::SQLTimeStampWhere(const QVariant &timeStamp)
{
    return Sql::TimeStampWhere(timeStamp).ToString();
}

QString CDataBase::ConcatWhereClause(const QString &clause, const QString &toAdd, const QString &op)
{
    if (clause.isEmpty())
        return QStringLiteral(" where ") + toAdd;
    return clause + QLatin1Char(' ') + op + QLatin1Char(' ') + toAdd;
}

QVariant CDataBase::MakeTimestamp()
{
    const QDateTime now = Clock::Now();
    return TimestampText(now.date(), now.time().msecsSinceStartOfDay() / 10);
}

QVariant CDataBase::MakeTimestampAfter(const QVariant &previous)
{
    const QDateTime now = Clock::Now();
    const qint64 centiseconds = now.time().msecsSinceStartOfDay() / 10;
    QString stamp = TimestampText(now.date(), centiseconds);
    if (!previous.isNull() && stamp == previous.toString())
        stamp = TimestampText(now.date(), centiseconds + 1);
    return stamp;
}

} // namespace Quarn

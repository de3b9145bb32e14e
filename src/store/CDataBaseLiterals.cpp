#include "foundation/Utils.h"
#include "platform/Clock.h"
#include "store/CDataBase.h"

namespace Quarn {

namespace {

// "yyyyMMdd:<seconds of the day>.<two digits>", written digit by digit into
// one text: every record saved takes a stamp, and the general formatter asks
// the calendar and the locale for each one.
QString TimestampText(const QDate &date, qint64 centiseconds)
{
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    if (!date.isValid() || year < 1 || year > 9999 || centiseconds < 0) {
        QString stamp = date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(':');
        if (centiseconds / 100 > 0)
            stamp += QString::number(centiseconds / 100);
        return stamp + QLatin1Char('.')
               + QString::number(centiseconds % 100).rightJustified(2, u'0');
    }
    QString stamp;
    stamp.reserve(8 + 1 + 19 + 3);
    AppendDigits(stamp, year, 4);
    AppendDigits(stamp, month, 2);
    AppendDigits(stamp, day, 2);
    stamp += u':';
    // The seconds of the day without leading noughts, and none at all at
    // midnight.
    const qint64 whole = centiseconds / 100;
    if (whole > 0)
        AppendDigits(stamp, whole, DecimalDigits(whole));
    stamp += u'.';
    AppendDigits(stamp, centiseconds % 100, 2);
    return stamp;
}

// The stamp of a moment; the rows of a long save written in one hundredth
// of a second share the one text written for it.
QString StampAt(const QDate &date, qint64 centiseconds)
{
    thread_local QDate lastDate;
    thread_local qint64 lastCentiseconds = -1;
    thread_local QString lastStamp;
    if (centiseconds != lastCentiseconds || date != lastDate) {
        lastStamp = TimestampText(date, centiseconds);
        lastDate = date;
        lastCentiseconds = centiseconds;
    }
    return lastStamp;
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
    return StampAt(now.date(), now.time().msecsSinceStartOfDay() / 10);
}

QVariant CDataBase::MakeTimestampAfter(const QVariant &previous)
{
    const QDateTime now = Clock::Now();
    const qint64 centiseconds = now.time().msecsSinceStartOfDay() / 10;
    QString stamp = StampAt(now.date(), centiseconds);
    if (!previous.isNull() && stamp == previous.toString())
        stamp = TimestampText(now.date(), centiseconds + 1);
    return stamp;
}

} // namespace Quarn

/*
 * Turns a print choice into a range of days, both ends included, and writes such ranges as text.
 * Today is passed in, so the results depend on the arguments alone.
 */
#include "printing/PrintPeriod.h"

#include "foundation/DateText.h"

using namespace Qt::StringLiterals;

namespace Quarn {

QDate MondayOfWeek(const QDate &date)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: Sunday 19 June 2016 moves by -6 to 13
    // June.
    return date.addDays(1 - date.dayOfWeek());
}

PrintPeriod PeriodOfChoice(PrintChoice choice, PeriodIndex index, const QDate &today)
{
    switch (choice) {
    case PrintChoice::Today:
        return {today, today};
    case PrintChoice::Received:
    case PrintChoice::Summary:
        break;
    default:
        return {};
    }
    switch (index) {
    case PeriodIndex::ThisWeek:
        return {MondayOfWeek(today), today};
    case PeriodIndex::LastWeek: {
        // From Tuesday 14 June 2016 this goes by 7 June to Monday 6 June, and the week ends on 12
        // June.
        const QDate monday = MondayOfWeek(today.addDays(-7));
        return {monday, monday.addDays(6)};
    }
    case PeriodIndex::ThisMonth:
        return {QDate(today.year(), today.month(), 1), today};
    case PeriodIndex::LastMonth: {
        const QDate firstOfThisMonth(today.year(), today.month(), 1);
        // Stepping back from the first finds the month's end whatever its length.
        return {firstOfThisMonth.addMonths(-1), firstOfThisMonth.addDays(-1)};
    }
    default:
        return {QDate(2008, 1, 1), today};
    }
}

QString PeriodDayText(const QDate &day)
{
    return FormatDateText(QDateTime(day, QTime(0, 0)), u"dd-MMM-yyyy"_s);
}

QString DateRangeText(const PrintPeriod &period)
{
    if (!period.IsSet())
        return QString();
    if (period.from.year() < 2009)
        return u" to "_s + PeriodDayText(period.to);
    return PeriodDayText(period.from) + u" to "_s + PeriodDayText(period.to);
}

} // namespace Quarn

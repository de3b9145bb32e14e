#pragma once

#include <QDate>
#include <QString>

namespace Quarn {

// What the user chose to print in the print options dialog, by its number.
enum class PrintChoice : qint32 {
    Cancelled = 0, // after Cancel: a running print is asked to stop
    Selected = 1,  // the selected record
    WholeList = 2, // the screen's list
    Today = 3,     // today's responses
    Received = 4,  // responses received in a period
    Summary = 5,   // a summary of responses or statements received
};

// The entries of the period list, by index; NoPeriod when none is chosen.
enum class PeriodIndex : qint32 {
    NoPeriod = -1,
    ThisWeek = 0,
    LastWeek = 1,
    ThisMonth = 2,
    LastMonth = 3,
};

// The days a print covers; both invalid for a print of the selected record
// or the whole list.
struct PrintPeriod
{
    QDate from;
    QDate to;
    bool IsSet() const { return from.isValid() && to.isValid(); }
};

// The Monday of the date's week: weeks run from Monday to Sunday.
QDate MondayOfWeek(const QDate &date);

// The period of a choice: today for today's responses; for a period print or
// a summary the chosen week or month up to today (a past week or month
// whole), or 1 January 2008 to today without a chosen period.
PrintPeriod PeriodOfChoice(PrintChoice choice, PeriodIndex index, const QDate &today);

// The period as the page header shows it: "13-Jun-2016 to 19-Jun-2016";
// " to " and the last day when the first lies before 2009; empty without a
// period.
QString DateRangeText(const PrintPeriod &period);

// A day as the print options dialog writes it: "14-Jun-2016".
QString PeriodDayText(const QDate &day);

} // namespace Quarn

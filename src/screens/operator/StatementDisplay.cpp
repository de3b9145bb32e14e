#include "screens/operator/StatementDisplay.h"

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

QString SortedHeading(const QString &heading, const QString &sortOrder)
{
    // "desc" counts only after the text's first character, as the column
    // name itself begins the order.
    const bool descending = sortOrder.indexOf(u"desc"_s, 1) >= 0;
    return heading + (descending ? u" (Z to A)"_s : u" (A to Z)"_s);
}

} // namespace

StatementHeadings StatementListHeadings(const QString &sortOrder)
{
    StatementHeadings headings{u"From"_s, u"To"_s};
    if (sortOrder.startsWith(u"Charge_Period_Start"_s))
        headings.from = SortedHeading(headings.from, sortOrder);
    else if (sortOrder.startsWith(u"Charge_Period_End"_s))
        headings.to = SortedHeading(headings.to, sortOrder);
    return headings;
}

QString StatementVariance(qint64 enquiriesSent, qint64 charges)
{
    if (enquiriesSent == charges)
        return QString();
    return QString::number(qAbs(enquiriesSent - charges));
}

} // namespace Quarn

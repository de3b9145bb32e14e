#pragma once

#include <QDate>
#include <QString>

namespace Quarn {

// The headings of the statement list's period columns for a sort order
// ("Charge_Period_Start asc" and so on; empty for the default order): "From"
// and "To", the sorted column's with " (A to Z)" or " (Z to A)".
struct StatementHeadings
{
    QString from;
    QString to;
};
StatementHeadings StatementListHeadings(const QString &sortOrder);

// The variance box: empty when the enquiries sent in the charge period
// match the charges, otherwise the difference between the two.
QString StatementVariance(qint64 enquiriesSent, qint64 charges);

} // namespace Quarn

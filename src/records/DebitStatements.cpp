/*
 * Builds the SQL that loads, counts and purges debit statements, and gives each held statement its
 * key. The queries grow from a where clause to which the enquirer filter and the test mode
 * condition are added, and the loads hand the finished text to LoadBySQL. Row order matters beyond
 * display: when statements share an enquirer and transaction date, the first one added takes the
 * plain key.
 */
#include "records/DebitStatements.h"

#include "foundation/AppError.h"
#include "platform/Clock.h"

namespace Quarn {

namespace {

// Ties in the chosen order are broken by the row key, so a list comes out
// the same on every load and the same statement gets the plain key.
Sql OrderBy(const QString &sortOrder)
{
    // The caller's text is only compared with this table and never becomes part of the SQL. A new
    // order must be added here and in SortOrders; the empty entry is the default and is not listed
    // there.
    static const struct
    {
        const char *Text;
        Sql Order;
    } orders[] = {
        {"", " order by Charge_Period_Start, DebId"},
        {"Charge_Period_Start asc", " order by Charge_Period_Start asc, DebId"},
        {"Charge_Period_Start desc", " order by Charge_Period_Start desc, DebId"},
        {"Charge_Period_End asc", " order by Charge_Period_End asc, DebId"},
        {"Charge_Period_End desc", " order by Charge_Period_End desc, DebId"},
    };
    // Outer blanks and letter case are ignored, so " charge_period_end DESC " is accepted, but the
    // inner spacing must match.
    const QString wanted = sortOrder.trimmed();
    for (const auto &order : orders) {
        if (wanted.compare(QLatin1StringView(order.Text), Qt::CaseInsensitive) == 0)
            return order.Order;
    }
    throw AppError(5,
                   QStringLiteral("Not a sort order of the statement list: ") + sortOrder,
                   QStringLiteral("DebitStatements.Load"));
}

Sql WithEnquirers(const Sql &whereClause, const EnquirerIds &enquirerIds)
{
    // No filter at all means every enquirer; a filter that is set, even an empty one, goes on to
    // EnquirerCondition.
    if (!enquirerIds)
        return whereClause;
    return Sql::ConcatWhereClause(whereClause, EnquirerCondition(*enquirerIds));
}

} // namespace

const QStringList &DebitStatements::SortOrders()
{
    static const QStringList orders{
        QStringLiteral("Charge_Period_Start asc"),
        QStringLiteral("Charge_Period_Start desc"),
        QStringLiteral("Charge_Period_End asc"),
        QStringLiteral("Charge_Period_End desc"),
    };
    return orders;
}

QString DebitStatements::KeyFor(const QString &enquirerId, const QDate &transactionDate)
{
    // Enquirer A1 with 5 March 2024 gives A120240305; without a date the key is just A1.
    if (!transactionDate.isValid())
        return enquirerId;
    return enquirerId + transactionDate.toString(QStringLiteral("yyyyMMdd"));
}

QString DebitStatements::KeyOf(const DebitStatement &statement) const
{
    // Compares addresses, not contents: adding the same object twice is an error, while a separate
    // object with equal values gets a numbered key.
    for (const Pointer &held : *this) {
        if (held.get() == &statement)
            throw CollectionDuplicateKeyError();
    }
    const QString key = KeyFor(statement.EnquirerId(), statement.TransactionDate());
    if (!Exists(key))
        return key;
    // Takes the first free number from 2 up, so a number that has become free is used again.
    for (int number = 2;; ++number) {
        const QString another = key + QLatin1Char('#') + QString::number(number);
        if (!Exists(another))
            return another;
    }
}

qint32 DebitStatements::GetMaxControlReference() const
{
    return static_cast<qint32>(
        Scalar("SELECT MAX(Control_Reference) AS DEB_Control_Reference FROM Debit_Statements"));
}

qint32 DebitStatements::CountWithoutLoadingInternal(const Sql &whereClause) const
{
    return static_cast<qint32>(Scalar("SELECT COUNT(*) AS Number_Of_Debs FROM Debit_Statements"
                                      + Sql::ConcatWhereClause(whereClause, TestCondition())));
}

qint32 DebitStatements::RemoveStatements(const QDate &cutOffDate)
{
    // The cut-off day itself is kept: with 5 March, a receipt at 23:59 on 4 March goes and one at
    // 00:00 on 5 March stays. The test condition is written into the clause because the DELETE
    // uses it directly; the count adds it once more, which changes nothing.
    const Sql clause = " WHERE When_Received < " + Sql::DateTime(QDateTime(cutOffDate, QTime(0, 0)))
                       + " AND " + TestCondition();
    const qint32 count = CountWithoutLoadingInternal(clause);
    if (count > 0)
        Database().Execute("DELETE FROM Debit_Statements" + clause);
    return count;
}

qint32 DebitStatements::CountExportable(const EnquirerIds &filter) const
{
    // These conditions mirror those of LoadExportable; change them together.
    Sql where = WithEnquirers({}, filter);
    where = Sql::ConcatWhereClause(where, "OxaExportedDate is null");
    where = Sql::ConcatWhereClause(where, TestCondition());
    return static_cast<qint32>(
        Scalar("SELECT count(Control_Reference) as c FROM Debit_Statements" + where));
}

void DebitStatements::LoadByChargePeriodStart(const QDate &firstDay,
                                              const QDate &lastDay,
                                              const EnquirerIds &filter)
{
    const QDate first = firstDay.isValid() ? firstDay : QDate(2000, 1, 1);
    const QDate last = lastDay.isValid() ? lastDay : Clock::Today();
    Sql where = " WHERE Charge_Period_Start " + Sql::BetweenDates(first, last);
    where = Sql::ConcatWhereClause(where, TestCondition());
    where = WithEnquirers(where, filter);
    LoadBySQL("SELECT * FROM Debit_Statements" + where
              + " ORDER BY EnquirerName, Charge_Period_Start, DebId");
}

void DebitStatements::LoadExportable(const EnquirerIds &filter)
{
    Sql where = WithEnquirers({}, filter);
    where = Sql::ConcatWhereClause(where, "OxaExportedDate is null");
    where = Sql::ConcatWhereClause(where, TestCondition());
    LoadBySQL("SELECT * FROM Debit_Statements" + where + " order by EnquirerId, DebId");
}

void DebitStatements::Load(const EnquirerIds &filter, const QString &sortOrder)
{
    // Settled first, so an unknown sort text raises before the list is touched.
    const Sql order = OrderBy(sortOrder);
    Sql where = WithEnquirers({}, filter);
    where = Sql::ConcatWhereClause(where, TestCondition());
    LoadBySQL("select * from Debit_Statements" + where + order);
}

} // namespace Quarn

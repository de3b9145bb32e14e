#pragma once

#include "records/DebitStatement.h"
#include "records/ListFilters.h"
#include "records/TestModeList.h"

#include <QDate>
#include <QString>

#include <memory>

namespace Quarn {

// A keyed list of debit statements with the queries that fill it, count
// rows without loading them and purge old rows, and the one-transaction save
// of the statements it holds.
//
// Every load, count and purge sees only the statements of the list's test
// mode, except GetMaxControlReference, which looks at every row.
//
// A statement is held under its enquirer id followed by its transaction date
// as yyyyMMdd (KeyFor; the id alone when the date is unknown). One enquirer
// can have several statements with the same transaction date; the second
// and later are held under that key with "#2", "#3"... added, so a load
// never fails on them and Find(KeyFor(...)) still gives the first.
class DebitStatements : public TestModeList<DebitStatement>
{
public:
    // The orders the statement screen sorts by; any other sort text raises.
    static const QStringList &SortOrders();

    static QString KeyFor(const QString &enquirerId, const QDate &transactionDate);

    // The highest control reference of every stored statement, test and
    // live alike; 0 when there is none.
    qint32 GetMaxControlReference() const;

    // The statement held under the key or at the 1-based position, or none.
    Pointer Find(const QString &key) const { return Exists(key) ? Item(key) : Pointer(); }
    Pointer Find(qsizetype position) const { return Exists(position) ? Item(position) : Pointer(); }

    // Rows of the test mode, all of them or those of a where clause (made
    // with Sql::ConcatWhereClause).
    qint32 CountWithoutLoading() const { return CountWithoutLoadingInternal({}); }
    qint32 CountWithoutLoadingInternal(const Sql &whereClause) const;
    // Deletes the statements of the test mode received before the first
    // moment of the cut-off day and returns their number. A statement
    // without a time of receipt is kept. Opens no transaction beyond the
    // statement's own level: the caller's maintenance run holds one.
    qint32 RemoveStatements(const QDate &cutOffDate);

    // Statements not yet exported.
    qint32 CountExportable(const EnquirerIds &filter) const;
    // Statements whose charge period starts from the first to the last day
    // (an invalid first day is 1 January 2000, an invalid last day today),
    // by enquirer name and period start.
    void
    LoadByChargePeriodStart(const QDate &firstDay, const QDate &lastDay, const EnquirerIds &filter);
    // Statements not yet exported, by enquirer.
    void LoadExportable(const EnquirerIds &filter);
    // Statements of the filter in one of SortOrders(); empty: by period start.
    void Load(const EnquirerIds &filter, const QString &sortOrder = {});

protected:
    QString KeyOf(const DebitStatement &statement) const override;
};

} // namespace Quarn

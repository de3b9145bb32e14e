#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace Quarn {

class CDataBase;

// The indexes of some tables that allow repeated values, dropped while many
// rows are added to the tables in one transaction and made again from all
// their rows at the end: building an index once takes one sort, where
// keeping it up to date takes a search of it for every row added. Indexes
// that keep values unique (the keys among them) stay, so a repeated value is
// still refused at its own row.
//
// Made within a transaction of the database, and Rebuild() before that
// transaction commits; a rollback brings the indexes back as they were.
class DeferredIndexes
{
public:
    DeferredIndexes(CDataBase &database, const QStringList &tables);
    DeferredIndexes(const DeferredIndexes &) = delete;
    DeferredIndexes &operator=(const DeferredIndexes &) = delete;

    // Makes every dropped index again, as it was defined.
    void Rebuild();

private:
    struct Index
    {
        QString Name;
        QString Definition;
    };

    CDataBase &m_database;
    std::vector<Index> m_dropped;
};

} // namespace Quarn

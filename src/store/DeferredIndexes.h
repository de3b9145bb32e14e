#pragma once

#include <QString>
#include <QStringList>

#include <optional>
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
    // Only the indexes named, of those the tables would set aside. The
    // others stay and are kept up to date row by row, which wants the
    // connection's whole cache: it stays as it is until the rebuild.
    DeferredIndexes(CDataBase &database, const QStringList &tables, const QStringList &only);
    ~DeferredIndexes();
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

    void SetCacheKiB(int kibibytes);
    void RestoreCache();

    CDataBase &m_database;
    std::vector<Index> m_dropped;
    // The connection's own page cache, as PRAGMA cache_size gives it, while
    // a smaller one stands in.
    std::optional<qint64> m_cacheSize;
    int m_rebuildingCacheKiB;
};

} // namespace Quarn

#include "store/DeferredIndexes.h"

#include "store/CDataBase.h"
#include "store/Sql.h"
#include "store/Transaction.h"

namespace Quarn {

namespace {

// Page caches in KiB. With the indexes set aside, rows are added at the
// end of their tables, which needs few pages at hand. SQLite sorts the rows
// of a new index in as much memory as its page cache may take, beside that
// cache, so both are kept within what the connection's own cache allows.
constexpr int AddingCacheKiB = 16384;
constexpr int RebuildingCacheKiB = 32768;
// When the rows were added through the connection's whole cache, its pages
// leave it only as the rebuild reads others: the sort is kept smaller, so
// that both together stay within that cache and the sort.
constexpr int RebuildingAfterFullCacheKiB = 16384;

} // namespace

DeferredIndexes::DeferredIndexes(CDataBase &database, const QStringList &tables)
    : DeferredIndexes(database, tables, {})
{}

DeferredIndexes::DeferredIndexes(CDataBase &database,
                                 const QStringList &tables,
                                 const QStringList &only)
    : m_database(database)
    , m_rebuildingCacheKiB(only.isEmpty() ? RebuildingCacheKiB : RebuildingAfterFullCacheKiB)
{
    Transaction transaction(m_database);
    for (const QString &table : tables) {
        // Made by a statement of the schema ("c"), not by a key or a
        // constraint of the table, and not unique.
        m_database.ReadTextRows(Sql("SELECT list.name, master.sql FROM pragma_index_list(")
                                    + Sql::Text(table)
                                    + " ) AS list JOIN sqlite_master AS master "
                                      "ON master.type = 'index' AND master.name = list.name "
                                      "WHERE list.\"unique\" = 0 AND list.origin = 'c' "
                                      "AND master.sql IS NOT NULL",
                                [this, &only](const RowTexts &row) {
                                    const QString name = QString::fromUtf8(row.Text(0));
                                    if (only.isEmpty() || only.contains(name, Qt::CaseInsensitive))
                                        m_dropped.push_back({name, QString::fromUtf8(row.Text(1))});
                                });
    }
    for (const Index &index : m_dropped)
        m_database.DropIndex(QString(), index.Name);
    m_database.ReadTextRows(Sql("PRAGMA cache_size"), [this](const RowTexts &row) {
        m_cacheSize = row.Text(0).toByteArray().toLongLong();
    });
    if (only.isEmpty())
        SetCacheKiB(AddingCacheKiB);
    transaction.Commit();
}

DeferredIndexes::~DeferredIndexes()
{
    try {
        RestoreCache();
    } catch (...) {
        // The connection keeps the smaller cache: slower, never wrong.
    }
}

void DeferredIndexes::Rebuild()
{
    Transaction transaction(m_database);
    SetCacheKiB(m_rebuildingCacheKiB);
    for (const Index &index : m_dropped)
        m_database.RunScript(index.Definition);
    m_dropped.clear();
    RestoreCache();
    transaction.Commit();
}

void DeferredIndexes::SetCacheKiB(int kibibytes)
{
    m_database.RunScript(QStringLiteral("PRAGMA cache_size = -") + QString::number(kibibytes));
}

void DeferredIndexes::RestoreCache()
{
    if (!m_cacheSize)
        return;
    m_database.RunScript(QStringLiteral("PRAGMA cache_size = ") + QString::number(*m_cacheSize));
    m_cacheSize.reset();
}

} // namespace Quarn

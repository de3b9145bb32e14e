#include "store/DeferredIndexes.h"

#include "store/CDataBase.h"
#include "store/Sql.h"
#include "store/Transaction.h"

namespace Quarn {

DeferredIndexes::DeferredIndexes(CDataBase &database, const QStringList &tables)
    : m_database(database)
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
                                [this](const RowTexts &row) {
                                    m_dropped.push_back({QString::fromUtf8(row.Text(0)),
                                                         QString::fromUtf8(row.Text(1))});
                                });
    }
    for (const Index &index : m_dropped)
        m_database.DropIndex(QString(), index.Name);
    transaction.Commit();
}

void DeferredIndexes::Rebuild()
{
    Transaction transaction(m_database);
    // SQLite sorts the rows of a new index in as much memory as its page
    // cache may take, beside that cache: a smaller cache while the indexes
    // are made keeps the two together within what the cache alone was
    // allowed.
    QByteArray cacheSize;
    m_database.ReadTextRows(Sql("PRAGMA cache_size"), [&cacheSize](const RowTexts &row) {
        cacheSize = row.Text(0).toByteArray();
    });
    m_database.RunScript(QStringLiteral("PRAGMA cache_size = -8192"));
    for (const Index &index : m_dropped)
        m_database.RunScript(index.Definition);
    m_database.RunScript(QStringLiteral("PRAGMA cache_size = ")
                         + QString::number(cacheSize.toLongLong()));
    m_dropped.clear();
    transaction.Commit();
}

} // namespace Quarn

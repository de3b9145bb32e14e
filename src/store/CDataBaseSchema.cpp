/*
 * Changes the structure of the open database and keeps its schema version, by building SQL text
 * and passing it to Execute or OpenRecordSet. Table, column and index names go in through
 * Sql::Name, values through Sql::Text, and column types through StoredColumnType. Each statement
 * has a nesting level of its own, so a change made of several calls is undone as a whole only
 * inside a caller's transaction.
 */
#include "store/CDataBase.h"
#include "store/ColumnTypes.h"
#include "store/DatabaseError.h"

#include <sqlite3.h>

namespace Quarn {

// Empty when the row is absent or its SCHEMAID is Null; callers cannot tell the two apart.
QString CDataBase::GetDatabaseSchemaVersion()
{
    auto recordSet = OpenRecordSet("SELECT SCHEMAID FROM DBVERSION WHERE DBVID=1");
    const QString version = recordSet->HasRow() ? recordSet->Value(0).toString() : QString();
    CloseRecordSet(recordSet);
    return version;
}

// Changes an existing row only: with no row of DBVID 1 the update matches nothing and no version
// is stored.
void CDataBase::UpdateDatabaseSchemaVersion(const QString &schemaVersion)
{
    Execute("UPDATE DBVERSION SET SCHEMAID=" + Sql::Text(schemaVersion) + " WHERE DBVID=1");
}

void CDataBase::AddField(const QString &tableName,
                         const QString &fieldName,
                         const QString &fieldType,
                         bool allowNulls,
                         bool isPrimaryKey)
{
    Execute("ALTER TABLE " + Sql::Name(tableName) + " ADD COLUMN " + Sql::Name(fieldName) + " "
            + StoredColumnType(fieldType) + (allowNulls ? Sql(" NULL") : Sql(" NOT NULL")));
    // SQLite cannot add a primary key column to an existing table, so a unique index stands in for
    // it. Its name comes from the table, as in ORDERS_PrimaryKey for ORDERS, so a second key field
    // on one table fails on the name.
    if (isPrimaryKey)
        Execute("CREATE UNIQUE INDEX " + Sql::Name(tableName + QStringLiteral("_PrimaryKey"))
                + " ON " + Sql::Name(tableName) + " (" + Sql::Name(fieldName) + ")");
}

void CDataBase::AlterField(const QString &tableName,
                           const QString &fieldName,
                           const QString &fieldType)
{
    const Sql wanted = StoredColumnType(fieldType);
    auto columns = OpenRecordSet("SELECT type FROM pragma_table_info(" + Sql::Text(tableName)
                                 + ") WHERE name=" + Sql::Text(fieldName) + " COLLATE NOCASE");
    // Kept apart from the type text, which is also empty for a column declared without a type.
    const bool found = columns->HasRow();
    const QString current = found ? columns->Value(0).toString() : QString();
    CloseRecordSet(columns);
    if (!found)
        throw DatabaseError(SQLITE_ERROR,
                            QStringLiteral("no such column: ") + tableName + QLatin1Char('.')
                                + fieldName,
                            QStringLiteral("CDataBase.AlterField"));
    if (ColumnAffinity(current) != ColumnAffinity(wanted.Text()))
        throw AppError(AppErrorBase,
                       QStringLiteral("The column ") + tableName + QLatin1Char('.') + fieldName
                           + QStringLiteral(" cannot be changed from ") + current
                           + QStringLiteral(" to ") + fieldType,
                       QStringLiteral("CDataBase.AlterField"));
}

void CDataBase::AddIndex(const QString &tableName,
                         const QString &fieldList,
                         const QString &indexName,
                         bool /*primary: a table's key is fixed when SQLite creates it*/,
                         bool unique)
{
    Sql fields;
    const QStringList names = fieldList.split(QLatin1Char(','));
    for (const QString &name : names) {
        // "A, B" becomes two names joined by ", "; trimming keeps the blank after the comma out of
        // the second name.
        if (!fields.IsEmpty())
            fields += ", ";
        fields += Sql::Name(name.trimmed());
    }
    Execute(Sql("CREATE ") + (unique ? Sql("UNIQUE ") : Sql()) + "INDEX " + Sql::Name(indexName)
            + " ON " + Sql::Name(tableName) + " (" + fields + ")");
}

void CDataBase::AddTable(const QString &tableName,
                         const QString &fieldName,
                         const QString &fieldType,
                         bool allowNulls)
{
    // SQLite needs at least one column to create a table; AddField adds further ones.
    Execute("CREATE TABLE " + Sql::Name(tableName) + " (" + Sql::Name(fieldName) + " "
            + StoredColumnType(fieldType) + (allowNulls ? Sql(" NULL") : Sql(" NOT NULL")) + ")");
}

void CDataBase::DropField(const QString &tableName, const QString &fieldName)
{
    // SQLite refuses to drop a column that is indexed or part of the primary key, so its index
    // must go first.
    Execute("ALTER TABLE " + Sql::Name(tableName) + " DROP COLUMN " + Sql::Name(fieldName));
}

void CDataBase::DropTable(const QString &tableName)
{
    Execute("DROP TABLE " + Sql::Name(tableName));
}

void CDataBase::DropIndex(const QString & /*tableName: SQLite names indexes per file*/,
                          const QString &indexName)
{
    Execute("DROP INDEX " + Sql::Name(indexName));
}

} // namespace Quarn

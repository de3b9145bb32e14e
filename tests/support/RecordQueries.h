#pragma once

#include "FreshDatabase.h"
#include "store/CDataBase.h"
#include "store/Sql.h"

#include <QLatin1StringView>
#include <QString>

#include <memory>

namespace Quarn {

// What record tests read straight from the tables, past the records under
// test, and the records they read back.

// The number of rows of a table.
inline int TableRows(CDataBase &database, const char *table)
{
    return QueryValue(database, "SELECT COUNT(*) FROM " + Sql::Name(QLatin1StringView(table)))
        .toInt();
}

// One column, as text, of the row whose key column holds the key.
inline QString ColumnText(CDataBase &database,
                          const char *table,
                          const char *keyColumn,
                          const char *column,
                          const QString &key)
{
    return QueryValue(database,
                      "SELECT " + Sql::Name(QLatin1StringView(column)) + " FROM "
                          + Sql::Name(QLatin1StringView(table)) + " WHERE "
                          + Sql::Name(QLatin1StringView(keyColumn)) + "=" + Sql::Text(key))
        .toString();
}

// A record read back by its key through its own Load.
template<class Record>
std::shared_ptr<Record> LoadedById(const std::shared_ptr<CDataBase> &database, const QString &id)
{
    auto record = std::make_shared<Record>();
    record->SetDataSource(database);
    record->SetID(id);
    record->Load();
    return record;
}

// Another computer's edit of a stored record: read by its key through a
// connection of its own, edited and saved there.
template<class Record, class Edit>
void EditElsewhere(const std::shared_ptr<CDataBase> &other, const QString &id, Edit edit)
{
    const auto theirs = LoadedById<Record>(other, id);
    edit(*theirs);
    theirs->Apply();
}

} // namespace Quarn

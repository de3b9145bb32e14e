/*
 * Builds a database file in a temporary folder, hands out connections set to fail at once on a
 * lock, and reads single values or whole columns back for a test to check.
 */
#include "FreshDatabase.h"

#include "foundation/AppError.h"
#include "store/DatabaseSchema.h"

namespace Quarn {

FreshDatabase::FreshDatabase()
{
    // Checked first, because the path of the file is built from this folder.
    if (!m_folder.isValid())
        throw AppError(AppErrorBase,
                       QStringLiteral("No temporary folder: ") + m_folder.errorString());
    m_path = m_folder.filePath(FileName);
    DatabaseSchema::CreateDatabase(m_path);
}

std::shared_ptr<CDataBase> FreshDatabase::Connect(bool singleUser) const
{
    auto database = std::make_shared<CDataBase>();
    database->SetConnectionParams(
        m_path, QStringLiteral("Microsoft.Jet.OLEDB.4.0"), QString(), QString(), QString());
    database->SetIsSingleUserConnection(singleUser);
    database->SetRetryWait([](int) {});
    database->SetBusyTimeout(0);
    return database;
}

QVariant QueryValue(CDataBase &database, const Sql &query)
{
    auto rows = database.OpenRecordSet(query);
    // The value is taken out before the record set is closed.
    const QVariant value = rows->HasRow() ? rows->Value(0) : QVariant();
    database.CloseRecordSet(rows);
    return value;
}

QStringList QueryColumn(CDataBase &database, const Sql &query)
{
    auto rows = database.OpenRecordSet(query);
    QStringList values;
    // The marker keeps a Null apart from an empty string; no rows give an empty list.
    for (; rows->HasRow(); rows->MoveNext())
        values << (rows->Value(0).isNull() ? QStringLiteral("<null>") : rows->Value(0).toString());
    database.CloseRecordSet(rows);
    return values;
}

} // namespace Quarn

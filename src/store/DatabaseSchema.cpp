/*
 * Builds a new database from the SQL scripts held in the program's Qt resources. CreateDatabase
 * first claims the path, then runs the scripts in one transaction; a failure there leaves through
 * the guard that deletes the file. Script also hands single scripts to start-up, which runs some
 * on existing databases.
 */
#include "store/DatabaseSchema.h"

#include "foundation/AppError.h"
#include "platform/OwnFiles.h"
#include "store/CDataBase.h"
#include "store/Transaction.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

namespace Quarn::DatabaseSchema {

namespace {
const QString ScriptFolder = QStringLiteral(":/store/schema");
}

QStringList ScriptNames()
{
    // Names sort as text, not as numbers: a prefix of 1000 would come before 225, so prefixes need
    // equal length.
    return QDir(ScriptFolder).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
}

QString Script(const QString &name)
{
    QFile file(ScriptFolder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(AppErrorBase,
                       QStringLiteral("Schema script missing: ") + name,
                       QStringLiteral("DatabaseSchema"));
    return QString::fromUtf8(file.readAll());
}

void CreateDatabase(const QString &path)
{
    const QString source = QStringLiteral("CreateDatabase");
    QFile file(path);
    // NewOnly refuses a file that exists, and does so before the guard below is set, so that file
    // is not deleted.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw AppError(AppErrorBase,
                       QStringLiteral("Could not create the database ") + path
                           + QStringLiteral(": ") + file.errorString(),
                       source);
    file.close();
    // A database left half-made would pass for one; it goes, once closed.
    auto remove = qScopeGuard([&path] { (void)RemoveEntry(path); });
    {
        CDataBase database;
        database.SetConnectionParams(path, QString(), QString(), QString(), QString());
        Transaction transaction(database);
        for (const QString &name : ScriptNames())
            database.RunScript(Script(name));
        transaction.Commit();
    }
    remove.dismiss();
}

} // namespace Quarn::DatabaseSchema

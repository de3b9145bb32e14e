#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

namespace Quarn::DatabaseSchema {

// The schema id of a database built by this version of the program.
inline constexpr QLatin1StringView SchemaVersion("1.21");

// The scripts that build the database as shipped: every .sql file of
// src/store/schema, compiled in, in the order of their names. A new table
// (or group of tables) is one more file.
QStringList ScriptNames();
QString Script(const QString &name);

// Builds a new database file from the scripts, as the installation ships
// it. The file must not exist yet; it is created readable and writable by
// its owner only, and nothing of it is left when a script fails.
void CreateDatabase(const QString &path);

} // namespace Quarn::DatabaseSchema

#pragma once

#include "platform/LegacyDatabase.h"

struct sqlite3;

namespace Quarn {

// An SQLite file holding the predecessor's tables under its names. Values
// come as SQLite stored them, whatever the column was declared as.
class LegacySqliteDatabase : public LegacyDatabase
{
public:
    static std::unique_ptr<LegacySqliteDatabase> Open(const QString &path, QString &errorString);
    // Rewrites the file without its free space; an empty text, else why not.
    static QString Compact(const QString &path);
    ~LegacySqliteDatabase() override;

    QString Format() const override;
    QStringList TableNames() const override;
    std::optional<LegacyTable> ReadTable(const QString &name) override;

private:
    LegacySqliteDatabase(const QString &path, sqlite3 *handle);

    sqlite3 *m_handle;
    QStringList m_tables;
};

} // namespace Quarn

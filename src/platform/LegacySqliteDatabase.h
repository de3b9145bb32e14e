#pragma once

#include "platform/LegacyDatabase.h"

struct sqlite3;

namespace Quarn {

// How the values of an SQLite file are read: as SQLite stored them, whatever
// the column was declared as (a file from outside); or as the Jet reader
// declared them, a BOOLEAN column giving bool and a DATETIME column QDateTime.
enum class ValueKinds { AsStored, AsDeclared };

// An SQLite file holding the predecessor's tables under its names.
class LegacySqliteDatabase : public LegacyDatabase
{
public:
    static std::unique_ptr<LegacySqliteDatabase>
    Open(const QString &path, QString &errorString, ValueKinds kinds = ValueKinds::AsStored);
    // Rewrites the file without its free space; an empty text, else why not.
    static QString Compact(const QString &path);
    ~LegacySqliteDatabase() override;

    QString Format() const override;
    QStringList TableNames() const override;
    bool ReadRows(const QString &name,
                  qsizetype batchRows,
                  const RowBatchVisitor &visit,
                  const RowOrder *order = nullptr,
                  const QStringList &columns = {}) override;
    std::optional<QStringList> ColumnNames(const QString &table) override;
    bool ForEachValue(const QString &table,
                      const QString &column,
                      const std::function<void(const QVariant &)> &take) override;

private:
    // The file's own spelling of the table's name; empty when there is none.
    QString StoredName(const QString &name) const;

    LegacySqliteDatabase(const QString &path, sqlite3 *handle, ValueKinds kinds);

    sqlite3 *m_handle;
    ValueKinds m_kinds;
    QStringList m_tables;
};

} // namespace Quarn

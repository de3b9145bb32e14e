#pragma once

#include "platform/LegacyDatabase.h"

#include <QTemporaryDir>

namespace Quarn {

class LegacySqliteDatabase;

// What a run of the Jet reader may take. The time grows with the file: a
// floor, and so many seconds for each megabyte begun.
struct JetReaderLimits
{
    int SecondsFloor = 5;
    int SecondsPerMegabyte = 3;
    // The reader's address space; 0: no limit (a reader built with a
    // sanitiser needs far more address space than it uses).
    qint64 MemoryBytes = qint64{1} << 30;
    // What the reader may write to standard error before it is stopped.
    qint64 ErrorOutputBytes = 64 * 1024;
};

// A Jet (Access 97 to 2019) file, read by the program's own reader
// (quarn-jet-reader), a child process: libmdb may crash or loop on a damaged
// file, and never does so inside the program. The reader copies the tables
// into an SQLite file in a folder of its own inside the program folder,
// which this object then reads and deletes when it goes. Each value keeps
// the kind of its Jet column.
//
// The copy holds the predecessor's data (its responses, its scrambled
// password): it is never put in a temporary folder that others share. Its
// folder is readable by its owner only, beside the database that receives
// the same data, and a folder left by a program that was killed is removed
// by the next reading or start (RemoveAbandonedJetCopies).
class JetDatabase : public LegacyDatabase
{
public:
    // Reads the tables named (all user tables when none is named). Empty,
    // with errorString, when the file is empty or no Jet file, or when the
    // reader crashes, runs out of its time or memory, writes without end,
    // reports damage (libmdb's warnings), or finds a table with fewer or
    // more rows than its definition counts.
    static std::unique_ptr<JetDatabase> Open(const QString &path,
                                             QString &errorString,
                                             const QStringList &tables = {},
                                             const JetReaderLimits &limits = {});
    ~JetDatabase() override;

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
    JetDatabase(const QString &path);

    QTemporaryDir m_folder;
    std::unique_ptr<LegacySqliteDatabase> m_copy;
};

// The reader executable: beside the program when installed there, else the
// one built with it.
QString JetReaderProgram();

// Removes the folders of Jet copies in the program folder that a program on
// this computer made and that it left when it was killed: those whose
// process has ended. A folder of a running program stays.
void RemoveAbandonedJetCopies();

} // namespace Quarn

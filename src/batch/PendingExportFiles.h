#pragma once

#include <QString>

namespace Quarn {

class CDataBase;
class ExportFile;
class LogLines;
class Sql;

// The rows an export file holds: of which table.
enum class ExportedRows { Responses, Statements };

// An export file and the marks of the rows it holds are one unit across a
// crash. The file is written under a temporary name beside its own
// (ExportPartPath) and recorded as pending before its first line; in the
// transaction that saves the rows' marks, the record learns which rows the
// file holds and the digest of its bytes, and becomes ready; only then does
// the file take its name, and the record goes. A file that does not take
// its name gives its rows' marks back, so that the next export writes them
// again: every row ends in exactly one file the program wrote, and no other
// file is ever put in place.
class PendingExportFile
{
public:
    // Records the file as pending, committed at once: the database must not
    // be in a transaction, whose rollback would lose the record.
    PendingExportFile(CDataBase &database, QString path, ExportedRows rows);
    PendingExportFile(const PendingExportFile &) = delete;
    PendingExportFile &operator=(const PendingExportFile &) = delete;

    // Inside the transaction that saves the rows' marks: the rows the file
    // holds, as the query of their keys (run before the marks change what
    // it selects), or one at a time.
    void RecordRows(const Sql &keysQuery);
    void RecordRow(const QString &key);
    // In that transaction, after the marks, when the closed file holds
    // lines: from its commit on, the file belongs in place. Its digest and
    // time of change are recorded, to know it by after a restart.
    void MarkReady(const ExportFile &file);
    // After that commit: the very file written, known by its descriptor,
    // takes its name (replacing nothing), and the record goes. When it does
    // not (another entry stands at its temporary name or at its name, or it
    // was moved away), it is removed if it still stands at its temporary
    // name, the rows' marks are taken back in one transaction with the
    // record's removal, whatever stood at the names, and the failure is
    // raised. Returns a warning when the file is in place but its temporary
    // name could not be removed.
    [[nodiscard]] QString PutInPlace(ExportFile &file);
    // The marks were not saved: the record goes (the caller discards the
    // file).
    void Abandon();

private:
    CDataBase &m_database;
    QString m_path;
    ExportedRows m_rows;
    bool m_ready = false;
};

// Where an export file is written until it takes its name.
QString ExportPartPath(const QString &path);

// Finishes what an interrupted export left, where no descriptor of its file
// is left: a file whose marks were committed is put in place only when the
// program can prove it wrote it (a plain file of its own account at the
// temporary name, or already at the export's name, with the digest of the
// bytes written); otherwise the rows' marks are taken back, in one
// transaction with the record's removal, for the next export. A file whose
// marks were not committed is removed (when it is the program's own). Each
// is logged at level 64, a file not put in place at level 128. Raises when
// the database cannot be changed; the record then stays for the next try.
void FinishPendingExportFiles(CDataBase &database, LogLines &log);

// For the crash tests only: when the environment variable
// QUARN_EXPORT_STOP_AT names this step, the process is killed here, as a
// crash would stop it. Does nothing otherwise.
void StopAtExportStepWhenAsked(const char *step);

} // namespace Quarn

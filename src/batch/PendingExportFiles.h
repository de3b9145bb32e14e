#pragma once

#include <QDate>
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
// (ExportPartPath), and every step from its first line to the end is
// committed before the next one begins, so that a restart knows from the
// record how far it got:
//   reserved  the file is recorded before its first line;
//   written   the file is closed, and the record holds the rows it holds
//             (with their time stamps) and the digest of its bytes;
//   linking   the rows' marks are committed, and the file is about to take
//             its name (marked, when a link that was refused is recorded);
//   linked    the file stands at its name (its folder on the disk), and its
//             temporary name is about to go (linked-unflushed, with the
//             computer's boot, while its folder could not be written to the
//             disk);
// and the record goes once the temporary name is gone. A restart decides
// from the record and from what the file proves (its owner, the digest of
// its bytes, the name it stands at), never from its time of change: a file
// at its name holding exactly the bytes written, or the very file at its
// temporary name whatever it holds since, is in place, whoever gave it the
// name; a file of a marked record that does not take its name gives its
// rows' marks back, for the next export. Where the record cannot tell
// whether the file took its name and was collected (stopped at the link),
// the file goes out again, never is lost, and the log says so.
class PendingExportFile
{
public:
    // Records the file as pending, committed at once: the database must not
    // be in a transaction, whose rollback would lose the record.
    PendingExportFile(CDataBase &database, QString path, ExportedRows rows);
    PendingExportFile(const PendingExportFile &) = delete;
    PendingExportFile &operator=(const PendingExportFile &) = delete;

    // In the transaction that reads the rows into the closed file: the rows
    // it holds, as the query of their keys and time stamps (TmStamp), or one
    // key at a time.
    void RecordRows(const Sql &keysAndStampsQuery);
    void RecordRow(const QString &key);
    // In that transaction, after the rows: the digest of the file's bytes,
    // to know the file by when no descriptor of it is left.
    void MarkWritten(const ExportFile &file);
    // In the next transaction: marks the rows recorded exported on the day,
    // those unchanged since they were written (their time stamps); returns
    // how many it marked, which the caller compares with the lines written.
    // rowsCondition (" WHERE ...") selects the rows as the recorded query
    // did: the marks go through it, as a plain update of those rows would,
    // each row checked against its record rather than looked up by its key.
    qint32 MarkRowsExported(const QDate &day, const Sql &rowsCondition);
    // In the transaction that saves the marks, after them, when the file
    // holds lines: from its commit on, the file belongs in place, and is
    // about to take its name (nothing comes between the commit and the
    // link that a restart could tell apart).
    void MarkReady();
    // After that commit: the very file written, known by its descriptor,
    // takes its name (replacing nothing), its temporary name goes, and the
    // record goes, each step committed before the next. When it does not
    // take its name (another entry stands at its temporary name or at its
    // name, or it was moved away), it is removed if it still stands at its
    // temporary name, the rows' marks are taken back in one transaction
    // with the record's removal, and the failure is raised. Returns a
    // warning when the file is in place but a later step could not be done
    // (the folder could not be written to the disk, the temporary name could
    // not be removed): the record stays, and the next export finishes it.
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

// A line or an error about an export file, which names the file by its name
// and says what happened and what follows, with its folder last: the log
// keeps the first 255 characters of a line, and a folder may be long.
QString WithExportFolder(const QString &text, const QString &folder);

// Finishes what an interrupted export left, where no descriptor of its file
// is left, from the step its record reached and what the files prove:
// - the program's file at the export's name (one of its account holding
//   exactly the bytes written, or the very file at the temporary name) is
//   in place, whoever gave it the name: its rows are marked exported (a
//   written file's too), and its temporary name goes;
// - otherwise a file written but not marked is removed, its rows wait;
// - a marked file still at its temporary name is put in place; one that is
//   not there, or cannot take its name, gives its rows' marks back;
// - a file that took its name (linked, or linked-unflushed in the same boot)
//   and is gone from it was collected: its rows stay marked and its
//   temporary name goes;
// - a file stopped as it took its name (linking, or linked-unflushed before
//   a stop of the computer) cannot tell whether it took the name and was
//   collected: it is put in place again, or its marks are given back, and a
//   warning says that a collector may find its rows twice and how to tell;
// - a record made before records kept their step is finished from its
//   files: at neither name, it was collected (that version removed the
//   temporary name only once the file had its name); still at its temporary
//   name, it is put in place again, as one stopped as it took its name.
// Each is logged at level 64, a file not put in place at level 128. A step
// on a file that cannot be done (the folder cannot be written to the disk)
// leaves the record for the next export, with a warning. Raises when the
// database cannot be changed; the record then stays for the next try.
void FinishPendingExportFiles(CDataBase &database, LogLines &log);

// For the crash tests only: when the environment variable
// QUARN_EXPORT_STOP_AT names this step, the process is killed here, as a
// crash would stop it; when QUARN_PAUSE_AT names it, the process stops here
// until the test, having acted, continues it (StopOrPauseAtStep). Does
// nothing otherwise.
void StopAtExportStepWhenAsked(const char *step);

} // namespace Quarn

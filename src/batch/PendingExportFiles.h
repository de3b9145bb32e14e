#pragma once

#include <QString>

#include <functional>

namespace Quarn {

class CDataBase;
struct WrittenFile;
class LogLines;

// An export file and the marks of the rows it holds are one unit across a
// crash. The file is written under a temporary name beside its own
// (ExportPartPath) and recorded as pending before its first line; the marks
// are committed together with the record's ready flag; only then does the
// file take its name, and the record goes. The next export finishes what an
// interrupted one left (FinishPendingExportFiles), so every row ends in
// exactly one file.
class PendingExportFile
{
public:
    // Records the file as pending, committed at once: the database must not
    // be in a transaction, whose rollback would lose the record.
    PendingExportFile(CDataBase &database, QString path);
    PendingExportFile(const PendingExportFile &) = delete;
    PendingExportFile &operator=(const PendingExportFile &) = delete;

    // Inside the transaction that saves the rows' marks, when the file holds
    // lines: from its commit on, the file belongs in place.
    void MarkReady();
    // After that commit: the written file takes its name (replacing nothing
    // that is not this export's) and the record goes. Only the very file
    // written is put in place. When it cannot be, and it no longer stands
    // at its name or as its ".part" (something else took the place of the
    // ".part", or it was moved away), giveMarksBack takes back the rows'
    // marks in one transaction with the record's removal, so that the rows
    // wait for the next export; a written file still whole as its ".part"
    // keeps its marks and goes in place with the next export. Either way the
    // failure is raised.
    void PutInPlace(const WrittenFile &written, const std::function<void()> &giveMarksBack);
    // The marks were not saved: the written file and the record go.
    void Abandon();

private:
    CDataBase &m_database;
    QString m_path;
    bool m_ready = false;
};

// Where an export file is written until it takes its name.
QString ExportPartPath(const QString &path);

// Puts in place the files whose marks an interrupted export committed and
// removes those it had not, logging each at level 64. Raises when a file
// cannot be renamed or removed; its record then stays for the next try.
void FinishPendingExportFiles(CDataBase &database, LogLines &log);

// For the crash tests only: when the environment variable
// QUARN_EXPORT_STOP_AT names this step, the process is killed here, as a
// crash would stop it. Does nothing otherwise.
void StopAtExportStepWhenAsked(const char *step);

} // namespace Quarn

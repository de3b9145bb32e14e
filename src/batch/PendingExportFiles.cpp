#include "batch/PendingExportFiles.h"

#include "batch/ExportFile.h"
#include "foundation/AppError.h"
#include "foundation/CrashTestStop.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/HeldFile.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/RecordSet.h"
#include "store/Transaction.h"

#include <QFileInfo>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString Source = u"PendingExportFile"_s;

// The tables whose rows export files hold, and their keys.
struct RowsTable
{
    ExportedRows rows;
    const char *table;
    const char *key;
};

constexpr RowsTable RowsTables[] = {{ExportedRows::Responses, "VQ7_Responses", "VQ7ID"},
                                    {ExportedRows::Statements, "Debit_Statements", "DebId"}};

const RowsTable &TableOf(ExportedRows rows)
{
    for (const RowsTable &table : RowsTables)
        if (table.rows == rows)
            return table;
    return RowsTables[0];
}

// The table a record names; none for a record that names no table the
// program knows (one made before records said which rows they hold).
const RowsTable *TableNamed(const QString &name)
{
    for (const RowsTable &table : RowsTables)
        if (name == QLatin1StringView(table.table))
            return &table;
    return nullptr;
}

[[noreturn]] void RaiseFileError(const QString &path,
                                 const QString &reason,
                                 std::source_location where = std::source_location::current())
{
    throw AppError(static_cast<std::int32_t>(FileErrorNumber::PathFileAccess),
                   u"Path/File access error: %1 (%2)"_s.arg(path, reason),
                   Source,
                   where);
}

void Forget(CDataBase &database, const QString &path)
{
    Transaction forgetting(database);
    database.Execute("DELETE FROM PENDING_EXPORT_ROWS WHERE FilePath=" + Sql::Text(path));
    database.Execute("DELETE FROM PENDING_EXPORT_FILES WHERE FilePath=" + Sql::Text(path));
    forgetting.Commit();
}

// The rows recorded for the file wait for the next export again, in one
// transaction with the record's removal.
void GiveMarksBackAndForget(CDataBase &database, const QString &path, const RowsTable *table)
{
    Transaction givingBack(database);
    if (table) {
        // A new time stamp, so that a copy read before tells it changed.
        const QVariant now = CDataBase::MakeTimestamp();
        const QVariant after = CDataBase::MakeTimestampAfter(now);
        database.Execute("UPDATE " + Sql::Name(table->table)
                         + " SET OxaExportedDate=NULL, TmStamp=CASE WHEN TmStamp="
                         + Sql::TimeStamp(now) + " THEN " + Sql::TimeStamp(after) + " ELSE "
                         + Sql::TimeStamp(now) + " END WHERE " + Sql::Name(table->key)
                         + " IN (SELECT RowKey FROM PENDING_EXPORT_ROWS WHERE FilePath="
                         + Sql::Text(path) + ")");
    }
    Forget(database, path);
    givingBack.Commit();
}

// A record of a file whose marks were committed, as a restart finds it.
struct ReadyRecord
{
    QString path;
    QByteArray digest;
    qint64 changeTime = -1;
    const RowsTable *table = nullptr;

    QString Folder() const { return QFileInfo(path).path(); }
    QString Name() const { return QFileInfo(path).fileName(); }
    QString PartName() const { return QFileInfo(ExportPartPath(path)).fileName(); }
};

// The program's own file at the name in the record's folder, proven by the
// bytes written (a record without a digest proves nothing more than the
// owner); why not, otherwise.
std::unique_ptr<HeldFile> ProvenAt(const ReadyRecord &record, const QString &name, QString &why)
{
    std::unique_ptr<HeldFile> file = HeldFile::OpenOwn(record.Folder(), name, why);
    if (!file || record.digest.isEmpty())
        return file;
    const QByteArray digest = file->ReadDigest(why);
    if (digest.isEmpty())
        return nullptr;
    if (digest != record.digest) {
        why = file->PathOf(name) + u" does not hold what the program wrote"_s;
        return nullptr;
    }
    return file;
}

// The record of a file in place goes; the log says so, and names a
// temporary name that could not be removed.
void PlacedAfterInterruption(CDataBase &database,
                             LogLines &log,
                             const ReadyRecord &record,
                             const QString &leftover)
{
    Forget(database, record.path);
    log.AddToLog(LogLines::DetailLevel,
                 u"Export file put in place after an interrupted export: "_s + record.path);
    if (!leftover.isEmpty())
        log.AddToLog(LogLines::WarningLevel, leftover);
}

// Finishes one file whose marks were committed; logs what became of it.
void FinishReady(CDataBase &database, LogLines &log, const ReadyRecord &record)
{
    QString why;
    if (const auto placed = ProvenAt(record, record.Name(), why)) {
        // Stopped after it took its name: its temporary name may still be
        // another name of it.
        PlacedAfterInterruption(database, log, record, placed->RemoveIfAt(record.PartName()));
        return;
    }
    const QString part = ExportPartPath(record.path);
    if (const auto written = ProvenAt(record, record.PartName(), why)) {
        if (record.changeTime >= 0 && written->ChangeTime() != record.changeTime) {
            // Given a name (or moved) since it was closed, and that name no
            // longer holds it: it reached its name, where it was collected
            // before this restart. Put in place again, it would be collected
            // twice.
            const QString removal = written->RemoveIfAt(record.PartName());
            Forget(database, record.path);
            log.AddToLog(LogLines::WarningLevel,
                         part
                             + u" was given a name after its rows were marked exported, and is "
                               "gone from it; it is not put in place again, and its rows stay "
                               "marked exported."_s
                             + (removal.isEmpty() ? QString() : u" "_s + removal));
            return;
        }
        QString leftover;
        why = written->PutInPlace(record.PartName(), record.Name(), leftover);
        if (why.isEmpty()) {
            PlacedAfterInterruption(database, log, record, leftover);
            return;
        }
        if (const QString removal = written->RemoveIfAt(record.PartName()); !removal.isEmpty())
            why += u"; "_s + removal;
    }
    GiveMarksBackAndForget(database, record.path, record.table);
    log.AddToLog(LogLines::WarningLevel,
                 part + u" was not put in place after an interrupted export ("_s + why
                     + (record.table ? u"); the rows it held wait for the next export."_s
                                     : u"); the rows it held stay marked exported."_s));
}

} // namespace

QString ExportPartPath(const QString &path)
{
    return path + u".part"_s;
}

PendingExportFile::PendingExportFile(CDataBase &database, QString path, ExportedRows rows)
    : m_database(database)
    , m_path(std::move(path))
    , m_rows(rows)
{
    if (m_database.IsInTransaction())
        throw AppError(AppErrorBase,
                       u"An export file can only be recorded outside any transaction."_s,
                       Source);
    Transaction recording(m_database);
    m_database.Execute("DELETE FROM PENDING_EXPORT_ROWS WHERE FilePath=" + Sql::Text(m_path));
    m_database.Execute(
        "INSERT OR REPLACE INTO PENDING_EXPORT_FILES (FilePath, Ready, RowsTable) VALUES ("
        + Sql::Text(m_path) + ", 0, " + Sql::Text(QString::fromLatin1(TableOf(m_rows).table))
        + ")");
    recording.Commit();
}

void PendingExportFile::RecordRows(const Sql &keysQuery)
{
    m_database.Execute("INSERT INTO PENDING_EXPORT_ROWS (FilePath, RowKey) SELECT "
                       + Sql::Text(m_path) + ", * FROM (" + keysQuery + ")");
}

void PendingExportFile::RecordRow(const QString &key)
{
    m_database.Execute("INSERT INTO PENDING_EXPORT_ROWS (FilePath, RowKey) VALUES ("
                       + Sql::Text(m_path) + ", " + Sql::Text(key) + ")");
}

void PendingExportFile::MarkReady(const ExportFile &file)
{
    m_database.Execute("UPDATE PENDING_EXPORT_FILES SET Ready=1, Digest="
                       + Sql::Text(QString::fromLatin1(file.Digest()))
                       + ", ChangeTime=" + Sql::Text(QString::number(file.ChangeTime()))
                       + " WHERE FilePath=" + Sql::Text(m_path));
    m_ready = true;
}

QString PendingExportFile::PutInPlace(ExportFile &file)
{
    StopAtExportStepWhenAsked("marked");
    QString leftover;
    if (m_ready) {
        const QString failure = file.PutInPlace(leftover);
        if (!failure.isEmpty()) {
            // The written file goes before its rows' marks: stopped in
            // between, the record still gives them back after a restart.
            QString reason = failure;
            try {
                file.Discard();
            } catch (...) {
                reason += u"; "_s + CurrentAppError().Description();
            }
            GiveMarksBackAndForget(m_database, m_path, &TableOf(m_rows));
            RaiseFileError(m_path, reason);
        }
    }
    StopAtExportStepWhenAsked("in-place");
    Forget(m_database, m_path);
    return leftover;
}

void PendingExportFile::Abandon()
{
    Forget(m_database, m_path);
}

void FinishPendingExportFiles(CDataBase &database, LogLines &log)
{
    QList<QPair<bool, ReadyRecord>> pending;
    {
        auto rows = database.OpenRecordSet(
            "SELECT FilePath, Ready, Digest, ChangeTime, RowsTable FROM PENDING_EXPORT_FILES");
        for (; rows->HasRow(); rows->MoveNext()) {
            ReadyRecord record;
            record.path = rows->Value(0).toString();
            record.digest = rows->Value(2).toString().toLatin1();
            bool known = false;
            const qint64 changeTime = rows->Value(3).toString().toLongLong(&known);
            record.changeTime = known ? changeTime : -1;
            record.table = TableNamed(rows->Value(4).toString());
            pending.append({rows->Value(1).toLongLong() != 0, record});
        }
        database.CloseRecordSet(rows);
    }
    for (const auto &[ready, record] : std::as_const(pending)) {
        if (ready) {
            FinishReady(database, log, record);
            continue;
        }
        // Its marks were never committed: the program's own file at the
        // temporary name goes; another account's, or a link, stays.
        QString why;
        if (const auto unfinished = HeldFile::OpenOwn(record.Folder(), record.PartName(), why)) {
            if (const QString failure = unfinished->RemoveIfAt(record.PartName());
                !failure.isEmpty())
                RaiseFileError(record.path, failure);
            log.AddToLog(LogLines::DetailLevel,
                         u"Unfinished export file removed after an interrupted export: "_s
                             + ExportPartPath(record.path));
        }
        Forget(database, record.path);
    }
}

void StopAtExportStepWhenAsked(const char *step)
{
    StopAtStepWhenAsked("QUARN_EXPORT_STOP_AT", step);
}

} // namespace Quarn

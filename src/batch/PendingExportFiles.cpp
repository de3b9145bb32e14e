#include "batch/PendingExportFiles.h"

#include "batch/ExportFile.h"
#include "foundation/AppError.h"
#include "foundation/CrashTestStop.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/Clock.h"
#include "platform/HeldFile.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/RecordSet.h"
#include "store/Transaction.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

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

// How far a file got, as its record keeps it (PendingExportFile). A file
// that stands at its name while its folder could not be written to the disk
// is linked-unflushed, with the boot it was linked in: only a stop of the
// computer can take that name away again. Legacy is a record made before
// records kept their step, with its marks committed.
enum class Stage { Reserved, Written, Marked, Linking, LinkedUnflushed, Linked, Legacy };

constexpr const char *StageNames[] = {
    "reserved", "written", "marked", "linking", "linked-unflushed", "linked"};

QString StageName(Stage stage)
{
    return QString::fromLatin1(StageNames[static_cast<int>(stage)]);
}

Sql StageText(Stage stage)
{
    return Sql::Text(StageName(stage));
}

// This boot of the computer; empty where it cannot be read.
QString BootId()
{
    QFile file(u"/proc/sys/kernel/random/boot_id"_s);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.read(64).trimmed());
}

// The stage, and for linked-unflushed the boot that follows it.
Stage StageNamed(const QString &text, bool ready, QString &boot)
{
    const QString name = text.section(u' ', 0, 0);
    for (int stage = 0; stage < int(std::size(StageNames)); ++stage)
        if (name == QLatin1StringView(StageNames[stage])) {
            boot = text.section(u' ', 1);
            return static_cast<Stage>(stage);
        }
    if (!ready)
        return Stage::Reserved;
    // A step this version does not know is taken as the one whose file's
    // fate cannot be told: the file goes out again rather than be lost.
    return text.isEmpty() ? Stage::Legacy : Stage::Linking;
}

QString NameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString PartNameOf(const QString &path)
{
    return QFileInfo(ExportPartPath(path)).fileName();
}

// A file that was not put in place: its rows' marks were given back.
[[noreturn]] void RaiseFileError(const QString &path,
                                 const QString &reason,
                                 std::source_location where = std::source_location::current())
{
    throw AppError(static_cast<std::int32_t>(FileErrorNumber::PathFileAccess),
                   WithExportFolder(u"Path/File access error: "_s + NameOf(path)
                                        + u" is not put in place, and its rows wait for the "
                                          "next export: "_s
                                        + reason + u'.',
                                    QFileInfo(path).path()),
                   Source,
                   where);
}

// Committed at once, or with the transaction it is part of.
void SetStage(CDataBase &database, const QString &path, Stage stage, const QString &boot = {})
{
    Transaction recording(database);
    const QString text = boot.isEmpty() ? StageName(stage) : StageName(stage) + u' ' + boot;
    database.Execute("UPDATE PENDING_EXPORT_FILES SET Stage=" + Sql::Text(text) + ", Ready="
                     + Sql::Flag(stage >= Stage::Marked) + " WHERE FilePath=" + Sql::Text(path));
    recording.Commit();
}

// While it lives, rows deleted leave their bytes in the free pages, which
// the program's connection otherwise overwrites. Only for rows that hold
// nothing about a person: the keys, time stamps and paths of a file's
// record, a page of them for every few dozen rows exported, which
// overwritten would be written once more and journaled first.
class FreedPagesKept
{
public:
    explicit FreedPagesKept(CDataBase &database)
        : m_database(database)
    {
        m_database.RunScript(u"PRAGMA secure_delete=OFF"_s);
    }
    ~FreedPagesKept()
    {
        try {
            m_database.RunScript(u"PRAGMA secure_delete=ON"_s);
        } catch (...) {
        }
    }
    FreedPagesKept(const FreedPagesKept &) = delete;
    FreedPagesKept &operator=(const FreedPagesKept &) = delete;

private:
    CDataBase &m_database;
};

void Forget(CDataBase &database, const QString &path)
{
    Transaction forgetting(database);
    {
        const FreedPagesKept keysOnly(database);
        database.Execute("DELETE FROM PENDING_EXPORT_ROWS WHERE FilePath=" + Sql::Text(path));
    }
    database.Execute("DELETE FROM PENDING_EXPORT_FILES WHERE FilePath=" + Sql::Text(path));
    forgetting.Commit();
}

// A new time stamp for a changed row, so that a copy read before tells it
// changed.
Sql NewTimeStamp()
{
    const QVariant now = CDataBase::MakeTimestamp();
    const QVariant after = CDataBase::MakeTimestampAfter(now);
    return "CASE WHEN TmStamp=" + Sql::TimeStamp(now) + " THEN " + Sql::TimeStamp(after) + " ELSE "
           + Sql::TimeStamp(now) + " END";
}

// Marks the rows recorded for the file, not yet marked, exported on the
// day.
void MarkRecorded(CDataBase &database,
                  const QString &path,
                  const RowsTable *table,
                  const QDate &day)
{
    if (!table)
        return;
    const Sql rows = Sql::Name(table->table);
    // One look-up of each row recorded, by its key.
    database.Execute("UPDATE " + rows + " SET OxaExportedDate=" + Sql::Date(day)
                     + ", TmStamp=" + NewTimeStamp()
                     + " FROM (SELECT RowKey, RowStamp FROM PENDING_EXPORT_ROWS WHERE FilePath="
                     + Sql::Text(path) + ") AS recorded WHERE " + rows + "." + Sql::Name(table->key)
                     + "=recorded.RowKey AND " + rows + ".OxaExportedDate IS NULL");
}

// The rows recorded for the file wait for the next export again, in one
// transaction with the record's removal.
void GiveMarksBackAndForget(CDataBase &database, const QString &path, const RowsTable *table)
{
    Transaction givingBack(database);
    if (table)
        database.Execute("UPDATE " + Sql::Name(table->table) + " SET OxaExportedDate=NULL, TmStamp="
                         + NewTimeStamp() + " WHERE " + Sql::Name(table->key)
                         + " IN (SELECT RowKey FROM PENDING_EXPORT_ROWS WHERE FilePath="
                         + Sql::Text(path) + ")");
    Forget(database, path);
    givingBack.Commit();
}

// The file stands at its name, and its folder is on the disk unless
// unflushed says why not: the record learns it, the temporary name goes
// (removePart, which writes the folder to the disk too), and the record
// goes, each step committed before the next. A step that cannot be done
// (the disk, the database) leaves the record where it got to, and says why.
QString SettleInPlace(CDataBase &database,
                      const QString &path,
                      const QString &unflushed,
                      const std::function<QString()> &removePart)
{
    // The file has arrived whatever fails from here: a record that cannot
    // be changed is a warning too.
    try {
        if (!unflushed.isEmpty()) {
            // Its name is not yet on the disk: a stop of the computer could
            // still take it away, but until then only a collector can. The
            // record says so, so that a file gone from its name in this boot
            // counts as collected and goes out once.
            SetStage(database, path, Stage::LinkedUnflushed, BootId());
            return unflushed;
        }
        SetStage(database, path, Stage::Linked);
        StopAtExportStepWhenAsked("linked");
        if (const QString removal = removePart(); !removal.isEmpty())
            return removal;
        StopAtExportStepWhenAsked("part-removed");
        Forget(database, path);
    } catch (...) {
        return CurrentAppError().Description();
    }
    return QString();
}

// The warning of a file in place whose last steps are left for the next
// export: what is done and what follows first, then why, then the folder.
QString LeftToFinish(const QString &path, const QString &why)
{
    return WithExportFolder(NameOf(path)
                                + u" is in place and its rows are marked exported; the next "
                                  "export finishes what was left: "_s
                                + why + u'.',
                            QFileInfo(path).path());
}

// What became of a file given its name: in place or not, and the warning
// (in place) or the reason (not).
struct Placement
{
    bool inPlace = false;
    QString text;
};

// Gives the file, held and standing at its temporary name, the export's
// name. Refused, the record says so before the temporary name goes, and
// the rows' marks are given back with the record's removal, unless the file
// reached its name after all.
Placement PlaceHeld(CDataBase &database,
                    const QString &path,
                    const RowsTable *table,
                    HeldFile &file,
                    bool recordedLinking = false)
{
    const QString part = PartNameOf(path);
    const QString name = NameOf(path);
    const auto removePart = [&file, &part] {
        const QString removal = file.RemoveIfAt(part);
        return removal.isEmpty() ? file.FlushFolder() : removal;
    };
    if (!recordedLinking)
        SetStage(database, path, Stage::Linking);
    StopAtExportStepWhenAsked("linking");
    QString unflushed;
    QString refused = file.GiveName(part, name, unflushed);
    if (refused.isEmpty()) {
        StopAtExportStepWhenAsked("link-made");
        return {true, SettleInPlace(database, path, unflushed, removePart)};
    }
    SetStage(database, path, Stage::Marked);
    if (const QString removal = file.RemoveIfAt(part); !removal.isEmpty())
        refused += u"; "_s + removal;
    // Another program may still have given it the name meanwhile.
    if (file.StandsAt(name))
        return {true, SettleInPlace(database, path, file.FlushFolder(), removePart)};
    GiveMarksBackAndForget(database, path, table);
    return {false, refused};
}

// A record, as a restart finds it.
struct PendingRecord
{
    QString path;
    Stage stage = Stage::Reserved;
    // The boot a linked-unflushed file took its name in.
    QString boot;
    QByteArray digest;
    const RowsTable *table = nullptr;

    QString Folder() const { return QFileInfo(path).path(); }
    QString Name() const { return NameOf(path); }
    QString PartName() const { return PartNameOf(path); }
    QString PartPath() const { return ExportPartPath(path); }
};

// Whether the file at the name holds exactly the bytes written (a record
// without a digest proves nothing more than the owner); why not, otherwise.
bool HoldsWhatWasWritten(const PendingRecord &record,
                         const HeldFile &file,
                         const QString &name,
                         QString &why)
{
    if (record.digest.isEmpty())
        return true;
    const QByteArray digest = file.ReadDigest(why);
    if (digest.isEmpty())
        return false;
    if (digest != record.digest) {
        why = name + u" does not hold what the program wrote"_s;
        return false;
    }
    return true;
}

// What a restart finds of a record's file, where no descriptor of it is
// left.
struct Found
{
    // The program's own file at the export's name, holding exactly the
    // bytes written.
    std::unique_ptr<HeldFile> atName;
    // The program's own plain file at the temporary name, whatever it holds.
    std::unique_ptr<HeldFile> part;
    // Nothing stands at the temporary name.
    bool partMissing = false;
    // The file at the temporary name holds exactly the bytes written.
    bool partProven = false;
    // The file at the temporary name is the very file at the export's name:
    // it was given the name, whatever it holds since (a collector may edit
    // a file in place).
    bool partAtName = false;
    // Why the temporary name holds no file that can be put in place.
    QString why;

    // The program's file at its name, when it is there.
    HeldFile *InPlace() const { return atName ? atName.get() : partAtName ? part.get() : nullptr; }
};

Found Look(const PendingRecord &record)
{
    Found found;
    QString why;
    if (auto atName = HeldFile::OpenOwn(record.Folder(), record.Name(), why);
        atName && HoldsWhatWasWritten(record, *atName, record.Name(), why))
        found.atName = std::move(atName);
    found.part =
        HeldFile::OpenOwn(record.Folder(), record.PartName(), found.why, &found.partMissing);
    if (found.part) {
        found.partAtName = found.part->StandsAt(record.Name());
        found.partProven = HoldsWhatWasWritten(record, *found.part, record.PartName(), found.why);
    }
    return found;
}

// Removes the temporary name when it holds the program's file (the one at
// its name, or a copy of the bytes written), and writes the folder to the
// disk.
QString RemoveFoundPart(const PendingRecord &record, const Found &found)
{
    if (found.part && (found.partProven || found.partAtName)) {
        const QString removal = found.part->RemoveIfAt(record.PartName());
        return removal.isEmpty() ? found.part->FlushFolder() : removal;
    }
    return HeldFile::FlushFolderAt(record.Folder());
}

void LogLeftover(LogLines &log, const PendingRecord &record, const QString &leftover)
{
    if (!leftover.isEmpty())
        log.AddEchoedWarning(LeftToFinish(record.path, leftover));
}

// The program's file stands at its name: it is in place, whoever gave it
// the name.
void FinishInPlace(CDataBase &database,
                   LogLines &log,
                   const PendingRecord &record,
                   const Found &found)
{
    const QString leftover =
        SettleInPlace(database, record.path, found.InPlace()->FlushFolder(), [&record, &found] {
            return RemoveFoundPart(record, found);
        });
    log.AddToLog(LogLines::DetailLevel,
                 u"Export file put in place after an interrupted export: "_s + record.path);
    LogLeftover(log, record, leftover);
}

// A file whose marks were not committed: the program's own file at the
// temporary name goes; another account's, or a link, stays. Its rows were
// never marked.
void RemoveUnfinished(CDataBase &database, LogLines &log, const PendingRecord &record)
{
    QString why;
    if (const auto unfinished = HeldFile::OpenOwn(record.Folder(), record.PartName(), why)) {
        QString failure = unfinished->RemoveIfAt(record.PartName());
        if (failure.isEmpty())
            failure = unfinished->FlushFolder();
        if (!failure.isEmpty()) {
            log.AddEchoedWarning(WithExportFolder(
                record.PartName()
                    + u", left unfinished by an interrupted export, could not be removed; its rows "
                      "wait for the next export, which tries again: "_s
                    + failure + u'.',
                record.Folder()));
            return;
        }
        log.AddToLog(LogLines::DetailLevel,
                     u"Unfinished export file removed after an interrupted export: "_s
                         + record.PartPath());
    }
    Forget(database, record.path);
}

// A written file that another program gave its name before its rows were
// marked: it has arrived, so its rows are marked exported now, and it is in
// place.
void AdoptAtName(CDataBase &database,
                 LogLines &log,
                 const PendingRecord &record,
                 const Found &found)
{
    {
        Transaction marking(database);
        MarkRecorded(database, record.path, record.table, Clock::Today());
        SetStage(database, record.path, Stage::Marked);
        marking.Commit();
    }
    log.AddToLog(LogLines::DetailLevel,
                 u"Export file found at its name after an interrupted export; the rows it holds "
                 "are marked exported: "_s
                     + record.path);
    FinishInPlace(database, log, record, found);
}

// The warning of a file stopped as it took its name, which may therefore
// reach a collector twice: which file, and how to tell, before the folder.
QString MayArriveTwice(const PendingRecord &record, bool putInPlaceAgain)
{
    const QString name = record.Name();
    const QString interrupted = u"A collector may find the rows of "_s + name
                                + u" twice: the export stopped as the file took its name, and "
                                  "whether it was collected cannot be told; "_s;
    if (putInPlaceAgain)
        return WithExportFolder(interrupted
                                    + u"it is put in place again, so a collector that took it "
                                      "gets "_s
                                    + name + u" again, with the same references."_s,
                                record.Folder());
    return WithExportFolder(interrupted
                                + u"its rows go with the next export, so a collector that took "
                                  "it finds its references again in a later file."_s,
                            record.Folder());
}

// A file whose marks were committed and that is not at its name: put in
// place when the file written still stands at its temporary name, else its
// rows' marks are given back. mayHaveArrived tells that it may have taken
// its name and been collected before.
void PlaceAfterInterruption(CDataBase &database,
                            LogLines &log,
                            const PendingRecord &record,
                            const Found &found,
                            bool mayHaveArrived)
{
    QString why = found.why;
    if (found.partProven) {
        const Placement placement = PlaceHeld(
            database, record.path, record.table, *found.part, record.stage == Stage::Linking);
        if (placement.inPlace) {
            log.AddToLog(LogLines::DetailLevel,
                         u"Export file put in place after an interrupted export: "_s + record.path);
            if (mayHaveArrived)
                log.AddEchoedWarning(MayArriveTwice(record, true));
            LogLeftover(log, record, placement.text);
            return;
        }
        why = placement.text;
    } else {
        GiveMarksBackAndForget(database, record.path, record.table);
    }
    log.AddEchoedWarning(WithExportFolder(
        record.PartName()
            + u" was not put in place after an interrupted export, and the rows it "
              "held "_s
            + (record.table ? u"wait for the next export: "_s : u"stay marked exported: "_s) + why
            + u'.',
        record.Folder()));
    if (mayHaveArrived && record.table)
        log.AddEchoedWarning(MayArriveTwice(record, false));
}

// A file that stood at its name and is gone from it was collected: its rows
// stay marked, and its temporary name goes.
void TakeAsCollected(CDataBase &database,
                     LogLines &log,
                     const PendingRecord &record,
                     const Found &found)
{
    const QString leftover = RemoveFoundPart(record, found);
    if (leftover.isEmpty())
        Forget(database, record.path);
    log.AddToLog(LogLines::DetailLevel,
                 u"Export file put in place before an interrupted export ended, and collected "
                 "since: "_s
                     + record.path);
    LogLeftover(log, record, leftover);
}

void FinishPending(CDataBase &database, LogLines &log, const PendingRecord &record)
{
    if (record.stage == Stage::Reserved) {
        // Nothing proves what stands at its name: no digest was recorded.
        RemoveUnfinished(database, log, record);
        return;
    }
    const Found found = Look(record);
    if (found.InPlace()) {
        if (record.stage == Stage::Written)
            AdoptAtName(database, log, record, found);
        else
            FinishInPlace(database, log, record, found);
        return;
    }
    switch (record.stage) {
    case Stage::Reserved:
    case Stage::Written:
        RemoveUnfinished(database, log, record);
        return;
    case Stage::Marked:
        PlaceAfterInterruption(database, log, record, found, false);
        return;
    case Stage::Linking:
        // Stopped at the link, or its refusal could not be recorded: a
        // file that took its name may have been collected from it since,
        // one that did not is in no file. Delivered again rather than lost.
        PlaceAfterInterruption(database, log, record, found, true);
        return;
    case Stage::LinkedUnflushed:
        // Gone from its name in the boot that gave it the name: collected.
        // After a stop of the computer the name may have gone with it.
        if (!record.boot.isEmpty() && record.boot == BootId())
            TakeAsCollected(database, log, record, found);
        else
            PlaceAfterInterruption(database, log, record, found, true);
        return;
    case Stage::Linked:
        TakeAsCollected(database, log, record, found);
        return;
    case Stage::Legacy:
        // The version that made it removed the temporary name only once the
        // file stood at its name: a file at neither name was collected. One
        // still at its temporary name may or may not have taken its name.
        if (found.partMissing)
            TakeAsCollected(database, log, record, found);
        else
            PlaceAfterInterruption(database, log, record, found, true);
        return;
    }
}

} // namespace

QString ExportPartPath(const QString &path)
{
    return path + u".part"_s;
}

QString WithExportFolder(const QString &text, const QString &folder)
{
    return text + u" Export folder: "_s + folder;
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
        "INSERT OR REPLACE INTO PENDING_EXPORT_FILES (FilePath, Ready, RowsTable, Stage) VALUES ("
        + Sql::Text(m_path) + ", 0, " + Sql::Text(QString::fromLatin1(TableOf(m_rows).table)) + ", "
        + StageText(Stage::Reserved) + ")");
    recording.Commit();
}

void PendingExportFile::RecordRows(const Sql &keysAndStampsQuery)
{
    m_database.Execute("INSERT INTO PENDING_EXPORT_ROWS (FilePath, RowKey, RowStamp) SELECT "
                       + Sql::Text(m_path) + ", * FROM (" + keysAndStampsQuery + ")");
}

void PendingExportFile::RecordRow(const QString &key)
{
    m_database.Execute("INSERT INTO PENDING_EXPORT_ROWS (FilePath, RowKey) VALUES ("
                       + Sql::Text(m_path) + ", " + Sql::Text(key) + ")");
}

void PendingExportFile::MarkWritten(const ExportFile &file)
{
    m_database.Execute("UPDATE PENDING_EXPORT_FILES SET Stage=" + StageText(Stage::Written)
                       + ", Digest=" + Sql::Text(QString::fromLatin1(file.Digest()))
                       + " WHERE FilePath=" + Sql::Text(m_path));
}

qint32 PendingExportFile::MarkRowsExported(const QDate &day, const Sql &rowsCondition)
{
    // The rows the condition selects, each checked against its record by
    // its key: null (not recorded, so not marked) for a row added since.
    const RowsTable &table = TableOf(m_rows);
    const Sql rows = Sql::Name(table.table);
    return m_database.ExecuteUpdate(
        "UPDATE " + rows + " SET OxaExportedDate=" + Sql::Date(day) + ", TmStamp=" + NewTimeStamp()
        + rowsCondition + " AND (SELECT RowStamp IS " + rows
        + ".TmStamp FROM PENDING_EXPORT_ROWS WHERE FilePath=" + Sql::Text(m_path)
        + " AND RowKey=" + rows + "." + Sql::Name(table.key) + ")");
}

void PendingExportFile::MarkReady()
{
    SetStage(m_database, m_path, Stage::Linking);
    m_ready = true;
}

QString PendingExportFile::PutInPlace(ExportFile &file)
{
    StopAtExportStepWhenAsked("marked");
    if (!m_ready) {
        Forget(m_database, m_path);
        return QString();
    }
    HeldFile *held = file.Held();
    if (!held) {
        GiveMarksBackAndForget(m_database, m_path, &TableOf(m_rows));
        RaiseFileError(m_path, PartNameOf(m_path) + u" is no longer held"_s);
    }
    const Placement placement = PlaceHeld(m_database, m_path, &TableOf(m_rows), *held, true);
    if (!placement.inPlace)
        RaiseFileError(m_path, placement.text);
    return placement.text.isEmpty() ? QString() : LeftToFinish(m_path, placement.text);
}

void PendingExportFile::Abandon()
{
    Forget(m_database, m_path);
}

void FinishPendingExportFiles(CDataBase &database, LogLines &log)
{
    QList<PendingRecord> pending;
    {
        auto rows = database.OpenRecordSet(
            "SELECT FilePath, Ready, Digest, Stage, RowsTable FROM PENDING_EXPORT_FILES");
        for (; rows->HasRow(); rows->MoveNext()) {
            PendingRecord record;
            record.path = rows->Value(0).toString();
            record.stage = StageNamed(
                rows->Value(3).toString(), rows->Value(1).toLongLong() != 0, record.boot);
            record.digest = rows->Value(2).toString().toLatin1();
            record.table = TableNamed(rows->Value(4).toString());
            pending.append(record);
        }
        database.CloseRecordSet(rows);
    }
    for (const PendingRecord &record : std::as_const(pending))
        FinishPending(database, log, record);
}

void StopAtExportStepWhenAsked(const char *step)
{
    StopAtStepWhenAsked("QUARN_EXPORT_STOP_AT", step);
    StopOrPauseAtStep(step);
}

} // namespace Quarn

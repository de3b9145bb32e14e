#include "store/DatabaseInitialisation.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/CrashTestStop.h"
#include "foundation/GlobalDeclarations.h"
#include "foundation/TextLogFile.h"
#include "foundation/Utils.h"
#include "foundation/WorkInProgress.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "store/CDataBase.h"
#include "store/DatabaseError.h"
#include "store/DatabaseSchema.h"
#include "store/ErrorPersist.h"
#include "store/LogLines.h"
#include "store/StartUp.h"
#include "store/SysParameters.h"
#include "store/Transaction.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace Quarn {

namespace {

const QString JetProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
const QString WorkingCopyName = QStringLiteral("OXA2.MDB");
const QString AutoExecuteUser = QStringLiteral("AUTOEXECUTE");

QString TrueFalse(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

void WriteUpgradeLog(const QString &text)
{
    UpgradeLog().WriteToLog(text);
}

// A database that is there but may not be read (the scheduler's account
// is not the one that owns it) is reported as such, with the system's
// reason: an administrator who read "not found" would look for a missing
// file instead of its permissions.
void RaiseUnlessDatabaseReadable(const QString &path,
                                 const QString &source,
                                 std::source_location where = std::source_location::current())
{
    const QString refusal = FileReadRefusal(path);
    if (refusal.isEmpty())
        return;
    if (IsMissingFile(path)) {
        TellUserError(QStringLiteral("Could not find the database:"), path);
        throw AppError(AppErrorBase, QStringLiteral("Could not find database"), source, where);
    }
    TellUserError(QStringLiteral("Could not open the database:"),
                  path + QStringLiteral(" (") + refusal + QLatin1Char(')'));
    throw AppError(
        AppErrorBase, QStringLiteral("Could not open database: ") + refusal, source, where);
}

void SetConnectionParams(CDataBase &database, const QString &path)
{
    // SQLite has no database password; the connection keeps none.
    database.SetConnectionParams(path, JetProvider, QString(), QString(), QString());
}

// CurrentUser holds the built-in scheduler user for as long as this lives.
class ActingUser
{
public:
    ActingUser(const StartupServices &services, const QString &userName)
        : m_services(services)
    {
        if (m_services.SetCurrentUser)
            m_services.SetCurrentUser(userName);
    }
    ~ActingUser()
    {
        try {
            if (m_services.SetCurrentUser)
                m_services.SetCurrentUser(QString());
        } catch (...) {
            // Emptying the current user has nothing that can fail in a way
            // the start could act on.
        }
    }
    ActingUser(const ActingUser &) = delete;
    ActingUser &operator=(const ActingUser &) = delete;

private:
    const StartupServices &m_services;
};

// The schema work of each step; the enquirer download of the step to 1.10
// comes after the commit (RefreshEnquirers).
void UpgradeSchemaToV110(CDataBase &database)
{
    WriteUpgradeLog(QStringLiteral("Upgrading schema to V1.10"));
    WriteUpgradeLog(QStringLiteral("Adding DateOfEventCutOff "));
    database.AddField(QStringLiteral("ENQUIRY_REASON"),
                      QStringLiteral("DateOfEventCutOff"),
                      QStringLiteral("Integer"),
                      true,
                      false);
    WriteUpgradeLog(QStringLiteral("Upgrade complete"));
}

void UpgradeSchemaToV120(CDataBase &database)
{
    WriteUpgradeLog(
        QStringLiteral("Upgrading schema to V1.20 - BatchSize added to System_Parameters"));
    database.AddField(QStringLiteral("System_Parameters"),
                      QStringLiteral("BatchSize"),
                      QStringLiteral("Integer"),
                      true,
                      false);
    WriteUpgradeLog(
        QStringLiteral("Upgrading schema to V1.20 - TrimAsterisk added to System_Parameters"));
    database.AddField(QStringLiteral("System_Parameters"),
                      QStringLiteral("TrimAsterisk"),
                      QStringLiteral("Bit"),
                      true,
                      false);
    WriteUpgradeLog(QStringLiteral("Upgrade complete"));
}

void UpgradeSchemaToV121(CDataBase &database)
{
    WriteUpgradeLog(QStringLiteral("Upgrading schema to V1.21 - length of EnquirerName field in "
                                   "Debit_Statements table  increased from 35 to 255"));
    database.AlterField(QStringLiteral("Debit_Statements"),
                        QStringLiteral("EnquirerName"),
                        QStringLiteral("Varchar(255)"));
    WriteUpgradeLog(QStringLiteral("Upgrade complete"));
}

// The enquirers and their reasons from the server, which the step to 1.10
// asks for: the reasons now carry their date-of-event cut-off.
void RefreshEnquirers(const StartupServices &services)
{
    WriteUpgradeLog(QStringLiteral("Refreshing Enquiriers - logged to transmission log"));
    bool ok = false;
    {
        ActingUser user(services, AutoExecuteUser);
        LogLines log;
        log.SetDataSource(CurrentDatabase);
        if (services.RunQuarnEnquirerRequest)
            ok = services.RunQuarnEnquirerRequest(log);
        if (services.UnloadHttpComms)
            services.UnloadHttpComms();
    }
    WriteUpgradeLog(QStringLiteral("Refreshed Enquiriers - result of OK is ") + TrueFalse(ok));
    if (ok) {
        if (services.AdjustForNewEnquirers)
            services.AdjustForNewEnquirers(UpgradeLog());
    } else {
        TellUser(QStringLiteral("Could not update Enquiries while upgrading to V1.10 of the "
                                "database."),
                 QStringLiteral("If you are not installing, please refresh the Enquiriers "
                                "manually from the Admin functions."),
                 MsgBoxStyle::Information);
        WriteUpgradeLog(QStringLiteral("User notified of not being able to connect"));
    }
}

// Tables, columns and indexes that this program added to the current schema
// id after files of that id were made: a file without one gets it, empty.
void AddTextColumnIfMissing(CDataBase &database, const QString &table, const QString &column)
{
    auto rows = database.OpenRecordSet("SELECT count(*) FROM pragma_table_info(" + Sql::Text(table)
                                       + ") WHERE name=" + Sql::Text(column));
    const QVariant count = rows->HasRow() ? rows->Value(0) : QVariant();
    database.CloseRecordSet(rows);
    if (count.toInt() == 0)
        database.AddField(table, column, QStringLiteral("Text"), true, false);
}

// Sightings stamped by the time of day, without the computer and boot that
// saw them, prove nothing on any computer: their table goes, and is made
// again in its present form. A file they told of only waits a run longer.
void DropSightingsOfTheOldForm(CDataBase &database)
{
    auto rows = database.OpenRecordSet(
        "SELECT (SELECT count(*) FROM pragma_table_info('IMPORT_FILE_SIGHTINGS')), (SELECT "
        "count(*) FROM pragma_table_info('IMPORT_FILE_SIGHTINGS') WHERE name='SeenOn')");
    const bool old = rows->HasRow() && rows->Value(0).toInt() > 0 && rows->Value(1).toInt() == 0;
    database.CloseRecordSet(rows);
    if (old)
        database.Execute("DROP TABLE IMPORT_FILE_SIGHTINGS");
}

void AddWhatTheCurrentSchemaLacks(CDataBase &database)
{
    Transaction transaction(database);
    database.RunScript(DatabaseSchema::Script(QStringLiteral("225_VQ3_Enquiries_ListOrders.sql")));
    database.RunScript(DatabaseSchema::Script(QStringLiteral("260_PENDING_EXPORT_FILES.sql")));
    database.RunScript(DatabaseSchema::Script(QStringLiteral("280_IMPORTED_FILES.sql")));
    DropSightingsOfTheOldForm(database);
    database.RunScript(DatabaseSchema::Script(QStringLiteral("285_IMPORT_FILE_SIGHTINGS.sql")));
    database.RunScript(DatabaseSchema::Script(QStringLiteral("287_IMPORT_FOLDER_MARKS.sql")));
    AddTextColumnIfMissing(
        database, QStringLiteral("QUARN_PARAMETERS"), QStringLiteral("PendingQPassword"));
    AddTextColumnIfMissing(
        database, QStringLiteral("COMMSLOCK"), QStringLiteral("HolderProcesses"));
    AddTextColumnIfMissing(database, QStringLiteral("SCHEDULER"), QStringLiteral("NextRunUTC"));
    AddTextColumnIfMissing(database, QStringLiteral("SCHEDULER"), QStringLiteral("LastRunUTC"));
    AddTextColumnIfMissing(database, QStringLiteral("IMPORTED_FILES"), QStringLiteral("Digest"));
    AddTextColumnIfMissing(database, QStringLiteral("IMPORTED_FILES"), QStringLiteral("PutAwayAs"));
    for (const char *column : {"RowsTable", "Digest", "Stage"})
        AddTextColumnIfMissing(
            database, QStringLiteral("PENDING_EXPORT_FILES"), QString::fromLatin1(column));
    AddTextColumnIfMissing(
        database, QStringLiteral("PENDING_EXPORT_ROWS"), QStringLiteral("RowStamp"));
    transaction.Commit();
}

// Brings the schema to the current id. Returns whether it changed anything.
bool UpgradeSchema(const StartupServices &services, CDataBase &database)
{
    const QString oldId = database.GetDatabaseSchemaVersion();
    AddWhatTheCurrentSchemaLacks(database);
    if (oldId.compare(DatabaseSchema::SchemaVersion, Qt::CaseInsensitive) == 0)
        return false;
    OpenUpgradeLog();
    WriteUpgradeLog(QStringLiteral("Updating schema to ") + DatabaseSchema::SchemaVersion);

    const double oldValue = SchemaIdValue(oldId);
    const bool refreshEnquirers = oldValue < 1.1;
    {
        Transaction transaction(database);
        if (oldValue < 1.1)
            UpgradeSchemaToV110(database);
        if (oldValue < 1.2)
            UpgradeSchemaToV120(database);
        if (oldValue < 1.21)
            UpgradeSchemaToV121(database);
        database.UpdateDatabaseSchemaVersion(DatabaseSchema::SchemaVersion);
        transaction.Commit();
    }
    WriteUpgradeLog(QStringLiteral("Upgrade to schema version ") + DatabaseSchema::SchemaVersion
                    + QStringLiteral(" completed"));
    SetUpgradeMarker(QStringLiteral("DBS-") + oldId);

    if (refreshEnquirers)
        RefreshEnquirers(services);
    return true;
}

// The start-up options of the system parameters, once a day. Returns
// whether the file is to be compacted for them.
bool RunDailyStartUpWork(const StartupServices &services)
{
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    parameters.Load();
    if (!parameters.AutoCompactAtStartUp() && !parameters.AutoMaintenanceAtStartUp())
        return false;
    const QVariant last = parameters.LastAutoCompactDate();
    if (!last.isNull() && last.toDate() >= Clock::Now().date())
        return false;
    if (parameters.AutoMaintenanceAtStartUp()) {
        ActingUser user(services, AutoExecuteUser);
        // A failed maintenance has told the user; the start goes on.
        if (services.RunTableMaintenance)
            (void)services.RunTableMaintenance();
    }
    return true;
}

// Who compacts a database the start could not: the maintenance that ends
// an immediate run when its work succeeds, else the next start.
QString WhoCompactsIt()
{
    if (ApplicationSettings::Instance().IsInAutoExecuteModeImmediateExecute())
        return QStringLiteral(" The maintenance at the end of this run compacts it once the "
                              "run's work is done, or else a later start.");
    return QStringLiteral(" A later start compacts it.");
}

void CompactAndRecordDate(CDataBase &database)
{
    try {
        database.Compact(CDataBase::WhenHeld::OnlyRaise);
    } catch (const DatabaseError &error) {
        // Another program reading the database past the whole wait: the file
        // is sound as it is, and only its compaction waits. The date stays,
        // so that a later start compacts it once the reader has gone; an
        // immediate run compacts it itself once its work is done.
        if (!error.IsBusy())
            throw;
        QString inUse = error.Description();
        if (!inUse.isEmpty())
            inUse[0] = inUse[0].toUpper();
        TellUser(QStringLiteral("The database has not been compacted; Quarn goes on without it."),
                 inUse + WhoCompactsIt(),
                 MsgBoxStyle::Information);
        return;
    }
    Transaction transaction(database);
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    parameters.Load();
    parameters.SetLastAutoCompactDate(Clock::Now().date());
    parameters.Apply();
    transaction.Commit();
}

} // namespace

QString DatabasePath()
{
    const QString path = ResolveAppPath(ApplicationSettings::Instance().Database());
    const QFileInfo file(path);
    if (file.exists() || file.fileName().isEmpty())
        return path;
    return FileInFolderAnyCase(file.path(), file.fileName());
}

double SchemaIdValue(const QString &schemaId)
{
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*(\\d*\\.?\\d*)"));
    const QString number = leadingNumber.match(schemaId).captured(1);
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0.0;
}

void GetInitialTestMode()
{
    const QString source = QStringLiteral("GetInitialTestMode");
    try {
        const QString path = DatabasePath();
        RaiseUnlessDatabaseReadable(path, source);
        auto database = std::make_shared<CDataBase>();
        SetConnectionParams(*database, path);
        bool inTestMode = true;
        {
            SysParameters parameters;
            parameters.SetDataSource(database);
            inTestMode = parameters.GetInTestModeFromDB();
        }
        database.reset();
        ApplicationSettings::Instance().SetRunInTestMode(inTestMode);
    } catch (...) {
        // The start's own box tells it: a second box before it would only
        // say the same under another name.
        const AppError error = CurrentAppError();
        throw AppError(AppErrorBase, error.Description(), source, error.Where());
    }
}

void InitialiseDatabaseAndDoAnyChanges(const StartupServices &services)
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    const QString path = DatabasePath();
    CurrentDatabase = std::make_shared<CDataBase>();
    RegisterGlobalRelease(GlobalObject::DatabaseConnection, [] { CurrentDatabase.reset(); });
    RaiseUnlessDatabaseReadable(path, QStringLiteral("InitialiseDatabaseAndDoAnyChanges"));
    CDataBase &database = *CurrentDatabase;
    SetConnectionParams(database, path);

    if (settings.ProgramInstallMode() == InstallMode::Client)
        return;
    if (settings.ProgramInstallMode() == InstallMode::Standalone)
        database.SetIsSingleUserConnection(true);

    if (settings.ForceRepair()) {
        WorkInProgress progress;
        progress.Show(QStringLiteral("Database is Compact/Repairing"));
        database.Compact();
        settings.SetForceRepair(false);
        settings.Apply();
    }

    try {
        WorkInProgress progress;
        const QString workingCopy = ProgramFolderFile(WorkingCopyName);
        const auto deleteWorkingCopy = [&workingCopy] {
            const QString failure = DeleteFileChecked(workingCopy);
            if (!failure.isEmpty())
                throw AppError(AppErrorBase, QStringLiteral("Could not delete V2 db:") + failure);
            WriteUpgradeLog(QStringLiteral("V2 working copy database removed"));
        };
        if (QFileInfo::exists(workingCopy) && PredecessorTakenOver(database)) {
            OpenUpgradeLog();
            WriteUpgradeLog(QStringLiteral("V2 working copy database found, its data already "
                                           "taken over by an earlier start"));
            deleteWorkingCopy();
        } else if (QFileInfo::exists(workingCopy) && settings.V2UpgradeResult() == 2) {
            // Only a take-over that recorded its result migrates, from the
            // copy it made: a working copy beside any other result belongs to
            // an attempt that did not go on, which start-up undoes. The
            // take-over is this start's to finish, whichever start recorded
            // it: a failure from here on undoes it.
            SetUpgradeMarker(QStringLiteral("2.x"));
            database.SetIsSingleUserConnection(true);
            progress.Show(QStringLiteral("Upgrading from OXA"));
            OpenUpgradeLog();
            WriteUpgradeLog(QStringLiteral("Upgrade of OXA database started"));
            if (!services.DoAnyChangesV3)
                throw AppError(AppErrorBase,
                               QStringLiteral("This version of Quarn cannot migrate the data of "
                                              "an OXA installation; ")
                                   + workingCopy + QStringLiteral(" has been left as it is."),
                               QStringLiteral("DoAnyChangesV3"));
            services.DoAnyChangesV3(UpgradeLog(), progress);
            StopAtStepWhenAsked("QUARN_STOP_AT", "take-over-committed");
            deleteWorkingCopy();
            progress.Hide();
        }

        bool compact = UpgradeSchema(services, database);
        if (RunDailyStartUpWork(services))
            compact = true;
        if (compact)
            CompactAndRecordDate(database);
    } catch (...) {
        ErrorPersist::Instance().Load();
        const AppError error = ErrorPersist::Instance().ToError();
        database.RollbackAll();
        const QString prompt =
            QStringLiteral("Unable to complete database initialisation because:");
        OpenUpgradeLog();
        WriteUpgradeLog(prompt + error.Description());
        TellUser(prompt, error.Description(), MsgBoxStyle::Information);
        throw AppError(error.Number(),
                       error.Description(),
                       QStringLiteral("InitialiseDatabaseAndDoAnyChanges"),
                       error.Where());
    }
}

void RecordPredecessorTakeOver(CDataBase &database)
{
    database.RunScript(DatabaseSchema::Script(QStringLiteral("270_PREDECESSOR_TAKEOVER.sql")));
    database.Execute("INSERT INTO PREDECESSOR_TAKEOVER (TakenOverOn) VALUES ("
                     + Sql::DateTime(Clock::Now()) + ")");
}

bool PredecessorTakenOver(CDataBase &database)
{
    const auto count = [&database](const Sql &query) {
        auto rows = database.OpenRecordSet(query);
        const qint64 number = rows->HasRow() ? rows->Value(0).toLongLong() : 0;
        database.CloseRecordSet(rows);
        return number;
    };
    // A file of the current schema id made before the record existed has no
    // table for it, and no take-over recorded.
    return count("SELECT count(*) FROM sqlite_master WHERE type='table' "
                 "AND name='PREDECESSOR_TAKEOVER'")
               > 0
           && count("SELECT count(*) FROM PREDECESSOR_TAKEOVER") > 0;
}

} // namespace Quarn

#include "screens/admin/upgrade/PredecessorUpgrade.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/CrashTestStop.h"
#include "foundation/IProperty.h"
#include "foundation/TextLogFile.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/JetDatabase.h"
#include "platform/LegacyDatabase.h"
#include "platform/OwnFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/SaveFileWhole.h"
#include "screens/admin/upgrade/PredecessorMigration.h"
#include "screens/admin/upgrade/PredecessorShape.h"
#include "store/CDataBase.h"
#include "store/DatabaseInitialisation.h"
#include "store/RecordSet.h"
#include "store/StartUp.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString LineBreak = u"\n"_s;
const QString PredecessorSettingsName = u"oxa.ini"_s;
const QString UpgradeBackupEnding = u".ugbak"_s;
const QString BackupEnding = u".V3BAK"_s;
const QString DatabaseName = u"Quarn.MDB"_s;

// The settings keys of the predecessor's [system] that keep their section.
const QStringList SystemKeys{u"DebugMode"_s,
                             u"Options"_s,
                             u"ImportFileType"_s,
                             u"ExportFileType"_s,
                             u"RemoveNonResponses"_s,
                             u"AutomateImport"_s,
                             u"BespokeImportFormat"_s};

// The file of that name in the path's folder, found without regard to case.
QString AnyCase(const QString &path)
{
    const QFileInfo file(path);
    return FileInFolderAnyCase(file.path(), file.fileName());
}

QString InFolder(const QString &folder, const QString &name)
{
    return FileInFolderAnyCase(StripTrailingBackslash(NormalisePath(folder)), name);
}

QString BackupOf(const QString &path)
{
    return AnyCase(path + BackupEnding);
}

void Log(const QString &text)
{
    UpgradeLog().WriteToLog(text);
}

// A file (or a link) in the way of a copy or a rename is an error, never
// replaced: it is not the take-over's, and its undo would not put it back.
const QString TargetExists = u"Destination file exists"_s;

// Whole and on the disk before the take-over goes on, so that a power cut
// leaves the copy whole or absent, never empty.
void CopyFile(const QString &source, const QString &target)
{
    const QString failure = EntryExists(target) ? TargetExists : ReplaceWithCopy(source, target);
    if (!failure.isEmpty())
        throw AppError(AppErrorBase,
                       u"Could not copy "_s + source + u" to "_s + target + u": "_s + failure);
}

void RenameFile(const QString &from, const QString &to)
{
    const QString failure = EntryExists(to) ? TargetExists : RenameDurably(from, to);
    if (!failure.isEmpty())
        throw AppError(AppErrorBase,
                       u"Could not rename "_s + from + u" to "_s + to + u": "_s + failure);
}

// The take-over's own file put back over the one it made.
void ReplaceFile(const QString &from, const QString &to)
{
    if (const QString failure = RenameDurably(from, to); !failure.isEmpty())
        throw AppError(AppErrorBase, failure);
}

void DeleteFile(const QString &path)
{
    QString failure = DeleteFileChecked(path);
    if (failure.isEmpty())
        failure = SyncFolder(QFileInfo(path).absolutePath());
    if (!failure.isEmpty())
        throw AppError(AppErrorBase, u"Could not delete "_s + path + u": "_s + failure);
}

// A settings file of the predecessor, read through a settings object of its
// own; IsNew when the file cannot be opened.
std::unique_ptr<ApplicationSettings> LoadSettingsFile(const QString &path)
{
    auto settings = std::make_unique<ApplicationSettings>();
    settings->SetV2IniLocation(path);
    settings->Load();
    return settings;
}

std::unique_ptr<ApplicationSettings> LoadPredecessorSettings(const QString &folder)
{
    return LoadSettingsFile(InFolder(folder, PredecessorSettingsName));
}

// The predecessor's database as its settings name it, against its folder.
QString PredecessorDatabasePath(const ApplicationSettings &predecessor, const QString &folder)
{
    return AnyCase(ResolvePath(predecessor.Database(), folder));
}

QString RefusalText(const QString &path, const QString &reason)
{
    return u"The V2 database "_s + path + u" cannot be taken over: "_s + reason;
}

// Records that this start settled the question of the predecessor without
// taking it over: no later start looks for it again, unless an
// administrator sets the result back to 0.
void SettleWithoutTakeOver()
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    settings.SetV2UpgradeResult(1);
    settings.Apply();
}

std::shared_ptr<CDataBase> InstallationDatabase()
{
    auto database = std::make_shared<CDataBase>();
    database->SetConnectionParams(
        DatabasePath(), u"Microsoft.Jet.OLEDB.4.0"_s, QString(), QString(), QString());
    return database;
}

// Set up: in use, or ready to be. Set-up, which ends a take-over, does not
// run again.
bool InstallationSetUp()
{
    const std::shared_ptr<CDataBase> database = InstallationDatabase();
    auto row =
        database->OpenRecordSet("SELECT SetupComplete FROM System_Parameters ORDER BY SysId");
    const bool setUp = row->HasRow() && !row->Value(0).isNull() && row->Value(0).toLongLong() != 0;
    database->CloseRecordSet(row);
    return setUp;
}

// What the administrator does to have a predecessor taken over later.
QString HowToTakeOverLater()
{
    return u"To take OXA over later, before set-up is finished, set V2UpgradeResult=0 in the "
           "[QuarnClient] section of "_s
           + ProgramSettingsFile() + u" and start Quarn again."_s;
}

// Why the file is not a usable predecessor database; empty when it is one:
// an existing regular file that reads whole as a database with every table
// and column the take-over reads and key numbers that fit beside this
// installation's keys, and none of this installation's own files.
QString PredecessorDatabaseRefusal(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return u"it does not exist"_s;
    if (!file.isFile())
        return u"it is not a regular file"_s;
    const QString database = ProgramFolderFile(DatabaseName);
    const QString settingsFile = ProgramSettingsFile();
    const QStringList ownFiles{DatabasePath(),
                               database,
                               BackupOf(database),
                               settingsFile,
                               BackupOf(settingsFile),
                               ProgramFolderFile(QString::fromLatin1(WorkingCopyName)),
                               ProgramFolderFile(u"QUARN.MDB.vg.MDB"_s),
                               ProgramFolderFile(u"QUARN.INI.vg"_s)};
    for (const QString &own : ownFiles) {
        const QFileInfo ownFile(own);
        if (ownFile.exists() && ownFile.canonicalFilePath() == file.canonicalFilePath())
            return u"it is a file of this installation"_s;
    }
    QString failure;
    const std::unique_ptr<LegacyDatabase> opened =
        OpenLegacyDatabase(path, failure, PredecessorTables());
    if (!opened)
        return failure;
    return PredecessorShapeRefusal(*opened, *InstallationDatabase());
}

// Tells the user and settles the take-over: the start goes on without it,
// and so does every later one, attended or not, whatever becomes of the
// file.
void RefusePredecessorDatabase(const QString &path, const QString &reason)
{
    const QString text = RefusalText(path, reason);
    Log(text);
    SettleWithoutTakeOver();
    TellUserError(text,
                  u"Quarn starts without the data of OXA, which stays as it is. "_s
                      + HowToTakeOverLater());
}

// What one attempt did, undone in reverse order when it fails.
class UndoList
{
public:
    void Add(std::function<void()> undo) { m_steps.push_back(std::move(undo)); }
    void Run() noexcept
    {
        for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
            try {
                (*step)();
            } catch (...) {
                // The rest is undone all the same; the failure is raised.
            }
        }
        m_steps.clear();
    }

private:
    std::vector<std::function<void()>> m_steps;
};

void RestoreFile(const QString &path, const QByteArray &contents)
{
    WholeFile file(path, OwnerOnlyFileMode, WholeFile::FoundMode::Kept);
    QString failure = file.Open();
    if (failure.isEmpty())
        failure = file.write(contents) != contents.size() ? file.errorString() : file.Commit();
    if (!failure.isEmpty())
        throw AppError(AppErrorBase, u"Could not restore "_s + path + u": "_s + failure);
}

// The predecessor's settings file, or none: from the fixed folder, the
// folder of installed programs, or a folder the user chooses. Returns the
// folder; an empty text when this is a first installation.
QString FindPredecessor(const PredecessorLocations &locations,
                        std::unique_ptr<ApplicationSettings> &predecessor)
{
    const auto foundUsable = [&predecessor](const QString &folder) {
        predecessor = LoadPredecessorSettings(folder);
        return !predecessor->IsNew();
    };
    const QString fixedFolder = AnyCase(locations.FixedFolder);
    if (foundUsable(fixedFolder))
        return fixedFolder;
    const QString programFiles = StripTrailingBackslash(locations.ProgramFilesFolder);
    if (!programFiles.isEmpty()) {
        const QString folder = InFolder(programFiles, QString::fromLatin1(PredecessorFolderName));
        if (foundUsable(folder))
            return folder;
    }

    const MsgBoxAnswer answer = AskUser(u"Are you using QUARN for the first time?"_s + LineBreak,
                                        u"YES: I am using QUARN for the first time"_s + LineBreak
                                            + u"NO:  I am upgrading from OXA"_s,
                                        MsgBoxStyle::YesNo,
                                        MsgBoxAnswer::Yes);
    if (answer == MsgBoxAnswer::Yes)
        return QString();
    const QString chosen = locations.BrowseForFolder ? locations.BrowseForFolder(
                               u"Please browse to the folder where OXA is installed."_s, u"/"_s)
                                                     : QString();
    if (chosen.isEmpty())
        throw AppError(AppErrorBase, u"Setup cancelled"_s);
    const QString folder = StripTrailingBackslash(NormalisePath(chosen));
    predecessor = LoadPredecessorSettings(folder);
    if (predecessor->IsNew())
        throw AppError(AppErrorBase,
                       u"Unable to load previous version from chosen folder: "_s + folder);
    return folder;
}

// The file out of use under its name and ".ugbak", unless an earlier start
// renamed it already.
void RenameOutOfUse(const QString &path, const QString &logPrefix, UndoList &undo)
{
    const QString renamed = path + UpgradeBackupEnding;
    if (!QFileInfo::exists(path) && QFileInfo::exists(AnyCase(renamed)))
        return;
    RenameFile(path, renamed);
    undo.Add([=] { RenameFile(renamed, path); });
    Log(logPrefix + path + u" renamed to "_s + renamed);
}

void RenamePredecessorFiles(const QString &predecessorDatabase,
                            const QString &predecessorSettings,
                            UndoList &undo)
{
    RenameOutOfUse(predecessorDatabase, u"V2 database "_s, undo);
    StopAtStepWhenAsked("QUARN_STOP_AT", "take-over-between-renames");
    RenameOutOfUse(predecessorSettings, u"V2 INI "_s, undo);
}

// The last step: the take-over waits for the end of set-up.
void RecordTakeOver()
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    settings.SetV2UpgradeResult(2);
    settings.Apply();
    SetUpgradeMarker(u"2.x"_s);
}

// Stage 1 is ordered so that a start killed at any step leaves either the
// predecessor as it was, for the next start to take over afresh, or its
// files renamed beside a whole working copy, which the next start finds
// (FinishInterruptedTakeOver): the result is recorded only after the
// renames, and the folder before them.
void TakeOver(const QString &folder, const QString &predecessorDatabase, UndoList &undo)
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    const QString settingsFile = ProgramSettingsFile();
    const QString settingsBackup = BackupOf(settingsFile);
    if (!QFileInfo::exists(settingsBackup)) {
        CopyFile(settingsFile, settingsBackup);
        undo.Add([settingsBackup] { DeleteFile(settingsBackup); });
    }

    QFile original(settingsFile);
    if (!original.open(QIODevice::ReadOnly))
        throw AppError(AppErrorBase,
                       u"Could not read "_s + settingsFile + u": "_s + original.errorString());
    const QByteArray originalSettings = original.readAll();
    original.close();
    undo.Add([settingsFile, originalSettings] {
        RestoreFile(settingsFile, originalSettings);
        ApplicationSettings::Instance().Load();
    });
    const QString predecessorSettings = InFolder(folder, PredecessorSettingsName);
    MigrateLegacySettings(predecessorSettings);
    Log(u"INI file merged"_s);
    settings.SetV2InstallPath(folder);
    settings.Apply();
    Log(u"V2 database found: "_s + predecessorDatabase);

    const QString database = ProgramFolderFile(DatabaseName);
    const QString databaseBackup = BackupOf(database);
    // An existing backup holds the database from before the first attempt;
    // the database in place stays for the migration to write into.
    if (QFileInfo::exists(database) && !QFileInfo::exists(databaseBackup)) {
        CopyFile(database, databaseBackup);
        undo.Add([databaseBackup] { DeleteFile(databaseBackup); });
    }

    const QString workingCopy = ProgramFolderFile(QString::fromLatin1(WorkingCopyName));
    // A working copy left by an attempt that never ended is replaced.
    DeleteFile(workingCopy);
    CopyFile(predecessorDatabase, workingCopy);
    undo.Add([workingCopy] { DeleteFile(workingCopy); });
    Log(u"Copied V2 database "_s + predecessorDatabase + u" to "_s + workingCopy);
    StopAtStepWhenAsked("QUARN_STOP_AT", "take-over-before-renames");

    // Last but the result, so that a failure before leaves the predecessor
    // as it was. In test mode the predecessor stays usable.
    if (!settings.RunInTestMode())
        RenamePredecessorFiles(predecessorDatabase, predecessorSettings, undo);
    StopAtStepWhenAsked("QUARN_STOP_AT", "take-over-before-result");
    RecordTakeOver();
}

// A take-over killed after it renamed a file of the predecessor, before it
// recorded its result: the working copy is whole (it was made before), the
// folder recorded, and the predecessor already partly out of use. It is
// finished, so that no start takes the predecessor for absent or damaged
// and the old installation cannot run beside the new one. False when there
// is no such take-over.
bool FinishInterruptedTakeOver()
{
    const QString folder = ApplicationSettings::Instance().V2InstallPath();
    const QString workingCopy = ProgramFolderFile(QString::fromLatin1(WorkingCopyName));
    if (folder.isEmpty() || !QFileInfo::exists(workingCopy))
        return false;
    const QString predecessorSettings = InFolder(folder, PredecessorSettingsName);
    const QString renamedSettings = AnyCase(predecessorSettings + UpgradeBackupEnding);
    const bool settingsRenamed =
        !QFileInfo::exists(predecessorSettings) && QFileInfo::exists(renamedSettings);
    const std::unique_ptr<ApplicationSettings> predecessor =
        LoadSettingsFile(settingsRenamed ? renamedSettings : predecessorSettings);
    if (predecessor->IsNew())
        return false;
    const QString database = PredecessorDatabasePath(*predecessor, folder);
    const bool databaseRenamed =
        !QFileInfo::exists(database) && QFileInfo::exists(AnyCase(database + UpgradeBackupEnding));
    if (!settingsRenamed && !databaseRenamed)
        return false;
    OpenUpgradeLog();
    Log(u"Finishing the upgrade from V2 OXA that an earlier start began: "_s + folder);
    UndoList kept; // what is renamed now belongs to the take-over's way back
    RenamePredecessorFiles(database, predecessorSettings, kept);
    RecordTakeOver();
    return true;
}

} // namespace

QStringList PredecessorTables()
{
    QStringList tables;
    for (const PredecessorTableShape &table : PredecessorShape())
        tables.append(table.Name);
    return tables;
}

QString GetProgramFilesFolder()
{
    return u"/opt"_s;
}

PredecessorLocations PredecessorLocations::Standard()
{
    PredecessorLocations locations;
    locations.FixedFolder = u"/opt/"_s + QString::fromLatin1(PredecessorFolderName);
    locations.ProgramFilesFolder = GetProgramFilesFolder();
    return locations;
}

void UpgradeFromPreviousVersion(const PredecessorLocations &locations)
{
    if (ProgramFolder().contains(QString::fromLatin1(PredecessorFolderName), Qt::CaseInsensitive)) {
        TellUserError(u"The Quarn Client has been erroneously installed in the previous "
                      "version's folder."_s,
                      u"Setup cannot continue."_s);
        throw AppError(AppErrorBase, u"Bad Install"_s);
    }
    RemoveAbandonedJetCopies();
    if (InstallationSetUp()) {
        SettleWithoutTakeOver();
        TellUserWarning(u"OXA is not taken over: this installation of Quarn has been set up "
                        "already."_s,
                        u"OXA can be taken over only before set-up is finished."_s);
        return;
    }
    if (FinishInterruptedTakeOver())
        return;
    std::unique_ptr<ApplicationSettings> predecessor;
    const QString folder = FindPredecessor(locations, predecessor);
    if (folder.isEmpty()) {
        SettleWithoutTakeOver();
        return;
    }
    OpenUpgradeLog();
    Log(u"Upgrading from V2 OXA"_s);
    Log(u"V2 install path: "_s + folder);
    // Nothing is touched before the database is known to be the predecessor's.
    const QString database = PredecessorDatabasePath(*predecessor, folder);
    const QString refusal = PredecessorDatabaseRefusal(database);
    if (!refusal.isEmpty()) {
        RefusePredecessorDatabase(database, refusal);
        return;
    }
    UndoList undo;
    try {
        TakeOver(folder, database, undo);
    } catch (...) {
        const AppError error = CurrentAppError();
        undo.Run();
        if (UpgradeLog().IsOpen())
            Log(u"Upgrade from V2 OXA abandoned and undone: "_s + error.Description());
        throw error;
    }
}

void MigrateLegacySettings(const QString &predecessorSettingsFile)
{
    IProperty predecessor;
    predecessor.SetINILocation(predecessorSettingsFile);
    IProperty own;
    const auto isSection = [](const QString &section, const char *name) {
        return section.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
    };
    const QStringList sections = predecessor.GetAllGroups().split(u',', Qt::SkipEmptyParts);
    for (const QString &section : sections) {
        const bool toV2 =
            isSection(section, "expedite") || isSection(section, "Automatic Schedule");
        const bool system = isSection(section, "system");
        if (!toV2 && !system)
            continue; // "database" and the rest stay the predecessor's
        const QStringList keys = predecessor.GetAllItems(section).split(u',', Qt::SkipEmptyParts);
        for (const QString &key : keys) {
            if (key.contains(u'*'))
                continue;
            const QString value = predecessor.GetProperty(key, section, QString());
            const bool keepsSection = system && SystemKeys.contains(key, Qt::CaseInsensitive);
            own.SetProperty(key, value, keepsSection ? u"System"_s : u"V2"_s);
            if (own.HadError())
                throw AppError(AppErrorOffset::SettingsFailure,
                               u"Could not write "_s + key + u" to the settings file: "_s
                                   + own.GetLastErrorDesc());
            if (keepsSection)
                Log(u"V2 [System] setting taken over: "_s + key + u"="_s + value);
        }
    }
    ApplicationSettings::Instance().Load();
}

namespace {

// Both installations as they were before the take-over: the settings file
// and database from their backups, the working copy deleted, the
// predecessor's files renamed back. Raises at the first step that fails;
// what was done before it stays done.
void PutBothInstallationsBack()
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    const QString installPath = settings.V2InstallPath();

    const QString settingsFile = ProgramSettingsFile();
    const QString settingsBackup = BackupOf(settingsFile);
    // Renamed over the merged file in one step: at no moment is there no
    // settings file.
    if (QFileInfo::exists(settingsBackup))
        ReplaceFile(settingsBackup, settingsFile);
    // What is held in memory goes back to what the file now says, so that
    // nothing later writes the merged settings back.
    settings.Load();

    if (!installPath.isEmpty()) {
        const QString renamed =
            InFolder(installPath, PredecessorSettingsName + UpgradeBackupEnding);
        if (QFileInfo::exists(renamed))
            RenameFile(renamed, renamed.chopped(UpgradeBackupEnding.size()));
    }

    if (CurrentDatabase)
        CurrentDatabase->Disconnect();

    const QString database = ProgramFolderFile(DatabaseName);
    const QString databaseBackup = BackupOf(database);
    if (QFileInfo::exists(databaseBackup))
        ReplaceFile(databaseBackup, database);

    const QString workingCopy = ProgramFolderFile(QString::fromLatin1(WorkingCopyName));
    if (QFileInfo::exists(workingCopy)) {
        const QString failure = DeleteFileChecked(workingCopy);
        if (!failure.isEmpty())
            throw AppError(AppErrorBase,
                           u"Could not delete OXA2 database in rollback:"_s + failure);
    }

    if (!installPath.isEmpty()) {
        const std::unique_ptr<ApplicationSettings> predecessor =
            LoadPredecessorSettings(installPath);
        const QString renamed =
            AnyCase(ResolvePath(predecessor->Database(), installPath) + UpgradeBackupEnding);
        if (QFileInfo::exists(renamed))
            RenameFile(renamed, renamed.chopped(UpgradeBackupEnding.size()));
    }
}

// The failed take-over settled as a refused one is: no later start, attended
// or not, tries it again (and fails again the same way) until an
// administrator asks for it. Whatever the put-back managed.
void SettleFailedTakeOver(const QString &reason)
{
    OpenUpgradeLog();
    Log(u"Upgrade from V2 OXA undone: "_s + reason);
    try {
        SettleWithoutTakeOver();
        Log(u"V2UpgradeResult set to 1: later starts go on without OXA. "_s + HowToTakeOverLater());
    } catch (...) {
        Log(u"V2UpgradeResult could not be set to 1: "_s + CurrentAppError().Description());
    }
    ReleaseUpgradeLog();
}

// Puts both installations back and tells the user; after a failed take-over
// (a reason given) settles it too. A failure is shown and raised.
void Reinstate(const QString &failedTakeOver)
{
    try {
        try {
            PutBothInstallationsBack();
        } catch (...) {
            if (!failedTakeOver.isEmpty())
                SettleFailedTakeOver(failedTakeOver);
            throw;
        }
        QString detail;
        if (!failedTakeOver.isEmpty()) {
            SettleFailedTakeOver(failedTakeOver);
            const bool ended = failedTakeOver.endsWith(u'.');
            detail = u"OXA was not taken over: "_s + failedTakeOver + (ended ? u""_s : u"."_s)
                     + LineBreak + u"Quarn starts without the data of OXA from now on. "_s
                     + HowToTakeOverLater();
        }
        TellUser(u"V2 OXA installation has been reinstated."_s, detail, MsgBoxStyle::Information);
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUserError(u"Serious error while reinstating V2 OXA:"_s + LineBreak
                          + error.Description(),
                      u"Please contact the Help desk."_s);
        throw AppError(
            error.Number(), error.Description(), u"ReinstatePreviousVersion"_s, error.Where());
    }
}

} // namespace

void ReinstatePreviousVersion()
{
    Reinstate(QString());
}

void ReinstateAfterFailedTakeOver(const QString &reason)
{
    Reinstate(reason);
}

} // namespace Quarn

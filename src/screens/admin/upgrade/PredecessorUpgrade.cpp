#include "screens/admin/upgrade/PredecessorUpgrade.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/IProperty.h"
#include "foundation/TextLogFile.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/LegacyDatabase.h"
#include "platform/ProgramFolder.h"
#include "platform/SaveFileWhole.h"
#include "screens/admin/upgrade/PredecessorMigration.h"
#include "store/CDataBase.h"
#include "store/DatabaseInitialisation.h"
#include "store/StartUp.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

// Where the settings file records a predecessor database it refused.
const QString RefusalSection = u"QuarnClient"_s;
const QString RefusalKey = u"V2RefusedDatabase"_s;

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

// A file in the way of a copy or a rename is an error, never replaced: it is
// not the take-over's, and its undo would not put it back.
const QString TargetExists = u"Destination file exists"_s;

// Whole and on the disk before the take-over goes on, so that a power cut
// leaves the copy whole or absent, never empty.
void CopyFile(const QString &source, const QString &target)
{
    const QString failure =
        QFileInfo::exists(target) ? TargetExists : ReplaceWithCopy(source, target);
    if (!failure.isEmpty())
        throw AppError(AppErrorBase,
                       u"Could not copy "_s + source + u" to "_s + target + u": "_s + failure);
}

void RenameFile(const QString &from, const QString &to)
{
    const QString failure = QFileInfo::exists(to) ? TargetExists : RenameDurably(from, to);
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

// The predecessor's settings, read through a settings object of their own;
// IsNew when the file cannot be opened.
std::unique_ptr<ApplicationSettings> LoadPredecessorSettings(const QString &folder)
{
    auto settings = std::make_unique<ApplicationSettings>();
    settings->SetV2IniLocation(InFolder(folder, PredecessorSettingsName));
    settings->Load();
    return settings;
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

// A refused file is known again by its path, size and time of change: a file
// put in its place, or mended, is read again.
QString FileStamp(const QString &path)
{
    const QFileInfo file(path);
    return QString::number(file.exists() ? file.size() : -1) + u" "_s
           + file.lastModified().toUTC().toString(Qt::ISODateWithMs) + u" "_s
           + file.absoluteFilePath();
}

bool WasRefused(const QString &path)
{
    IProperty settings;
    return settings.GetProperty(RefusalKey, RefusalSection) == FileStamp(path);
}

void RecordRefusal(const QString &path)
{
    IProperty settings;
    settings.SetProperty(RefusalKey, FileStamp(path), RefusalSection);
}

void ForgetRefusal()
{
    IProperty settings;
    if (!settings.GetProperty(RefusalKey, RefusalSection).isEmpty())
        settings.SetProperty(RefusalKey, QString(), RefusalSection);
}

bool Unattended()
{
    return ApplicationSettings::Instance().ProgramRunningMode() == RunningMode::Automatic;
}

// Why the file is not a usable predecessor database; empty when it is one:
// an existing regular file that reads whole as a database with the
// predecessor's tables, and none of this installation's own files.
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
    for (const QString &table : PredecessorTables()) {
        if (!opened->HasTable(table))
            return u"it has no table "_s + table;
    }
    return QString();
}

// Tells the user, records the file, and lets the start go on; an unattended
// start ends with the refusal.
void RefusePredecessorDatabase(const QString &path, const QString &reason)
{
    const QString text = RefusalText(path, reason);
    Log(text);
    RecordRefusal(path);
    if (Unattended())
        throw AppError(AppErrorBase, text);
    TellUserError(text,
                  u"Quarn starts without the data of OXA. The next start asks again where OXA "
                  "is installed."_s);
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
    QSaveFile file(path);
    QString failure;
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        failure = file.errorString();
    else
        failure = CommitWhole(file);
    if (!failure.isEmpty())
        throw AppError(AppErrorBase, u"Could not restore "_s + path + u": "_s + failure);
}

// The predecessor's settings file, or none: from the fixed folder, the
// folder of installed programs, or a folder the user chooses. Returns the
// folder; an empty text when this is a first installation.
QString FindPredecessor(const PredecessorLocations &locations,
                        std::unique_ptr<ApplicationSettings> &predecessor)
{
    // A predecessor found where it was found before, with the database that
    // was refused then, is not read again: the user chooses.
    const auto foundUsable = [&predecessor](const QString &folder) {
        predecessor = LoadPredecessorSettings(folder);
        if (predecessor->IsNew())
            return false;
        const QString database = PredecessorDatabasePath(*predecessor, folder);
        if (!WasRefused(database))
            return true;
        if (Unattended())
            throw AppError(AppErrorBase,
                           RefusalText(database,
                                       u"it was refused at an earlier start, and only an "
                                       "interactive start can choose OXA's folder again"_s));
        return false;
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

    settings.SetV2UpgradeResult(2);
    settings.SetV2InstallPath(folder);
    settings.Apply();
    ForgetRefusal();

    // Last, so that a failure before leaves the predecessor as it was.
    if (!settings.RunInTestMode()) {
        const QString renamedDatabase = predecessorDatabase + UpgradeBackupEnding;
        RenameFile(predecessorDatabase, renamedDatabase);
        undo.Add([=] { RenameFile(renamedDatabase, predecessorDatabase); });
        Log(u"V2 database "_s + predecessorDatabase + u" renamed to "_s + renamedDatabase);
        const QString renamedSettings = predecessorSettings + UpgradeBackupEnding;
        RenameFile(predecessorSettings, renamedSettings);
        undo.Add([=] { RenameFile(renamedSettings, predecessorSettings); });
        Log(u"V2 INI "_s + predecessorSettings + u" renamed to "_s + renamedSettings);
    }
    SetUpgradeMarker(u"2.x"_s);
}

} // namespace

QStringList PredecessorTables()
{
    return {u"transmission_log"_s,
            u"System_Parameters"_s,
            u"vq3_enquiries"_s,
            u"vq7_Responses"_s,
            u"Export_Responses"_s,
            u"Deb_Debit_Statements"_s,
            u"Export_Debit_Statements"_s,
            u"IE_Parameters"_s};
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
    ApplicationSettings &settings = ApplicationSettings::Instance();
    std::unique_ptr<ApplicationSettings> predecessor;
    const QString folder = FindPredecessor(locations, predecessor);
    if (folder.isEmpty()) {
        settings.SetV2UpgradeResult(1);
        settings.Apply();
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

void ReinstatePreviousVersion()
{
    try {
        ApplicationSettings &settings = ApplicationSettings::Instance();
        const QString installPath = settings.V2InstallPath();

        const QString settingsFile = ProgramSettingsFile();
        const QString settingsBackup = BackupOf(settingsFile);
        // Renamed over the merged file in one step: at no moment is there no
        // settings file.
        if (QFileInfo::exists(settingsBackup))
            ReplaceFile(settingsBackup, settingsFile);
        // What is held in memory goes back to what the file now says, so
        // that nothing later writes the merged settings back.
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

        TellUser(
            u"V2 OXA installation has been reinstated."_s, QString(), MsgBoxStyle::Information);
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUserError(u"Serious error while reinstating V2 OXA:"_s + LineBreak
                          + error.Description(),
                      u"Please contact the Help desk."_s);
        throw AppError(
            error.Number(), error.Description(), u"ReinstatePreviousVersion"_s, error.Where());
    }
}

} // namespace Quarn

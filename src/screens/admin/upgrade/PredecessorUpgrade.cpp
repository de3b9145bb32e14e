#include "screens/admin/upgrade/PredecessorUpgrade.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/CrashTestStop.h"
#include "foundation/IProperty.h"
#include "foundation/TextLogFile.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/FolderEntries.h"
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
#include "store/RunErrorEcho.h"
#include "store/StartUp.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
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
// The file routines name the files in their failures already: each cause is
// said once.
void CopyFile(const QString &source, const QString &target)
{
    if (EntryExists(target))
        throw AppError(AppErrorBase,
                       u"Could not copy "_s + source + u" to "_s + target + u": "_s + TargetExists);
    if (const QString failure = ReplaceWithCopy(source, target); !failure.isEmpty())
        throw AppError(AppErrorBase, failure);
}

void RenameFile(const QString &from, const QString &to)
{
    if (EntryExists(to))
        throw AppError(AppErrorBase,
                       u"Could not rename "_s + from + u" to "_s + to + u": "_s + TargetExists);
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

// What the administrator does to have a predecessor taken over after a
// start settled without it, after the words that say when.
QString HowToAskAgain(const QString &when)
{
    return when
           + u" before set-up is finished, set V2UpgradeResult=0 in the [QuarnClient] "
             "section of "_s
           + ProgramSettingsFile() + u" and start Quarn again."_s;
}

// The same after a take-over that was refused or failed.
QString HowToTakeOverLater()
{
    return HowToAskAgain(u"To take OXA over later, once the cause is mended and"_s);
}

// The same after a put-back, after a failed take-over (a reason given) or
// one the administrator chose.
QString HowToTakeOverAfterPutBack(const QString &failedTakeOver)
{
    return failedTakeOver.isEmpty() ? HowToAskAgain(u"To have OXA taken over after all,"_s)
                                    : HowToTakeOverLater();
}

// Asking again cannot help where this installation's own keys are in the
// way (its set-up wizard has connected): only a new installation can take
// OXA over.
QString HowToTakeOverLater(const QString &refusal)
{
    if (!MeetsInstallationKeys(refusal))
        return HowToTakeOverLater();
    return u"Asking again here would meet the same keys: to take OXA over, prepare a new program "
           "folder (quarn-prepare-folder) and start Quarn there, before its set-up wizard "
           "connects."_s;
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
                      + HowToTakeOverLater(reason));
}

// What one attempt did, undone in reverse order when it fails.
class UndoList
{
public:
    void Add(std::function<void()> undo) { m_steps.push_back(std::move(undo)); }
    // A backup the attempt made. It goes only at the end of the way back,
    // once every other step has succeeded: while a file is not back, its
    // backup is the copy to put it back from, by the next start or by hand.
    void AddBackup(QString path) { m_backups.push_back(std::move(path)); }
    // What could not be undone, each in a sentence; empty when all is back.
    // A failed step does not stop the rest, but keeps every backup.
    QStringList Run() noexcept
    {
        QStringList left;
        const auto run = [&left](const std::function<void()> &step) {
            try {
                step();
            } catch (...) {
                left << CurrentAppError().Description();
            }
        };
        for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step)
            run(*step);
        if (left.isEmpty()) {
            for (auto backup = m_backups.rbegin(); backup != m_backups.rend(); ++backup)
                run([&backup] { DeleteFile(*backup); });
        } else {
            for (const QString &backup : std::as_const(m_backups))
                Log(u"Kept, since putting back did not finish: "_s + backup);
        }
        m_steps.clear();
        m_backups.clear();
        return left;
    }

private:
    std::vector<std::function<void()>> m_steps;
    std::vector<QString> m_backups;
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

// Why this account cannot rename the file out of use in its folder; empty
// when it can. The superuser can whatever the modes say.
QString RenameRefusal(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray name = QFile::encodeName(folder);
    QString reason;
    if (::euidaccess(name.constData(), W_OK | X_OK) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        struct stat folderState
        {};
        struct stat fileState
        {};
        const uid_t account = ::geteuid();
        // In a folder with the sticky bit only the owner of the folder or of
        // the file may rename it.
        if (::stat(name.constData(), &folderState) == 0 && (folderState.st_mode & S_ISVTX) != 0
            && account != 0 && account != folderState.st_uid
            && ::stat(QFile::encodeName(path).constData(), &fileState) == 0
            && account != fileState.st_uid)
            reason = u"the folder lets only the owners rename its files"_s;
    }
    if (reason.isEmpty())
        return QString();
    return u"this account cannot rename "_s + path + u" out of use in the folder "_s + folder
           + u" ("_s + reason
           + u"): give the account that runs Quarn write access to that folder"_s;
}

qint64 FileBytes(const QString &path)
{
    const QFileInfo file(path);
    return file.exists() ? file.size() : 0;
}

// What stage 1 will write and rename, checked before it begins: the
// predecessor's files renamed in folders this account may write (not in test
// mode, which renames nothing), and room in the program folder for the
// copies. Empty when the take-over can go ahead.
QString TakeOverRefusal(const QString &folder, const QString &predecessorDatabase)
{
    if (!ApplicationSettings::Instance().RunInTestMode()) {
        for (const QString &path :
             {predecessorDatabase, InFolder(folder, PredecessorSettingsName)}) {
            if (const QString cannot = RenameRefusal(path); !cannot.isEmpty())
                return cannot;
        }
    }
    const QString database = ProgramFolderFile(DatabaseName);
    const QString settingsFile = ProgramSettingsFile();
    qint64 needed = FileBytes(predecessorDatabase) + 2 * FileBytes(settingsFile);
    if (!QFileInfo::exists(BackupOf(database)))
        needed += FileBytes(database);
    // The migration writes the copied rows into the database as well.
    needed += FileBytes(predecessorDatabase);
    struct statvfs room
    {};
    if (::statvfs(QFile::encodeName(ProgramFolder()).constData(), &room) != 0)
        return QString(); // the copy itself then says what is wrong
    const qint64 free = static_cast<qint64>(room.f_bavail) * static_cast<qint64>(room.f_frsize);
    if (free >= needed)
        return QString();
    const auto megabytes = [](qint64 bytes) {
        return QString::number((bytes + 1048575) / 1048576);
    };
    return u"the program folder "_s + ProgramFolder() + u" has "_s + megabytes(free)
           + u" MB free, and the take-over needs about "_s + megabytes(needed)
           + u" MB there for its copies: make room on that disk"_s;
}

QString PutBackMarkerPath()
{
    return ProgramFolderFile(u"QuarnPutBack.pending"_s);
}

// Says to the next start that a put-back did not finish: the predecessor's
// folder, then the reason of the failed take-over (empty when set-up was
// cancelled). Whole on the disk or absent. Returns a failure, empty on success.
QString WritePutBackMarker(const QString &folder, const QString &reason)
{
    QString oneLine = reason;
    oneLine.replace(u'\n', u' ').replace(u'\r', u' ');
    const QByteArray contents = (folder + u'\n' + oneLine + u'\n').toUtf8();
    WholeFile file(PutBackMarkerPath(), OwnerOnlyFileMode);
    QString failure = file.Open();
    if (failure.isEmpty())
        failure = file.write(contents) != contents.size() ? file.errorString() : file.Commit();
    if (!failure.isEmpty())
        Log(u"The next start cannot be told to finish putting OXA back: "_s + failure);
    return failure;
}

// What to do about a put-back that stopped at a file in its way, saying of
// the next start only what it will do: with the marker written it finishes
// the put-back; without, no start knows of it.
QString PutBackAdvice(const QString &markerFailure)
{
    if (markerFailure.isEmpty())
        return u"Move the file that stands in the way elsewhere, then start Quarn again: it "
               "finishes putting OXA back before anything else."_s;
    return u"No start of Quarn finishes putting OXA back, since the note that would tell it to "
           "cannot be written ("_s
           + markerFailure
           + u"): move the file that stands in the way elsewhere, put right by hand each file "
             "named here, and set V2UpgradeResult=1 in the [QuarnClient] section of "_s
           + ProgramSettingsFile()
           + u" before Quarn starts again, so that it goes on without OXA."_s;
}

// The predecessor's folder and the reason, from the marker; nothing when no
// put-back is pending.
std::optional<std::pair<QString, QString>> ReadPutBackMarker()
{
    // Read through the one descriptor it is opened by: a link or a pipe put
    // at its name is no marker.
    const std::unique_ptr<ReadOnceFile> file = ReadOnceFile::AtPath(PutBackMarkerPath());
    if (!file->IsOpen())
        return std::nullopt;
    QByteArray bytes;
    char block[4096];
    for (qint64 read; (read = file->Read(block, sizeof block)) > 0;)
        bytes.append(block, read);
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    if (lines.isEmpty() || lines.first().isEmpty())
        return std::nullopt;
    return std::pair{lines.at(0), lines.size() > 1 ? lines.at(1) : QString()};
}

// The predecessor's settings file where its installer puts it: in the fixed
// folder, else in the folder of installed programs. Returns the folder; an
// empty text when neither holds it.
QString FindInstalledPredecessor(const PredecessorLocations &locations,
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
    return QString();
}

// The predecessor's settings file, or none: where its installer puts it, or
// in a folder the user chooses. Returns the folder; an empty text when this
// is a first installation.
QString FindPredecessor(const PredecessorLocations &locations,
                        std::unique_ptr<ApplicationSettings> &predecessor)
{
    if (const QString installed = FindInstalledPredecessor(locations, predecessor);
        !installed.isEmpty())
        return installed;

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
        undo.AddBackup(settingsBackup);
    }

    QFile original(settingsFile);
    if (!original.open(QIODevice::ReadOnly))
        throw AppError(AppErrorBase,
                       u"Could not read "_s + settingsFile + u": "_s + original.errorString());
    const QByteArray originalSettings = original.readAll();
    original.close();
    undo.Add([settingsFile, settingsBackup, originalSettings] {
        try {
            RestoreFile(settingsFile, originalSettings);
        } catch (...) {
            throw AppError(AppErrorBase,
                           CurrentAppError().Description()
                               + u"; its copy from before the "
                                 "take-over stays as "_s
                               + settingsBackup + u": put it back as "_s + settingsFile
                               + u" by hand"_s);
        }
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
        undo.AddBackup(databaseBackup);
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
        // Said only where there is an OXA that stays where it is; nobody is
        // asked where one might be.
        std::unique_ptr<ApplicationSettings> predecessor;
        if (!FindInstalledPredecessor(locations, predecessor).isEmpty())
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
    if (const QString cannot = TakeOverRefusal(folder, database); !cannot.isEmpty()) {
        RefusePredecessorDatabase(database, cannot);
        return;
    }
    UndoList undo;
    try {
        TakeOver(folder, database, undo);
    } catch (...) {
        const AppError error = CurrentAppError();
        const QString reason = error.Description();
        const QStringList left = undo.Run();
        if (!left.isEmpty()) {
            // Not settled: the next start puts back what still stands
            // elsewhere, before anything else.
            Log(u"Upgrade from V2 OXA abandoned, not yet undone: "_s + reason);
            for (const QString &line : left)
                Log(u"Not put back: "_s + line);
            const QString markerFailure = WritePutBackMarker(folder, reason);
            throw AppError(error.Number(),
                           u"OXA was not taken over: "_s + reason
                               + u" Putting OXA back did not finish: "_s + left.join(u"; "_s)
                               + u". "_s + PutBackAdvice(markerFailure),
                           error.Source(),
                           error.Where());
        }
        // Settled as a refusal is: the start goes on without OXA.
        Log(u"Upgrade from V2 OXA abandoned and undone: "_s + reason);
        SettleWithoutTakeOver();
        Log(u"V2UpgradeResult set to 1: later starts go on without OXA. "_s + HowToTakeOverLater());
        TellUserError(u"OXA was not taken over: "_s + reason,
                      u"Quarn starts without the data of OXA, which stays as it is. "_s
                          + HowToTakeOverLater());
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

// The file back at its name. A failure is a sentence that says which file
// stands where; empty when it is back.
QString PutBack(const QString &from, const QString &to)
{
    if (EntryExists(to))
        return from + u" stays where it is, since another file stands at "_s + to
               + u", the name it goes back to"_s;
    if (const QString failure = RenameDurably(from, to); !failure.isEmpty())
        return from + u" stays where it is: "_s + failure;
    return QString();
}

// Both installations as they were before the take-over: the settings file
// and database from their backups, the working copy deleted, the
// predecessor's files renamed back. A step that fails does not stop the
// others; returns what stands elsewhere still, each in a sentence, empty
// when everything is back.
QStringList PutBothInstallationsBack(const QString &installPath)
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    QStringList left;
    const auto keep = [&left](const QString &failure) {
        if (!failure.isEmpty())
            left << failure;
    };

    const QString settingsFile = ProgramSettingsFile();
    const QString settingsBackup = BackupOf(settingsFile);
    // Renamed over the merged file in one step: at no moment is there no
    // settings file.
    if (QFileInfo::exists(settingsBackup)) {
        if (const QString failure = RenameDurably(settingsBackup, settingsFile); !failure.isEmpty())
            keep(settingsBackup + u" stays where it is: "_s + failure);
    }
    // What is held in memory goes back to what the file now says, so that
    // nothing later writes the merged settings back.
    settings.Load();

    QString predecessorSettings;
    if (!installPath.isEmpty()) {
        predecessorSettings = InFolder(installPath, PredecessorSettingsName);
        const QString renamed =
            InFolder(installPath, PredecessorSettingsName + UpgradeBackupEnding);
        if (QFileInfo::exists(renamed)) {
            const QString failure = PutBack(renamed, renamed.chopped(UpgradeBackupEnding.size()));
            keep(failure);
            if (!failure.isEmpty())
                predecessorSettings = renamed;
        }
    }

    if (CurrentDatabase)
        CurrentDatabase->Disconnect();

    const QString database = ProgramFolderFile(DatabaseName);
    const QString databaseBackup = BackupOf(database);
    if (QFileInfo::exists(databaseBackup)) {
        if (const QString failure = RenameDurably(databaseBackup, database); !failure.isEmpty())
            keep(databaseBackup + u" stays where it is: "_s + failure);
    }

    const QString workingCopy = ProgramFolderFile(QString::fromLatin1(WorkingCopyName));
    if (QFileInfo::exists(workingCopy)) {
        if (const QString failure = DeleteFileChecked(workingCopy); !failure.isEmpty())
            keep(u"Could not delete OXA2 database in rollback: "_s + failure);
    }

    if (!predecessorSettings.isEmpty()) {
        const std::unique_ptr<ApplicationSettings> predecessor =
            LoadSettingsFile(predecessorSettings);
        const QString renamed =
            AnyCase(ResolvePath(predecessor->Database(), installPath) + UpgradeBackupEnding);
        if (QFileInfo::exists(renamed))
            keep(PutBack(renamed, renamed.chopped(UpgradeBackupEnding.size())));
    }
    return left;
}

// The put-back settled as the choice that began it: after a failed
// take-over, or the set-up wizard's "return to the previous version", OXA
// stays in use and no later start, attended or not, takes it over (or fails
// at it again the same way) until an administrator asks for it. Only once
// everything is back. Raises when the result cannot be saved, saying what
// the next start does then.
void SettlePutBack(const QString &failedTakeOver, const QString &markerFailure)
{
    Log(failedTakeOver.isEmpty() ? u"Upgrade from V2 OXA undone"_s
                                 : u"Upgrade from V2 OXA undone: "_s + failedTakeOver);
    try {
        SettleWithoutTakeOver();
    } catch (...) {
        const QString failure = CurrentAppError().Description();
        Log(u"V2UpgradeResult could not be set to 1: "_s + failure);
        throw AppError(AppErrorBase,
                       u"OXA is back in place, but V2UpgradeResult=1 could not be saved in "_s
                           + ProgramSettingsFile() + u" ("_s + failure + u"). "_s
                           + (markerFailure.isEmpty()
                                  ? u"The next start of Quarn saves it before anything else."_s
                                  : u"Set it in the [QuarnClient] section yourself before "
                                    "Quarn starts again, so that it goes on without OXA."_s));
    }
    Log(u"V2UpgradeResult set to 1: later starts go on without OXA. "_s
        + HowToTakeOverAfterPutBack(failedTakeOver));
}

// Puts both installations back, settles the put-back and tells the user. A
// put-back that does not finish is not settled: the next start finishes it
// before anything else (a marker file says so), and the box, the upgrade
// log and standard error say which file stands where. Such a failure is
// shown and raised.
void Reinstate(const QString &failedTakeOver, const QString &installPath)
{
    try {
        OpenUpgradeLog();
        const QString markerFailure = WritePutBackMarker(installPath, failedTakeOver);
        const QStringList left = PutBothInstallationsBack(installPath);
        if (!left.isEmpty()) {
            Log(u"Putting V2 OXA back did not finish"_s
                + (failedTakeOver.isEmpty()
                       ? QString()
                       : u" (the take-over failed: "_s + failedTakeOver + u")"_s)
                + (markerFailure.isEmpty() ? u"; the next start of Quarn finishes it first."_s
                                           : u"."_s));
            for (const QString &line : left)
                Log(u"Not put back: "_s + line);
            ReleaseUpgradeLog();
            throw AppError(AppErrorBase,
                           left.join(LineBreak) + LineBreak + PutBackAdvice(markerFailure));
        }
        SettlePutBack(failedTakeOver, markerFailure);
        QString detail = u"OXA stays in use, and Quarn does not take it over. "_s;
        if (!failedTakeOver.isEmpty()) {
            const bool ended = failedTakeOver.endsWith(u'.');
            detail = u"OXA was not taken over: "_s + failedTakeOver + (ended ? u""_s : u"."_s)
                     + LineBreak + u"Quarn starts without the data of OXA from now on. "_s;
        }
        detail += HowToTakeOverAfterPutBack(failedTakeOver);
        // Only once the settled state is saved: a start stopped before that
        // finishes the put-back again, instead of taking OXA over.
        (void)RemoveEntry(PutBackMarkerPath());
        ReleaseUpgradeLog();
        TellUser(u"V2 OXA installation has been reinstated."_s, detail, MsgBoxStyle::Information);
    } catch (...) {
        const AppError error = CurrentAppError();
        // A person at the screen may close the box without reading it; the
        // scheduler's own output gets the box as a line already.
        if (ApplicationSettings::Instance().ProgramRunningMode() != RunningMode::Automatic)
            WriteRunErrorEcho(u"Quarn: Serious error while reinstating V2 OXA: "_s
                              + error.Description());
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
    Reinstate(QString(), ApplicationSettings::Instance().V2InstallPath());
}

void ReinstateAfterFailedTakeOver(const QString &reason)
{
    Reinstate(reason, ApplicationSettings::Instance().V2InstallPath());
}

bool FinishPendingPutBack()
{
    const std::optional<std::pair<QString, QString>> pending = ReadPutBackMarker();
    if (!pending)
        return false;
    OpenUpgradeLog();
    Log(u"Finishing putting V2 OXA back, which an earlier start began: "_s + pending->first);
    Reinstate(pending->second, pending->first);
    return true;
}

} // namespace Quarn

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
#include "screens/admin/upgrade/TakeOverRecord.h"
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

// Says to the next start what the take-over or its put-back has done so
// far. Whole on the disk, or the record before stays. Returns a failure,
// empty on success, and logs it.
QString CommitRecord(const TakeOverRecord &record)
{
    const QString failure = CommitTakeOverRecord(record);
    if (!failure.isEmpty())
        Log(u"The next start cannot be told to finish putting OXA back: "_s + failure);
    return failure;
}

// A step of the take-over that cannot be undone goes ahead only once the
// next start can be told of it.
void CommitBeforeStep(const TakeOverRecord &record)
{
    if (const QString failure = CommitTakeOverRecord(record); !failure.isEmpty())
        throw AppError(AppErrorBase, failure);
}

void RemoveRecord()
{
    // A record that stays is judged again by the next start, against the
    // result saved: never acted on twice.
    if (const QString failure = RemoveTakeOverRecord(); !failure.isEmpty())
        Log(u"Could not remove "_s + TakeOverRecordPath() + u": "_s + failure);
}

QString WorkingCopyPath()
{
    return ProgramFolderFile(QString::fromLatin1(WorkingCopyName));
}

// The result as the settings file holds it now: a start that ran beside
// this one may have settled the take-over since this one read it.
void ReadResultAgain()
{
    ApplicationSettings stored;
    stored.Load();
    ApplicationSettings &settings = ApplicationSettings::Instance();
    if (!stored.IsNew() && stored.V2UpgradeResult() != settings.V2UpgradeResult())
        settings.Load();
}

// Why the set-up wizard's return to the previous version is refused once
// another copy has settled the take-over since this one read it: by
// completing set-up (OXA's data is Quarn's now, OXA's files stay renamed
// out of use) or by putting OXA back already.
QString SettledMeanwhileText()
{
    bool setUp = false;
    try {
        setUp = InstallationSetUp();
    } catch (...) {
        // The settled result alone says enough.
    }
    if (setUp)
        return u"Another copy of Quarn has completed the set-up since this one began it, and "
               "with it the take-over of OXA: Quarn now holds OXA's data, and OXA's database "
               "and settings file stay renamed out of use (ending \".ugbak\"). This copy ends "
               "without changing them; start Quarn again to use it."_s;
    return u"Another copy of Quarn has settled the take-over of OXA since this one began the "
           "set-up (V2UpgradeResult=1 in "_s
           + ProgramSettingsFile()
           + u"): there is no take-over left to return from, and this copy ends without "
             "changing anything."_s;
}

// What to do about a put-back that stopped at a file in its way, saying of
// the next start only what it will do: with the record written it finishes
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

// The file out of use under its name and ".ugbak", unless the record shows
// that an earlier start of this take-over renamed it already. The rename is
// recorded before it is taken, once nothing stands at the new name (a file
// found there is none of the take-over's, and no put-back may take it for
// the predecessor's), and again, with the step that follows it, once it has
// happened and is on the disk. The way back is known before the rename: a
// rename whose flush to the disk fails has still happened.
void RenameOutOfUse(const QString &path,
                    const QString &logPrefix,
                    TakeOverRecord::Step afterwards,
                    TakeOverRecord &record,
                    UndoList &undo)
{
    const QString renamed = path + UpgradeBackupEnding;
    undo.Add([=] {
        if (!EntryExists(path) && EntryExists(renamed))
            RenameFile(renamed, path);
    });
    if (!record.HoldsRenamedOutOfUse(path)) {
        if (EntryExists(renamed))
            throw AppError(AppErrorBase,
                           u"Could not rename "_s + path + u" to "_s + renamed + u": "_s
                               + TargetExists);
        if (!record.RenameBegun.contains(path))
            record.RenameBegun.append(path);
        CommitBeforeStep(record);
        StopOrPauseAtStep("take-over-rename-begun");
        RenameFile(path, renamed);
        Log(logPrefix + path + u" renamed to "_s + renamed);
        StopOrPauseAtStep("take-over-renamed");
    }
    if (!record.Renamed.contains(path) || record.CurrentStep != afterwards) {
        if (!record.Renamed.contains(path))
            record.Renamed.append(path);
        record.CurrentStep = afterwards;
        CommitBeforeStep(record);
    }
}

// Whether the two files hold the same bytes; false when either cannot be
// read whole.
bool SameContents(const QString &first, const QString &second)
{
    QFile one(first);
    QFile other(second);
    if (!one.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly)
        || one.size() != other.size())
        return false;
    constexpr qint64 BlockBytes = 1024 * 1024;
    while (!one.atEnd()) {
        const QByteArray block = one.read(BlockBytes);
        if (block.isEmpty() || other.read(BlockBytes) != block)
            return false;
    }
    return one.error() == QFileDevice::NoError && other.error() == QFileDevice::NoError;
}

// The working copy as the predecessor's database stands once it is out of
// use. The predecessor was in use until its database was renamed: what it
// stored after the copy was made (or a copy a kill left unfinished) makes
// the take-over copy it again, so that nothing it held when it went out of
// use is left behind.
void CopyAgainWhenChanged(const QString &renamedDatabase)
{
    const QString workingCopy = WorkingCopyPath();
    if (SameContents(renamedDatabase, workingCopy))
        return;
    Log(u"V2 database "_s + renamedDatabase
        + u" is not what was copied (OXA stored more before it went out of use): copied "
          "again"_s);
    DeleteFile(workingCopy);
    RemoveUnfinishedWholeFiles(workingCopy);
    CopyFile(renamedDatabase, workingCopy);
    Log(u"Copied V2 database "_s + renamedDatabase + u" to "_s + workingCopy);
}

// The last step: the take-over waits for the end of set-up.
void RecordTakeOver()
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    settings.SetV2UpgradeResult(2);
    settings.Apply();
    SetUpgradeMarker(u"2.x"_s);
}

// The predecessor out of use (outside test mode, where it stays usable),
// then the result. Its database goes first, and only once that rename is
// made and on the disk does the record say Finishing: until then the
// predecessor may still be in use (and a power cut may take the rename
// back), so a start killed before it leaves the attempt to be undone whole
// by the next start, which takes over afresh from a new copy. From
// Finishing on, the next start finishes these steps as the choice that
// began them (FinishInterruptedTakeOver), checking the working copy against
// the database out of use first.
void FinishTakeOver(TakeOverRecord &record, UndoList &undo)
{
    using Step = TakeOverRecord::Step;
    if (!ApplicationSettings::Instance().RunInTestMode() || !record.RenameBegun.isEmpty()) {
        RenameOutOfUse(
            record.PredecessorDatabase, u"V2 database "_s, Step::Finishing, record, undo);
        CopyAgainWhenChanged(record.PredecessorDatabase + UpgradeBackupEnding);
        StopOrPauseAtStep("take-over-between-renames");
        RenameOutOfUse(record.PredecessorSettings, u"V2 INI "_s, Step::Finishing, record, undo);
    }
    StopOrPauseAtStep("take-over-before-result");
    RecordTakeOver();
    // The saved result says from now on that the take-over went ahead: a
    // record that stays is seen to be done by the next start.
    RemoveRecord();
}

// This installation's settings file as its backup holds it, which is the
// file from before the first attempt to take the predecessor over.
void RestoreSettingsFile(const QString &settingsFile, const QString &backup)
{
    try {
        QFile copy(backup);
        if (!copy.open(QIODevice::ReadOnly))
            throw AppError(AppErrorBase,
                           u"Could not read "_s + backup + u": "_s + copy.errorString());
        const QByteArray contents = copy.readAll();
        if (copy.error() != QFileDevice::NoError)
            throw AppError(AppErrorBase,
                           u"Could not read "_s + backup + u": "_s + copy.errorString());
        RestoreFile(settingsFile, contents);
    } catch (...) {
        throw AppError(AppErrorBase,
                       CurrentAppError().Description()
                           + u"; its copy from before the "
                             "take-over stays as "_s
                           + backup + u": put it back as "_s + settingsFile + u" by hand"_s);
    }
    ApplicationSettings::Instance().Load();
}

// Stage 1 is recorded before each step that cannot be undone, so that a
// start killed at any step leaves the next start what it needs: before the
// renames it undoes what this attempt made (backups, merged settings, the
// working copy) and decides afresh; from the first rename on it finishes the
// renames and records the result. The result is recorded only after the
// renames, and the folder before them.
void TakeOver(const QString &folder,
              const QString &predecessorDatabase,
              TakeOverRecord &record,
              UndoList &undo)
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    const QString settingsFile = ProgramSettingsFile();
    const QString settingsBackup = BackupOf(settingsFile);
    const QString database = ProgramFolderFile(DatabaseName);
    const QString databaseBackup = BackupOf(database);
    // An existing backup holds the file from before the first attempt: it
    // stays, and the settings come back from it. The database in place stays
    // for the migration to write into.
    const bool makesSettingsBackup = !QFileInfo::exists(settingsBackup);
    const bool makesDatabaseBackup =
        QFileInfo::exists(database) && !QFileInfo::exists(databaseBackup);

    record = TakeOverRecord();
    record.CurrentStep = TakeOverRecord::Step::Copying;
    record.Folder = folder;
    record.PredecessorDatabase = predecessorDatabase;
    record.PredecessorSettings = InFolder(folder, PredecessorSettingsName);
    CommitBeforeStep(record);

    if (makesSettingsBackup) {
        CopyFile(settingsFile, settingsBackup);
        undo.AddBackup(settingsBackup);
    }
    undo.Add([settingsFile, settingsBackup] {
        RestoreSettingsFile(settingsFile, settingsBackup);
        StopOrPauseAtStep("take-over-undo-restored");
    });
    MigrateLegacySettings(record.PredecessorSettings);
    Log(u"INI file merged"_s);
    settings.SetV2InstallPath(folder);
    settings.Apply();
    StopOrPauseAtStep("take-over-settings-merged");
    Log(u"V2 database found: "_s + predecessorDatabase);

    if (makesDatabaseBackup) {
        CopyFile(database, databaseBackup);
        undo.AddBackup(databaseBackup);
    }

    const QString workingCopy = WorkingCopyPath();
    // A working copy left by an attempt that never ended is replaced.
    DeleteFile(workingCopy);
    undo.Add([workingCopy] {
        DeleteFile(workingCopy);
        StopOrPauseAtStep("take-over-undo-unlinked");
    });
    CopyFile(predecessorDatabase, workingCopy);
    Log(u"Copied V2 database "_s + predecessorDatabase + u" to "_s + workingCopy);
    StopOrPauseAtStep("take-over-before-renames");

    FinishTakeOver(record, undo);
}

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
// and database from their backups, the working copy deleted (and what a
// copy killed on its way left), the predecessor's files renamed back: those
// the record shows this take-over renamed, or, for a take-over that recorded
// its result, whatever of them is found renamed. A step that fails does not
// stop the others; returns what stands elsewhere still, each in a sentence,
// empty when everything is back. Every step can be taken again: a start
// killed among them leaves the next one to take them all again.
QStringList PutBothInstallationsBack(const TakeOverRecord &record)
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    const QString &installPath = record.Folder;
    QStringList left;
    const auto keep = [&left](const QString &failure) {
        if (!failure.isEmpty())
            left << failure;
    };
    const auto putBackRecorded = [&record, &keep](const QString &path) {
        const QString renamed = path + UpgradeBackupEnding;
        if (record.HoldsRenamedOutOfUse(path)
            || (record.Renamed.contains(path) && EntryExists(renamed)))
            keep(PutBack(renamed, path));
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
    StopOrPauseAtStep("take-over-undo-restored");

    QString predecessorSettings;
    if (record.KnowsItsRenames()) {
        putBackRecorded(record.PredecessorSettings);
    } else if (!installPath.isEmpty()) {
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

    const QString workingCopy = WorkingCopyPath();
    if (QFileInfo::exists(workingCopy)) {
        if (const QString failure = DeleteFileChecked(workingCopy); !failure.isEmpty())
            keep(u"Could not delete OXA2 database in rollback: "_s + failure);
    }
    for (const QString &copy : {workingCopy, settingsFile + BackupEnding, database + BackupEnding})
        RemoveUnfinishedWholeFiles(copy);
    StopOrPauseAtStep("take-over-undo-unlinked");

    if (record.KnowsItsRenames()) {
        putBackRecorded(record.PredecessorDatabase);
    } else if (!predecessorSettings.isEmpty()) {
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

// A put-back that failed is shown, on standard error as well for a person
// at the screen (who may close the box without reading it; the scheduler's
// own output gets the box as a line already), and raised.
[[noreturn]] void ReportFailedPutBack()
{
    const AppError error = CurrentAppError();
    if (ApplicationSettings::Instance().ProgramRunningMode() != RunningMode::Automatic)
        WriteRunErrorEcho(u"Quarn: Serious error while reinstating V2 OXA: "_s
                          + error.Description());
    TellUserError(u"Serious error while reinstating V2 OXA:"_s + LineBreak + error.Description(),
                  u"Please contact the Help desk."_s);
    throw AppError(
        error.Number(), error.Description(), u"ReinstatePreviousVersion"_s, error.Where());
}

// Puts both installations back, settles the put-back and tells the user. The
// record says first that the put-back is under way: one that does not finish
// (a file in the way, a kill) is not settled, and the next start finishes
// it before anything else; the box, the upgrade log and standard error say
// which file stands where. Such a failure is shown and raised.
void Reinstate(TakeOverRecord record)
{
    const QString &failedTakeOver = record.Reason;
    try {
        if (const QString refusal = HoldTakeOverLock(); !refusal.isEmpty())
            throw AppError(AppErrorBase, refusal);
        OpenUpgradeLog();
        const QString markerFailure = CommitRecord(record);
        const QStringList left = PutBothInstallationsBack(record);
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
        RemoveRecord();
        ReleaseUpgradeLog();
        TellUser(u"V2 OXA installation has been reinstated."_s, detail, MsgBoxStyle::Information);
    } catch (...) {
        ReportFailedPutBack();
    }
}

// A take-over that failed in this start is undone whole, and settled as a
// refusal is: the start goes on without OXA. The record says first that it
// is being undone, so that a start killed on the way leaves the next start
// to finish undoing it and to settle it the same way.
void AbandonTakeOver(TakeOverRecord &record, UndoList &undo)
{
    const AppError error = CurrentAppError();
    const QString reason = error.Description();
    record.CurrentStep = TakeOverRecord::Step::Undoing;
    record.Reason = reason;
    const QString recordFailure = CommitRecord(record);
    const QStringList left = undo.Run();
    // A record of an earlier step would send the next start another way
    // than this one went.
    if (!recordFailure.isEmpty())
        RemoveRecord();
    if (!left.isEmpty()) {
        // Not settled: the next start puts back what still stands
        // elsewhere, before anything else.
        Log(u"Upgrade from V2 OXA abandoned, not yet undone: "_s + reason);
        for (const QString &line : left)
            Log(u"Not put back: "_s + line);
        throw AppError(error.Number(),
                       u"OXA was not taken over: "_s + reason
                           + u" Putting OXA back did not finish: "_s + left.join(u"; "_s) + u". "_s
                           + PutBackAdvice(recordFailure),
                       error.Source(),
                       error.Where());
    }
    Log(u"Upgrade from V2 OXA abandoned and undone: "_s + reason);
    SettleWithoutTakeOver();
    RemoveRecord();
    Log(u"V2UpgradeResult set to 1: later starts go on without OXA. "_s + HowToTakeOverLater());
    TellUserError(u"OXA was not taken over: "_s + reason,
                  u"Quarn starts without the data of OXA, which stays as it is. "_s
                      + HowToTakeOverLater());
}

// What an earlier start left of a take-over or of its put-back, as its
// record says. A start of an earlier version kept no record but for its
// put-back: its files tell instead, a working copy beside a result still 0
// being a take-over that never finished, at its renames already when a file
// of the predecessor is found renamed out of use.
std::optional<TakeOverRecord> PendingTakeOver()
{
    if (std::optional<TakeOverRecord> record = ReadTakeOverRecord())
        return record;
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    if (settings.V2UpgradeResult() != 0 || !QFileInfo::exists(WorkingCopyPath()))
        return std::nullopt;
    TakeOverRecord record;
    record.CurrentStep = TakeOverRecord::Step::Copying;
    record.Folder = settings.V2InstallPath();
    if (record.Folder.isEmpty())
        return record;
    const QString named = InFolder(record.Folder, PredecessorSettingsName);
    const QString renamed = AnyCase(named + UpgradeBackupEnding);
    const bool settingsRenamed = !QFileInfo::exists(named) && QFileInfo::exists(renamed);
    record.PredecessorSettings =
        settingsRenamed ? renamed.chopped(UpgradeBackupEnding.size()) : named;
    const std::unique_ptr<ApplicationSettings> predecessor =
        LoadSettingsFile(settingsRenamed ? renamed : named);
    if (predecessor->IsNew())
        return record;
    record.PredecessorDatabase = PredecessorDatabasePath(*predecessor, record.Folder);
    record.RenameBegun = {record.PredecessorDatabase, record.PredecessorSettings};
    if (record.HoldsRenamedOutOfUse(record.PredecessorDatabase)
        || record.HoldsRenamedOutOfUse(record.PredecessorSettings))
        record.CurrentStep = TakeOverRecord::Step::Finishing;
    else
        record.RenameBegun.clear();
    return record;
}

// A take-over an earlier start began and never took as far as the
// predecessor's database out of use, renamed and on the disk (it was killed,
// or the power went): the predecessor may have gone on storing since. What
// the attempt made goes whole (its backups, the merged settings, the working
// copy, a rename of the database it made), the predecessor as it is, so that
// this start decides afresh as a first start does, and takes over only from
// a copy it makes itself. Raises, having told the user which file stands
// where, when that cannot finish; the record then stays for the next start.
void UndoUnfinishedTakeOver(const TakeOverRecord &record)
{
    try {
        OpenUpgradeLog();
        Log(u"Undoing the upgrade from V2 OXA that an earlier start began and did not finish: "_s
            + record.Folder);
        const QStringList left = PutBothInstallationsBack(record);
        if (!left.isEmpty()) {
            for (const QString &line : left)
                Log(u"Not put back: "_s + line);
            ReleaseUpgradeLog();
            throw AppError(AppErrorBase,
                           left.join(LineBreak) + LineBreak + PutBackAdvice(QString()));
        }
        RemoveRecord();
        Log(u"The upgrade from V2 OXA that an earlier start began is undone; OXA is looked for "
            "afresh"_s);
    } catch (...) {
        ReportFailedPutBack();
    }
}

enum class PendingOutcome { None, UndoneForAFreshStart, Settled };

// Finishes or undoes what an earlier start left of a take-over or of its
// put-back, as the record says: a put-back, or a take-over that failed and
// was being undone, is finished and settled; a take-over stopped before the
// predecessor was out of use is undone for this start to decide afresh; one
// stopped after it is left for the take-over to finish
// (FinishInterruptedTakeOver). What a start running beside this one is at is
// left to it: the start raises, having told the user.
PendingOutcome SettlePendingTakeOver()
{
    if (!EntryExists(TakeOverRecordPath()) && !EntryExists(WorkingCopyPath()))
        return PendingOutcome::None;
    // What is left may be the work of a start that runs beside this one: it
    // is judged only by the start that holds the take-over.
    if (const QString refusal = HoldTakeOverLock(); !refusal.isEmpty()) {
        TellUserError(refusal);
        throw AppError(AppErrorBase, refusal);
    }
    ReadResultAgain();
    std::optional<TakeOverRecord> pending = PendingTakeOver();
    if (!pending)
        return PendingOutcome::None;
    using Step = TakeOverRecord::Step;
    const int result = ApplicationSettings::Instance().V2UpgradeResult();
    if (pending->CurrentStep == Step::Copying || pending->CurrentStep == Step::Finishing) {
        // The result was saved: only the record stayed.
        if (result == 2) {
            RemoveRecord();
            return PendingOutcome::None;
        }
        // Settled without the predecessor already: what the record names
        // goes back all the same.
        if (result == 1)
            pending->CurrentStep = Step::Undoing;
        else if (pending->CurrentStep == Step::Finishing)
            return PendingOutcome::None;
    }
    if (pending->CurrentStep == Step::Copying) {
        UndoUnfinishedTakeOver(*pending);
        return PendingOutcome::UndoneForAFreshStart;
    }
    OpenUpgradeLog();
    Log(u"Finishing putting V2 OXA back, which an earlier start began: "_s + pending->Folder);
    Reinstate(*pending);
    return PendingOutcome::Settled;
}

// A take-over an earlier start left among its renames, before it recorded
// its result: its working copy made before, the folder recorded, the
// predecessor's database out of use already. It is finished as the choice
// that began it, so that the old installation cannot run beside the new one;
// when that fails it is put back whole and settled without the predecessor.
// False when there is no such take-over.
bool FinishInterruptedTakeOver()
{
    std::optional<TakeOverRecord> record = PendingTakeOver();
    if (!record || record->CurrentStep != TakeOverRecord::Step::Finishing)
        return false;
    OpenUpgradeLog();
    Log(u"Finishing the upgrade from V2 OXA that an earlier start began: "_s + record->Folder);
    // A failure puts back the whole attempt, as the record names it.
    UndoList notUsed;
    try {
        FinishTakeOver(*record, notUsed);
    } catch (...) {
        record->CurrentStep = TakeOverRecord::Step::Undoing;
        record->Reason = CurrentAppError().Description();
        Log(u"Upgrade from V2 OXA abandoned: "_s + record->Reason);
        Reinstate(*record);
    }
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
    // Whatever a start that runs beside this one is doing with OXA is its
    // own; once it has ended, what it settled stands.
    if (const QString refusal = HoldTakeOverLock(); !refusal.isEmpty())
        throw AppError(AppErrorBase, refusal);
    ReadResultAgain();
    if (ApplicationSettings::Instance().V2UpgradeResult() != 0)
        return;
    RemoveAbandonedJetCopies();
    // A start of the program has done this before anything else already.
    if (SettlePendingTakeOver() == PendingOutcome::Settled)
        return;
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
    TakeOverRecord record;
    UndoList undo;
    try {
        TakeOver(folder, database, record, undo);
    } catch (...) {
        AbandonTakeOver(record, undo);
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
    // Nothing is changed before the take-over is this copy's, and before its
    // result is read again under the lock: another copy may have settled it
    // since this one read it.
    QString refusal = HoldTakeOverLock();
    if (refusal.isEmpty()) {
        ReadResultAgain();
        if (ApplicationSettings::Instance().V2UpgradeResult() == 1)
            refusal = SettledMeanwhileText();
    }
    if (!refusal.isEmpty()) {
        TellUser(u"Quarn has not returned to the previous version, and nothing has been "
                 "changed."_s,
                 refusal,
                 MsgBoxStyle::Information);
        throw AppError(AppErrorBase, refusal, u"ReinstatePreviousVersion"_s);
    }
    TakeOverRecord record;
    record.Folder = ApplicationSettings::Instance().V2InstallPath();
    Reinstate(record);
}

QString HoldTakeOverForSetup()
{
    if (QString refusal = HoldTakeOverLock(); !refusal.isEmpty())
        return refusal;
    ReadResultAgain();
    const int result = ApplicationSettings::Instance().V2UpgradeResult();
    if (result == 2)
        return QString();
    // A settled take-over was ended one of two ways, told apart by the
    // database: set-up completed with it, or OXA put back.
    std::optional<bool> setUp;
    try {
        setUp = InstallationSetUp();
    } catch (...) {
        // Said below without the database.
    }
    if (setUp.value_or(false))
        return u"Another copy of Quarn has completed the set-up since this one began it, and "
               "with it the take-over of OXA: Quarn now holds OXA's data, and OXA's database "
               "and settings file stay renamed out of use (ending \".ugbak\"). This copy has "
               "changed nothing: close its set-up (Cancel, then Yes) and start Quarn again, "
               "which opens Quarn as that copy set it up."_s;
    if (result == 1 && !setUp)
        return u"Another copy of Quarn has settled the take-over of OXA since this one began the "
               "set-up (V2UpgradeResult=1 in "_s
               + ProgramSettingsFile()
               + u"), and this copy has changed nothing: close its set-up (Cancel, then Yes) and "
                 "start Quarn again."_s;
    return u"Another copy of Quarn has returned to the previous version since this one began the "
           "set-up: OXA is in use again, and Quarn's settings and database are as they were "
           "before the take-over. This copy has changed nothing: close its set-up (Cancel, then "
           "Yes) and start Quarn again."_s;
}

void ReinstateAfterFailedTakeOver(const QString &reason)
{
    TakeOverRecord record;
    record.Folder = ApplicationSettings::Instance().V2InstallPath();
    record.Reason = reason;
    Reinstate(record);
}

bool FinishPendingPutBack()
{
    return SettlePendingTakeOver() != PendingOutcome::None;
}

} // namespace Quarn

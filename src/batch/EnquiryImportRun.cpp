#include "batch/EnquiryImportRun.h"

#include "batch/EnquiryImport.h"
#include "batch/ImportAccess.h"
#include "batch/ImportFolderOwner.h"
#include "batch/ImportWindows.h"
#include "batch/ImportedFiles.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/CrashTestStop.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/FolderEntries.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/ErrorPersist.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace Quarn {

const QString ArchiveFolderName = QStringLiteral("Archive");

namespace {

void LogAndRecord(LogLines &log,
                  TransmissionResults &results,
                  const QString &logText,
                  const QString &fatalText)
{
    log.AddToLog(LogLines::FatalLevel, logText);
    results.AppendFatalVQ3ImportErrorMessage(fatalText);
}

// The file must still hold exactly the bytes read, whose enquiries were
// stored, and nobody may have opened it for writing since it was read:
// lines written to it would leave with it, unread. Checked as the very last
// step before the file leaves its folder; a file written to stays, for the
// next import to read on. True when it may go.
bool HoldsWhatWasRead(const ReadOnceFile &file, ImportedFileOutcome &outcome, LogLines &log)
{
    const bool unchanged = file.Size() == outcome.size && file.ModifiedMs() == outcome.modifiedMs;
    const ReadOnceFile::Writing writing = file.WritingState();
    if (unchanged && writing == ReadOnceFile::Writing::Finished)
        return true;
    const QString text =
        !unchanged
            ? PathLast(file.Name()
                           + QStringLiteral(" was written to after its enquiries were stored; it "
                                            "stays in its folder, and the next import takes the "
                                            "lines of it that were not stored."),
                       file.Path())
        : writing == ReadOnceFile::Writing::WriterCame
            ? PathLast(file.Name()
                           + QStringLiteral(" was opened for writing by another program after "
                                            "its enquiries were stored; it stays in its folder, "
                                            "and the next import takes the lines of it that "
                                            "were not stored once no other program has it open "
                                            "for writing."),
                       file.Path())
            : MayStillBeWrittenText(file.Path());
    LogImportWarning(log, text);
    outcome.state = ImportedFileOutcome::State::ReadInPart;
    outcome.warnings << text;
    return false;
}

// A reason that names an import file and its folders, with them named by
// the file's name and their places instead ("Archive", "its folder"), so
// that the line that gives it keeps its point within what the log keeps.
QString ShortReason(QString reason, const ReadOnceFile &file, const QString &archive)
{
    reason.replace(file.Path(), file.Name());
    if (!archive.isEmpty())
        reason.replace(archive + QLatin1Char('/'), ArchiveFolderName + QLatin1Char('/'))
            .replace(archive, ArchiveFolderName);
    const QString folder = file.Folder()->Path();
    return reason.replace(folder, QStringLiteral("its folder"))
        .replace(QDir::cleanPath(folder), QStringLiteral("its folder"));
}

} // namespace

namespace {

// Names the file that every import of its folder now stops at, and the
// ways out (its enquiries are stored; it is not imported again either
// way): the folder it must go to made usable, or the file moved out.
QString StuckFileText(const ReadOnceFile &file, const QString &wayOut)
{
    return file.Name()
           + QStringLiteral(" was imported, but every import of its folder stops at it until it "
                            "has gone: ")
           + wayOut;
}

const QString ArchiveWayOut = QStringLiteral(
    "make Archive a folder this account can write (move away what stands at that name), or move "
    "the file out of its folder.");
const QString DeleteWayOut =
    QStringLiteral("give this account write access to its folder, or move the file out of it.");

// The name must still hold the file imported, and the file exactly what
// was read: another file put at its name since (a producer that writes
// under another name and renames) is left where it is, with the record of
// what was stored, and the next import reads it on after those lines when
// it begins with them, else as a new file. Not a failure: the file stays,
// named in a warning. True when it may go.
bool StillTheFileRead(const ReadOnceFile &file, ImportedFileOutcome &outcome, LogLines &log)
{
    if (!file.StillAtItsName()) {
        const QString text = PathLast(
            file.Name()
                + QStringLiteral(" is no longer the file imported: another file took its name "
                                 "after its enquiries were stored; it is left where it is, and "
                                 "the next import takes the lines of it that were not stored."),
            file.Path());
        LogImportWarning(log, text);
        outcome.state = ImportedFileOutcome::State::ReadInPart;
        outcome.warnings << text;
        return false;
    }
    return HoldsWhatWasRead(file, outcome, log);
}

} // namespace

QString ArchiveImportedFile(ReadOnceFile &file,
                            ImportedFileOutcome &outcome,
                            LogLines &log,
                            TransmissionResults &results)
{
    const OpenFolder &folder = *file.Folder();
    const QString archiveFolder = folder.PathOf(ArchiveFolderName);
    QString reason;
    const std::shared_ptr<OpenFolder> archive = folder.Subfolder(ArchiveFolderName, true, reason);
    if (archive)
        reason = archive->CheckWritable();
    if (!reason.isEmpty()) {
        const QString stuck = StuckFileText(file, ArchiveWayOut);
        LogAndRecord(log,
                     results,
                     PathLast(QStringLiteral("Could not access archive folder (")
                                  + ArchiveFolderName + QStringLiteral(") because:")
                                  + ShortReason(reason, file, archiveFolder) + QStringLiteral(". ")
                                  + stuck,
                              file.Path()),
                     PathLast(reason + QStringLiteral(". ") + stuck, file.Path()));
        return QString();
    }
    StopOrPauseAtStep("import-archive-tested");
    const QString archived = archive->PathOf(file.Name());
    // On the disk at once: an imported file that a power cut put back in the
    // import folder would be imported again.
    reason = file.Flush();
    if (reason.isEmpty()) {
        StopOrPauseAtStep("import-flushed");
        // Last before the move: the name must still hold the file read, and
        // the file what was read.
        if (!StillTheFileRead(file, outcome, log))
            return QString();
    }
    if (reason.isEmpty())
        reason = MoveEntryBetween(folder, *archive, file.Name());
    if (!reason.isEmpty()) {
        const QString stuck = StuckFileText(file, ArchiveWayOut);
        LogAndRecord(log,
                     results,
                     PathLast(QStringLiteral("Could not move file to archive (") + ArchiveFolderName
                                  + QLatin1Char('/') + file.Name() + QStringLiteral(") because:")
                                  + ShortReason(reason, file, archiveFolder) + QStringLiteral(". ")
                                  + stuck,
                              archived),
                     PathLast(reason + QStringLiteral(". ") + stuck, file.Path()));
        return QString();
    }
    return archived;
}

namespace {

// Gives whether the file left its folder; archived: where it went, if it
// went into the archive. Deleted or archived as how says, or as the
// running mode says (unattended runs delete).
bool RemoveImportedFile(ReadOnceFile &file,
                        ImportedFileOutcome &outcome,
                        LogLines &log,
                        TransmissionResults &results,
                        QString &archived,
                        ImportedFile::PutAway how)
{
    if (how == ImportedFile::PutAway::AsTheFindingRunDoes)
        how = ApplicationSettings::Instance().ProgramRunningMode() == RunningMode::Automatic
                  ? ImportedFile::PutAway::Delete
                  : ImportedFile::PutAway::Archive;
    if (how == ImportedFile::PutAway::Archive) {
        archived = ArchiveImportedFile(file, outcome, log, results);
        return !archived.isEmpty();
    }
    // The deletion is on the disk before the enquiries are sent: a power cut
    // that brought the file back would have the next run import and send
    // them again.
    if (!StillTheFileRead(file, outcome, log))
        return false;
    const QString reason = RemoveEntryIn(*file.Folder(), file.Name());
    if (!reason.isEmpty()) {
        // Its enquiries are stored, so every later run stops at the file
        // too: the first failure already says how to go on.
        const QString text =
            PathLast(QStringLiteral("Could not delete ") + file.Name() + QStringLiteral(" because:")
                         + ShortReason(reason, file, QString()) + QStringLiteral(". ")
                         + StuckFileText(file, DeleteWayOut),
                     file.Path());
        LogAndRecord(log, results, text, text);
        return false;
    }
    return true;
}

// Puts the file away as how says; see PutImportedFileAway.
QString PutAway(ReadOnceFile &file,
                ImportedFileOutcome &outcome,
                LogLines &log,
                TransmissionResults &results,
                ImportedFile::PutAway how)
{
    QString archived;
    if (RemoveImportedFile(file, outcome, log, results, archived, how)) {
        ForgetImportedFile(*CurrentDatabase, file.Path());
        ForgetFileSighting(*CurrentDatabase, file.Path());
    } else if (outcome.state == ImportedFileOutcome::State::ReadInPart) {
        // Written to since it was read: it stays on purpose now.
        LeaveImportedFileToTheFindingRun(*CurrentDatabase, file.Path());
    }
    return archived;
}

} // namespace

QString PutImportedFileAway(ReadOnceFile &file,
                            ImportedFileOutcome &outcome,
                            LogLines &log,
                            TransmissionResults &results)
{
    StopOrPauseAtStep("import-committed");
    return PutAway(file, outcome, log, results, ImportedFile::PutAway::AsTheFindingRunDoes);
}

void PutAwayFilesLeftImported(LogLines &log, TransmissionResults &results, const QString &folder)
{
    const QList<ImportedFile> files = RecordedImportedFiles(*CurrentDatabase);
    const QString inFolder = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    const bool unattended =
        ApplicationSettings::Instance().ProgramRunningMode() == RunningMode::Automatic;
    for (const ImportedFile &recorded : files) {
        if (!inFolder.isEmpty() && QDir::cleanPath(QFileInfo(recorded.path).path()) != inFolder)
            continue;
        const std::unique_ptr<ReadOnceFile> file = ReadOnceFile::AtPath(recorded.path);
        // A file another program holds locked is being written: a new file,
        // which the import takes up once it is free.
        // One this account may not read is still the one imported: the run
        // that meets it stops, and its record stays for when it can.
        if (file->Status() == ReadOnceFile::State::Locked || file->AccessDenied())
            continue;
        // Nothing, or nothing readable, at the name: the file imported has
        // gone, and what stands there now the import judges by itself.
        if (!file->IsOpen()) {
            ForgetImportedFile(*CurrentDatabase, recorded.path);
            ForgetFileSighting(*CurrentDatabase, recorded.path);
            continue;
        }
        // Another run puts it away, or reads it on, now: the import of its
        // folder says so.
        QString why;
        if (file->ClaimForImport(why) != OpenFolder::Claim::Held)
            continue;
        // Lines added after those imported (a file imported in part, or
        // written to after its enquiries were stored): its import reads on
        // after them, when its start is still the one imported, and says so.
        ImportedFileOutcome held;
        held.size = file->Size();
        if (held.size > recorded.size)
            continue;
        held.modifiedMs = file->ModifiedMs();
        // Of the bytes imported only: a file that grows meanwhile is still
        // the one imported, and stays by the last check before the move.
        if (recorded.digest.isEmpty() || held.size < recorded.size
            || DigestOfStart(*file, recorded.size) != recorded.digest) {
            LogImportWarning(log,
                             PathLast(file->Name()
                                          + QStringLiteral(" holds other bytes than the file of "
                                                           "that name whose enquiries an earlier "
                                                           "import stored; it is imported as a "
                                                           "new file."),
                                      recorded.path));
            ForgetImportedFile(*CurrentDatabase, recorded.path);
            continue;
        }
        // Still written, as far as can be told: the import of its folder
        // reads it on, and says so. What this run saw of it counts toward
        // its quiet time.
        if (const auto seen = RecordedFileSighting(*CurrentDatabase, recorded.path))
            file->SetEarlierSighting(*seen);
        if (file->WritingState() != ReadOnceFile::Writing::Finished) {
            if (file->QuietFromSightings())
                RecordFileSighting(*CurrentDatabase, recorded.path, file->Sighting());
            continue;
        }
        // As the run that stored it began to put it away, when it stopped
        // before; a file left on purpose as this run's mode puts away a
        // file it imported: deleted by an unattended run, moved into the
        // archive by the operator's.
        const bool deletes =
            recorded.putAway == ImportedFile::PutAway::Delete
            || (recorded.putAway == ImportedFile::PutAway::AsTheFindingRunDoes && unattended);
        LogImportWarning(
            log,
            PathLast(file->Name()
                         + (deletes ? QStringLiteral(" holds the very bytes whose enquiries an "
                                                     "earlier import stored, and did not leave "
                                                     "its folder then; it is deleted now, and "
                                                     "not imported again.")
                                    : QStringLiteral(" holds the very bytes whose enquiries an "
                                                     "earlier import stored, and did not leave "
                                                     "its folder then; it goes into the archive "
                                                     "and is not imported again.")),
                     recorded.path));
        (void)PutAway(*file,
                      held,
                      log,
                      results,
                      deletes ? ImportedFile::PutAway::Delete : ImportedFile::PutAway::Archive);
    }
}

namespace {

// Why the run stops at a file it may not read, and the access to give.
QString UnreadableFileText(const ReadOnceFile &file)
{
    return PathLast(file.Name()
                        + QStringLiteral(" cannot be read: it is not imported, and every run "
                                         "stops here until ")
                        + FileAccessToGive(file.Path(), false),
                    file.Path());
}

bool Stopped(const TransmissionResults &results)
{
    return !results.FatalVQ3ImportErrorMessage().isEmpty() || results.UserCancelled();
}

QString ImportFilePattern()
{
    return QStringLiteral("VQ3*.") + ApplicationSettings::Instance().ImportFileType();
}

QString ImportFolderOf(const Enquirer &enquirer)
{
    return AddTrailingBackslash(ResolveAppPath(enquirer.ImportFolder()));
}

// An unattended run is meant to import every waiting file, so a folder it
// leaves alone although files wait there is worth a warning that says why:
// the run's user may not deal with that enquirer, or the run stopped at an
// error before it came to it. Folders the run opened say what became of
// their files themselves.
void WarnOfFilesLeftWaiting(const Enquirers &permitted,
                            qsizetype reached,
                            LogLines &log,
                            TransmissionResults &results)
{
    QStringList opened;
    for (qsizetype index = 1; index <= reached; ++index) {
        const auto enquirer = permitted.Item(index);
        if (!enquirer->ImportFolder().isEmpty())
            opened << ImportFolderOf(*enquirer);
    }
    Enquirers all;
    all.SetDataSource(CurrentDatabase);
    all.Load();
    const QString pattern = ImportFilePattern();
    for (const auto &enquirer : all) {
        if (enquirer->ImportFolder().isEmpty())
            continue;
        const QString folder = ImportFolderOf(*enquirer);
        if (opened.contains(folder))
            continue;
        const qsizetype waiting = ListRegularFiles(folder, {pattern}).size();
        if (waiting == 0)
            continue;
        const QString reason =
            permitted.Find(enquirer->EnquirerId())
                ? QStringLiteral("the run stopped at an error before it came to this enquirer")
                : QStringLiteral("the user ") + CurrentUser->UserName()
                      + QStringLiteral(" may not deal with this enquirer");
        LogImportWarning(
            log,
            enquirer->Name() + QStringLiteral(" not imported because ") + reason
                + (waiting == 1 ? QStringLiteral(": 1 import file waits")
                                : QStringLiteral(": %1 import files wait").arg(waiting))
                + QStringLiteral(" in its folder for a later run. Folder: ") + folder + pattern);
        results.AddVQ3ImportWarnings(1);
    }
}

} // namespace

void ImportEnquiryFolder(const QString &folder,
                         const QString &enquirerId,
                         LogLines &log,
                         TransmissionResults &results)
{
    // This folder's only: a file of a folder imported earlier in the run
    // stays where the run said it stays.
    PutAwayFilesLeftImported(log, results, folder);
    if (Stopped(results))
        return;
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    const QString pattern = ImportFilePattern();
    const QString importFolder = AddTrailingBackslash(folder);
    // Every file is opened, moved and removed relative to the folder opened
    // here: a link at the folder's name is refused, not followed.
    QString failure;
    bool missing = false;
    std::shared_ptr<const OpenFolder> opened = OpenFolder::Open(importFolder, failure, &missing);
    // Files that arrive while these are imported wait for the next run.
    const QStringList files = opened ? ListRegularFiles(importFolder, {pattern}) : QStringList();
    if (opened) {
        QStringList names;
        for (const QString &path : files)
            names << QFileInfo(path).fileName();
        ForgetFileSightingsOfOthers(*CurrentDatabase, opened->Path(), names);
    }
    log.AddToLog(LogLines::InformationLevel,
                 QString::number(files.size()) + QStringLiteral(" import files using ")
                     + importFolder + pattern);
    // A folder that can be listed but not entered (mode 0744 of another
    // account) hides its files as well as one that cannot be opened.
    if (opened && ::faccessat(opened->Handle(), ".", X_OK, AT_EACCESS) != 0) {
        failure = QStringLiteral("Could not enter the folder ") + QDir::cleanPath(importFolder)
                  + QStringLiteral(": ") + qt_error_string(errno);
        opened.reset();
    }
    if (!opened && !missing) {
        // Its files stay there unread: the run has not done its work, and
        // stops as at a file it cannot delete, naming the way out.
        const QString text =
            QStringLiteral("None of an import folder's files is imported, and every run stops "
                           "here, until ")
            + FolderAccessToGive(importFolder, false) + QLatin1Char(' ') + failure;
        LogAndRecord(log, results, text, text);
        return;
    }
    // Another installation's folder is left to it, with one line each run.
    if (opened) {
        bool markUnusable = false;
        const QString other = HoldImportFolder(*opened, opened->Path(), &markUnusable);
        // A folder this account cannot mark but with nothing to import is
        // left as it always was.
        if (!other.isEmpty() && (!markUnusable || !files.isEmpty())) {
            LogImportWarning(log, other);
            results.AddVQ3ImportWarnings(1);
            return;
        }
    }

    const bool autoImport = settings.ProgramRunningMode() == RunningMode::Interactive;
    for (const QString &path : files) {
        if (Stopped(results))
            break;
        ReadOnceFile file(opened, QFileInfo(path).fileName());
        if (file.Status() == ReadOnceFile::State::Missing)
            continue;
        // Still written, or held, by another program: the next run takes it.
        if (file.Status() == ReadOnceFile::State::Locked) {
            LogImportWarning(log, ImportFileRefusal(file));
            results.AddVQ3ImportWarnings(1);
            continue;
        }
        // Its enquiries would wait unread while every run said it had no
        // errors: the run stops, naming the file and the access to give.
        if (file.AccessDenied()) {
            const QString text = UnreadableFileText(file);
            LogAndRecord(log, results, text, text);
            break;
        }
        // A link or a pipe put at the name since the listing: never followed
        // or waited on, and worth a warning, as nothing else will say why
        // the name stays.
        if (!file.IsOpen()) {
            LogImportWarning(log, ImportFileRefusal(file));
            results.AddVQ3ImportWarnings(1);
            continue;
        }
        TransmissionResults fileResults;
        ImportedFileOutcome outcome =
            ImportVQ3FromFile(file, MakeProgressWindow(), log, autoImport, fileResults, enquirerId);
        if (outcome.state == ImportedFileOutcome::State::Whole && !Stopped(fileResults))
            (void)PutImportedFileAway(file, outcome, log, fileResults);
        // A file still being written, or a line completed after it was
        // stored: not the run's failure, but its warnings count them.
        fileResults.AddVQ3ImportWarnings(static_cast<qint32>(outcome.warnings.size()));
        results.CopyVQ3Results(fileResults);
    }
    // The mark names the files the run left imported, for an installation
    // that may one day take the folder over.
    if (opened && !files.isEmpty()) {
        if (const QString other = HoldImportFolder(*opened, opened->Path()); !other.isEmpty()) {
            LogImportWarning(log, other);
            results.AddVQ3ImportWarnings(1);
        }
    }
}

void RunEnquiryFileImport(LogLines &log, TransmissionResults &results)
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    const RunningMode mode = settings.ProgramRunningMode();
    const bool imports = mode == RunningMode::Automatic
                         || (mode == RunningMode::Interactive && settings.AutomateImport());
    if (!imports)
        return;
    try {
        if (!CurrentUser)
            throw AppError(91,
                           QStringLiteral("Object variable or With block variable not set"),
                           QStringLiteral("RunEnquiryFileImport"));
        const auto enquirers = CurrentUser->Enquirers();
        qsizetype reached = 0;
        // A cancel leaves its file unread whatever the later enquirers do:
        // the run says so at its end.
        bool cancelled = false;
        for (const auto &enquirer : *enquirers) {
            ++reached;
            TransmissionResults enquirerResults;
            if (!enquirer->ImportFolder().isEmpty()) {
                ImportEnquiryFolder(ResolveAppPath(enquirer->ImportFolder()),
                                    enquirer->EnquirerId(),
                                    log,
                                    enquirerResults);
            } else {
                LogImportWarning(log,
                                 enquirer->Name()
                                     + QStringLiteral(" not imported because there is no import "
                                                      "folder specified."));
                enquirerResults.AddVQ3ImportWarnings(1);
            }
            results.CopyVQ3Results(enquirerResults);
            cancelled = cancelled || enquirerResults.UserCancelled();
            if (results.HaveFatalErrors())
                break;
        }
        if (cancelled)
            results.SetUserCancelled(true);
        if (mode == RunningMode::Automatic)
            WarnOfFilesLeftWaiting(*enquirers, reached, log, results);
    } catch (...) {
        ErrorPersist &error = ErrorPersist::Instance();
        error.Load();
        TellUserWarning(QStringLiteral("Unable to run equiry file import because:"),
                        error.Description());
        results.AppendFatalVQ3ImportErrorMessage(error.Description());
    }
}

} // namespace Quarn

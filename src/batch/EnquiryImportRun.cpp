#include "batch/EnquiryImportRun.h"

#include "batch/EnquiryImport.h"
#include "batch/ImportWindows.h"
#include "batch/ImportedFiles.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/CrashTestStop.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/SaveFileWhole.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/ErrorPersist.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QFileInfo>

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

} // namespace

QString ArchiveImportedFile(const QString &file, LogLines &log, TransmissionResults &results)
{
    const QString archiveFolder = AddTrailingBackslash(QFileInfo(file).path()) + ArchiveFolderName;
    if (const QString reason = CheckFolderAccess(archiveFolder, true); !reason.isEmpty()) {
        LogAndRecord(log,
                     results,
                     QStringLiteral("Could access archive folder (") + archiveFolder
                         + QStringLiteral(") because:") + reason,
                     reason);
        return QString();
    }
    const QString archived = AddTrailingBackslash(archiveFolder) + QFileInfo(file).fileName();
    if (FileExists(archived, false)) {
        if (const QString reason = DeleteFileChecked(archived); !reason.isEmpty()) {
            LogAndRecord(log,
                         results,
                         QStringLiteral("Could not delete existing archive file (") + archived
                             + QStringLiteral(") because:") + reason,
                         reason);
            return QString();
        }
    }
    // On the disk at once: an imported file that a power cut put back in the
    // import folder would be imported again.
    if (const QString reason = RenameDurably(file, archived); !reason.isEmpty()) {
        LogAndRecord(log,
                     results,
                     QStringLiteral("Could not move file to archive (") + archived
                         + QStringLiteral(") because:") + reason,
                     reason);
        return QString();
    }
    return archived;
}

namespace {

// Gives whether the file left its folder; archived: where it went, if it
// went into the archive.
bool RemoveImportedFile(const QString &file,
                        LogLines &log,
                        TransmissionResults &results,
                        QString &archived)
{
    if (ApplicationSettings::Instance().ProgramRunningMode() != RunningMode::Automatic) {
        archived = ArchiveImportedFile(file, log, results);
        return !archived.isEmpty();
    }
    if (const QString reason = DeleteFileChecked(file); !reason.isEmpty()) {
        const QString text =
            QStringLiteral("Could not delete ") + file + QStringLiteral(" because:") + reason;
        LogAndRecord(log, results, text, text);
        return false;
    }
    // The deletion is on the disk before the enquiries are sent: a power cut
    // that brought the file back would have the next run import and send
    // them again.
    if (const QString failure = SyncFolder(QFileInfo(file).path()); !failure.isEmpty()) {
        LogAndRecord(log, results, failure, failure);
        return false;
    }
    return true;
}

} // namespace

QString PutImportedFileAway(const QString &file, LogLines &log, TransmissionResults &results)
{
    StopAtStepWhenAsked("QUARN_STOP_AT", "import-committed");
    QString archived;
    if (RemoveImportedFile(file, log, results, archived))
        ForgetImportedFile(*CurrentDatabase, file);
    return archived;
}

void PutAwayFilesLeftImported(LogLines &log, TransmissionResults &results)
{
    const QList<ImportedFile> files = RecordedImportedFiles(*CurrentDatabase);
    for (const ImportedFile &file : files) {
        if (!file.StillInPlace()) {
            ForgetImportedFile(*CurrentDatabase, file.path);
            continue;
        }
        // Into the archive whatever the running mode: the run that imported
        // it may have been the operator's, who keeps the files.
        log.AddToLog(LogLines::WarningLevel,
                     file.path
                         + QStringLiteral(" was imported by a run that stopped before the file "
                                          "left its folder; it goes into the archive and is not "
                                          "imported again."));
        if (!ArchiveImportedFile(file.path, log, results).isEmpty())
            ForgetImportedFile(*CurrentDatabase, file.path);
    }
}

namespace {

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
        log.AddToLog(LogLines::WarningLevel,
                     enquirer->Name() + QStringLiteral(" not imported because ") + reason
                         + QStringLiteral("; import files waiting in ") + folder + pattern
                         + QStringLiteral(": ") + QString::number(waiting) + QLatin1Char('.'));
        results.AddVQ3ImportWarnings(1);
    }
}

} // namespace

void ImportEnquiryFolder(const QString &folder,
                         const QString &enquirerId,
                         LogLines &log,
                         TransmissionResults &results)
{
    PutAwayFilesLeftImported(log, results);
    if (Stopped(results))
        return;
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    const QString pattern = ImportFilePattern();
    const QString importFolder = AddTrailingBackslash(folder);
    // Files that arrive while these are imported wait for the next run.
    const QStringList files = ListRegularFiles(importFolder, {pattern});
    log.AddToLog(LogLines::InformationLevel,
                 QString::number(files.size()) + QStringLiteral(" import files using ")
                     + importFolder + pattern);

    const bool autoImport = settings.ProgramRunningMode() == RunningMode::Interactive;
    for (const QString &file : files) {
        if (Stopped(results))
            break;
        if (!IsFileFree(file)) {
            log.AddToLog(LogLines::DetailLevel,
                         file
                             + QStringLiteral(" is not accessible and has not been imported "
                                              "(could not open with file lock)."));
            continue;
        }
        TransmissionResults fileResults;
        ImportVQ3FromFile(file, MakeProgressWindow(), log, autoImport, fileResults, enquirerId);
        if (!Stopped(fileResults))
            (void)PutImportedFileAway(file, log, fileResults);
        results.CopyVQ3Results(fileResults);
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
        for (const auto &enquirer : *enquirers) {
            ++reached;
            TransmissionResults enquirerResults;
            if (!enquirer->ImportFolder().isEmpty()) {
                ImportEnquiryFolder(ResolveAppPath(enquirer->ImportFolder()),
                                    enquirer->EnquirerId(),
                                    log,
                                    enquirerResults);
            } else {
                log.AddToLog(LogLines::WarningLevel,
                             enquirer->Name()
                                 + QStringLiteral(
                                     " not imported because there is no import folder specified."));
                enquirerResults.AddVQ3ImportWarnings(1);
            }
            results.CopyVQ3Results(enquirerResults);
            if (results.HaveFatalErrors())
                break;
        }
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

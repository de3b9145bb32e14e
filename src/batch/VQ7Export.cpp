/*
 * Writes the VQ7 responses still to be exported into files and marks them as exported. ExportVQ7s
 * walks the permitted enquirers with one file each, while ExportVQ7sToFile takes one path and a
 * list of ids; both finish pending files first, load the parameters and end in
 * ExportVQ7sToOXAFileInt. That function reads and writes the rows in one transaction, marks them
 * in a second, and only then puts the file in place. The log and the TransmissionResults are
 * handed down the whole way to gather lines, counts and error texts.
 */
#include "batch/VQ7Export.h"

#include "batch/ExportFields.h"
#include "batch/ExportRecords.h"
#include "batch/ExportWriter.h"
#include "batch/ImportWindows.h"
#include "batch/PendingExportFiles.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "link/LinkLog.h"
#include "platform/Clock.h"
#include "records/ListFilters.h"
#include "records/VQ7Responses.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/StoredRecord.h"
#include "store/SysParameters.h"
#include "store/Transaction.h"
#include "store/TransmissionResults.h"

#include <optional>

namespace Quarn {

namespace {

const QString ProcessCode = QStringLiteral("VQ7AEX");

std::shared_ptr<Enquirers> PermittedEnquirers()
{
    if (!CurrentUser)
        throw AppError(AppErrorBase,
                       QStringLiteral("No user is logged on to export for."),
                       QStringLiteral("ExportVQ7s"));
    return CurrentUser->Enquirers();
}

SysParameters LoadedParameters()
{
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    parameters.Load();
    return parameters;
}

VQ7Responses ResponseList()
{
    // The look for any response, the reading and the marking each build their own list here; the
    // same database and test mode in all three make them choose from the same rows.
    VQ7Responses responses;
    responses.SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
    return responses;
}

// An error that reached a driver, from inside its catch block: logged and
// made the response export's fatal text.
void RecordError(LogLines &log, TransmissionResults &results, const QString &procedure)
{
    // CurrentAppError needs the exception still being handled; outside a catch block the text
    // would be empty. With no user logged on, the fatal text becomes " Error exporting VQ7s
    // (ExportVQ7s) No user is logged on to export for."
    const QString text = CurrentAppError().Description();
    log.AddToLog(LogLines::ErrorLevel, text);
    results.AppendFatalVQ7ExportErrorMessage(QStringLiteral(" Error exporting VQ7s (") + procedure
                                             + QStringLiteral(") ") + text);
}

// One enquirer's part of the run, into its own tally.
void ExportEnquirer(const Enquirer &enquirer,
                    bool forAutoExport,
                    qint32 &sequence,
                    LogLines &log,
                    TransmissionResults &results,
                    const SysParameters &parameters)
{
    log.AddToLog(LogLines::DetailLevel,
                 QStringLiteral("Doing VQ7 export for enquirer ") + enquirer.Name());
    const QString folder = enquirer.ExportFolder();
    // This return comes before a name is made, so an enquirer without a folder leaves the sequence
    // untouched.
    if (folder.isEmpty()) {
        log.AddEchoedWarning(QStringLiteral("No Export path is available for ") + enquirer.Name()
                             + QStringLiteral(" so no Responses were exported"));
        results.AddVQ7ExportWarnings(1);
        return;
    }
    // The name comes first, so a full folder is reported even with nothing to export.
    const QString fileName = MakeExportFileName(folder, QStringLiteral("VQ7"), sequence);
    // The sequence is shared by all enquirers of the run. With the setting off it goes back to 0
    // after each name, even an empty one; with it on, the next enquirer goes on from the value
    // left here.
    if (!ApplicationSettings::Instance().ExplicitExportSequence())
        sequence = 0;
    if (fileName.isEmpty()) {
        log.AddEchoedWarning(NoFreeExportFileNameText(folder));
        results.AddVQ7ExportWarnings(1);
        return;
    }
    const VQ7ExportSelection selection{{enquirer.EnquirerId()}, forAutoExport};
    // Whether there is any, not how many: the count would read every row.
    if (!ResponseList().AnyExportable(selection.EnquirerIds, selection.ForAutoExport)) {
        log.AddToLog(LogLines::InformationLevel,
                     QStringLiteral("No Responses found to export for this enquirer"));
        return;
    }
    (void)ExportVQ7sToOXAFileInt(selection,
                                 AddTrailingBackslash(ResolveAppPath(folder)) + fileName,
                                 nullptr,
                                 log,
                                 results,
                                 parameters);
}

} // namespace

void ExportVQ7s(LogLines &log, TransmissionResults &results)
{
    try {
        // Done ahead of the test of the running mode, so files left pending by an earlier export
        // are finished even in a run that exports nothing itself.
        FinishPendingExportFiles(*CurrentDatabase, log);
        const SysParameters parameters = LoadedParameters();
        const ApplicationSettings &settings = ApplicationSettings::Instance();
        bool forAutoExport = false;
        // Interactive with AutomateImport on gives true. Automatic passes both tests and keeps
        // false. Interactive with the setting off reaches the second test and returns, as any
        // other mode does.
        if (settings.ProgramRunningMode() == RunningMode::Interactive && settings.AutomateImport())
            forAutoExport = true;
        else if (settings.ProgramRunningMode() != RunningMode::Automatic)
            return;

        qint32 sequence = 0;
        const std::shared_ptr<Enquirers> enquirers = PermittedEnquirers();
        for (const auto &enquirer : *enquirers) {
            // A fresh tally per enquirer lets its cancel flag be joined with the run's: true
            // before and false from this export gives true. If ExportEnquirer throws, the catch
            // outside the loop ends the step for the enquirers still to come.
            TransmissionResults enquirerResults;
            ExportEnquirer(*enquirer, forAutoExport, sequence, log, enquirerResults, parameters);
            // A cancel the run's import met stays the run's: its file was
            // left unread, whatever the export did.
            const bool cancelled = results.UserCancelled();
            results.CopyVQ7Results(enquirerResults);
            results.SetUserCancelled(cancelled || enquirerResults.UserCancelled());
        }
    } catch (...) {
        RecordError(log, results, QStringLiteral("ExportVQ7s"));
    }
}

void ExportVQ7sToFile(const QString &filePath,
                      std::unique_ptr<IProgressWindow> progress,
                      LogLines &log,
                      TransmissionResults &results,
                      const QString &enquirerIds)
{
    try {
        // The window is only lent here and in the cancel test; std::move below gives it away, and
        // progress must not be used after that.
        ShowExportProgress(progress.get(), QStringLiteral("Response Export"), filePath);
        FinishPendingExportFiles(*CurrentDatabase, log);
        const SysParameters parameters = LoadedParameters();
        // A cancel here comes before an export file is reserved. The log run is begun if need be,
        // because ExportVQ7sToOXAFileInt, which would otherwise begin it, is not reached.
        if (ExportCancelled(progress.get())) {
            if (!log.GetLogHeader())
                log.BeginLogging(ProcessCode, ProcessDescription(ProcessCode), ProcessUserName());
            log.AddToLog(LogLines::InformationLevel, QStringLiteral("User Cancelled export"));
            results.SetUserCancelled(true);
            return;
        }
        (void)ExportVQ7sToOXAFileInt({EnquirerIdsFromText(enquirerIds), false},
                                     filePath,
                                     std::move(progress),
                                     log,
                                     results,
                                     parameters);
    } catch (...) {
        RecordError(log, results, QStringLiteral("ExportVQ7sToFile"));
    }
}

bool ExportVQ7sToOXAFileInt(const VQ7ExportSelection &selection,
                            const QString &filePath,
                            std::unique_ptr<IProgressWindow> progress,
                            LogLines &log,
                            TransmissionResults &results,
                            const SysParameters &parameters)
{
    // Read before the move into the writer, which leaves progress null.
    const bool showsProgress = progress != nullptr;
    ExportWriter writer(
        QStringLiteral("ExportVQ7sToOXAFileInt"),
        filePath,
        std::move(progress),
        log,
        [&results](const QString &text) { results.AppendFatalVQ7ExportErrorMessage(text); });
    bool cancelled = false;
    // The catch only stores the error, so success, cancel and failure all leave through the one
    // Finish call, after both transactions have ended.
    std::optional<AppError> error;
    try {
        writer.Start();
        if (!log.GetLogHeader())
            log.BeginLogging(ProcessCode, ProcessDescription(ProcessCode), ProcessUserName());
        log.AddToLog(LogLines::DetailLevel, QStringLiteral("Exporting responses to ") + filePath);

        const bool bespoke = ApplicationSettings::Instance().BespokeImportFormat();
        const bool legacy = parameters.LegacyExport();
        const int form = parameters.ExportFormat();
        writer.ReserveFile(ExportedRows::Responses);
        {
            // Counted, read and written in one transaction, which records
            // the rows the file holds with their time stamps.
            Transaction reading(*CurrentDatabase);
            VQ7Responses responses = ResponseList();
            const qint32 total = showsProgress ? responses.CountExportable(selection.EnquirerIds,
                                                                           selection.ForAutoExport)
                                               : 0;
            // The fixed-length form of the current layout, the one shipped,
            // is written from the rows' bytes where they allow it.
            const bool plainForm = !bespoke && !legacy && form != ExportForm::CommaSeparated
                                   && form != ExportForm::TabDelimited;
            const bool withFullName = !ApplicationSettings::Instance().SkipFullCustomerNameExport();
            QByteArray plainLine;
            responses.ForEachExportable(
                selection.EnquirerIds,
                selection.ForAutoExport,
                [&](const ExportableResponse &response) {
                    if (!writer.NextRecord(total)) {
                        log.AddToLog(LogLines::InformationLevel,
                                     QStringLiteral("User Cancelled export"));
                        // Returning false ends only the walk through the rows; this flag is what
                        // keeps the later steps from recording, marking or placing the file.
                        cancelled = true;
                        return false;
                    }
                    plainLine.resize(0);
                    // When the row's bytes do not allow the plain form, the row falls through to
                    // the builders below. They do not use plainLine, and it is emptied before the
                    // next row.
                    if (plainForm && AppendPlainVQ7ExportLine(response, withFullName, plainLine)) {
                        writer.File().WriteEncodedLine(plainLine);
                        return true;
                    }
                    const VQ7 &record = response.Record();
                    writer.File().WriteLine(bespoke ? BuildBespokeVQ7ExportLine(record)
                                                    : BuildVQ7ExportLine(record, legacy, form));
                    return true;
                });
            if (!cancelled) {
                // The file is closed before it is recorded as written, and its row keys come from
                // the same selection and transaction as its lines. A cancel skips all this and
                // leaves the transaction uncommitted.
                writer.CloseFile();
                writer.RecordRows(
                    responses.ExportableKeys(selection.EnquirerIds, selection.ForAutoExport));
                writer.MarkFileWritten();
                reading.Commit();
            }
        }
        if (!cancelled) {
            StopAtExportStepWhenAsked("part-written");
            {
                // Marked in the next: only responses that nothing changed
                // since their line was written, every one of them.
                Transaction marking(*CurrentDatabase);
                const Sql exportable = ResponseList().ExportableCondition(selection.EnquirerIds,
                                                                          selection.ForAutoExport);
                // A response that no longer meets the condition is not marked. With 5 lines
                // written and 4 rows marked the counts differ, the error leaves the transaction
                // uncommitted, and none of the 5 stays marked.
                if (writer.MarkRowsExported(Clock::Today(), exportable) != writer.Counter())
                    throw StoredRecord::ConcurrencyError();
                // Done in the same transaction as the marks, so the marks and the file's ready
                // state are stored together or not at all.
                writer.MarkFileReady();
                marking.Commit();
            }
            writer.PutFileInPlace();
            // The marks are committed by now, so the responses count as exported in any case,
            // while the file counts only once it is in place.
            results.AddVQ7sExported(writer.Counter());
            if (writer.FileInPlace())
                results.AddVQ7FilesExported(1);
        }
        log.AddToLog(LogLines::DetailLevel,
                     QString::number(writer.Counter())
                         + QStringLiteral("VQ7 responses were exported"));
    } catch (...) {
        error = CurrentAppError();
    }
    // A complete export leaves the flag as it was; an error without a cancel sets it to false.
    if (error || cancelled)
        results.SetUserCancelled(cancelled);
    return writer.Finish(error, cancelled);
}

} // namespace Quarn

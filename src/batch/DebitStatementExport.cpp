/*
 * Writes debit statements not yet exported to files and marks them as exported, either one file
 * per enquirer in a transmission run or one file chosen on the screen. Both ways settle the files
 * of an interrupted export first, then load a list and hand it to WriteAndMark. There the file is
 * written, its rows are recorded, the marks are saved and the file is put in place, in that order.
 * Writing sets the export dates in memory only; they reach the database through Apply alone, so a
 * write that ends early saves none.
 */
#include "batch/DebitStatementExport.h"

#include "batch/ExportFields.h"
#include "batch/ExportFile.h"
#include "batch/ExportRecords.h"
#include "batch/ExportWriter.h"
#include "batch/ImportWindows.h"
#include "batch/PendingExportFiles.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/Clock.h"
#include "records/DebitStatements.h"
#include "records/ListFilters.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"
#include "store/Transaction.h"
#include "store/TransmissionResults.h"

#include <optional>

namespace Quarn {

namespace {

void BindToCurrentDatabase(DebitStatements &statements)
{
    statements.SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
}

// The exportable statements of the enquirers, read in a transaction of
// their own: the writer saves their marks with the time-stamp check, so a
// statement changed meanwhile fails the export and none is marked.
void LoadExportable(DebitStatements &statements, const QStringList &enquirerIds)
{
    Transaction reading(*CurrentDatabase);
    statements.LoadExportable(enquirerIds);
    reading.Commit();
}

// Writes the statements, records which the file holds, then saves their
// marks; the file takes its name only once the marks are committed, and a
// file whose statements could not be marked goes again, so that no
// statement is sent twice or lost across a failure or a crash
// (PendingExportFile). Errors of the marks are raised; the writer's own are
// logged and recorded by it.
void WriteAndMark(DebitStatements &statements,
                  const QString &filePath,
                  std::unique_ptr<IProgressWindow> progress,
                  LogLines &log,
                  TransmissionResults &results)
{
    PendingExportFile pending(*CurrentDatabase, filePath, ExportedRows::Statements);
    // The counts of a file become the caller's only once it is in place.
    TransmissionResults written;
    std::unique_ptr<ExportFile> file;
    bool complete = false;
    try {
        complete =
            ExportDebsToOXAFileInt(statements, filePath, std::move(progress), log, written, file);
        // A complete write counts a file only when it has lines; without lines there are no rows
        // to record and nothing to mark ready.
        const bool hasLines = complete && written.DebFilesExported() > 0;
        if (hasLines) {
            // Committed before the marks are touched: if the program stops between the two
            // transactions, the record of the rows is already in the database for the next
            // FinishPendingExportFiles.
            Transaction recording(*CurrentDatabase);
            for (const auto &statement : statements)
                pending.RecordRow(statement->ID());
            pending.MarkWritten(*file);
            recording.Commit();
        }
        if (complete) {
            StopAtExportStepWhenAsked("part-written");
            // The dates and the ready state share one transaction, so an Apply that fails its
            // time-stamp check leaves neither behind.
            Transaction marking(*CurrentDatabase);
            statements.Apply();
            if (hasLines)
                pending.MarkReady();
            marking.Commit();
        }
    } catch (...) {
        // Kept before the clean-up, whose own failure is only logged and recorded, so that the
        // caller gets the error that stopped the export. Unwinding has already destroyed the local
        // transactions by this point.
        const AppError error = CurrentAppError();
        try {
            if (file)
                file->Discard();
            pending.Abandon();
        } catch (...) {
            const QString failure = CurrentAppError().Description();
            log.AddToLog(LogLines::ErrorLevel, failure);
            results.AppendFatalDebExportErrorMessage(failure);
        }
        throw error;
    }
    // A cancel or an error of the writer returns false without raising and ends up here. Both
    // conditions are tested because the file is handed over before writer.Finish gives its result.
    if (!file || !complete) {
        if (file)
            file->Discard();
        pending.Abandon();
    } else if (const QString leftover = pending.PutInPlace(*file); !leftover.isEmpty()) {
        // The marks are already committed by now, so a text from PutInPlace becomes a warning and
        // does not fail the export.
        log.AddEchoedWarning(leftover);
    }
    results.CopyDebResults(written);
}

} // namespace

// Enquirers are committed one by one: an error raised for the third leaves the files and marks of
// the first two standing and keeps the fourth from being tried. An error inside the file writing
// goes into the results instead, and the loop goes on.
void ExportDebs(LogLines &log, TransmissionResults &results)
{
    try {
        FinishPendingExportFiles(*CurrentDatabase, log);
        DebitStatements statements;
        BindToCurrentDatabase(statements);
        // Declared outside the loop so that with ExplicitExportSequence the value runs on from one
        // enquirer to the next; otherwise it goes back to 0 after each name.
        qint32 sequence = 0;
        if (!CurrentUser)
            throw AppError(AppErrorBase, QStringLiteral("No user is logged on to export for."));
        const std::shared_ptr<Enquirers> enquirers = CurrentUser->Enquirers();
        for (const auto &enquirer : *enquirers) {
            TransmissionResults enquirerResults;
            statements.Clear();
            const QString folder = enquirer->ExportFolder();
            if (folder.isEmpty()) {
                log.AddEchoedWarning(QStringLiteral("No export folder for enquirer: ")
                                     + enquirer->Name()
                                     + QStringLiteral(" specified.  Debit Statements were not "
                                                      "exported."));
                enquirerResults.AddDebExportWarnings(1);
                results.CopyDebResults(enquirerResults);
                continue;
            }
            LoadExportable(statements, QStringList{enquirer->EnquirerId()});
            QString fileName;
            if (statements.Count() > 0) {
                fileName = MakeExportFileName(folder, QStringLiteral("DEB"), sequence);
                if (!ApplicationSettings::Instance().ExplicitExportSequence())
                    sequence = 0;
                // Emptying the list makes the count test below skip the writing, while the warning
                // is still copied at the end of the turn. The statements stay unmarked, so a later
                // run can load them again.
                if (fileName.isEmpty()) {
                    log.AddEchoedWarning(NoFreeExportFileNameText(folder));
                    enquirerResults.AddDebExportWarnings(1);
                    statements.Clear();
                }
            }
            if (statements.Count() > 0)
                WriteAndMark(statements,
                             AddTrailingBackslash(ResolveAppPath(folder)) + fileName,
                             nullptr,
                             log,
                             results);
            results.CopyDebResults(enquirerResults);
        }
    } catch (...) {
        const AppError error = CurrentAppError();
        throw AppError(error.Number(),
                       error.Description(),
                       QStringLiteral("Export DebitStatements"),
                       error.Where());
    }
}

void ExportDebsToFile(const QString &filePath,
                      std::unique_ptr<IProgressWindow> progress,
                      LogLines &log,
                      TransmissionResults &results,
                      const QString &enquirerIds)
{
    try {
        ShowExportProgress(progress.get(), QStringLiteral("Debit Statement Export"), filePath);
        FinishPendingExportFiles(*CurrentDatabase, log);
        DebitStatements statements;
        BindToCurrentDatabase(statements);
        LoadExportable(statements, EnquirerIdsFromText(enquirerIds));
        if (ExportCancelled(progress.get())) {
            log.AddToLog(LogLines::InformationLevel, QStringLiteral("Export cancelled"));
            results.SetUserCancelled(true);
            return;
        }
        WriteAndMark(statements, filePath, std::move(progress), log, results);
    } catch (...) {
        const QString text = CurrentAppError().Description();
        log.AddToLog(LogLines::ErrorLevel, text);
        results.AppendFatalDebExportErrorMessage(QStringLiteral(" Error exporting DEBs ") + text);
    }
}

bool ExportDebsToOXAFileInt(DebitStatements &statements,
                            const QString &filePath,
                            std::unique_ptr<IProgressWindow> progress,
                            LogLines &log,
                            TransmissionResults &results,
                            std::unique_ptr<ExportFile> &written)
{
    // Built before the try because Finish needs it on every way out: complete, cancelled or
    // failed.
    ExportWriter writer(
        QStringLiteral("ExportDebsToOXAFileInt"),
        filePath,
        std::move(progress),
        log,
        [&results](const QString &text) { results.AppendFatalDebExportErrorMessage(text); });
    bool cancelled = false;
    std::optional<AppError> error;
    try {
        writer.Start();
        SysParameters parameters;
        parameters.SetDataSource(CurrentDatabase);
        parameters.Load();
        log.AddToLog(LogLines::InformationLevel,
                     QStringLiteral("Exporting Debit Statements to ") + filePath);

        // Read once, so that an export running past midnight gives its statements one date.
        const QDate today = Clock::Today();
        for (const auto &statement : statements) {
            if (!writer.NextRecord(statements.Count())) {
                log.AddToLog(LogLines::InformationLevel, QStringLiteral("Export cancelled"));
                results.SetUserCancelled(true);
                // The statements before this one keep today's date in memory: cancelled at the
                // third of five, two carry it. The false result keeps WriteAndMark from calling
                // Apply, so none is saved.
                cancelled = true;
                break;
            }
            writer.File().WriteLine(BuildDebExportLine(
                *statement, parameters.LegacyExport(), parameters.ExportFormat()));
            statement->SetOxaExportedDate(today);
        }
        if (!cancelled) {
            // Closing comes first, so that an error while closing is caught here before a count is
            // added or the file is handed over.
            writer.CloseFile();
            if (writer.File().HasLines())
                results.AddDebFilesExported(1);
            results.AddDebsExported(static_cast<qint32>(statements.Count()));
            written = writer.TakeFile();
        }
    } catch (...) {
        error = CurrentAppError();
    }
    return writer.Finish(error, cancelled);
}

} // namespace Quarn

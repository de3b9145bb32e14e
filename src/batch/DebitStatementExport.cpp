#include "batch/DebitStatementExport.h"

#include "batch/ExportFields.h"
#include "batch/ExportRecords.h"
#include "batch/ExportWriter.h"
#include "batch/ImportWindows.h"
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

// Writes the statements and saves their marks inside the open transaction.
// A file that was written but whose statements could not be marked is
// removed again, so that the statements are not sent twice: they stay
// unexported and the next export writes them anew.
void WriteAndMark(DebitStatements &statements,
                  const QString &filePath,
                  std::unique_ptr<IProgressWindow> progress,
                  LogLines &log,
                  TransmissionResults &results,
                  Transaction &transaction)
{
    // The counts of a file become the caller's only once its marks are saved.
    TransmissionResults written;
    const bool complete =
        ExportDebsToOXAFileInt(statements, filePath, std::move(progress), log, written);
    try {
        if (complete)
            statements.Apply();
        transaction.Commit();
    } catch (...) {
        const AppError error = CurrentAppError();
        if (complete) {
            const QString failure = DeleteFileChecked(filePath);
            if (!failure.isEmpty()) {
                log.AddToLog(LogLines::ErrorLevel,
                             failure + QLatin1Char('(') + filePath + QLatin1Char(')'));
                results.AppendFatalDebExportErrorMessage(failure);
            }
        }
        throw error;
    }
    results.CopyDebResults(written);
}

} // namespace

void ExportDebs(LogLines &log, TransmissionResults &results)
{
    try {
        DebitStatements statements;
        BindToCurrentDatabase(statements);
        qint32 sequence = 0;
        if (!CurrentUser)
            throw AppError(AppErrorBase, QStringLiteral("No user is logged on to export for."));
        const std::shared_ptr<Enquirers> enquirers = CurrentUser->Enquirers();
        for (const auto &enquirer : *enquirers) {
            TransmissionResults enquirerResults;
            statements.Clear();
            const QString folder = enquirer->ExportFolder();
            if (folder.isEmpty()) {
                log.AddToLog(LogLines::WarningLevel,
                             QStringLiteral("No export folder for enquirer: ") + enquirer->Name()
                                 + QStringLiteral(" specified.  Debit Statements were not "
                                                  "exported."));
                enquirerResults.AddDebExportWarnings(1);
                results.CopyDebResults(enquirerResults);
                continue;
            }
            Transaction transaction(*CurrentDatabase);
            statements.LoadExportable(QStringList{enquirer->EnquirerId()});
            QString fileName;
            if (statements.Count() > 0) {
                fileName = MakeExportFileName(folder, QStringLiteral("DEB"), sequence);
                if (!ApplicationSettings::Instance().ExplicitExportSequence())
                    sequence = 0;
                if (fileName.isEmpty()) {
                    log.AddToLog(LogLines::WarningLevel, NoFreeExportFileNameText(folder));
                    enquirerResults.AddDebExportWarnings(1);
                    statements.Clear();
                }
            }
            if (statements.Count() > 0)
                WriteAndMark(statements,
                             AddTrailingBackslash(ResolveAppPath(folder)) + fileName,
                             nullptr,
                             log,
                             results,
                             transaction);
            else
                transaction.Commit();
            results.CopyDebResults(enquirerResults);
        }
    } catch (...) {
        const AppError error = CurrentAppError();
        throw AppError(
            error.Number(), error.Description(), QStringLiteral("Export DebitStatements"));
    }
}

void ExportDebsToFile(const QString &filePath,
                      std::unique_ptr<IProgressWindow> progress,
                      LogLines &log,
                      TransmissionResults &results,
                      const QString &enquirerIds)
{
    try {
        Transaction transaction(*CurrentDatabase);
        DebitStatements statements;
        BindToCurrentDatabase(statements);
        statements.LoadExportable(EnquirerIdsFromText(enquirerIds));
        WriteAndMark(statements, filePath, std::move(progress), log, results, transaction);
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
                            TransmissionResults &results)
{
    ExportWriter writer(
        QStringLiteral("ExportDebsToOXAFileInt"),
        filePath,
        std::move(progress),
        log,
        [&results](const QString &text) { results.AppendFatalDebExportErrorMessage(text); });
    bool cancelled = false;
    std::optional<AppError> error;
    try {
        SysParameters parameters;
        parameters.SetDataSource(CurrentDatabase);
        parameters.Load();
        writer.Start(QStringLiteral("Debit Statement Export"));
        log.AddToLog(LogLines::InformationLevel,
                     QStringLiteral("Exporting Debit Statements to ") + filePath);
        const QDate today = Clock::Today();
        for (const auto &statement : statements) {
            if (!writer.NextRecord(statements.Count())) {
                log.AddToLog(LogLines::InformationLevel, QStringLiteral("Export cancelled"));
                results.SetUserCancelled(true);
                cancelled = true;
                break;
            }
            writer.File().WriteLine(BuildDebExportLine(
                *statement, parameters.LegacyExport(), parameters.ExportFormat()));
            statement->SetOxaExportedDate(today);
        }
        if (!cancelled) {
            writer.File().Commit();
            results.AddDebsExported(static_cast<qint32>(statements.Count()));
            if (writer.File().Committed())
                results.AddDebFilesExported(1);
        }
    } catch (...) {
        error = CurrentAppError();
    }
    return writer.Finish(error, cancelled);
}

} // namespace Quarn

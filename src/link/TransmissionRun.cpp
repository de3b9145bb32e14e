#include "link/TransmissionRun.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/PreservePointer.h"
#include "link/CommsLockHolder.h"
#include "link/CommsLockRefusal.h"
#include "link/ImportExportSteps.h"
#include "link/LinkLog.h"
#include "link/QuarnDEB.h"
#include "link/QuarnTransport.h"
#include "link/QuarnVQ3.h"
#include "link/QuarnVQ7.h"
#include "link/TransmissionStep.h"
#include "store/CDataBase.h"
#include "store/ErrorPersist.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <functional>

namespace Quarn {

const QString RunRefusedText =
    QStringLiteral("another transmission run or exchange with the QUARN service is in progress");

namespace {

bool s_runInProgress = false;

void RunStep(const ImportExportSteps::Step &step, LogLines &log, TransmissionResults &results)
{
    if (step)
        step(log, results);
}

// Interactive runs import and export responses only with automated import
// on; automatic runs always.
bool ImportsAndExportsResponses()
{
    return !IsInteractiveRunningMode() || ApplicationSettings::Instance().AutomateImport();
}

// The frame of both runs: the refusal of a second run, the lock, the
// hourglass, the error that ends the steps, the release of the lock.
void RunUnderCommsLock(LogLines &log,
                       TransmissionResults &results,
                       const QString &what,
                       const std::function<void()> &steps)
{
    if (s_runInProgress || IsQuarnExchangeInProgress()) {
        // The lock cannot tell this run from the one in progress: both are
        // this user on this computer.
        const QString text =
            QStringLiteral("Could not run ") + what + QStringLiteral(": ") + RunRefusedText;
        log.AddEchoedWarning(text);
        results.AppendFatalVQ3ErrorMessage(text);
        return;
    }
    s_runInProgress = true;
    struct EndOfRun
    {
        ~EndOfRun() { s_runInProgress = false; }
    } endOfRun;

    CommsLockHolder lock(ProcessUserName());
    ErrorPersist &snapshot = ErrorPersist::Instance();
    bool failed = false;
    try {
        lock.Acquire(CurrentDatabase);
        PreservePointer pointer;
        pointer.SetGlobalHourGlass();
        steps();
    } catch (...) {
        snapshot.Load();
        failed = true;
    }

    try {
        if (failed && snapshot.Number() == AppErrorNumber(AppErrorOffset::LockHeld)) {
            // The warning that counts as this run's says who holds the lock
            // and what frees it, as the run's failure does.
            const QString text = CommsLockRefusalText(what, lock.Lock());
            log.AddEchoedWarning(text);
            results.AppendFatalVQ3ErrorMessage(text);
        } else if (failed) {
            const QString text =
                QStringLiteral("Error running ") + what + QLatin1Char(':') + snapshot.Description();
            log.AddToLog(LogLines::ErrorLevel, text);
            results.AppendFatalVQ3ErrorMessage(text);
        }
        if (!lock.Release())
            log.AddToLog(LogLines::ErrorLevel,
                         QStringLiteral("Could not clear lock for communications"));
    } catch (...) {
        // The run raises nothing; the holder still gives the lock back.
    }
}

} // namespace

void DoImportTransmissionAndExport(LogLines &log, TransmissionResults &results)
{
    RunUnderCommsLock(log, results, QStringLiteral("Import, Transmission and Export"), [&] {
        if (ImportsAndExportsResponses())
            RunStep(ImportExportSteps::Current().RunEnquiryFileImport, log, results);
        if (results.FatalVQ3ImportErrorMessage().isEmpty())
            DoTransmissionAndExportInt(log, results);
    });
}

void DoTransmissionAndExport(LogLines &log, TransmissionResults &results)
{
    RunUnderCommsLock(log, results, QStringLiteral("Transmission and Export"), [&] {
        DoTransmissionAndExportInt(log, results);
    });
}

void DoTransmissionAndExportInt(LogLines &log, TransmissionResults &results)
{
    if (results.HaveFatalErrors())
        return;
    log.AddToLog(LogLines::InformationLevel,
                 QStringLiteral("DoTransmissionAndExportInt DoTransmissionProcess1"));
    DoTransmissionProcess1(log, results);

    if (!results.HaveFatalErrors()) {
        log.AddToLog(LogLines::InformationLevel,
                     QStringLiteral("DoTransmissionAndExportInt exporting any VQ7"));
        if (ImportsAndExportsResponses())
            RunStep(ImportExportSteps::Current().ExportVQ7s, log, results);
    }
    if (results.HaveFatalErrors())
        return;

    log.AddToLog(LogLines::InformationLevel,
                 QStringLiteral("DoTransmissionAndExportInt DoTransmissionProcess2"));
    DoTransmissionProcess2(log, results);
    // Statements already stored are exported even when this run's
    // collection failed.
    if (!IsInteractiveRunningMode())
        RunStep(ImportExportSteps::Current().ExportDebs, log, results);
}

void DoTransmissionProcess1(LogLines &log, TransmissionResults &results)
{
    if (!results.HaveFatalErrors())
        SendVehicleEnquiriesToQuarnServer(log, results);
    if (!results.HaveFatalErrors())
        RequestVehicleResponsesFromQuarnServer(log, results);
}

void DoTransmissionProcess2(LogLines &log, TransmissionResults &results)
{
    if (!results.HaveFatalErrors())
        RequestDebitStatementsFromQuarnServer(log, results);
}

bool IsTransmissionRunInProgress()
{
    return s_runInProgress;
}

} // namespace Quarn

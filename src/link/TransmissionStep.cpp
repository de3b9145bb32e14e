/*
 * Helpers for the exchanges of a transmission step: they build a request, acknowledge a control
 * reference and turn a failure into text. A reply that is not an acknowledgement is reported
 * through the return value and the fatal-text callback, while an exception is left to the step's
 * catch block, which hands it to RecordStepError. That handler rolls back through CurrentDatabase,
 * the same pointer that TransmissionDatabase checks before giving out a reference.
 */
#include "link/TransmissionStep.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "link/LinkLog.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/QuarnTransport.h"
#include "link/QuarnUtils.h"
#include "store/CDataBase.h"
#include "store/ErrorPersist.h"
#include "store/LogLines.h"

namespace Quarn {

const QString ServiceReportedErrorsText =
    QStringLiteral("QUARN Service reported errors - please see log of details");

QString ExchangeFailureText(const QuarnResponse &response)
{
    const QuarnErrorMessages &errors = response.GetErrors();
    // A failure without any error entry also gets the general text, since there is no first entry
    // to read.
    if (response.AnsweredByServer() || errors.Count() == 0)
        return ServiceReportedErrorsText;
    return errors.Item(1).ErrorDescription.trimmed();
}

CDataBase &TransmissionDatabase()
{
    // Raised before the pointer is followed, so a missing database becomes an ordinary error that
    // a step can catch and record.
    if (!CurrentDatabase)
        throw AppError(91, QStringLiteral("Object variable or With block variable not set"));
    return *CurrentDatabase;
}

bool IsInteractiveRunningMode()
{
    return ApplicationSettings::Instance().ProgramRunningMode() == RunningMode::Interactive;
}

std::shared_ptr<QuarnRequest> NewStepRequest(const QString &messageType, LogLines *logger)
{
    auto request = std::make_shared<QuarnRequest>();
    request->AddHeader(NewQuarnRequestHeader(messageType));
    request->SetLogger(logger);
    return request;
}

QString ControlReferenceBodyLine(qint32 controlReference)
{
    return QStringLiteral("<ControlReference>") + QString::number(controlReference)
           + QStringLiteral("</ControlReference>");
}

bool IsAcknowledged(const QuarnResponse &response)
{
    return response.GetHeader()->ResponseType() == QLatin1String("ACK");
}

bool SendAcknowledgement(const QString &messageType,
                         qint32 controlReference,
                         const QString &sending,
                         const QString &sent,
                         LogLines &log,
                         const std::function<void(const QString &)> &appendFatalText)
{
    const auto request = NewStepRequest(messageType, &log);
    request->AddNewBodyLine(ControlReferenceBodyLine(controlReference));
    const QString reference = QString::number(controlReference);
    log.AddToLog(LogLines::DetailLevel,
                 QStringLiteral("Sending acknowledgment for ") + sending
                     + QStringLiteral(" on control reference ") + reference);
    // Only a reply leads to true or false; an exception from the exchange leaves this function
    // with no fatal text appended.
    const auto response = SendQuarnRequest(request, false);
    if (IsAcknowledged(*response)) {
        log.AddToLog(LogLines::DetailLevel,
                     QStringLiteral("Acknowledgment for ") + sent
                         + QStringLiteral(" on control reference ") + reference
                         + QStringLiteral(" sent successfully"));
        return true;
    }
    LogResponseErrors(log, *response, LogLines::ErrorLevel);
    appendFatalText(ExchangeFailureText(*response));
    return false;
}

void RecordStepError(LogLines &log,
                     const QString &procedure,
                     const std::function<void(const QString &)> &appendFatalText)
{
    // The snapshot is taken first, because the rollback and the logging below can raise errors of
    // their own, and both the log line and the fatal text need the step's error.
    ErrorPersist &snapshot = ErrorPersist::Instance();
    snapshot.Load();
    try {
        // The step's error may be the very one for a missing database, and then there is nothing
        // to roll back.
        if (CurrentDatabase)
            CurrentDatabase->RollbackAll();
        log.AddToLog(LogLines::ErrorLevel, snapshot.Description());
        appendFatalText(snapshot.Description());
    } catch (...) {
        // This is the error of the failed clean-up, not the step's error held in the snapshot.
        const QString description = CurrentAppError().Description();
        const QString prompt = QStringLiteral("Error reported in error handler of ") + procedure
                               + QStringLiteral(".  Data is probably unreliable");
        try {
            TellUserError(prompt + QLatin1Char('.'), description);
        } catch (...) {
            // The fatal text below still tells the run what happened.
        }
        appendFatalText(prompt + QStringLiteral(": ") + description);
    }
}

} // namespace Quarn

#include "link/TransmissionStep.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/QuarnUtils.h"
#include "store/CDataBase.h"
#include "store/ErrorPersist.h"
#include "store/LogLines.h"

namespace Quarn {

CDataBase &TransmissionDatabase()
{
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

void RecordStepError(LogLines &log,
                     const QString &procedure,
                     const std::function<void(const QString &)> &appendFatalText)
{
    ErrorPersist &snapshot = ErrorPersist::Instance();
    snapshot.Load();
    try {
        if (CurrentDatabase)
            CurrentDatabase->RollbackAll();
        log.AddToLog(LogLines::ErrorLevel, snapshot.Description());
        appendFatalText(snapshot.Description());
    } catch (...) {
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

/*
 * Tells the server, in two separate exchanges, the highest control references held in the
 * database. RunSeedControlReferences reads both numbers, sends each through
 * SendSeedControlReference and logs the outcome; NewSeedControlReferenceRequest builds the message
 * that is handed to the transport. The caller's log serves both for progress lines and as the
 * request's logger, so it must outlive the call.
 */
#include "link/QuarnSeedControlReferences.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/LoggingGlobals.h"
#include "link/LinkLog.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/QuarnTransport.h"
#include "link/QuarnUtils.h"
#include "records/DebitStatements.h"
#include "records/VQ7Responses.h"
#include "store/CDataBase.h"
#include "store/ErrorPersist.h"
#include "store/LogLines.h"

namespace Quarn {

bool RunSeedControlReferences(LogLines &log)
{
    ErrorPersist &snapshot = ErrorPersist::Instance();
    snapshot.Clear();
    bool result = false;
    try {
        log.AddToLog(LogLines::DetailLevel, ProcessDescription(QStringLiteral("SCTL")));
        const bool testMode = ApplicationSettings::Instance().RunInTestMode();
        DebitStatements statements;
        statements.SetDataSource(CurrentDatabase, testMode);
        VQ7Responses responses;
        responses.SetDataSource(CurrentDatabase, testMode);
        // Both numbers are read before anything is sent, so a failing database read sends neither
        // seed.
        const qint32 highestResponse = responses.GetMaxControlReference();
        const qint32 highestStatement = statements.GetMaxControlReference();

        if (SendSeedControlReference(log, QStringLiteral("SeedVQ7CtrlRef"), highestResponse)) {
            log.AddToLog(LogLines::DetailLevel,
                         QStringLiteral("VQ7 Ctrl seeded with: ")
                             + QString::number(highestResponse));
            if (SendSeedControlReference(log, QStringLiteral("SeedDebCtrlRef"), highestStatement)) {
                log.AddToLog(LogLines::DetailLevel,
                             QStringLiteral("Debit Ctrl seeded with: ")
                                 + QString::number(highestStatement));
                result = true;
            }
        }
    } catch (...) {
        snapshot.Load();
        // A second failure, this time in the log, must not leave the handler, since callers count
        // on this function to raise nothing.
        try {
            log.AddToLog(LogLines::ErrorLevel, snapshot.Description());
        } catch (...) {
            // The caller's run ends it; a line that cannot be added is lost.
        }
        result = false;
    }
    snapshot.Clear();
    return result;
}

bool SendSeedControlReference(LogLines &log, const QString &messageType, qint32 controlReference)
{
    const auto response = SendQuarnRequest(
        NewSeedControlReferenceRequest(messageType, controlReference, &log), false);
    // Only "ACK" counts; a "WARN" answers false as well. The header is used without a null test,
    // so each reply must carry one; a refused exchange gets its header when the error "OX001" is
    // recorded.
    if (response->GetHeader()->ResponseType() == QLatin1String("ACK"))
        return true;
    LogResponseErrors(log, *response, LogLines::ErrorLevel);
    return false;
}

std::shared_ptr<QuarnRequest> NewSeedControlReferenceRequest(const QString &messageType,
                                                             qint32 controlReference,
                                                             LogLines *logger)
{
    auto request = std::make_shared<QuarnRequest>();
    request->AddHeader(NewQuarnRequestHeader(messageType));
    // The number goes into the body, where 0 is written too; a request header leaves out a control
    // reference of 0. Digits and a sign need no escaping.
    request->AddNewBodyLine(QStringLiteral("<ControlReference>") + QString::number(controlReference)
                            + QStringLiteral("</ControlReference>"));
    request->SetLogger(logger);
    return request;
}

} // namespace Quarn

#include "link/QuarnCommsTest.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/LoggingGlobals.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/QuarnTransport.h"
#include "link/QuarnUtils.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/ErrorPersist.h"
#include "store/LogLines.h"

namespace Quarn {

namespace {
const QString ProcessCode = QStringLiteral("QCOMST");
}

bool RunQuarnCommsTest(LogLines &log)
{
    ErrorPersist &snapshot = ErrorPersist::Instance();
    bool result = false;
    bool failed = false;
    snapshot.Clear();
    try {
        log.SetDataSource(CurrentDatabase);
        log.BeginLogging(ProcessCode,
                         ProcessDescription(ProcessCode),
                         CurrentUser ? CurrentUser->UserName() : QString());
        result = SendCommsTest(log);
    } catch (...) {
        snapshot.Load();
        failed = true;
    }

    try {
        if (failed) {
            log.AddToLog(LogLines::ErrorLevel, snapshot.Description());
            result = false;
        }
        log.EndLogging();
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUserError(QStringLiteral("Error reported in error handler of RunQuarnCommsTest.  Data "
                                     "is probably unreliable."),
                      error.Description());
        result = false;
    }
    snapshot.Clear();
    return result;
}

bool SendCommsTest(LogLines &log)
{
    const auto response = SendQuarnRequest(NewCommsTestRequest(&log), true);
    const QString type = response->GetHeader()->ResponseType();
    if (type == QLatin1String("ACK"))
        return true;

    const bool warned = type == QLatin1String("WARN");
    const QuarnErrorMessages &errors = response->GetErrors();
    for (int position = 1; position <= errors.Count(); ++position) {
        const QuarnErrorMessage &error = errors.Item(position);
        log.AddToLog(warned ? LogLines::WarningLevel : LogLines::ErrorLevel,
                     error.ErrorCode + QLatin1Char(':') + error.ErrorDescription);
    }
    return warned;
}

std::shared_ptr<QuarnRequest> NewCommsTestRequest(LogLines *logger)
{
    auto header = NewQuarnRequestHeader(QStringLiteral("CommsTest"));
    header->SetIsTest(false);
    auto request = std::make_shared<QuarnRequest>();
    request->AddHeader(header);
    request->SetLogger(logger);
    return request;
}

} // namespace Quarn

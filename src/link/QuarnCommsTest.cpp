/*
 * Sends one test message to the server and reduces the reply to yes or no. RunQuarnCommsTest wraps
 * SendCommsTest in a logged run, and SendCommsTest grades the reply to the request from
 * NewCommsTestRequest by its type.
 */
#include "link/QuarnCommsTest.h"

#include "link/LinkLog.h"
#include "link/LinkProcess.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/QuarnTransport.h"
#include "link/QuarnUtils.h"
#include "store/LogLines.h"

namespace Quarn {

namespace {
const QString ProcessCode = QStringLiteral("QCOMST");
}

bool RunQuarnCommsTest(LogLines &log)
{
    bool result = false;
    const bool clean =
        RunLinkProcess(log, ProcessCode, QStringLiteral("RunQuarnCommsTest"), nullptr, [&] {
            result = SendCommsTest(log);
        });
    // If the exchange throws before the assignment, result is still false; a good reply counts
    // only when the run itself also ended cleanly.
    return clean && result;
}

bool SendCommsTest(LogLines &log)
{
    const auto response = SendQuarnRequest(NewCommsTestRequest(&log), true);
    const QString type = response->GetHeader()->ResponseType();
    if (type == QLatin1String("ACK"))
        return true;

    const bool warned = type == QLatin1String("WARN");
    LogResponseErrors(log, *response, warned ? LogLines::WarningLevel : LogLines::ErrorLevel);
    return warned;
}

std::shared_ptr<QuarnRequest> NewCommsTestRequest(LogLines *logger)
{
    auto header = NewQuarnRequestHeader(QStringLiteral("CommsTest"));
    // Set explicitly, whatever NewQuarnRequestHeader left in the flag.
    header->SetIsTest(false);
    auto request = std::make_shared<QuarnRequest>();
    request->AddHeader(header);
    request->SetLogger(logger);
    return request;
}

} // namespace Quarn

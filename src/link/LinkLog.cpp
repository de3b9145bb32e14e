#include "link/LinkLog.h"

#include "link/QuarnResponse.h"
#include "reference/User.h"
#include "store/LogLines.h"

namespace Quarn {

QString ProcessUserName()
{
    return CurrentUser ? CurrentUser->UserName() : QString();
}

void LogResponseErrors(LogLines &log, const QuarnResponse &response, qint32 level)
{
    for (const QuarnErrorMessage &error : response.GetErrors().Items())
        log.AddToLog(level, error.ErrorCode + QLatin1Char(':') + error.ErrorDescription);
}

} // namespace Quarn

/*
 * Connects an exchange with its log: the errors of a reply go in as lines, and the failures logged
 * in a run come back out as text for display.
 */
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

QString LoggedErrors(const LogLines &log)
{
    QStringList errors;
    for (const auto &line : log) {
        // Matches the two levels exactly, so warnings and progress stay out; a run without
        // failures gives an empty string.
        if (line->EventCode() == LogLines::ErrorLevel || line->EventCode() == LogLines::FatalLevel)
            errors.append(line->EventText());
    }
    return errors.join(QLatin1Char('\n'));
}

} // namespace Quarn

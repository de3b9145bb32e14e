#pragma once

#include "link/QuarnResponse.h"
#include "store/LogLines.h"

#include <QString>
#include <QStringList>

// Replies and log runs as texts that a test can compare in one line.

namespace Quarn {

// Each error of the reply as its code, "|" and its description, in order.
inline QStringList ErrorsOf(const QuarnResponse &response)
{
    QStringList errors;
    for (const QuarnErrorMessage &error : response.GetErrors().Items())
        errors.append(error.ErrorCode + QLatin1Char('|') + error.ErrorDescription);
    return errors;
}

// "ACK", "WARN" or "ERR"; empty before the reply was read.
inline QString ResponseTypeOf(const QuarnResponse &response)
{
    return response.GetHeader() ? response.GetHeader()->ResponseType() : QString();
}

// The texts of the run's lines of one level (64 the details, 256 the errors), in order.
inline QStringList LogTexts(const LogLines &log, qint16 level)
{
    QStringList texts;
    for (const auto &line : log) {
        if (line->EventCode() == level)
            texts.append(line->EventText());
    }
    return texts;
}

} // namespace Quarn

#pragma once

#include "link/QuarnResponse.h"
#include "store/LogLines.h"

#include <QString>
#include <QStringList>
#include <QtTest>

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

// A run of its own: its start line (level 8) names the process and the user,
// and its last line is the end line (level 16).
inline void CheckProcessRun(const LogLines &log,
                            const QString &processCode,
                            const QString &description,
                            const QString &userName)
{
    QVERIFY(log.Count() >= 2);
    const auto start = *log.begin();
    QCOMPARE(start->EventCode(), qint16(8));
    QCOMPARE(start->ProcessCode(), processCode);
    QCOMPARE(start->EventText(), description);
    QCOMPARE(start->UserName(), userName);
    QCOMPARE(log.Item(log.Count())->EventCode(), qint16(16));
}

} // namespace Quarn

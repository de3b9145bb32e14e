/*
 * Runs a piece of work in two guarded stages: the first begins the log run and does the work, the
 * second cleans up whether or not that failed. The ErrorPersist singleton carries the error from
 * one stage to the other, so it is cleared on entry and again before returning.
 */
#include "link/LinkProcess.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/LoggingGlobals.h"
#include "link/CommsLockHolder.h"
#include "link/LinkLog.h"
#include "store/CDataBase.h"
#include "store/ErrorPersist.h"
#include "store/LogLines.h"

namespace Quarn {

bool RunLinkProcess(LogLines &log,
                    const QString &processCode,
                    const QString &procedureName,
                    CommsLockHolder *lock,
                    const std::function<void()> &work,
                    const std::function<void()> &onError)
{
    ErrorPersist &snapshot = ErrorPersist::Instance();
    snapshot.Clear();
    bool succeeded = true;
    try {
        log.SetDataSource(CurrentDatabase);
        log.BeginLogging(processCode, ProcessDescription(processCode), ProcessUserName());
        work();
    } catch (...) {
        // Taken inside the handler, because the exception is gone by the time the clean-up below
        // needs its text.
        snapshot.Load();
        succeeded = false;
    }

    try {
        if (!succeeded) {
            // Comes before EndLogging saves the lines, so a rollback done here does not take them
            // with it.
            if (onError)
                onError();
            log.AddToLog(LogLines::ErrorLevel, snapshot.Description());
        }
        if (lock && lock->IsHeld() && !lock->Release()) {
            log.AddToLog(LogLines::ErrorLevel,
                         QStringLiteral("Could not clear lock for communications"));
            succeeded = false;
        }
        log.EndLogging();
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUserError(QStringLiteral("Error reported in error handler of ") + procedureName
                          + QStringLiteral(".  Data is probably unreliable."),
                      error.Description());
        succeeded = false;
    }
    snapshot.Clear();
    return succeeded;
}

} // namespace Quarn

/*
 * Compares an environment variable with a step's name and raises a signal on an exact match;
 * StopOrPauseAtStep tests for the kill before the pause.
 */
#include "foundation/CrashTestStop.h"

#include <QByteArray>

#include <csignal>

namespace Quarn {

void StopAtStepWhenAsked(const char *variable, const char *step)
{
    const QByteArray asked = qgetenv(variable);
    if (!asked.isEmpty() && asked == step)
        std::raise(SIGKILL);
}

void StopOrPauseAtStep(const char *step)
{
    StopAtStepWhenAsked("QUARN_STOP_AT", step);
    const QByteArray asked = qgetenv("QUARN_PAUSE_AT");
    if (!asked.isEmpty() && asked == step)
        std::raise(SIGSTOP);
}

} // namespace Quarn

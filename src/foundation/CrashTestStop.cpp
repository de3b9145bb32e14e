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

} // namespace Quarn

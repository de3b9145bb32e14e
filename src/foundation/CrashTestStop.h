#pragma once

namespace Quarn {

// For the crash tests only: when the environment variable names this step,
// the process is killed here, as a crash or a kill would stop it. Does
// nothing otherwise.
void StopAtStepWhenAsked(const char *variable, const char *step);

} // namespace Quarn

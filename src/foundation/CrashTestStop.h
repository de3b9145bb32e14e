#pragma once

namespace Quarn {

// For the crash tests only: when the environment variable names this step,
// the process is killed here, as a crash or a kill would stop it. Does
// nothing otherwise.
void StopAtStepWhenAsked(const char *variable, const char *step);

// For the tests of work that another program may race (a producer writing
// to a file being imported): QUARN_STOP_AT naming the step kills the
// process there, as above; QUARN_PAUSE_AT naming it stops the process there
// (SIGSTOP) until the test, having acted at that very moment, continues it
// (SIGCONT). Does nothing otherwise.
void StopOrPauseAtStep(const char *step);

} // namespace Quarn

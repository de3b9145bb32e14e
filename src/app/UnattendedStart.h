#pragma once

namespace Quarn {

// Whether this start asks for an unattended run, by a switch or by the
// settings: after the start, the flags say so.
bool UnattendedRunRequested();

// From the program's start on, the error and fatal lines of the runs of the
// automatic running mode, and each run's summary, go to standard error as
// well, with the passwords the program holds masked.
void EchoUnattendedRunErrors();
// The server password joins the masked texts once the database is open.
void MaskServerPasswordInEcho();

// An unattended start on an installation whose set-up is not complete
// cannot go on: set-up needs a person at the screen, and a scheduled job
// that waited for one would wait for ever and could block the runs after
// it. Records the refusal as a fatal line of an "AUTOEXEC" run (which the
// echo writes to standard error; when the log cannot be written, the line
// goes there all the same) and returns true. False for any other start.
bool RefuseUnattendedStartBeforeSetup();

} // namespace Quarn

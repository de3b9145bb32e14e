#pragma once

#include "store/TestModeSnapshot.h"

#include <QString>

#include <functional>

namespace Quarn {

// Leaving the installation's test mode, after the save has stored the live
// mode. Start-up kept the installation as it was before test use began: the
// snapshot files "QUARN.MDB.vg.MDB" and "QUARN.INI.vg" in the program folder.

// Puts the snapshot back in place of the database and the settings file:
// the program's database connection is closed, the snapshot database is
// marked live, then the files are put back as one unit across a crash
// (PutTestModeSnapshotBack). Returns an empty text, or the first failure
// (nothing after it is done). The connection stays closed: the program must
// end.
QString RestoreTestModeSnapshot();

// Deletes every test enquiry, response and statement, in one transaction.
void RemoveTestData();

// What leaving test mode asks and does: with a snapshot, the question whether
// to go back to it (OK puts it back, tells the outcome and ends the
// program); without one, the question whether to remove the test data.
// Returns true when the program is ending.
bool LeaveTestMode();

// How the program ends at once, leaving its windows as they are: the
// application quits its event loop. Tests put a watch in its place; an
// empty function restores the default.
void SetProgramStop(std::function<void()> stop);
void StopProgram();

} // namespace Quarn

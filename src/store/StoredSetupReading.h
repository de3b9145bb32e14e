#pragma once

#include "store/StartupServices.h"

namespace Quarn {

// What the database the settings name records of the installation's set-up,
// read the way the program reads its database: through a connection that
// may write, so that SQLite puts back a change that a program stopped in the
// middle of (the file is then as it was before that change: the reading
// itself writes nothing), and waiting for a program that holds the file for
// as long as the program's own connection waits (its series of attempts).
// What still cannot be read after that (busy past the whole wait, a change
// left half-done that this account may not put back, damaged, missing, no
// database) is Unreadable, with why and what to do.
StoredSetup ReadStoredSetup();

} // namespace Quarn

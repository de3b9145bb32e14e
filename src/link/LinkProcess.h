#pragma once

#include <QString>

#include <functional>

namespace Quarn {

class CommsLockHolder;
class LogLines;

// The frame of a process of the server link that logs a run of its own:
// binds the log to the program's database and begins the run under the
// process code, its description and the logged-on user, then does the work.
// Whatever the work does, the run ends:
// - an error of the work is taken into the error snapshot; onError runs
//   (to roll back), then the error's text is logged at level 256;
// - a lock the holder still holds is given back, and a release that leaves
//   it held is logged at level 256 as "Could not clear lock for
//   communications";
// - the run is ended, which saves its lines.
// When this clean-up itself fails, the box "Error reported in error handler
// of <procedure>.  Data is probably unreliable." shows the failure's text.
// Raises nothing. True when the work ended without error and every step of
// the clean-up succeeded.
bool RunLinkProcess(LogLines &log,
                    const QString &processCode,
                    const QString &procedureName,
                    CommsLockHolder *lock,
                    const std::function<void()> &work,
                    const std::function<void()> &onError = {});

} // namespace Quarn

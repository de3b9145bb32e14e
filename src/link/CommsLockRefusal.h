#pragma once

#include <QString>

namespace Quarn {

class CommsLock;

// Why a run could not take the communications lock and what frees it, on
// one line: "Could not lock the communications to run <what>", then, when
// the lock as loaded names its holder, who holds it, on which computer and
// since when; whether the copy that took it is proven to have ended (a lock
// has no time-out, so one left by a crash stops every run until somebody
// frees it), still runs, or cannot be told from here; and how to free it.
QString CommsLockRefusalText(const QString &what, const CommsLock &lock);

} // namespace Quarn

#pragma once

#include <QString>

namespace Quarn {

// A process of this computer written down so that a later process can tell
// whether it has ended: the system it ran in, that system's boot, its
// process namespace, its number and the moment it started (a number the
// kernel gives again to a later process comes with another start).
// "<machine id>:<boot id>:<namespace>:<process>:<start>"; empty where this
// system does not tell them.
QString ThisProcessMark();

// The process number of a mark; 0 for text that is no mark.
qint64 MarkedProcessId(const QString &mark);

enum class MarkedProcessState {
    // Its process runs.
    Running,
    // Its process no longer runs in this boot of the computer.
    Ended,
    // The computer has started again since the mark was made.
    EndedWithTheBoot,
    // Nothing proves either: another computer's mark, another namespace, a
    // text that is no mark, a process table this one cannot read.
    Unknown,
};

// Only what the kernel proves counts: an ended process is one whose number
// is free or taken by a process that started at another moment.
MarkedProcessState StateOfMarkedProcess(const QString &mark);

} // namespace Quarn

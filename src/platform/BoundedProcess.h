#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Quarn {

// What a child process may take before it is stopped.
struct BoundedProcessLimits
{
    // Wall-clock time; the child is killed when it runs longer.
    int Seconds = 10;
    // Its address space (RLIMIT_AS); 0: no limit.
    qint64 MemoryBytes = 0;
    // The largest file it may write (RLIMIT_FSIZE); 0: no limit.
    qint64 FileBytes = 0;
    // What it may write to standard error; the child is killed beyond.
    qint64 ErrorOutputBytes = 64 * 1024;
};

// How a bounded child process ended.
struct BoundedProcessResult
{
    // Empty when it started; else why not.
    QString StartFailure;
    bool TimedOut = false;
    bool ErrorOutputOverflowed = false;
    // The signal that ended it; 0 when it exited.
    int Signal = 0;
    int ExitCode = -1;
    // The first kilobytes of standard output and standard error.
    QByteArray Output;
    QByteArray ErrorOutput;

    // Exited by itself with 0, within its limits.
    bool Succeeded() const
    {
        return StartFailure.isEmpty() && !TimedOut && !ErrorOutputOverflowed && Signal == 0
               && ExitCode == 0;
    }
};

// Runs a program with the arguments and an empty environment, standard input
// from /dev/null, no file of this process open in it, and no core dump, and
// waits for its end within the limits. The calling thread blocks meanwhile.
// The child is killed when this process ends first, however it ends (it is
// bound to the calling thread, which waits for it).
BoundedProcessResult RunBoundedProcess(const QString &program,
                                       const QStringList &arguments,
                                       const BoundedProcessLimits &limits);

} // namespace Quarn

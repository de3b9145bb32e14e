/*
 * Builds the refusal text in stages from what the lock object last read: the holder first, then an
 * ending chosen by the state of the process that took the lock. The advice on freeing it is
 * composed once and shared by the endings for an ended and for an unknown process, while a running
 * one gets the advice to wait.
 */
#include "link/CommsLockRefusal.h"

#include "foundation/DateText.h"
#include "foundation/Utils.h"
#include "store/CommsLock.h"

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

QString ProcessNumbers(const QList<qint64> &processes)
{
    QStringList numbers;
    for (const qint64 process : processes)
        numbers << QString::number(process);
    // Exactly one number takes the singular: 4312 alone reads "process 4312", while 4312 and 977
    // read "processes 4312, 977".
    return (processes.size() == 1 ? u"process "_s : u"processes "_s) + numbers.join(u", "_s);
}

} // namespace

QString CommsLockRefusalText(const QString &what, const CommsLock &lock)
{
    QString text = u"Could not lock the communications to run "_s + what;
    const QString holder = lock.LockedBy();
    // The later sentences all name the holder, so without one the text ends after the first
    // clause.
    if (holder.isEmpty())
        return text;
    const QString computer = lock.ComputerName();
    const bool here = computer.compare(ComputerName(), Qt::CaseInsensitive) == 0;
    text += u": "_s + holder + u" on "_s
            + (here ? u"this computer ("_s + computer + u')' : u"the computer "_s + computer)
            + u" has held them since "_s
            + FormatDateText(lock.LockedOn().toDateTime(), u"dd mmm yyyy hh:nn:ss"_s)
            + u", so this run sent and received nothing."_s;
    const QString freeIt =
        u"free the lock with \"Unlock now\" under Communications Lock on the Quarn Service tab "
        "of Admin Functions, or have "_s
        + holder + u" run Send & Receive on "_s + computer + u", which frees it at its end."_s;

    const CommsLock::HolderProcesses processes = lock.HolderProcessesState();
    switch (processes.state) {
    case MarkedProcessState::Running:
        return text + u" The copy of Quarn that holds them still runs ("_s
               + ProcessNumbers(processes.processes)
               + u" on this computer): the next run tries again, and goes on once that copy has "
                 "freed the lock."_s;
    // Both states prove the holder gone and differ only in the evidence quoted: process numbers
    // for Ended, the restart of the computer for EndedWithTheBoot.
    case MarkedProcessState::Ended:
    case MarkedProcessState::EndedWithTheBoot:
        return text + u" The copy of Quarn that took the lock has ended without freeing it ("_s
               + (processes.state == MarkedProcessState::Ended
                      ? ProcessNumbers(processes.processes)
                            + (processes.processes.size() == 1 ? u" no longer runs"_s
                                                               : u" no longer run"_s)
                      : u"it ran before this computer last started"_s)
               + u"), and a lock has no time-out: every run stops here until it is freed. To go "
                 "on, "_s
               + freeIt;
    // Leaves the switch for the cautious ending below, which asks the reader to make sure no copy
    // is exchanging before freeing the lock.
    case MarkedProcessState::Unknown:
        break;
    }
    return text + u" Every run stops here while the lock is held. If no copy of Quarn on "_s
           + computer + u" is exchanging with the Quarn service for "_s + holder
           + u" now (a copy stopped by a crash or a power cut leaves its lock behind), "_s + freeIt;
}

} // namespace Quarn

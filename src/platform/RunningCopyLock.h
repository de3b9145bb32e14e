#pragma once

#include "platform/FolderEntries.h"

#include <QString>

namespace Quarn {

// The lock that keeps a second copy of the program from working on the same
// program folder. It is held on an open descriptor of a plain file, so the
// kernel lets it go however its holder ends (a crash, a kill, a power cut):
// whatever file an earlier copy left, empty or old, proves nothing until a
// live copy holds it.
class RunningCopyLock
{
public:
    enum class Outcome {
        // This copy holds the lock until it ends.
        Held,
        // A live copy holds it.
        HeldByAnotherCopy,
        // No copy can start: something that is no lock file of ours stands
        // at the name (a link, a folder, a pipe, a file with other names),
        // or the file cannot be made, opened or locked (another account's
        // file this one cannot read, a folder it cannot write, a file system
        // without locks). Refusal says what and what to do: without the lock
        // nothing would keep two copies apart.
        Refused,
    };

    // How the lock is taken on the open file: flock, unless a test puts
    // a file system without locks in its place.
    using LockCall = int (*)(int descriptor, int operation);

    // The file stays when the lock goes: removing it would let a copy that
    // opened it just before lock a file that no longer has the name, beside
    // one that makes it anew.
    // whatItKeeps says, for the refusals, what the lock keeps apart ("a
    // second copy of Quarn from working on the same program folder" unless
    // given), as an administrator who finds the file reads it.
    explicit RunningCopyLock(QString path, LockCall lockCall = nullptr, QString whatItKeeps = {});
    RunningCopyLock(const RunningCopyLock &) = delete;
    RunningCopyLock &operator=(const RunningCopyLock &) = delete;

    Outcome Take();
    bool IsHeld() const { return m_descriptor.IsOpen(); }
    // What stands at the name, or why the lock cannot be had, and what to do
    // about it, for Outcome::Refused.
    QString Refusal() const { return m_refusal; }
    QString Path() const { return m_path; }

private:
    Outcome Refuse(const QString &refusal);
    static QString RunningCopyLockKeeps();
    QString WhatTheLockIs() const;

    QString m_path;
    LockCall m_lockCall;
    QString m_whatItKeeps;
    QString m_refusal;
    Descriptor m_descriptor;
};

} // namespace Quarn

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
        // Something that is no lock file of ours stands at the name (a link,
        // a folder, a pipe, a file with other names): Refusal says what.
        Refused,
        // The file cannot be made or opened (a folder this account cannot
        // write): nothing is held, and the start goes on.
        NotMade,
    };

    // The file stays when the lock goes: removing it would let a copy that
    // opened it just before lock a file that no longer has the name, beside
    // one that makes it anew.
    explicit RunningCopyLock(QString path);
    RunningCopyLock(const RunningCopyLock &) = delete;
    RunningCopyLock &operator=(const RunningCopyLock &) = delete;

    Outcome Take();
    bool IsHeld() const { return m_descriptor.IsOpen(); }
    // What stands at the name and what to do about it, for Outcome::Refused.
    QString Refusal() const { return m_refusal; }
    QString Path() const { return m_path; }

private:
    QString m_path;
    QString m_refusal;
    Descriptor m_descriptor;
};

} // namespace Quarn

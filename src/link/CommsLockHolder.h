#pragma once

#include "store/CommsLock.h"

#include <QString>

#include <memory>

namespace Quarn {

class CDataBase;

// The communications lock as one process of the server link holds it, for
// one user. Release gives it back and tells whether that worked; whatever
// ends the process, the holder gives back a lock it still holds when it goes.
class CommsLockHolder
{
public:
    explicit CommsLockHolder(const QString &userName);
    ~CommsLockHolder();
    CommsLockHolder(const CommsLockHolder &) = delete;
    CommsLockHolder &operator=(const CommsLockHolder &) = delete;

    // Takes the lock on the database; held by another user or computer it
    // raises 0x80040078 "Could not aquire Communications lock". Refused the
    // same way while an exchange with the server waits for its reply: the
    // same user on this computer takes the lock again without hindrance, so
    // this process would otherwise free the lock under the one that waits.
    void Acquire(std::shared_ptr<CDataBase> database);

    bool IsHeld() const { return m_lock.IsLockedByMe(); }
    // The lock as last read: after a refusal, its holder.
    const CommsLock &Lock() const { return m_lock; }

    // Gives a held lock back; false when it is still held afterwards.
    [[nodiscard]] bool Release();

private:
    CommsLock m_lock;
    QString m_userName;
};

} // namespace Quarn

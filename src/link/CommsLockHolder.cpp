/*
 * Ties the communications lock to an object's lifetime: Acquire takes it, and Release or the
 * destructor gives it back. Whether it is held is asked of the lock object each time, so there is
 * no second flag to keep in step.
 */
#include "link/CommsLockHolder.h"

#include "foundation/AppError.h"
#include "link/QuarnTransport.h"

namespace Quarn {

CommsLockHolder::CommsLockHolder(const QString &userName)
    : m_userName(userName)
{}

CommsLockHolder::~CommsLockHolder()
{
    // Releasing reports nothing; the process has already logged what it could.
    if (IsHeld())
        m_lock.ReleaseCommsLock(m_userName);
}

void CommsLockHolder::Acquire(std::shared_ptr<CDataBase> database)
{
    // Tested before the lock is touched, so a refusal here leaves m_lock as it was.
    if (IsQuarnExchangeInProgress())
        throw AppError(
            AppErrorOffset::LockHeld,
            QStringLiteral("Could not aquire ")
                + CommsLock::LockTypeToString(static_cast<qint32>(CommsLockType::Communications))
                + QStringLiteral(" lock (") + ExchangeRefusedText + QLatin1Char(')'),
            QStringLiteral("AquireCommsLock"));
    m_lock.AquireCommsLock(m_userName, std::move(database));
}

bool CommsLockHolder::Release()
{
    if (IsHeld())
        m_lock.ReleaseCommsLock(m_userName);
    return !IsHeld();
}

} // namespace Quarn

#include "store/DatabaseInUse.h"

#include "foundation/HeldInput.h"
#include "platform/Accounts.h"
#include "store/CDataBase.h"

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// The bytes SQLite locks in a database file (its pending, reserved and
// shared locks): a program that writes or reads it holds some of them.
constexpr qint64 LockBytesStart = 0x40000000;
constexpr qint64 LockBytesLength = 512;

DatabaseWaitRanOut &InstalledHandler()
{
    static DatabaseWaitRanOut handler;
    return handler;
}

} // namespace

int DatabaseWaitSeconds()
{
    return CDataBase::MaximumAttempts * CDataBase::RetryPauseMilliseconds / 1000;
}

QString DatabaseInUseText(const QString &path, const QString &engineWords, bool waited)
{
    const QString holder = HolderOfLock(path, LockBytesStart, LockBytesLength);
    const QString text = u"the database "_s + path + u" is in use by another program ("_s
                         + (holder.isEmpty() ? engineWords : holder) + u")"_s;
    if (!waited)
        return text + u"."_s;
    return text + u" and still was after the "_s + QString::number(DatabaseWaitSeconds())
           + u" seconds Quarn waits for it."_s;
}

void SetDatabaseWaitRanOut(DatabaseWaitRanOut handler)
{
    InstalledHandler() = std::move(handler);
}

void ReportDatabaseWaitRanOut(const QString &inUse)
{
    NoteDatabaseWaitRanOut(inUse);
    // A copy: the handler may remove itself.
    const DatabaseWaitRanOut handler = InstalledHandler();
    if (handler)
        handler(inUse);
}

} // namespace Quarn

#pragma once

#include "platform/ProcessMark.h"
#include "store/StoredRecord.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace Quarn {

enum class CommsLockType : qint32 {
    None = 0,
    Communications = 1,
    Administration = 2,
    BulkUpdate = 4,
};

// A lock shared between the computers of one installation: the row of its
// type in COMMSLOCK, held while LockedBy names a user. Locks are advisory and
// have no time-out.
class CommsLock : public StoredRecord
{
public:
    enum Column {
        IdColumn,
        ComputerNameColumn,
        LockedByColumn,
        LockedOnColumn,
        LockTypeColumn,
        ColumnCount
    };
    static const RecordDefinition &Definition();

    CommsLock();

    // "Communications", "Administration", "Bulk Update", "" for 0, else "Unknown".
    static QString LockTypeToString(qint32 lockType);

    QString ID() const { return TextField(IdColumn); }
    // This object took the lock and has not released it.
    bool IsLockedByMe() const { return m_isLockedByMe; }
    qint32 LockType() const { return Int32Field(LockTypeColumn); }
    void SetLockType(qint32 lockType) { SetField(LockTypeColumn, lockType); }
    QString LockedBy() const { return TextField(LockedByColumn); }
    void SetLockedBy(const QString &userName) { SetField(LockedByColumn, userName); }
    QString ComputerName() const { return TextField(ComputerNameColumn); }
    void SetComputerName(const QString &computerName)
    {
        SetField(ComputerNameColumn, computerName);
    }
    // The date and time the lock was taken, or Null.
    QVariant LockedOn() const { return Field(LockedOnColumn); }
    void SetLockedOn(const QVariant &lockedOn) { SetField(LockedOnColumn, lockedOn); }

    // Take the lock for the user on this computer. The holder may take it
    // again without a write. Held by anyone else: 0x80040078 "Could not
    // aquire <type> lock", the object showing the holder; another computer
    // writing the row first: 0x80040064. An empty dataSource keeps the bound
    // database.
    void AquireCommsLock(const QString &userName, std::shared_ptr<CDataBase> dataSource = {});
    void AquireAdminLock(const QString &userName, std::shared_ptr<CDataBase> dataSource = {});
    // Free the lock when this user on this computer holds it; nothing is
    // reported, IsLockedByMe staying true shows that it did not happen.
    void ReleaseCommsLock(const QString &userName, std::shared_ptr<CDataBase> dataSource = {});
    void ReleaseAdminLock(const QString &userName, std::shared_ptr<CDataBase> dataSource = {});
    // Free the lock of the type whoever holds it.
    void ForceClearLock(CommsLockType lockType, std::shared_ptr<CDataBase> dataSource = {});

    // Reads the row of the type; the defaults when there is none.
    void Load(CommsLockType lockType);

    // What the processes recorded for the holder of the lock as loaded
    // prove: Running while any of them runs, Ended (or EndedWithTheBoot)
    // once each of them has, Unknown for another computer's lock, one taken
    // without a record, or a record that cannot be read.
    struct HolderProcesses
    {
        MarkedProcessState state = MarkedProcessState::Unknown;
        // Those that run when one does, else every one recorded.
        QList<qint64> processes;
    };
    HolderProcesses HolderProcessesState() const;

private:
    void AcquireLock(CommsLockType lockType,
                     const QString &userName,
                     std::shared_ptr<CDataBase> dataSource);
    void ReleaseLock(CommsLockType lockType,
                     const QString &userName,
                     std::shared_ptr<CDataBase> dataSource);
    bool HeldBy(CommsLockType lockType, const QString &userName) const;
    // The record of the holder's processes for the row as loaded; empty when
    // the row has changed since or has none.
    QStringList RecordedHolderProcesses() const;
    // Records this process among the holders of the row as loaded: alone
    // after taking the lock, added to those there when taking it again.
    void RecordThisProcess(bool alone);

    bool m_isLockedByMe = false;
};

} // namespace Quarn

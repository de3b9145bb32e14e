#include "store/CommsLock.h"

#include "foundation/Utils.h"
#include "store/CDataBase.h"

#include <QScopeGuard>

namespace Quarn {

const RecordDefinition &CommsLock::Definition()
{
    static const RecordDefinition definition{
        "COMMSLOCK",
        IdColumn,
        KeyRule::FromKeyTable,
        ColumnsOf<ColumnCount>({
            {.Name = "Id", .Use = ColumnUse::InsertOnly},
            {.Name = "ComputerName", .Compare = Comparison::NoCase},
            {.Name = "LockedBy", .Compare = Comparison::NoCase},
            {.Name = "LockedOn", .Type = FieldType::DateTime},
            {.Name = "LockType", .Type = FieldType::Int32},
        })};
    return definition;
}

CommsLock::CommsLock()
    : StoredRecord(Definition())
{}

QString CommsLock::LockTypeToString(qint32 lockType)
{
    switch (static_cast<CommsLockType>(lockType)) {
    case CommsLockType::None:
        return QString();
    case CommsLockType::Communications:
        return QStringLiteral("Communications");
    case CommsLockType::Administration:
        return QStringLiteral("Administration");
    case CommsLockType::BulkUpdate:
        return QStringLiteral("Bulk Update");
    }
    return QStringLiteral("Unknown");
}

void CommsLock::Load(CommsLockType lockType)
{
    // The type has one row (a unique index); the order only makes the read
    // the same on every computer should a file without the index hold more.
    LoadFirstRow("SELECT * FROM COMMSLOCK WHERE LockType="
                 + Sql::Integer(static_cast<qint32>(lockType)) + " ORDER BY Id");
}

bool CommsLock::HeldBy(CommsLockType lockType, const QString &userName) const
{
    return ComputerName().compare(Quarn::ComputerName(), Qt::CaseInsensitive) == 0
           && LockedBy().compare(userName, Qt::CaseInsensitive) == 0
           && LockType() == static_cast<qint32>(lockType);
}

void CommsLock::AcquireLock(CommsLockType lockType,
                            const QString &userName,
                            std::shared_ptr<CDataBase> dataSource)
{
    m_isLockedByMe = false;
    if (dataSource)
        SetDataSource(std::move(dataSource));
    {
        // A lock that could not be read or taken is held by nobody.
        auto release = qScopeGuard([this] {
            SetLockedBy(QString());
            SetLockedOn(QVariant());
            m_isLockedByMe = false;
        });
        Load(lockType);
        if (LockedBy().isEmpty()) {
            SetLockedBy(userName);
            SetComputerName(Quarn::ComputerName());
            SetLockedOn(SqlStorage::NowToTheSecond());
            SetLockType(static_cast<qint32>(lockType));
            Apply();
            m_isLockedByMe = true;
            release.dismiss();
            return;
        }
        release.dismiss();
    }
    if (HeldBy(lockType, userName)) {
        m_isLockedByMe = true;
        return;
    }
    throw AppError(AppErrorOffset::LockHeld,
                   QStringLiteral("Could not aquire ")
                       + LockTypeToString(static_cast<qint32>(lockType)) + QStringLiteral(" lock"));
}

void CommsLock::ReleaseLock(CommsLockType lockType,
                            const QString &userName,
                            std::shared_ptr<CDataBase> dataSource)
{
    if (dataSource)
        SetDataSource(std::move(dataSource));
    try {
        Load(lockType);
        if (!HeldBy(lockType, userName))
            return;
        SetLockedBy(QString());
        SetComputerName(QString());
        SetLockedOn(QVariant());
        SetLockType(static_cast<qint32>(lockType));
        Apply();
        m_isLockedByMe = false;
    } catch (...) {
        // The caller sees from IsLockedByMe that the lock is still held.
    }
}

void CommsLock::AquireCommsLock(const QString &userName, std::shared_ptr<CDataBase> dataSource)
{
    AcquireLock(CommsLockType::Communications, userName, std::move(dataSource));
}

void CommsLock::AquireAdminLock(const QString &userName, std::shared_ptr<CDataBase> dataSource)
{
    AcquireLock(CommsLockType::Administration, userName, std::move(dataSource));
}

void CommsLock::ReleaseCommsLock(const QString &userName, std::shared_ptr<CDataBase> dataSource)
{
    ReleaseLock(CommsLockType::Communications, userName, std::move(dataSource));
}

void CommsLock::ReleaseAdminLock(const QString &userName, std::shared_ptr<CDataBase> dataSource)
{
    ReleaseLock(CommsLockType::Administration, userName, std::move(dataSource));
}

void CommsLock::ForceClearLock(CommsLockType lockType, std::shared_ptr<CDataBase> dataSource)
{
    if (dataSource)
        SetDataSource(std::move(dataSource));
    Load(lockType);
    SetLockedBy(QString());
    SetComputerName(QString());
    SetLockedOn(QVariant());
    Apply();
}

} // namespace Quarn

/*
 * Takes, frees and inspects advisory locks, each a row of COMMSLOCK that is free while LockedBy is
 * empty. Acquiring and releasing both load the row first, decide from its fields, then write it
 * back through Apply. The HolderProcesses column lists the processes that share a lock; it is read
 * and written by separate SQL, and counts only while its first word equals the row's time stamp.
 * HolderProcessesState uses that list to tell whether a lock of this computer has outlived its
 * holders.
 */
#include "store/CommsLock.h"

#include "foundation/Utils.h"
#include "store/CDataBase.h"
#include "store/Transaction.h"

#include <QScopeGuard>

namespace Quarn {

const RecordDefinition &CommsLock::Definition()
{
    // The columns stand in the order of the enum Column, whose values serve as their indexes.
    // HolderProcesses is left out because a table may lack it (see HasHolderProcessesColumn).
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
    // The enum has a fixed underlying type, so casting an unlisted number is well defined: 3
    // matches no case and reaches the last return.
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
    // The qualified name calls the free function, which the member of the same name hides. The
    // process plays no part: another process of this user on this computer counts as the holder
    // too.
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
            {
                // The holder and its process record are committed together or not at all. Apply
                // comes first because RecordThisProcess looks for the written row by its Id and
                // time stamp.
                Transaction transaction(Database());
                Apply();
                RecordThisProcess(true);
                transaction.Commit();
            }
            m_isLockedByMe = true;
            release.dismiss();
            return;
        }
        // From here the loaded fields stay, so that a caller refused below can read who holds the
        // lock.
        release.dismiss();
    }
    if (HeldBy(lockType, userName)) {
        m_isLockedByMe = true;
        // One more process holds it now: the lock is left behind only once
        // each has ended. The row itself is not written.
        try {
            RecordThisProcess(false);
        } catch (const AppError &) {
            // Without the record nobody can prove the lock left behind.
        }
        return;
    }
    throw AppError(AppErrorOffset::LockHeld,
                   QStringLiteral("Could not aquire ")
                       + LockTypeToString(static_cast<qint32>(lockType)) + QStringLiteral(" lock"));
}

namespace {

const QString HolderProcessesColumn = QStringLiteral("HolderProcesses");

bool HasHolderProcessesColumn(CDataBase &database)
{
    // count(*) gives one row even when nothing matches, so the value decides: 0 without the
    // column, 1 with it.
    auto rows =
        database.OpenRecordSet("SELECT count(*) FROM pragma_table_info('COMMSLOCK') WHERE name="
                               + Sql::Text(HolderProcessesColumn));
    const bool has = rows->HasRow() && rows->Value(0).toInt() > 0;
    database.CloseRecordSet(rows);
    return has;
}

} // namespace

QStringList CommsLock::RecordedHolderProcesses() const
{
    if (IsNew() || OldTimeStamp().isNull())
        return {};
    CDataBase &database = Database();
    if (!HasHolderProcessesColumn(database))
        return {};
    // The words are separated by spaces, so neither stamp nor mark may contain one: "S M1 M2",
    // read for a row stamped S, gives M1 and M2. A row changed since it was loaded fails the
    // TmStamp condition and gives an empty list.
    auto rows =
        database.OpenRecordSet("SELECT HolderProcesses FROM COMMSLOCK WHERE Id=" + Sql::Text(ID())
                               + " AND TmStamp" + Sql::TimeStampWhere(OldTimeStamp()));
    const QString text = rows->HasRow() ? rows->Value(0).toString() : QString();
    database.CloseRecordSet(rows);
    // The first word is the stamp the record was made for: a row written
    // since by anyone (a release, a forced clear, a copy that keeps no
    // record) carries another.
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.first() != OldTimeStamp().toString())
        return {};
    words.removeFirst();
    return words;
}

void CommsLock::RecordThisProcess(bool alone)
{
    const QString mark = ThisProcessMark();
    CDataBase &database = Database();
    // The record is optional: without a mark or the column the lock still holds, but it cannot be
    // proved left behind.
    if (mark.isEmpty() || !HasHolderProcessesColumn(database))
        return;
    QStringList marks;
    if (!alone) {
        marks = RecordedHolderProcesses();
        // Taken without a record: nothing recorded can prove it left behind.
        if (marks.isEmpty() || marks.contains(mark))
            return;
    }
    marks.append(mark);
    // Adding M2 to "S M1" writes "S M1 M2". TmStamp is not set here, so the object's stamp and the
    // first word go on matching, and a row changed meanwhile is not touched.
    database.Execute(
        "UPDATE COMMSLOCK SET HolderProcesses="
        + Sql::Text(OldTimeStamp().toString() + QLatin1Char(' ') + marks.join(QLatin1Char(' ')))
        + " WHERE Id=" + Sql::Text(ID()) + " AND TmStamp" + Sql::TimeStampWhere(OldTimeStamp()));
}

CommsLock::HolderProcesses CommsLock::HolderProcessesState() const
{
    HolderProcesses holder;
    // Marks are judged against the processes of this computer, so they prove nothing about a lock
    // taken on another one.
    if (LockedBy().isEmpty()
        || ComputerName().compare(Quarn::ComputerName(), Qt::CaseInsensitive) != 0)
        return holder;
    QStringList marks;
    try {
        marks = RecordedHolderProcesses();
    } catch (const AppError &) {
        return holder;
    }
    if (marks.isEmpty())
        return holder;
    bool allWithTheBoot = true;
    QList<qint64> running;
    for (const QString &mark : std::as_const(marks)) {
        const MarkedProcessState state = StateOfMarkedProcess(mark);
        // One mark that cannot be judged is enough to leave the state Unknown, since its process
        // may still run.
        if (state == MarkedProcessState::Unknown)
            return holder;
        if (state == MarkedProcessState::Running)
            running.append(MarkedProcessId(mark));
        allWithTheBoot = allWithTheBoot && state == MarkedProcessState::EndedWithTheBoot;
        holder.processes.append(MarkedProcessId(mark));
    }
    // One running process outweighs the rest: Ended, Running, Running gives Running with the two
    // running ids. EndedWithTheBoot needs every mark to say so; mixed with Ended the result is
    // Ended.
    if (!running.isEmpty()) {
        holder.state = MarkedProcessState::Running;
        holder.processes = running;
    } else {
        holder.state =
            allWithTheBoot ? MarkedProcessState::EndedWithTheBoot : MarkedProcessState::Ended;
    }
    return holder;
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

// Unlike ReleaseLock, this does not ask HeldBy first, and it lets exceptions reach the caller.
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

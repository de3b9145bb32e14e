#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "foundation/Utils.h"
#include "platform/Clock.h"
#include "platform/ProcessMark.h"
#include "store/CDataBase.h"
#include "store/CommsLock.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

const std::int32_t LockHeld = AppErrorNumber(AppErrorOffset::LockHeld);
const std::int32_t Concurrency = AppErrorNumber(AppErrorOffset::Concurrency);

struct LockRow
{
    int rows = 0;
    QString id;
    QString lockedBy;
    QString computer;
    QVariant stamp;
};

LockRow ReadLockRow(CDataBase &database, CommsLockType type)
{
    auto rows = database.OpenRecordSet("SELECT * FROM COMMSLOCK WHERE LockType="
                                       + Sql::Integer(static_cast<int>(type)));
    LockRow row;
    row.rows = static_cast<int>(rows->RecordCount());
    if (rows->HasRow()) {
        row.id = rows->Value(u"Id").toString();
        row.lockedBy = rows->Value(u"LockedBy").toString();
        row.computer = rows->Value(u"ComputerName").toString();
        row.stamp = rows->Value(u"TmStamp");
    }
    database.CloseRecordSet(rows);
    return row;
}

// A lock taken on another computer of the installation.
void HoldElsewhere(CDataBase &database,
                   const QString &computer,
                   const QString &user,
                   CommsLockType type)
{
    database.Execute(
        "INSERT INTO COMMSLOCK (Id, ComputerName, LockedBy, LockedOn, LockType, TmStamp) "
        "VALUES ('ELSEWHERE', "
        + Sql::Text(computer) + ", " + Sql::Text(user) + ", '2016-05-19 08:00:00', "
        + Sql::Integer(static_cast<int>(type)) + ", '20160519:28800.00')");
}

} // namespace

class tst_CommsLock : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0, 0, 500))); }
    void cleanup() { Clock::Reset(); }

    void lockTypeNames()
    {
        QCOMPARE(CommsLock::LockTypeToString(0), QString());
        QCOMPARE(CommsLock::LockTypeToString(1), QStringLiteral("Communications"));
        QCOMPARE(CommsLock::LockTypeToString(2), QStringLiteral("Administration"));
        QCOMPARE(CommsLock::LockTypeToString(4), QStringLiteral("Bulk Update"));
        QCOMPARE(CommsLock::LockTypeToString(3), QStringLiteral("Unknown"));
    }

    void firstAcquireCreatesTheRowAndTheHolderMayTakeItAgain()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        CommsLock lock;
        lock.AquireCommsLock(u"smith"_s, database);
        QVERIFY(lock.IsLockedByMe());
        LockRow row = ReadLockRow(*database, CommsLockType::Communications);
        QCOMPARE(row.id, QStringLiteral("CL000001"));
        QCOMPARE(row.lockedBy, QStringLiteral("smith"));
        QCOMPARE(row.computer, ComputerName());
        QCOMPARE(lock.LockedOn().toDateTime(), QDateTime(QDate(2016, 5, 20), QTime(13, 0)));

        // The same user on the same computer, names in other letter case.
        database->Execute("UPDATE COMMSLOCK SET ComputerName="
                          + Sql::Text(ComputerName().toLower()));
        row = ReadLockRow(*database, CommsLockType::Communications);
        Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(14, 0)));
        CommsLock again;
        again.AquireCommsLock(u"SMITH"_s, database);
        QVERIFY(again.IsLockedByMe());
        QCOMPARE(ReadLockRow(*database, CommsLockType::Communications).stamp, row.stamp);
    }

    void lockHeldByAnotherIsRefused_data()
    {
        QTest::addColumn<QString>("holderComputer");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        const QString here = ComputerName();
        QTest::newRow("same-user-other-computer")
            << "OTHER-PC"
            << "smith" << 1 << "Could not aquire Communications lock";
        QTest::newRow("other-user-same-computer")
            << here << "jones" << 1 << "Could not aquire Communications lock";
        QTest::newRow("administration") << "OTHER-PC"
                                        << "jones" << 2 << "Could not aquire Administration lock";
    }
    void lockHeldByAnotherIsRefused()
    {
        QFETCH(QString, holderComputer);
        QFETCH(QString, holder);
        QFETCH(int, type);
        QFETCH(QString, text);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        const auto lockType = static_cast<CommsLockType>(type);
        HoldElsewhere(*database, holderComputer, holder, lockType);
        const LockRow before = ReadLockRow(*database, lockType);

        CommsLock lock;
        ExpectAppError(
            [&] {
                if (lockType == CommsLockType::Communications)
                    lock.AquireCommsLock(u"smith"_s, database);
                else
                    lock.AquireAdminLock(u"smith"_s, database);
            },
            LockHeld,
            QString(),
            text);
        QVERIFY(!lock.IsLockedByMe());
        QCOMPARE(lock.LockedBy(), holder);
        QCOMPARE(lock.ComputerName(), holderComputer);
        QCOMPARE(ReadLockRow(*database, lockType).stamp, before.stamp);

        // Nor can the refused user release it.
        lock.ReleaseCommsLock(u"smith"_s);
        lock.ReleaseAdminLock(u"smith"_s);
        QCOMPARE(ReadLockRow(*database, lockType).lockedBy, holder);
    }

    void releaseFreesOnlyTheHoldersLock()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        CommsLock held;
        held.AquireAdminLock(u"smith"_s, database);
        CommsLock comms;
        comms.AquireCommsLock(u"jones"_s, database);
        held.ReleaseCommsLock(u"smith"_s);
        QVERIFY(held.IsLockedByMe());
        QCOMPARE(ReadLockRow(*database, CommsLockType::Communications).lockedBy,
                 QStringLiteral("jones"));

        held.ReleaseAdminLock(u"Smith"_s);
        QVERIFY(!held.IsLockedByMe());
        const LockRow freed = ReadLockRow(*database, CommsLockType::Administration);
        QCOMPARE(freed.rows, 1);
        QVERIFY(freed.lockedBy.isEmpty() && freed.computer.isEmpty());

        // A free lock is taken again through the same row.
        CommsLock other;
        other.AquireAdminLock(u"jones"_s, database);
        QCOMPARE(ReadLockRow(*database, CommsLockType::Administration).id, freed.id);
    }

    void forcedClear()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        CommsLock unlock;
        unlock.ForceClearLock(CommsLockType::Administration, database);
        QCOMPARE(ReadLockRow(*database, CommsLockType::Administration).rows, 0);

        CommsLock holder;
        holder.AquireCommsLock(u"smith"_s, database);
        unlock.ForceClearLock(CommsLockType::Communications);
        QVERIFY(ReadLockRow(*database, CommsLockType::Communications).lockedBy.isEmpty());
        const QVariant clearedStamp = ReadLockRow(*database, CommsLockType::Communications).stamp;
        unlock.ForceClearLock(CommsLockType::Communications);
        QCOMPARE(ReadLockRow(*database, CommsLockType::Communications).stamp, clearedStamp);

        holder.ReleaseCommsLock(u"smith"_s);
        QVERIFY(holder.IsLockedByMe());
        QCOMPARE(ReadLockRow(*database, CommsLockType::Communications).stamp, clearedStamp);
    }

    void twoComputersTakingANeverUsedLockAtOnce()
    {
        FreshDatabase fresh;
        auto here = fresh.Connect();
        auto there = fresh.Connect();
        // The other computer has read that there is no row and is about to write one.
        CommsLock theirs;
        theirs.SetDataSource(there);
        theirs.Load(CommsLockType::Communications);
        QVERIFY(theirs.IsNew());
        theirs.SetLockedBy(u"jones"_s);
        theirs.SetComputerName(u"OTHER-PC"_s);
        theirs.SetLockType(1);

        CommsLock mine;
        mine.AquireCommsLock(u"smith"_s, here);
        ExpectAppError(
            [&] { theirs.Apply(); }, Concurrency, QString(), u"Concurrency prevented update."_s);
        const LockRow row = ReadLockRow(*here, CommsLockType::Communications);
        QCOMPARE(row.rows, 1);
        QCOMPARE(row.lockedBy, QStringLiteral("smith"));
    }

    void twoComputersTakingAFreeLockAtOnce()
    {
        FreshDatabase fresh;
        auto here = fresh.Connect();
        auto there = fresh.Connect();
        CommsLock earlier;
        earlier.AquireCommsLock(u"smith"_s, here);
        earlier.ReleaseCommsLock(u"smith"_s);

        CommsLock theirs;
        theirs.SetDataSource(there);
        theirs.Load(CommsLockType::Communications);
        QVERIFY(!theirs.IsNew() && theirs.LockedBy().isEmpty());
        theirs.SetLockedBy(u"jones"_s);
        theirs.SetComputerName(u"OTHER-PC"_s);

        CommsLock mine;
        mine.AquireCommsLock(u"smith"_s, here);
        ExpectAppError(
            [&] { theirs.Apply(); }, Concurrency, QString(), u"Concurrency prevented update."_s);
        QCOMPARE(ReadLockRow(*here, CommsLockType::Communications).lockedBy,
                 QStringLiteral("smith"));
    }

    // What the record of the holder's processes proves, for the lock as a
    // refused user loads it. The holder's row as this process took it, then
    // changed as the case says: its mark as of a process that started at
    // another moment (ended), of another boot, of another system of the
    // same name, another computer, a row written since by a copy that keeps
    // no record, or a second process of the holder added by its acquire.
    void holderProcesses_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("processes");
        const auto row = [](const char *name, MarkedProcessState state, int processes) {
            QTest::newRow(name) << QString::fromLatin1(name) << static_cast<int>(state)
                                << processes;
        };
        row("runs", MarkedProcessState::Running, 1);
        row("ended", MarkedProcessState::Ended, 1);
        row("another-boot", MarkedProcessState::EndedWithTheBoot, 1);
        row("another-system", MarkedProcessState::Unknown, 0);
        row("another-computer", MarkedProcessState::Unknown, 0);
        row("written-since", MarkedProcessState::Unknown, 0);
        row("no-mark", MarkedProcessState::Unknown, 0);
        row("ended-and-a-second-that-runs", MarkedProcessState::Running, 1);
        row("ended-and-a-second-that-ended", MarkedProcessState::Ended, 2);
    }
    void holderProcesses()
    {
        QFETCH(QString, change);
        QFETCH(int, state);
        QFETCH(int, processes);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        CommsLock holder;
        holder.AquireCommsLock(u"smith"_s, database);
        const QString mark = ThisProcessMark();
        QStringList parts = mark.split(u':');
        QCOMPARE(parts.size(), 5);
        const auto replaceMark = [&](const QString &with) {
            database->Execute("UPDATE COMMSLOCK SET HolderProcesses=replace(HolderProcesses, "
                              + Sql::Text(mark) + ", " + Sql::Text(with) + ")");
        };
        QStringList ended = parts;
        ended[4] = u"1"_s;
        if (change == u"ended"_s || change.startsWith(u"ended-and"_s))
            replaceMark(ended.join(u':'));
        if (change == u"another-boot"_s)
            replaceMark(
                QStringList{parts[0], u"another-boot"_s, parts[2], parts[3], parts[4]}.join(u':'));
        if (change == u"another-system"_s)
            replaceMark(
                QStringList{u"another-system"_s, u"another-boot"_s, parts[2], parts[3], parts[4]}
                    .join(u':'));
        if (change == u"another-computer"_s)
            database->Execute("UPDATE COMMSLOCK SET ComputerName='OTHER-PC'");
        if (change == u"written-since"_s)
            database->Execute("UPDATE COMMSLOCK SET TmStamp='20160520:46801.00'");
        if (change == u"no-mark"_s)
            database->Execute("UPDATE COMMSLOCK SET HolderProcesses=NULL");
        if (change == u"ended-and-a-second-that-runs"_s) {
            // The holder takes it again: this process is added, the row
            // itself stays as it was.
            const QVariant stamp = ReadLockRow(*database, CommsLockType::Communications).stamp;
            CommsLock again;
            again.AquireCommsLock(u"SMITH"_s, database);
            QCOMPARE(ReadLockRow(*database, CommsLockType::Communications).stamp, stamp);
        }
        if (change == u"ended-and-a-second-that-ended"_s)
            database->Execute(
                "UPDATE COMMSLOCK SET HolderProcesses=HolderProcesses || ' ' || "
                + Sql::Text(
                    QStringList{parts[0], parts[1], parts[2], u"1"_s, parts[4]}.join(u':')));

        CommsLock refused;
        ExpectAppError([&] { refused.AquireCommsLock(u"jones"_s, database); },
                       LockHeld,
                       QString(),
                       u"Could not aquire Communications lock"_s);
        const CommsLock::HolderProcesses told = refused.HolderProcessesState();
        QCOMPARE(static_cast<int>(told.state), state);
        QCOMPARE(told.processes.size(), processes);
        if (processes > 0)
            QCOMPARE(told.processes.first(), QCoreApplication::applicationPid());
    }

    // The record goes stale with the lock: released and taken again by a
    // copy that keeps no record, or cleared, nothing is told of the holder.
    void holderProcessesGoWithTheLock()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        CommsLock holder;
        holder.AquireCommsLock(u"smith"_s, database);
        holder.ReleaseCommsLock(u"smith"_s);
        database->Execute("UPDATE COMMSLOCK SET LockedBy='jones', ComputerName="
                          + Sql::Text(ComputerName()) + ", TmStamp='20160520:46900.00'");
        CommsLock refused;
        QVERIFY_THROWS_EXCEPTION(AppError, refused.AquireCommsLock(u"smith"_s, database));
        QCOMPARE(static_cast<int>(refused.HolderProcessesState().state),
                 static_cast<int>(MarkedProcessState::Unknown));

        CommsLock unlock;
        unlock.ForceClearLock(CommsLockType::Communications, database);
        QCOMPARE(static_cast<int>(unlock.HolderProcessesState().state),
                 static_cast<int>(MarkedProcessState::Unknown));
    }

    void acquireThatLosesTheRaceDoesNotHoldTheLock()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // A file whose lock table cannot be written: the acquire fails, and
        // the object does not claim the lock.
        database->Execute("DROP TABLE COMMSLOCK");
        database->Execute(
            "CREATE TABLE COMMSLOCK (Id TEXT, ComputerName TEXT, LockedBy TEXT, "
            "LockedOn TEXT, LockType INTEGER, TmStamp TEXT, CHECK (LockedBy IS NULL))");
        CommsLock lock;
        QVERIFY_THROWS_EXCEPTION(AppError, lock.AquireCommsLock(u"smith"_s, database));
        QVERIFY(!lock.IsLockedByMe());
        QVERIFY(lock.LockedBy().isEmpty());
        QVERIFY(lock.LockedOn().isNull());
    }
};

QUARN_TEST_GUILESS_MAIN(tst_CommsLock)
#include "tst_CommsLock.moc"

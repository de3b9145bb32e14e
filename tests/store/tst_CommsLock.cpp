#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "foundation/Utils.h"
#include "platform/Clock.h"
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

/*
 * Tests the keys made from the rows of TKEYS, which give a table its prefix, its key length and
 * the number its next key will use. GenerateKey joins the prefix and the zero-padded number and
 * moves the counter on, within the caller's transaction if one is open. ReserveKeys and
 * BeginCarriedKeys change when that counter is written, and each is closed by its own call. The
 * USERS counter is 3 in a fresh database, and two connections to one database play two computers.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "foundation/AppError.h"
#include "store/CDataBase.h"
#include "store/DatabaseError.h"
#include "store/SimpleDBkeyMaker.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

void SetKeyRow(CDataBase &database, const QString &prefix, int length, qint64 value)
{
    database.Execute("UPDATE TKEYS SET PREFIX=" + Sql::Text(prefix)
                     + ", KEYLENGTH=" + Sql::Integer(length) + ", KEYVALUE=" + Sql::Integer(value)
                     + " WHERE TABLENAME='USERS'");
}

qint64 StoredCounter(CDataBase &database, const QString &table = u"USERS"_s)
{
    const QVariant value =
        QueryValue(database, "SELECT KEYVALUE FROM TKEYS WHERE TABLENAME=" + Sql::Text(table));
    // A table without a row gives -1, which no test stores as a counter.
    return value.isNull() ? -1 : value.toLongLong();
}

} // namespace

class tst_SimpleDBkeyMaker : public QObject
{
    Q_OBJECT

private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("length");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("useThisValue");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("next");
        // The length covers prefix and number: 8 - 2 leaves six digits for 41. A useThisValue of
        // -1 takes the stored counter.
        QTest::newRow("padded") << "AB" << 8 << qint64(41) << -1 << "AB000041" << qint64(42);
        QTest::newRow("prefix-fills-length")
            << "ABCDEFGH" << 8 << qint64(41) << -1 << "ABCDEFGH41" << qint64(42);
        // The length is a minimum: 1000000 needs seven digits where six are left, and the key
        // grows to nine characters instead of losing one.
        QTest::newRow("counter-outgrows-width")
            << "AB" << 8 << qint64(1000000) << -1 << "AB1000000" << qint64(1000001);
        // A given number sets the counter even when that lowers it: 900 becomes 6.
        QTest::newRow("given-value-replaces-counter")
            << "AB" << 8 << qint64(900) << 5 << "AB000005" << qint64(6);
        // Unlike -1, 0 is a number to use: the key gets nine zeros and the counter becomes 1.
        QTest::newRow("given-zero") << "L" << 10 << qint64(900) << 0 << "L000000000" << qint64(1);
    }
    void keys()
    {
        QFETCH(QString, prefix);
        QFETCH(int, length);
        QFETCH(qint64, stored);
        QFETCH(int, useThisValue);
        QFETCH(QString, key);
        QFETCH(qint64, next);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        SetKeyRow(*database, prefix, length, stored);
        // Table names are matched without regard to case, as the records pass them.
        QCOMPARE(database->KeyMaker().GenerateKey(u"users"_s, useThisValue), key);
        QCOMPARE(StoredCounter(*database), next);
        QVERIFY(!database->IsInTransaction());
    }

    void tableWithoutRowIsAnErrorAndWritesNothing()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        ExpectAppError([&] { database->KeyMaker().GenerateKey(u"NO_SUCH_TABLE"_s); },
                       AppErrorNumber(AppErrorOffset::NoKeyRow),
                       u"GenerateKey"_s,
                       u"No Keys in TKEYS"_s);
        QVERIFY(!database->IsInTransaction());
        QCOMPARE(StoredCounter(*database, u"NO_SUCH_TABLE"_s), -1);
    }

    void lengthShorterThanPrefixIsAnError()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // Length 2 cannot hold the four letters of the prefix. A length equal to the prefix's is
        // still accepted, as "prefix-fills-length" shows.
        SetKeyRow(*database, u"ABCD"_s, 2, 7);
        QVERIFY_THROWS_EXCEPTION(AppError, database->KeyMaker().GenerateKey(u"USERS"_s));
        QCOMPARE(StoredCounter(*database), 7);
        QVERIFY(!database->IsInTransaction());
    }

    // GenerateKey works inside the transaction already open, so a caller whose rows are undone
    // gives the number back as well.
    void counterRollsBackWithTheCallersWork()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        const qint64 before = StoredCounter(*database);
        database->BeginTrans();
        database->KeyMaker().GenerateKey(u"USERS"_s);
        database->Rollback();
        QCOMPARE(StoredCounter(*database), before);
    }

    void twoComputersNeverShareAKey()
    {
        FreshDatabase fresh;
        auto first = fresh.Connect();
        auto second = fresh.Connect();
        first->BeginTrans();
        // The new counter is written but not yet committed, and the open transaction keeps its
        // lock until CommitTrans. Were the second connection let through, it could read 3 and make
        // US000003 again.
        const QString firstKey = first->KeyMaker().GenerateKey(u"USERS"_s);
        // The second computer cannot read the counter while the first holds it.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, second->KeyMaker().GenerateKey(u"USERS"_s));
        first->CommitTrans();
        const QString secondKey = second->KeyMaker().GenerateKey(u"USERS"_s);
        QCOMPARE(firstKey, QStringLiteral("US000003"));
        QCOMPARE(secondKey, QStringLiteral("US000004"));
    }

    void keysStayUniqueAndInSequenceAcrossRollbacksAndComputers()
    {
        FreshDatabase fresh;
        auto first = fresh.Connect();
        auto second = fresh.Connect();
        first->BeginTrans();
        QCOMPARE(first->KeyMaker().GenerateKey(u"USERS"_s), QStringLiteral("US000003"));
        QCOMPARE(first->KeyMaker().GenerateKey(u"USERS"_s), QStringLiteral("US000004"));
        first->Rollback();
        // The rolled-back keys were never stored: they are the next ones again.
        QCOMPARE(StoredCounter(*first), 3);
        // A counter remembered from before the rollback would give US000005 here.
        QCOMPARE(first->KeyMaker().GenerateKey(u"users"_s), QStringLiteral("US000003"));
        // Each connection must notice the numbers the other has used meanwhile: 3 to 7 come out
        // once each, and 8 is stored.
        QCOMPARE(second->KeyMaker().GenerateKey(u"USERS"_s), QStringLiteral("US000004"));
        QCOMPARE(second->KeyMaker().GenerateKey(u"USERS"_s), QStringLiteral("US000005"));
        QCOMPARE(first->KeyMaker().GenerateKey(u"USERS"_s), QStringLiteral("US000006"));
        QCOMPARE(second->KeyMaker().GenerateKey(u"USERS"_s), QStringLiteral("US000007"));
        QCOMPARE(StoredCounter(*first), 8);
    }

    // A list saving many rows takes their keys at once: they come out in
    // order, the rest is given up when the reservation ends, and a rollback
    // leaves none of them reserved.
    void reservedKeysComeInOrderAndEndWithTheirReservation()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        SimpleDBkeyMaker &keys = database->KeyMaker();
        database->BeginTrans();
        // Moves the stored counter from 3 to 6 at once and sets 3, 4 and 5 aside.
        QVERIFY(keys.ReserveKeys(u"USERS"_s, 3));
        // False while a reservation for the table is running; nothing more is taken, and the
        // counter stays at 6.
        QVERIFY(!keys.ReserveKeys(u"users"_s, 2));
        QCOMPARE(StoredCounter(*database), 6);
        QCOMPARE(keys.GenerateKey(u"USERS"_s), QStringLiteral("US000003"));
        QCOMPARE(keys.GenerateKey(u"users"_s), QStringLiteral("US000004"));
        // A counter of its own is not taken from the reservation.
        QCOMPARE(keys.GenerateKey(u"USERS"_s, 40), QStringLiteral("US000040"));
        keys.EndReservation(u"USERS"_s);
        // Number 5 was reserved but not used and is skipped; the counter follows the given 40.
        QCOMPARE(keys.GenerateKey(u"USERS"_s), QStringLiteral("US000041"));
        QVERIFY(keys.ReserveKeys(u"USERS"_s, 2));
        keys.EndReservation(u"USERS"_s);
        database->Rollback();
        QCOMPARE(StoredCounter(*database), 3);
        QCOMPARE(keys.GenerateKey(u"USERS"_s), QStringLiteral("US000003"));
        QCOMPARE(StoredCounter(*database), 4);
    }

    // Rows copied with their own numbers: each number is its key, and the
    // counter the last one leaves is written once, before a key is taken
    // from it or when the run ends; a run that is rolled back leaves the
    // counter as it was.
    void carriedKeysWriteTheirCounterOnce()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        SimpleDBkeyMaker &keys = database->KeyMaker();
        database->BeginTrans();
        keys.BeginCarriedKeys(u"USERS"_s);
        QCOMPARE(keys.GenerateKey(u"users"_s, 10), QStringLiteral("US000010"));
        // The first carried number is written at once, as 11. The next two, 11 and 40, leave the
        // row alone, so it lags behind the keys until the counter is needed.
        QCOMPARE(StoredCounter(*database), 11);
        QCOMPARE(keys.GenerateKey(u"USERS"_s, 11), QStringLiteral("US000011"));
        QCOMPARE(keys.GenerateKey(u"USERS"_s, 40), QStringLiteral("US000040"));
        QCOMPARE(StoredCounter(*database), 11);
        // A key without a given number needs the true counter, so it continues from 41, not from
        // the stored 11, and 42 is stored.
        QCOMPARE(keys.GenerateKey(u"USERS"_s), QStringLiteral("US000041"));
        QCOMPARE(StoredCounter(*database), 42);
        QCOMPARE(keys.GenerateKey(u"USERS"_s, 50), QStringLiteral("US000050"));
        // Brings the row to 51, one past the last carried number, before the commit.
        keys.EndCarriedKeys(u"USERS"_s);
        QCOMPARE(StoredCounter(*database), 51);
        database->CommitTrans();
        QCOMPARE(StoredCounter(*database), 51);

        database->BeginTrans();
        keys.BeginCarriedKeys(u"USERS"_s);
        QCOMPARE(keys.GenerateKey(u"USERS"_s, 60), QStringLiteral("US000060"));
        QCOMPARE(keys.GenerateKey(u"USERS"_s, 70), QStringLiteral("US000070"));
        // Gives up the counter still held, 71, instead of writing it, as the run is about to be
        // rolled back; the next key then comes from the stored 51.
        keys.DropCarriedKeys(u"USERS"_s);
        database->Rollback();
        QCOMPARE(StoredCounter(*database), 51);
        QCOMPARE(keys.GenerateKey(u"USERS"_s), QStringLiteral("US000051"));
    }

    void aChangedKeyRowIsReadAgain_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("length");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("given");
        // After the first key the row holds US, 8 and 4. The rows that store 4 again therefore
        // differ from it in prefix or length alone, or, in the last one, not at all: comparing
        // only the counter would miss those changes.
        QTest::newRow("counter-set-back") << "US" << 8 << qint64(3) << "US000003" << -1;
        QTest::newRow("counter-moved-on") << "US" << 8 << qint64(90) << "US000090" << -1;
        QTest::newRow("prefix") << "XY" << 8 << qint64(4) << "XY000004" << -1;
        // Letter case counts in a prefix, though not in a table name.
        QTest::newRow("prefix-letter-case") << "us" << 8 << qint64(4) << "us000004" << -1;
        QTest::newRow("length") << "US" << 10 << qint64(4) << "US00000004" << -1;
        // A carried-over value takes the row's prefix and length as they now are.
        QTest::newRow("given-prefix") << "XY" << 8 << qint64(4) << "XY000050" << 50;
        QTest::newRow("given-length") << "US" << 10 << qint64(4) << "US00000050" << 50;
        QTest::newRow("given-unchanged") << "US" << 8 << qint64(4) << "US000050" << 50;
    }
    void aChangedKeyRowIsReadAgain()
    {
        QFETCH(QString, prefix);
        QFETCH(int, length);
        QFETCH(qint64, stored);
        QFETCH(QString, key);
        QFETCH(int, given);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // Makes the key maker use the row once before it is changed, so that anything it remembers
        // is out of date.
        QCOMPARE(database->KeyMaker().GenerateKey(u"USERS"_s), QStringLiteral("US000003"));
        SetKeyRow(*database, prefix, length, stored);
        QCOMPARE(database->KeyMaker().GenerateKey(u"USERS"_s, given), key);
        QCOMPARE(StoredCounter(*database), given >= 0 ? given + 1 : stored + 1);
    }

    void tableEntryIsInitialised()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // The two characters of the prefix leave three digits of the length 5, and 10 is itself
        // the first number used. The apostrophe shows that the prefix is quoted properly in the
        // SQL.
        database->KeyMaker().InitialiseTableEntry(u"NEW_TABLE"_s, u"N'"_s, 5, 10);
        QCOMPARE(database->KeyMaker().GenerateKey(u"NEW_TABLE"_s), QStringLiteral("N'010"));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_SimpleDBkeyMaker)
#include "tst_SimpleDBkeyMaker.moc"

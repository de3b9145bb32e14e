/*
 * Runs the SQLite-backed database class against real files, from building and opening to
 * statements, recordsets, nested transactions, waiting for locks and compaction. A test takes its
 * file from a FreshDatabase and opens connections on it; a second connection, or a bare sqlite3
 * handle, plays the other computer or program that holds the file. Waiting is driven through
 * SetRetryWait, whose callback stands in for the pause, counts it and often lets the lock go, so
 * long series finish quickly. Results are mostly judged by which rows of TKEYS are there
 * afterwards. ErrorPersist and the wait-ran-out handler are reached without a database object, so
 * their state can carry from one test to the next.
 */
#include "FreshDatabase.h"
#include "TestMain.h"
#include "store/CDataBase.h"
#include "store/DatabaseError.h"
#include "store/DatabaseInUse.h"
#include "store/DatabaseSchema.h"
#include "store/ErrorPersist.h"
#include "store/Transaction.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// Tells whether a change was kept: 1 when the table's row is in TKEYS, 0 when it was rolled back
// or never written. It can run inside an open transaction or on its own.
int CountKeys(CDataBase &database, const QString &table)
{
    return QueryValue(database, "SELECT COUNT(*) FROM TKEYS WHERE TABLENAME=" + Sql::Text(table))
        .toInt();
}

// Writes one row that CountKeys can find again by its table name. The prefix, length and value are
// fillers that the checks here do not look at. Called outside a transaction, the row is kept at
// once.
void AddKeyRow(CDataBase &database, const QString &table)
{
    database.Execute("INSERT INTO TKEYS (TABLENAME, PREFIX, KEYLENGTH, KEYVALUE) VALUES ("
                     + Sql::Text(table) + ", 'T', 6, 1)");
}

// The inode number belongs to the file and not to its name: a file rewritten in place keeps it,
// while a new file renamed over the old one brings another. A failed stat gives 0.
ino_t Inode(const QString &path)
{
    // The word struct is needed, as stat is also the name of the function called below.
    struct stat status
    {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

// Qt Test runs the private slots one by one and feeds a slot from the one of the same name ending
// in _data. Most tests build their own FreshDatabase, so rows left by one are not seen by the
// next.
class tst_CDataBase : public QObject
{
    Q_OBJECT

private slots:
    void shippedDatabaseHoldsEveryTableAndItsRows()
    {
        FreshDatabase fresh;
        const QFileInfo file(fresh.Path());
        // On Unix Qt reports the current user's rights beside the owner's, so the User flags are
        // masked out first. A file of mode 0600 leaves just ReadOwner and WriteOwner; one of mode
        // 0644 would also leave ReadGroup and ReadOther and fail.
        QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);

        auto database = fresh.Connect();
        QCOMPARE(database->GetDatabaseSchemaVersion(), DatabaseSchema::SchemaVersion);
        const QStringList tables{u"DBVERSION"_s,
                                 u"TKEYS"_s,
                                 u"COMMSLOCK"_s,
                                 u"System_Parameters"_s,
                                 u"Transmission_Log"_s,
                                 u"USERS"_s,
                                 u"USER_GROUPS"_s,
                                 u"USER_GROUP_LINK"_s,
                                 u"USER_ENQUIRER_LINK"_s,
                                 u"ENQUIRER"_s,
                                 u"ENQUIRY_REASON"_s,
                                 u"SYSTEM_MESSAGE"_s};
        // SQLite compares these names with regard to case, so the list must spell each table as
        // the schema creates it. A table that is absent gives a null value.
        for (const QString &table : tables)
            QVERIFY2(!QueryValue(*database,
                                 "SELECT name FROM sqlite_master WHERE name=" + Sql::Text(table))
                          .isNull(),
                     qPrintable(table));
        // Each of these thirteen tables must have exactly one row in TKEYS. The same thirteen are
        // counted again in recordSetLeftOpenEndsItsLevelWhenDestroyed, so a new keyed table
        // changes both places.
        for (const char *keyed : {"COMMSLOCK",
                                  "Debit_Statements",
                                  "QUARN_PARAMETERS",
                                  "SCHEDULER",
                                  "SYSTEM_MESSAGE",
                                  "Transmission_Log",
                                  "USER_ENQUIRER_LINK",
                                  "USER_GROUP_LINK",
                                  "USER_GROUPS",
                                  "USERS",
                                  "OXA_MSG_ERROR",
                                  "VQ3_Enquiries",
                                  "VQ7_Responses"})
            QVERIFY2(CountKeys(*database, QString::fromLatin1(keyed)) == 1, keyed);

        // The roles come in the order of the group names, not in their own order.
        QCOMPARE(QueryColumn(*database, "SELECT Roles FROM USER_GROUPS ORDER BY Name"),
                 QStringList({u"ADMIN"_s, u"MGR"_s, u"CLER"_s, u"SYSADMIN"_s}));
    }

    // Texts are bound through a buffer shared by every value: each comes back
    // as it was given, whatever came before it.
    void textsAreStoredAsGiven_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("ascii") << QStringList{u"AB12CDE"_s, u""_s, u"x"_s};
        // In UTF-8 the first text has four characters but five bytes, so a length counted in
        // characters would cut it short. The plain text after it shows that nothing is left over
        // from the wider ones.
        QTest::newRow("beyond-ascii")
            << QStringList{u"caf\u00e9"_s, u"\u00a35 \u20ac"_s, u"plain after them"_s};
        // The car lies beyond U+FFFF: two UTF-16 units in a QString, four bytes in UTF-8.
        QTest::newRow("ascii-then-other")
            << QStringList{u"Smith \u00e9\u00e8"_s, u"\U0001F697 car"_s, u"\u0663"_s};
        // If the length of the 5000 characters lingered, the single letter would come back with a
        // tail of them.
        QTest::newRow("long-then-short") << QStringList{QString(5000, u'w'), u"z"_s};
    }

    void textsAreStoredAsGiven()
    {
        QFETCH(QStringList, texts);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // A temporary table lives as long as its connection, and a shared connection closes when
        // its outermost transaction ends. The open transaction keeps both alive until the rollback
        // at the end.
        database->BeginTrans();
        database->ExecuteUpdate(Sql("CREATE TEMP TABLE Texts (Position INTEGER, Value TEXT)"));
        for (qsizetype index = 0; index < texts.size(); ++index)
            database->ExecuteUpdate("INSERT INTO Texts VALUES (" + Sql::Integer(index) + ","
                                    + Sql::Text(texts.at(index)) + ")");
        // Position keeps the order of insertion, so the column can be compared with the given list
        // as a whole.
        QCOMPARE(QueryColumn(*database, Sql("SELECT Value FROM Texts ORDER BY Position")), texts);
        database->RollbackAll();
    }

    // The values of one row are bound together from one buffer kept with
    // the statement: every text keeps its own value beside the others, an
    // empty text stays a text, and each number is stored as the number.
    void valuesOfARowAreBoundSideBySide()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->BeginTrans();
        // Columns without a declared type store a value in the form it was bound in, so typeof
        // below reports what the binding did and not a conversion by the column.
        database->ExecuteUpdate(Sql("CREATE TEMP TABLE Row (A, B, C, D, E, F, G)"));
        // One placeholder here and six from the loop make the seven that the columns A to G need.
        Sql insert("INSERT INTO Row VALUES (" + Sql::Placeholder());
        for (int column = 1; column < 7; ++column)
            insert += ", " + Sql::Placeholder();
        insert += ")";
        // The numbers sit at the edges of their types: 4000000000 does not fit a signed 32-bit
        // integer, whose limit is 2147483647, and 1 shifted by 40 needs 64 bits. Long, short and
        // empty texts change places from row to row, so a stale length or offset in the buffer
        // would show.
        const QList<QVariantList> rows{
            {u""_s, u"caf\u00e9"_s, true, int(-7), short(3), uint(4000000000U), u""_s},
            {QString(300, u'x'), u"\U0001F697"_s, false, int(0), short(-1), uint(0), u"z"_s},
            {u"A"_s, u""_s, QVariant(), qlonglong(1) << 40, short(0), uint(1), u"\u00a3"_s},
        };
        for (const QVariantList &row : rows)
            database->ExecuteUpdate(insert.WithValues(row));
        auto read = database->OpenRecordSet(
            Sql("SELECT A, B, C, D, E, F, G, typeof(A) || typeof(B) || typeof(C) || typeof(D) "
                "|| typeof(G) FROM Row ORDER BY rowid"));
        // The rows come back by rowid, which is the order they were inserted in, so each is
        // compared with the one it was made from.
        for (const QVariantList &row : rows) {
            QVERIFY(read->HasRow());
            for (int column = 0; column < row.size(); ++column) {
                const QVariant &given = row.at(column);
                const QVariant stored = read->Value(column);
                // Texts and nulls must match as they are. Numbers are compared by value, because a
                // bool or a short comes back as a plain SQLite integer: true is read as 1.
                if (given.typeId() == QMetaType::QString || given.isNull())
                    QCOMPARE(stored, given);
                else
                    QCOMPARE(stored.toLongLong(), given.toLongLong());
            }
            // The types of five columns are joined without a separator: the first row gives
            // "texttextintegerintegertext", the third has "null" in the middle. An empty text
            // bound as null would show up here.
            QCOMPARE(read->Value(7).toString(),
                     QStringList({u"text"_s,
                                  u"text"_s,
                                  row.at(2).isNull() ? u"null"_s : u"integer"_s,
                                  u"integer"_s,
                                  u"text"_s})
                         .join(QString()));
            read->MoveNext();
        }
        // The recordset holds a transaction level of its own, which is ended before the rollback.
        database->CloseRecordSet(read);
        database->RollbackAll();
    }

    // Statements of many different texts (lists written into the text) pass
    // through the store of kept statements while one statement runs again
    // and again between them: each gives its own result every time.
    void statementsOfManyTextsKeepTheirOwnResults()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->BeginTrans();
        database->ExecuteUpdate(Sql("CREATE TEMP TABLE Seen (Value INTEGER)"));
        // The text of this statement stays the same in all rounds and just its value changes,
        // while the query below has a new text each time.
        const Sql insert = "INSERT INTO Seen VALUES (" + Sql::Placeholder() + ")";
        for (int round = 0; round < 200; ++round) {
            database->ExecuteUpdate(insert.WithValues({round}));
            // The table holds 0 up to the current round, so the second number is never there. In
            // round 5 the list is 5 and 1005 and the count is 1.
            const Sql oneOff = "SELECT COUNT(*) FROM Seen WHERE Value IN (" + Sql::Integer(round)
                               + "," + Sql::Integer(round + 1000) + ")";
            QCOMPARE(QueryColumn(*database, oneOff), QStringList{u"1"_s});
        }
        // An insert that ran again with the value of an earlier round would leave fewer than 200
        // distinct values.
        QCOMPARE(QueryColumn(*database, Sql("SELECT COUNT(DISTINCT Value) FROM Seen")),
                 QStringList{u"200"_s});
        database->RollbackAll();
    }

    // CreateDatabase must throw when the file is already there, and the file must still open with
    // its schema version afterwards.
    void buildingOverAnExistingFileIsRefused()
    {
        FreshDatabase fresh;
        QVERIFY_THROWS_EXCEPTION(AppError, DatabaseSchema::CreateDatabase(fresh.Path()));
        QCOMPARE(fresh.Connect()->GetDatabaseSchemaVersion(), DatabaseSchema::SchemaVersion);
    }

    void missingFileIsAnErrorAndIsNotCreated()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"absent.mdb"_s);
        CDataBase database;
        // This just notes where the database is. The file is first looked for when BeginTrans
        // opens the connection.
        database.SetConnectionParams(path, {}, {}, {}, {});
        try {
            database.BeginTrans();
            // Reached only when nothing was thrown. QFAIL records the failure and leaves the test.
            QFAIL("a missing file must not open");
        } catch (const DatabaseError &error) {
            QCOMPARE(error.Number(), DatabaseErrorNumber);
            QCOMPARE(error.Source(), QStringLiteral("OpenMyConnection"));
            QVERIFY(error.Description().contains(path));
        }
        // The failed open must not leave a level counted, or a later commit would be taken for an
        // inner one.
        QCOMPARE(database.TransactionCount(), 0);
        // SQLite by default creates a file that is missing, so an open without care would leave an
        // empty database here.
        QVERIFY(!QFileInfo::exists(path));
    }

    // Levels are counted, but there is one real transaction below them: an inner rollback cannot
    // undo its own part alone, so it dooms the outer work too.
    void innerRollbackRollsBackTheWhole()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->BeginTrans();
        AddKeyRow(*database, u"OUTER"_s);
        database->BeginTrans();
        AddKeyRow(*database, u"INNER"_s);
        // The depth goes from 2 to 1 and the transaction is marked. The CommitTrans that follows
        // ends it as a rollback without throwing, so neither OUTER nor INNER is kept.
        database->Rollback();
        QCOMPARE(database->TransactionCount(), 1);
        database->CommitTrans();
        QCOMPARE(database->TransactionCount(), 0);
        QCOMPARE(CountKeys(*database, u"OUTER"_s), 0);
        QCOMPARE(CountKeys(*database, u"INNER"_s), 0);

        // The mark went with that transaction: the next one commits.
        database->BeginTrans();
        AddKeyRow(*database, u"LATER"_s);
        database->CommitTrans();
        QCOMPARE(CountKeys(*database, u"LATER"_s), 1);
    }

    // Ending a transaction that was never begun neither throws nor takes the depth below zero. The
    // row added afterwards shows that the connection still works.
    void endsAtDepthZeroDoNothing()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->CommitTrans();
        database->Rollback();
        database->RollbackAll();
        QCOMPARE(database->TransactionCount(), 0);
        AddKeyRow(*database, u"AFTER"_s);
        QCOMPARE(CountKeys(*database, u"AFTER"_s), 1);
    }

    // One call ends all three levels, where Rollback would end just one.
    void rollbackAllAbandonsEveryLevel()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->BeginTrans();
        database->BeginTrans();
        database->BeginTrans();
        AddKeyRow(*database, u"DEEP"_s);
        database->RollbackAll();
        QVERIFY(!database->IsInTransaction());
        QCOMPARE(CountKeys(*database, u"DEEP"_s), 0);
    }

    // The guard begins a level when it is made and rolls it back when it goes out of scope, unless
    // Commit was called first.
    void transactionGuardRollsBackWhatWasNotCommitted()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        try {
            Transaction transaction(*database);
            AddKeyRow(*database, u"GUARDED"_s);
            // The guard is destroyed while the exception leaves the block, so the rollback is done
            // before the handler is entered.
            throw AppError(AppErrorBase, u"work failed"_s);
        } catch (const AppError &) {
        }
        QCOMPARE(database->TransactionCount(), 0);
        QCOMPARE(CountKeys(*database, u"GUARDED"_s), 0);
        {
            Transaction transaction(*database);
            AddKeyRow(*database, u"KEPT"_s);
            // After this the guard's destructor has nothing to end, and the row stays.
            transaction.Commit();
        }
        QCOMPARE(CountKeys(*database, u"KEPT"_s), 1);
    }

    // A shared connection is open just while a transaction runs; a single-user one stays open
    // until Disconnect.
    void connectionLifetimes_data()
    {
        QTest::addColumn<bool>("singleUser");
        QTest::newRow("shared") << false;
        QTest::newRow("single-user") << true;
    }
    void connectionLifetimes()
    {
        QFETCH(bool, singleUser);
        FreshDatabase fresh;
        auto database = fresh.Connect(singleUser);
        // FreshDatabase hands out an object that knows its file but has not opened it yet.
        QVERIFY(!database->Connected());
        database->BeginTrans();
        database->BeginTrans();
        database->CommitTrans();
        // The inner commit leaves one level open, so the connection must still be there in both
        // modes.
        QVERIFY(database->Connected());
        database->CommitTrans();
        // With the outermost level gone the shared connection has closed and the single-user one
        // remains.
        QCOMPARE(database->Connected(), singleUser);

        // Between transactions another computer can write, whichever the mode.
        auto other = fresh.Connect();
        // The single-user connection is still open here but holds no lock, so the second one can
        // write, and the first sees the row on its next read.
        AddKeyRow(*other, u"OTHER"_s);
        QCOMPARE(CountKeys(*database, u"OTHER"_s), 1);
        database->Disconnect();
        QVERIFY(!database->Connected());
    }

    void newParametersTakeEffectAfterDisconnect()
    {
        FreshDatabase first;
        FreshDatabase second;
        auto database = first.Connect();
        // Opened by hand before the parameters change, so there is a live connection for them to
        // leave alone.
        database->Connect();
        database->SetConnectionParams(
            second.Path(), u"Microsoft.Jet.OLEDB.4.0"_s, u"ABCDEFG"_s, {}, {});
        // The connection is still the one to the first file; the new path waits until Disconnect
        // has closed it.
        AddKeyRow(*database, u"STILL-FIRST"_s);
        QCOMPARE(CountKeys(*first.Connect(), u"STILL-FIRST"_s), 1);
        database->Disconnect();
        AddKeyRow(*database, u"NOW-SECOND"_s);
        QCOMPARE(CountKeys(*second.Connect(), u"NOW-SECOND"_s), 1);
        // The string names the second file and shows stars where the password was given.
        QCOMPARE(
            database->ConnectionString(),
            u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + second.Path()
                + u";Jet OLEDB:Database Password=*******;User Id=Admin;;Mode=Share Deny None"_s);
    }

    // A lock held by another connection makes BeginTrans pause and try again, and the caller sees
    // nothing of it when a later attempt succeeds.
    void openRetriesWhileAnotherComputerWrites()
    {
        FreshDatabase fresh;
        auto other = fresh.Connect();
        other->BeginTrans();
        AddKeyRow(*other, u"OTHER"_s);

        auto database = fresh.Connect();
        QList<int> pauses;
        // The callback replaces the real pause, so no time passes. It also checks that the
        // connection reports itself as waiting during a pause.
        database->SetRetryWait([&](int milliseconds) {
            pauses << milliseconds;
            QVERIFY(database->ConnectionWaiting());
            if (pauses.size() == 3)
                other->CommitTrans();
        });
        database->BeginTrans();
        // The lock goes during the third pause and the next attempt succeeds, so there are three
        // pauses of 500 milliseconds and no fourth.
        QCOMPARE(pauses, QList<int>({500, 500, 500}));
        QVERIFY(!database->ConnectionWaiting());
        // A series that succeeds in the end counts as no failure and leaves no remembered error.
        QCOMPARE(database->ConnectionFailures(), 0);
        QCOMPARE(ErrorPersist::Instance().Number(), 0);
        QCOMPARE(CountKeys(*database, u"OTHER"_s), 1);
        database->CommitTrans();
    }

    // A series is paced by its own pauses alone: an attempt that meets the
    // lock fails at once instead of also waiting out the busy time-out
    // (here far longer than the test may run) before the next pause.
    void attemptsOfASeriesDoNotWaitOnTheLock_data()
    {
        QTest::addColumn<bool>("singleUser");
        QTest::newRow("shared") << false;
        QTest::newRow("single-user") << true;
    }

    void attemptsOfASeriesDoNotWaitOnTheLock()
    {
        QFETCH(bool, singleUser);
        FreshDatabase fresh;
        auto database = fresh.Connect(singleUser);
        // The product is 86400000 milliseconds, a whole day, which still fits an int. An attempt
        // that waited on SQLite's own time-out would hang the test.
        database->SetBusyTimeout(24 * 60 * 60 * 1000);
        // A single-user connection is already open when the series starts.
        database->Execute("DELETE FROM TKEYS WHERE 0");

        auto other = fresh.Connect();
        other->BeginTrans();
        AddKeyRow(*other, u"OTHER"_s);
        int pauses = 0;
        // The second pause frees the file, so the attempt after it succeeds and the count stops at
        // 2.
        database->SetRetryWait([&](int) {
            if (++pauses == 2)
                other->CommitTrans();
        });
        database->BeginTrans();
        QCOMPARE(pauses, 2);
        QCOMPARE(CountKeys(*database, u"OTHER"_s), 1);
        database->CommitTrans();
    }

    // After two whole series without success the database stops waiting and fails on the first
    // attempt, until an open succeeds and clears the count.
    void seriesGiveUpAndLaterOpensFailAtOnce()
    {
        FreshDatabase fresh;
        auto other = fresh.Connect();
        // Beginning a transaction is enough to keep others from beginning theirs; no row has to be
        // written.
        other->BeginTrans();

        auto database = fresh.Connect();
        int pauses = 0;
        database->SetRetryWait([&](int) { ++pauses; });
        // The first two series use up their 60 pauses, which at 500 milliseconds each would be 30
        // seconds of real waiting. The third and fourth opens fail without a pause.
        const QList<int> expectedPauses{60, 60, 0, 0};
        for (int series = 0; series < expectedPauses.size(); ++series) {
            pauses = 0;
            try {
                database->BeginTrans();
                QFAIL("the file is held by another computer");
            } catch (const DatabaseError &error) {
                QVERIFY(error.IsBusy());
                QCOMPARE(error.Number(), DatabaseErrorNumber);
                QCOMPARE(error.Source(), QStringLiteral("OpenMyConnection"));
                QCOMPARE(ErrorPersist::Instance().Number(), DatabaseErrorNumber);
            }
            // The count was set to 0 at the top of the loop, so it covers this series alone.
            QCOMPARE(pauses, expectedPauses.at(series));
            QCOMPARE(database->TransactionCount(), 0);
            QVERIFY(!database->ConnectionWaiting());
        }
        // Just the two full series count. The opens that failed at once do not raise the number
        // further.
        QCOMPARE(database->ConnectionFailures(), 2);

        other->CommitTrans();
        database->BeginTrans();
        // The successful open clears both the count and the remembered error, so the next time the
        // file is held a full series is run again.
        QCOMPARE(database->ConnectionFailures(), 0);
        QCOMPARE(ErrorPersist::Instance().Number(), 0);
        database->CommitTrans();
    }

    // The pause may let other work run, and that work may ask for the same connection. It must get
    // an error at once and not start a second series inside the first.
    void openWhileASeriesWaitsIsRefused()
    {
        FreshDatabase fresh;
        auto other = fresh.Connect();
        other->BeginTrans();

        auto database = fresh.Connect();
        QString refusal;
        database->SetRetryWait([&](int) {
            // Work started by the event loop during the pause.
            try {
                database->ExecuteUpdate("DELETE FROM TKEYS");
            } catch (const AppError &error) {
                // Description, source and number are joined with bars, so one comparison checks
                // all three and an empty result shows that nothing was thrown.
                refusal = error.Description() + QLatin1Char('|') + error.Source() + QLatin1Char('|')
                          + error.NumberText();
            }
            // Released after the refusal, so that the waiting open itself can succeed.
            other->CommitTrans();
        });
        database->BeginTrans();
        QCOMPARE(refusal,
                 QStringLiteral("Connection is currently being got|OpenMyConnection|0x80040000"));
        QCOMPARE(database->TransactionCount(), 1);
        database->CommitTrans();
        // The refused DELETE would have emptied TKEYS; the row for USERS shows that it did not
        // run.
        QCOMPARE(CountKeys(*database, u"USERS"_s), 1);
    }

    void failedStatementEndsItsOwnLevel_data()
    {
        QTest::addColumn<int>("call");
        // Part of a failed script may have run: nothing of the transaction
        // it ran in is kept.
        QTest::addColumn<bool>("transactionKept");
        // The numbers select the branch in the test below, so rows and branches must be kept in
        // step.
        QTest::newRow("Execute") << 0 << true;
        QTest::newRow("ExecuteUpdate") << 1 << true;
        QTest::newRow("OpenRecordSet") << 2 << true;
        QTest::newRow("OpenForwardOnlyRecordSet") << 3 << true;
        QTest::newRow("ReadTextRows") << 4 << true;
        QTest::newRow("RunScript") << 5 << false;
    }
    // Each call opens a level of its own inside the caller's transaction. When its statement fails
    // that level must be ended, or the caller's single commit would no longer reach depth zero.
    void failedStatementEndsItsOwnLevel()
    {
        QFETCH(int, call);
        QFETCH(bool, transactionKept);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->BeginTrans();
        AddKeyRow(*database, u"BEFORE"_s);
        // Reading calls get a query on a table that does not exist and writing calls an insert
        // that TKEYS refuses. RunScript has its own text and does not use this one.
        const Sql failing = call >= 2 ? Sql("SELECT * FROM NO_SUCH_TABLE")
                                      : Sql("INSERT INTO TKEYS (TABLENAME) VALUES ('USERS')");
        try {
            if (call == 0)
                database->Execute(failing);
            else if (call == 1)
                database->ExecuteUpdate(failing);
            else if (call == 2)
                database->OpenRecordSet(failing);
            else if (call == 3)
                database->OpenForwardOnlyRecordSet(failing);
            else if (call == 4)
                database->ReadTextRows(failing, [](const RowTexts &) {});
            else
                database->RunScript(u"INSERT INTO TKEYS (TABLENAME, PREFIX, KEYLENGTH, KEYVALUE) "
                                    u"VALUES ('PART', 'T', 6, 1); SELECT * FROM NO_SUCH_TABLE;"_s);
            QFAIL("the statement must fail");
        } catch (const DatabaseError &error) {
            QCOMPARE(error.Number(), DatabaseErrorNumber);
        }
        // The level of the failed call is gone and the caller's own is left.
        QCOMPARE(database->TransactionCount(), 1);
        // Work is still accepted after the failure, even where the script has doomed the
        // transaction. Whether it is kept is seen after the commit.
        AddKeyRow(*database, u"AFTER"_s);
        database->CommitTrans();
        QVERIFY(!database->IsInTransaction());
        QCOMPARE(CountKeys(*database, u"BEFORE"_s), transactionKept ? 1 : 0);
        QCOMPARE(CountKeys(*database, u"AFTER"_s), transactionKept ? 1 : 0);
        // PART was inserted by the script before its second statement failed, and it must not
        // survive.
        QCOMPARE(CountKeys(*database, u"PART"_s), 0);
    }

    // A pause that fails ends the series: the connection is no longer being
    // got, and the next open tries afresh.
    void failedPauseEndsTheSeries()
    {
        FreshDatabase fresh;
        auto other = fresh.Connect();
        other->BeginTrans();

        auto database = fresh.Connect();
        database->SetRetryWait([](int) { throw AppError(AppErrorBase, u"Stopped"_s); });
        // What the callback throws comes out of BeginTrans to the caller.
        QVERIFY_THROWS_EXCEPTION(AppError, database->BeginTrans());
        // Were the waiting mark left set, the BeginTrans below would be refused as an open made
        // during a series.
        QVERIFY(!database->ConnectionWaiting());
        QCOMPARE(database->TransactionCount(), 0);

        other->CommitTrans();
        database->BeginTrans();
        QCOMPARE(database->TransactionCount(), 1);
        database->CommitTrans();
    }

    // A recordset opened outside a transaction begins a level for itself. Destroying it without
    // CloseRecordSet must end that level, and with it the shared connection.
    void recordSetLeftOpenEndsItsLevelWhenDestroyed()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        {
            auto rows = database->OpenRecordSet("SELECT * FROM TKEYS ORDER BY TABLENAME");
            QVERIFY(database->IsInTransaction());
            QCOMPARE(rows->RecordCount(), 13);
            // The column is found whatever the case of its name, and an unknown name throws
            // instead of giving a null.
            QCOMPARE(rows->Value(u"tablename").toString(), QStringLiteral("COMMSLOCK"));
            QVERIFY_THROWS_EXCEPTION(AppError, rows->Value(u"NoSuchColumn"));
        }
        QVERIFY(!database->IsInTransaction());
        QVERIFY(!database->Connected());
    }

    // Names are remembered as they are asked for: any order, any case, and
    // names built at run time all find their column.
    void columnsAreFoundByNameAsAskedFor()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto rows = database->OpenRecordSet("SELECT TABLENAME, PREFIX FROM TKEYS WHERE "
                                            "TABLENAME='COMMSLOCK'");
        // The second round asks for names that were already looked up in the first and must get
        // the same answers.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(rows->HasColumn(u"prefix"));
            QCOMPARE(rows->Value(u"TableName").toString(), QStringLiteral("COMMSLOCK"));
            // KEYVALUE is a column of the table but not of this query. HasColumn says no, and
            // Value on the same name throws further down.
            QVERIFY(!rows->HasColumn(u"KEYVALUE"));
            // The joined string has its own memory, unlike the literals, so the lookup has to go
            // by the characters and not by the address of the text.
            const QString built = QStringLiteral("PRE") + QStringLiteral("FIX");
            QCOMPARE(rows->Value(built), rows->Value(1));
            QCOMPARE(rows->Value(QLatin1StringView("TABLENAME")), rows->Value(0));
        }
        QVERIFY_THROWS_EXCEPTION(AppError, rows->Value(u"KEYVALUE"));
        database->CloseRecordSet(rows);
    }

    void forwardOnlyRecordSetReadsEveryRowOneAtATime()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        const QStringList expected =
            QueryColumn(*database, "SELECT TABLENAME FROM TKEYS ORDER BY TABLENAME");
        QStringList read;
        auto rows = database->OpenForwardOnlyRecordSet("SELECT * FROM TKEYS ORDER BY TABLENAME");
        // The rows are fetched one by one, so their number is not known beforehand and -1 is given
        // instead.
        QCOMPARE(rows->RecordCount(), -1);
        for (; rows->HasRow(); rows->MoveNext())
            read << rows->Value(u"tablename").toString();
        QVERIFY(rows->AtEnd());
        // Reading past the last row throws, so a loop that forgot to test HasRow is noticed.
        QVERIFY_THROWS_EXCEPTION(AppError, rows->Value(0));
        database->CloseRecordSet(rows);
        QCOMPARE(read, expected);
        QVERIFY(!database->IsInTransaction());

        // The condition is false for each row: the recordset starts at its end, and moving on from
        // there does no harm.
        auto none = database->OpenForwardOnlyRecordSet("SELECT * FROM TKEYS WHERE 0");
        QVERIFY(none->AtEnd());
        none->MoveNext();
        QVERIFY(none->AtEnd());
    }

    // A closed forward-only recordset leaves its statement for the next one
    // of the same text: that one reads its own values from the first row,
    // also after one left in the middle of its rows, and two of one text
    // open at once each read their own.
    void forwardOnlyRecordSetsOfOneTextReadTheirOwnRows()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // The value stays out of the text, so the recordsets below share one statement text
        // although they start at different keys.
        const Sql query = "SELECT TABLENAME FROM TKEYS WHERE TABLENAME>=" + Sql::Placeholder()
                          + " ORDER BY TABLENAME";
        const QStringList every =
            QueryColumn(*database, "SELECT TABLENAME FROM TKEYS ORDER BY TABLENAME");
        // The loop further down starts from the key at index 2, so three keys are needed.
        QVERIFY(every.size() >= 3);
        // Reads from the row the recordset stands on to the last, so a recordset already moved
        // would give a shorter list.
        const auto readAll = [](RecordSet &rows) {
            QStringList read;
            for (; rows.HasRow(); rows.MoveNext())
                read << rows.Value(0).toString();
            return read;
        };
        auto first = database->OpenForwardOnlyRecordSet(query.WithValues({every.at(0)}));
        QCOMPARE(first->Value(0).toString(), every.at(0));
        // Opened while the first stands on its first row. It starts one key later, so it must read
        // the list without its first entry.
        auto second = database->OpenForwardOnlyRecordSet(query.WithValues({every.at(1)}));
        QCOMPARE(readAll(*second), every.mid(1));
        database->CloseRecordSet(second);
        // The first has not been moved, so the complete list shows that reading and closing the
        // second did not disturb it.
        QCOMPARE(readAll(*first), every);
        database->CloseRecordSet(first);
        // Each pass reads one row and closes with others unread. The keys go from the third back
        // to the first and on to the second, so a kept position or an old value would give the
        // wrong row.
        for (const QString &from : {every.at(2), every.at(0), every.at(1)}) {
            auto rows = database->OpenForwardOnlyRecordSet(query.WithValues({from}));
            QCOMPARE(rows->Value(0).toString(), from);
            database->CloseRecordSet(rows);
        }
        auto again = database->OpenForwardOnlyRecordSet(query.WithValues({every.at(1)}));
        QCOMPARE(readAll(*again), every.mid(1));
        database->CloseRecordSet(again);
        QVERIFY(!database->IsInTransaction());
    }

    // A forward-only recordset reads its values from the statement as they
    // are asked for, a static one keeps them: both give each storage form
    // alike, as often as asked, and tell Null without reading the value.
    void bothRecordSetsReadEveryStorageForm_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("null") << QVariant();
        // This is one past 2 to the power 53, with a minus sign. A double cannot hold it and would
        // end in 992, so a detour through floating point is noticed.
        QTest::newRow("integer") << QVariant(qlonglong(-9007199254740993LL));
        QTest::newRow("real") << QVariant(2.5);
        // Must stay a text and not turn into a null.
        QTest::newRow("empty-text") << QVariant(u""_s);
        QTest::newRow("non-ascii-text") << QVariant(u"Z\u00fcrich \u20ac \U0001F600"_s);
        // The length is given because the zero byte at the start would otherwise end the C string
        // and leave an empty array.
        QTest::newRow("blob") << QVariant(QByteArray("\x00\xff\x41", 3));
    }
    void bothRecordSetsReadEveryStorageForm()
    {
        QFETCH(QVariant, stored);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // Two rows, so that the second read comes after a move.
        const Sql query = ("SELECT v, 1 AS n FROM (SELECT " + Sql::Placeholder()
                           + " AS v UNION ALL SELECT " + Sql::Placeholder() + " AS v)")
                              .WithValues({stored, stored});
        // Both recordsets are open together on one connection and run the same text, so they must
        // not share a position.
        auto kept = database->OpenRecordSet(query);
        auto forward = database->OpenForwardOnlyRecordSet(query);
        for (int row = 0; row < 2; ++row) {
            for (RecordSet *rows : {kept.get(), forward.get()}) {
                QVERIFY(rows->HasRow());
                // Asked before the value is read, and again after each read: reading must not
                // change the answer.
                QCOMPARE(rows->IsNull(0), stored.isNull());
                for (int read = 0; read < 2; ++read) {
                    const QVariant value = rows->Value(0);
                    // The type is compared on its own because variants of different number types
                    // can compare equal.
                    QCOMPARE(value.typeId(), stored.typeId());
                    QCOMPARE(value, stored);
                    QCOMPARE(rows->IsNull(0), stored.isNull());
                }
                // The column beside it is still right after the first was read twice.
                QCOMPARE(rows->Value(u"n"), QVariant(qlonglong(1)));
                rows->MoveNext();
            }
        }
        QVERIFY(kept->AtEnd());
        QVERIFY(forward->AtEnd());
        QVERIFY_THROWS_EXCEPTION(AppError, forward->Value(0));
        database->CloseRecordSet(forward);
        database->CloseRecordSet(kept);
        QVERIFY(!database->IsInTransaction());
    }

    void schemaVersionOfAFileWithoutItsRowIsEmpty()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // The version is read back first, so the empty text at the end comes from the missing row
        // and not from a failed update.
        database->UpdateDatabaseSchemaVersion(u"1.20"_s);
        QCOMPARE(database->GetDatabaseSchemaVersion(), QStringLiteral("1.20"));
        database->Execute("DELETE FROM DBVERSION");
        QCOMPARE(database->GetDatabaseSchemaVersion(), QString());
    }

    // Columns can be added to a table that is in use, and a change of type is accepted as long as
    // the stored form stays the same.
    void columnsAreAddedAndWidened()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->AddField(u"System_Parameters"_s, u"ExtraFlag"_s, u"Bit"_s, true, false);
        database->Execute("UPDATE System_Parameters SET ExtraFlag=1");
        database->AddField(u"ENQUIRER"_s, u"Nickname"_s, u"Varchar(20)"_s, true, false);
        database->Execute("INSERT INTO ENQUIRER (EnquirerId, Nickname) VALUES ('AB123', 'Bob')");
        // The row was written with Bob and is looked for with BOB, so case must not count in this
        // comparison.
        QCOMPARE(QueryValue(*database,
                            "SELECT EnquirerId FROM ENQUIRER WHERE Nickname"
                                + Sql::TextOrNullWhere(u"BOB"_s)),
                 QVariant(u"AB123"_s));

        // Longer texts need nothing; another storage form cannot be had.
        database->AlterField(u"ENQUIRER"_s, u"Nickname"_s, u"Varchar(255)"_s);
        // Nickname holds texts, so a change to Integer throws; a column that does not exist throws
        // as well.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 database->AlterField(u"ENQUIRER"_s, u"Nickname"_s, u"Integer"_s));
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 database->AlterField(u"ENQUIRER"_s, u"NoSuch"_s, u"Text"_s));
        // SQLite cannot bind a column name or type as a value in ALTER TABLE; they are part of the
        // statement's text. A name or type that carries a second statement must therefore be
        // refused.
        QVERIFY_THROWS_EXCEPTION(
            AppError,
            database->AddField(u"ENQUIRER"_s, u"X; DROP TABLE USERS"_s, u"Text"_s, true, false));
        QVERIFY_THROWS_EXCEPTION(
            AppError,
            database->AddField(u"ENQUIRER"_s, u"Y"_s, u"Text); DROP TABLE USERS"_s, true, false));
        QCOMPARE(CountKeys(*database, u"USERS"_s), 1);
    }

    void compactRewritesTheFileInPlace()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect(true);
        // Fifty rows of 4000 characters put about 200000 characters into the file, enough for the
        // later change in size to be plain.
        for (int row = 0; row < 50; ++row)
            database->Execute("INSERT INTO TKEYS (TABLENAME, PREFIX) VALUES ("
                              + Sql::Text(QStringLiteral("ROW%1").arg(row)) + ", "
                              + Sql::Text(QString(4000, QLatin1Char('x'))) + ")");
        // Deleting leaves the freed pages inside the file, so it is the compaction that has to
        // give the space back.
        database->Execute("DELETE FROM TKEYS WHERE TABLENAME LIKE 'ROW%'");
        // A file beside the database that the compaction did not make, even
        // at the name older compactions used for their copy.
        const QString beside = fresh.Path() + u".comp"_s;
        const QByteArray kept("an administrator's copy");
        QFile leftover(beside);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write(kept);
        // Closing writes the buffered bytes out, so the file is complete on disk before the
        // compaction runs.
        leftover.close();
        const ino_t before = Inode(fresh.Path());
        // Taken after the delete, so a smaller size later is the work of Compact alone.
        const qint64 sizeBefore = QFileInfo(fresh.Path()).size();

        database->Compact();
        // Compact closes the connection even in single-user mode; the count at the end opens it
        // again.
        QVERIFY(!database->Connected());
        QFile stayed(beside);
        QVERIFY(stayed.open(QIODevice::ReadOnly));
        QCOMPARE(stayed.readAll(), kept);
        // The same inode means that the file was rewritten and not replaced by a new one of the
        // same name.
        QCOMPARE(Inode(fresh.Path()), before);
        QVERIFY(QFileInfo(fresh.Path()).size() < sizeBefore);
        QCOMPARE(CountKeys(*database, u"USERS"_s), 1);
    }

    // With a write transaction open elsewhere Compact must throw, and the other connection must
    // still be able to commit its row.
    void compactNeedsTheFileToItself()
    {
        FreshDatabase fresh;
        auto other = fresh.Connect();
        other->BeginTrans();
        AddKeyRow(*other, u"OTHER"_s);
        auto database = fresh.Connect();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, database->Compact());
        other->CommitTrans();
        QCOMPARE(CountKeys(*database, u"OTHER"_s), 1);
    }

    // Another program reading the file (a report, a backup) as a commit or
    // a compaction needs it to itself: the same one wait as an open series,
    // paced by the same pauses, goes on once the reader lets go, and past
    // the whole wait fails with words that say the database is in use, told
    // once to whoever ends the start where nobody can be asked.
    void commitAndCompactionWaitForAReader_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("readerLetsGoAfter");
        QTest::newRow("commit, reader done after 3 pauses") << false << 3;
        // No number of pauses equals -1, so this reader never lets go and the wait runs out.
        QTest::newRow("commit, reader past the whole wait") << false << -1;
        QTest::newRow("compaction, reader done after 3 pauses") << true << 3;
        QTest::newRow("compaction, reader past the whole wait") << true << -1;
    }
    void commitAndCompactionWaitForAReader()
    {
        QFETCH(bool, compact);
        QFETCH(int, readerLetsGoAfter);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        database->SetBusyTimeout(CDataBase::DefaultBusyTimeoutMilliseconds);
        database->BeginTrans();
        AddKeyRow(*database, u"MINE"_s);
        // For a compaction the row is stored beforehand. For a commit the transaction stays open,
        // so that its end is what meets the reader.
        if (compact)
            database->CommitTrans();

        // A bare SQLite handle behaves like a foreign program: it knows nothing of the pauses and
        // levels kept by CDataBase.
        sqlite3 *reader = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(fresh.Path()).constData(), &reader), SQLITE_OK);
        // A failed check leaves the test early, and the handle must be closed then too.
        const auto closed = qScopeGuard([reader] { sqlite3_close(reader); });
        // BEGIN by itself takes no lock in SQLite. The SELECT takes the shared one, and the open
        // transaction keeps it until COMMIT.
        QCOMPARE(
            sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM TKEYS;", nullptr, nullptr, nullptr),
            SQLITE_OK);
        QList<int> pauses;
        database->SetRetryWait([&](int milliseconds) {
            pauses << milliseconds;
            if (pauses.size() == readerLetsGoAfter)
                sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        });
        QStringList told;
        SetDatabaseWaitRanOut([&told](const QString &inUse) { told << inUse; });
        // The handler refers to the local list and would outlive it, so it is taken away on each
        // way out of the test.
        const auto removed = qScopeGuard([] { SetDatabaseWaitRanOut({}); });

        // Stays empty when the call succeeds, which is how the two outcomes are told apart below.
        QString failure;
        try {
            if (compact)
                database->Compact();
            else
                database->CommitTrans();
        } catch (const DatabaseError &error) {
            QVERIFY(error.IsBusy());
            failure = error.Description();
        }
        if (readerLetsGoAfter > 0) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            // The list holds three equal pauses: the wait ended as soon as the reader was done,
            // and nobody was told of a failure.
            QCOMPARE(pauses, QList<int>(readerLetsGoAfter, CDataBase::RetryPauseMilliseconds));
            QVERIFY(told.isEmpty());
            QCOMPARE(CountKeys(*database, u"MINE"_s), 1);
            return;
        }
        QCOMPARE(pauses.size(), CDataBase::MaximumAttempts);
        const QString inUse = u"the database "_s + fresh.Path()
                              + u" is in use by another program (database is locked) and still "
                                "was after the 30 seconds Quarn waits for it."_s;
        // The error's description and the text given to the handler are the same words, and the
        // handler gets them once.
        QCOMPARE(failure, inUse);
        QCOMPARE(told, QStringList{inUse});
        QVERIFY(!database->IsInTransaction());
        // The reader lets go at last, so the count below meets no lock.
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        // The compaction case had committed its row before the wait, so it is still there. The
        // failed commit was rolled back, so its row is gone.
        QCOMPARE(CountKeys(*database, u"MINE"_s), compact ? 1 : 0);
    }
};

// The tests need no windows. The moc file is included below because a class with Q_OBJECT that is
// declared in a source file needs its generated code in the same place.
QUARN_TEST_GUILESS_MAIN(tst_CDataBase)
#include "tst_CDataBase.moc"

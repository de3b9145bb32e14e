/*
 * Checks a list of debit statements against a fresh database: how statements are keyed in memory,
 * which rows the enquirer filter and the test mode select, in what order they come back, and what
 * a save, a purge and a failed save leave in the table. Rows go in through
 * StatementsDatabase::Store, one record and one Apply per row, and come back through a list made
 * by List, or by plain SQL where the stored state is the point. Rows are recognised by their
 * DEBSTA reference, so expected results are short lists of names.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "records/DebitStatements.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

// The meta-type system must know the filter type before it can be a test data column and be read
// with QFETCH. The macro has to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(Quarn::EnquirerIds)

namespace {

const QDate Today(2016, 5, 20);

// One stored statement, told apart by its DEBSTA reference.
struct Row
{
    QString reference{};
    QString enquirerId{};
    // The defaults make a live statement for April 2016, so a test names just the members it cares
    // about. Designated initialisers must follow the order of declaration, so moving a member can
    // break the calls below.
    QDate transactionDate = QDate(2016, 4, 30);
    QDate periodStart = QDate(2016, 4, 1);
    QDate periodEnd = QDate(2016, 4, 30);
    bool isTest = false;
    QDateTime received = QDateTime(QDate(2016, 5, 1), QTime(8, 0));
    qint32 controlReference = 1;
    QString enquirerName = QString();
    QDate exported = QDate();
};

struct StatementsDatabase
{
    StatementsDatabase()
        : database(fresh.Connect())
    {}

    // Saves the row on its own and returns the key it got. The order of calls therefore sets the
    // order of the keys, which the query sorted by DebId in countsAndPurge relies on.
    QString Store(const Row &row)
    {
        DebitStatement statement;
        statement.SetDataSource(database);
        statement.SetDEBSTAReference(row.reference);
        statement.SetEnquirerId(row.enquirerId);
        statement.SetEnquirerName(row.enquirerName);
        statement.SetTransactionDate(row.transactionDate);
        statement.SetChargePeriodStart(row.periodStart);
        statement.SetChargePeriodEnd(row.periodEnd);
        statement.SetIsTest(row.isTest);
        statement.SetWhenReceived(row.received);
        statement.SetControlReference(row.controlReference);
        statement.SetOxaExportedDate(row.exported);
        statement.Apply();
        return statement.ID();
    }

    // The mode decides which rows the loads, the counts and RemoveStatements touch;
    // GetMaxControlReference looks at both modes regardless.
    DebitStatements List(bool isTest = false)
    {
        DebitStatements list;
        list.SetDataSource(database, isTest);
        return list;
    }

    // Must stay above database, which is initialised from it: members are built in the order they
    // are declared and destroyed in reverse.
    FreshDatabase fresh;
    std::shared_ptr<CDataBase> database;
};

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// selection.
QStringList References(const DebitStatements &list)
{
    QStringList references;
    for (const auto &statement : list)
        references << statement->DEBSTAReference();
    return references;
}

// A small population: two enquirers, one with a quote in its id, statements
// without an enquirer, and one of each kind in test mode.
void StoreMixedPopulation(StatementsDatabase &data)
{
    // By period start the live rows run CD1 (January), Q1 (February), AB1 (March), NONE1 (April),
    // unlike the order of storing, so the expected lists also check the default sort.
    data.Store({.reference = u"AB1"_s, .enquirerId = u"AB123"_s, .periodStart = QDate(2016, 3, 1)});
    data.Store({.reference = u"CD1"_s, .enquirerId = u"CD456"_s, .periodStart = QDate(2016, 1, 1)});
    data.Store({.reference = u"Q1"_s, .enquirerId = u"O'K01"_s, .periodStart = QDate(2016, 2, 1)});
    data.Store({.reference = u"NONE1"_s, .enquirerId = u""_s, .periodStart = QDate(2016, 4, 1)});
    data.Store({.reference = u"TAB1"_s, .enquirerId = u"AB123"_s, .isTest = true});
    data.Store({.reference = u"TNONE1"_s, .enquirerId = u""_s, .isTest = true});
}

} // namespace

class tst_DebitStatements : public QObject
{
    Q_OBJECT

private slots:
    // With the clock fixed, a range that ends today gives the same rows on whatever day the tests
    // run.
    void init() { Clock::SetNow(QDateTime(Today, QTime(13, 0, 0))); }
    void cleanup() { Clock::Reset(); }

    // One enquirer can be charged twice on one day (a corrected statement,
    // two charge periods settled together): both are kept, listed and
    // exported, and the first still answers to the enquirer-and-date key.
    void twoStatementsOfOneEnquirerOnOneDay()
    {
        StatementsDatabase data;
        // Both rows take the default transaction date, 30 April 2016, and so compete for one key.
        const QString first = data.Store({.reference = u"FIRST"_s, .enquirerId = u"AB123"_s});
        const QString second = data.Store({.reference = u"SECOND"_s, .enquirerId = u"AB123"_s});
        data.Store({.reference = u"OTHER"_s, .enquirerId = u"CD456"_s});
        // Without a transaction date the key is the enquirer id alone, so these two clash with
        // each other but not with the dated pair.
        data.Store(
            {.reference = u"UNDATED1"_s, .enquirerId = u"AB123"_s, .transactionDate = QDate()});
        data.Store(
            {.reference = u"UNDATED2"_s, .enquirerId = u"AB123"_s, .transactionDate = QDate()});

        DebitStatements list = data.List();
        list.Load(std::nullopt);
        QCOMPARE(list.Count(), 5);
        // The key is the id followed by year, month and day: AB123 and 20160430.
        const QString key = DebitStatements::KeyFor(u"AB123"_s, QDate(2016, 4, 30));
        QCOMPARE(key, QStringLiteral("AB12320160430"));
        QCOMPARE(list.Find(key)->ID(), first);
        // The first statement keeps the plain key and the next one that meets it gets #2, so
        // neither pushes the other out of the list.
        QCOMPARE(list.Item(key + u"#2"_s)->ID(), second);
        QCOMPARE(list.Find(u"ab123"_s)->DEBSTAReference(), QStringLiteral("UNDATED1"));
        QCOMPARE(list.Find(u"AB123#2"_s)->DEBSTAReference(), QStringLiteral("UNDATED2"));
        // An unknown key, or a position past the five held, gives a null result from Find instead
        // of an error.
        QVERIFY(!list.Find(u"AB123#3"_s));
        QVERIFY(!list.Find(9));
        // The suffix is for different statements that share a key. Putting in an object the list
        // already holds is refused.
        ExpectAppError([&] { list.Add(list.Item(1)); },
                       457,
                       QString(),
                       u"This key is already associated with an element of this collection"_s);

        // The export: both are exportable, both get their export date.
        DebitStatements exportable = data.List();
        // Statements without a transaction date are exportable too, so all four rows of AB123 come
        // back. OTHER belongs to CD456 and is filtered out.
        exportable.LoadExportable(QStringList{u"AB123"_s});
        QCOMPARE(References(exportable),
                 (QStringList{u"FIRST"_s, u"SECOND"_s, u"UNDATED1"_s, u"UNDATED2"_s}));
        QCOMPARE(exportable.CountExportable(QStringList{u"AB123"_s}), 4);
        // This changes the objects in memory; the one Apply on the list then writes all four.
        for (const auto &statement : exportable)
            statement->SetOxaExportedDate(Today);
        exportable.Apply();
        QCOMPARE(exportable.CountExportable(QStringList{u"AB123"_s}), 0);
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT DEBSTA_Reference FROM Debit_Statements WHERE "
                             "OxaExportedDate IS NULL"),
                 QStringList{u"OTHER"_s});
    }

    // Two unsaved statements with the same enquirer and day meet on the key before either has an
    // id. The list must take both, and one Apply must store them in the order they were added.
    void newStatementsOfOneDaySaveTogether()
    {
        StatementsDatabase data;
        DebitStatements received = data.List();
        for (const QString &reference : {u"R1"_s, u"R2"_s}) {
            // The statement gets no data source of its own; saving through the list, which has
            // one, is enough.
            auto statement = std::make_shared<DebitStatement>();
            statement->SetEnquirerId(u"AB123"_s);
            statement->SetTransactionDate(QDate(2016, 4, 30));
            statement->SetDEBSTAReference(reference);
            received.Add(statement);
        }
        received.Apply();
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT DebId || ':' || DEBSTA_Reference FROM Debit_Statements "
                             "ORDER BY DebId"),
                 (QStringList{u"DS0000000001:R1"_s, u"DS0000000002:R2"_s}));
    }

    void enquirerFilterAndTestMode_data()
    {
        QTest::addColumn<EnquirerIds>("filter");
        QTest::addColumn<bool>("isTest");
        QTest::addColumn<QStringList>("expected");
        // A filter made without a value holds no list at all, so the enquirer plays no part and
        // the mode alone selects.
        QTest::newRow("no-filter")
            << EnquirerIds() << false << QStringList{u"CD1"_s, u"Q1"_s, u"AB1"_s, u"NONE1"_s};
        QTest::newRow("no-filter-test-mode")
            << EnquirerIds() << true << QStringList{u"TAB1"_s, u"TNONE1"_s};
        // An empty list is not the same as no filter: it names no enquirer, so what remains are
        // the statements that have none.
        QTest::newRow("empty-list-keeps-only-unassigned")
            << EnquirerIds(QStringList()) << false << QStringList{u"NONE1"_s};
        // A statement without an enquirer passes whatever ids are named, so NONE1 comes along with
        // AB1.
        QTest::newRow("one-enquirer")
            << EnquirerIds(QStringList{u"AB123"_s}) << false << QStringList{u"AB1"_s, u"NONE1"_s};
        QTest::newRow("ids-compare-without-case")
            << EnquirerIds(QStringList{u"cd456"_s}) << false << QStringList{u"CD1"_s, u"NONE1"_s};
        QTest::newRow("id-with-a-quote") << EnquirerIds(EnquirerIdsFromText(u"O'K01"_s)) << false
                                         << QStringList{u"Q1"_s, u"NONE1"_s};
        // Written into the SQL unquoted, this text would close the list of ids and add a condition
        // that is true for every row. Taken as a value it matches no enquirer, and NONE1 alone is
        // left.
        QTest::newRow("injection-is-only-an-id")
            << EnquirerIds(QStringList{u"x') or ('1'='1"_s}) << false << QStringList{u"NONE1"_s};
        // The result follows the period start and not the order of the filter: CD1 in January
        // comes before AB1 in March.
        QTest::newRow("two-enquirers") << EnquirerIds(EnquirerIdsFromText(u"AB123,CD456"_s))
                                       << false << QStringList{u"CD1"_s, u"AB1"_s, u"NONE1"_s};
    }
    void enquirerFilterAndTestMode()
    {
        QFETCH(EnquirerIds, filter);
        QFETCH(bool, isTest);
        QFETCH(QStringList, expected);
        StatementsDatabase data;
        StoreMixedPopulation(data);
        DebitStatements list = data.List(isTest);
        list.Load(filter);
        QCOMPARE(References(list), expected);
        // No row has an export date and the period starts all lie between 2000 and today, so the
        // export count, the export load and the open period range must agree with the plain load.
        QCOMPARE(list.CountExportable(filter), expected.size());
        // The same list is loaded again; the count stays right because a load replaces what was
        // held.
        list.LoadExportable(filter);
        QCOMPARE(list.Count(), expected.size());
        list.LoadByChargePeriodStart({}, {}, filter);
        QCOMPARE(list.Count(), expected.size());
    }

    void sortOrders_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("expected");
        // An empty order text gives the same result as ascending period start.
        QTest::newRow("default") << "" << QStringList{u"B"_s, u"C"_s, u"A"_s};
        QTest::newRow("start-asc")
            << "Charge_Period_Start asc" << QStringList{u"B"_s, u"C"_s, u"A"_s};
        QTest::newRow("start-desc")
            << "Charge_Period_Start desc" << QStringList{u"A"_s, u"C"_s, u"B"_s};
        QTest::newRow("end-asc") << "Charge_Period_End asc" << QStringList{u"C"_s, u"A"_s, u"B"_s};
        // Written in other letter case than the rows above and still accepted.
        QTest::newRow("end-desc") << "charge_period_end DESC"
                                  << QStringList{u"B"_s, u"A"_s, u"C"_s};
    }
    void sortOrders()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, expected);
        StatementsDatabase data;
        // B starts first and ends last, so the two columns sort differently: B, C, A by start but
        // C, A, B by end.
        data.Store({.reference = u"A"_s,
                    .enquirerId = u"AB123"_s,
                    .periodStart = QDate(2016, 3, 1),
                    .periodEnd = QDate(2016, 3, 31)});
        data.Store({.reference = u"B"_s,
                    .enquirerId = u"AB123"_s,
                    .periodStart = QDate(2016, 1, 1),
                    .periodEnd = QDate(2016, 6, 30)});
        data.Store({.reference = u"C"_s,
                    .enquirerId = u"AB123"_s,
                    .periodStart = QDate(2016, 2, 1),
                    .periodEnd = QDate(2016, 2, 29)});
        DebitStatements list = data.List();
        list.Load(std::nullopt, order);
        QCOMPARE(References(list), expected);
    }

    void unknownSortOrderIsRefused()
    {
        StatementsDatabase data;
        DebitStatements list = data.List();
        // The table is empty here, so the refusal does not depend on there being rows to sort.
        QVERIFY_THROWS_EXCEPTION(AppError, list.Load(std::nullopt, u"DebId; DROP TABLE TKEYS"_s));
        // A plain word is refused as well, not just text that carries more SQL.
        QVERIFY_THROWS_EXCEPTION(AppError, list.Load(std::nullopt, u"EnquirerName"_s));
    }

    // With no days given the range runs from 1 January 2000 to the end of
    // today, by the fixed clock.
    void loadByChargePeriodStart_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QStringList>("expected");
        // BEFORE lies one day under the lower bound and TOMORROW one day over the upper one; the
        // rows on the bounds themselves are in.
        QTest::newRow("open-range")
            << QDate() << QDate() << QStringList{u"FIRST"_s, u"TODAY"_s, u"ZED"_s};
        QTest::newRow("one-day") << Today << Today << QStringList{u"TODAY"_s, u"ZED"_s};
        QTest::newRow("from-first-day")
            << QDate(2000, 1, 1) << QDate(2000, 1, 1) << QStringList{u"FIRST"_s};
        // A last day given by the caller is not cut off at today, so the range can reach into the
        // future.
        QTest::newRow("up-to-tomorrow") << QDate(2016, 5, 1) << Today.addDays(1)
                                        << QStringList{u"TODAY"_s, u"ZED"_s, u"TOMORROW"_s};
    }
    void loadByChargePeriodStart()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QStringList, expected);
        StatementsDatabase data;
        data.Store({.reference = u"BEFORE"_s, .periodStart = QDate(1999, 12, 31)});
        data.Store({.reference = u"FIRST"_s, .periodStart = QDate(2000, 1, 1)});
        // Stored before TODAY but expected after it: on the same start day the rows come by
        // enquirer name, Acme before Zed Parking.
        data.Store({.reference = u"ZED"_s, .periodStart = Today, .enquirerName = u"Zed Parking"_s});
        data.Store({.reference = u"TODAY"_s, .periodStart = Today, .enquirerName = u"Acme"_s});
        data.Store({.reference = u"TOMORROW"_s,
                    .periodStart = Today.addDays(1),
                    .enquirerName = u"Zed Parking"_s});
        DebitStatements list = data.List();
        list.LoadByChargePeriodStart(first, last, std::nullopt);
        QCOMPARE(References(list), expected);
    }

    void countsAndPurge()
    {
        StatementsDatabase data;
        const QDate cutOff(2016, 3, 1);
        // One second before the cut-off day begins, so still old enough to go.
        data.Store(
            {.reference = u"OLD"_s, .received = QDateTime(QDate(2016, 2, 29), QTime(23, 59, 59))});
        data.Store({.reference = u"OLD-TEST"_s,
                    .isTest = true,
                    .received = QDateTime(QDate(2016, 1, 1), QTime(0, 0))});
        // Received at the first moment of the cut-off day and therefore kept: the purge takes what
        // came before that day.
        data.Store({.reference = u"ON-THE-DAY"_s, .received = QDateTime(cutOff, QTime(0, 0))});
        // With no time of receipt there is nothing to compare with the cut-off, and the purge
        // leaves the row.
        data.Store({.reference = u"NEVER-RECEIVED"_s, .received = QDateTime()});

        DebitStatements live = data.List(false);
        DebitStatements test = data.List(true);
        // The lists were not loaded; three of the four rows are live and one is a test.
        QCOMPARE(live.CountWithoutLoading(), 3);
        QCOMPARE(test.CountWithoutLoading(), 1);
        // The caller passes the whole clause, the word where included, and wraps the value with
        // Sql::Text.
        QCOMPARE(live.CountWithoutLoadingInternal(" where DEBSTA_Reference=" + Sql::Text(u"OLD"_s)),
                 1);

        // The result is the number of rows removed: OLD the first time, nothing on the repeat.
        // OLD-TEST is older still but waits for the purge in test mode.
        QCOMPARE(live.RemoveStatements(cutOff), 1);
        QCOMPARE(live.RemoveStatements(cutOff), 0);
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT DEBSTA_Reference FROM Debit_Statements ORDER BY DebId"),
                 (QStringList{u"OLD-TEST"_s, u"ON-THE-DAY"_s, u"NEVER-RECEIVED"_s}));
        QCOMPARE(test.RemoveStatements(cutOff), 1);
    }

    void highestControlReferenceOfBothModes()
    {
        StatementsDatabase data;
        DebitStatements list = data.List(false);
        // With no statements stored the highest reference is 0.
        QCOMPARE(list.GetMaxControlReference(), 0);
        data.Store({.reference = u"LIVE"_s, .controlReference = 41});
        data.Store({.reference = u"TEST"_s, .isTest = true, .controlReference = 57});
        // The list is in live mode, where 41 is the highest, yet the 57 of the test row counts.
        QCOMPARE(list.GetMaxControlReference(), 57);
    }

    // One statement that cannot be saved undoes the whole save, the keys
    // the others took included.
    void failedSaveWritesNothing()
    {
        StatementsDatabase data;
        const QString storedId = data.Store({.reference = u"STORED"_s, .enquirerId = u"AB123"_s});
        DebitStatements list = data.List();
        // The new statements stand before the stale one in the list, so the save has work to undo
        // when it reaches the one that fails.
        for (const QString &reference : {u"NEW1"_s, u"NEW2"_s}) {
            auto statement = std::make_shared<DebitStatement>();
            statement->SetEnquirerId(u"CD456"_s);
            statement->SetDEBSTAReference(reference);
            list.Add(statement);
        }
        // Read before the other connection saves, so this copy holds an outdated state of the row.
        auto stale = std::make_shared<DebitStatement>();
        stale->SetDataSource(data.database);
        stale->SetID(storedId);
        stale->Load();
        list.Add(stale);

        auto elsewhere = std::make_shared<DebitStatement>();
        // A second connection to the same database plays the part of another computer.
        elsewhere->SetDataSource(data.fresh.Connect());
        elsewhere->SetID(storedId);
        elsewhere->Load();
        elsewhere->SetNumberOfCharges(3);
        elsewhere->Apply();
        // Read after STORED took its key and before the failing save. Keys taken for NEW1 and NEW2
        // and not given back would show as a changed value.
        const QStringList keyRowBefore = QueryColumn(
            *data.database, "SELECT KEYVALUE FROM TKEYS WHERE TABLENAME='Debit_Statements'");

        stale->SetOxaExportedDate(Today);
        ExpectAppError([&] { list.Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       u"Concurrency prevented update."_s);
        // A transaction left open by the error would take in whatever is done next on this
        // connection.
        QVERIFY(!data.database->IsInTransaction());
        // One row means NEW1 and NEW2 are gone, 3 is the value the other connection saved, and
        // <null> shows that the export date was not written.
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT DEBSTA_Reference || ':' || Number_Of_Charges || ':' || "
                             "IFNULL(OxaExportedDate, '<null>') FROM Debit_Statements"),
                 QStringList{u"STORED:3:<null>"_s});
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT KEYVALUE FROM TKEYS WHERE TABLENAME='Debit_Statements'"),
                 keyRowBefore);
    }
};

// A class with Q_OBJECT defined in a source file needs the .moc include below, or its meta-object
// code is missing at link time.
QUARN_TEST_GUILESS_MAIN(tst_DebitStatements)
#include "tst_DebitStatements.moc"

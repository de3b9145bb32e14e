#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "records/DebitStatements.h"

using namespace Quarn;

Q_DECLARE_METATYPE(Quarn::EnquirerIds)

namespace {

const QDate Today(2016, 5, 20);

// One stored statement, told apart by its DEBSTA reference.
struct Row
{
    QString reference{};
    QString enquirerId{};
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

    DebitStatements List(bool isTest = false)
    {
        DebitStatements list;
        list.SetDataSource(database, isTest);
        return list;
    }

    FreshDatabase fresh;
    std::shared_ptr<CDataBase> database;
};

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
    data.Store({.reference = "AB1", .enquirerId = "AB123", .periodStart = QDate(2016, 3, 1)});
    data.Store({.reference = "CD1", .enquirerId = "CD456", .periodStart = QDate(2016, 1, 1)});
    data.Store({.reference = "Q1", .enquirerId = "O'K01", .periodStart = QDate(2016, 2, 1)});
    data.Store({.reference = "NONE1", .enquirerId = "", .periodStart = QDate(2016, 4, 1)});
    data.Store({.reference = "TAB1", .enquirerId = "AB123", .isTest = true});
    data.Store({.reference = "TNONE1", .enquirerId = "", .isTest = true});
}

} // namespace

class tst_DebitStatements : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(QDateTime(Today, QTime(13, 0, 0))); }
    void cleanup() { Clock::Reset(); }

    // One enquirer can be charged twice on one day (a corrected statement,
    // two charge periods settled together): both are kept, listed and
    // exported, and the first still answers to the enquirer-and-date key.
    void twoStatementsOfOneEnquirerOnOneDay()
    {
        StatementsDatabase data;
        const QString first = data.Store({.reference = "FIRST", .enquirerId = "AB123"});
        const QString second = data.Store({.reference = "SECOND", .enquirerId = "AB123"});
        data.Store({.reference = "OTHER", .enquirerId = "CD456"});
        data.Store({.reference = "UNDATED1", .enquirerId = "AB123", .transactionDate = QDate()});
        data.Store({.reference = "UNDATED2", .enquirerId = "AB123", .transactionDate = QDate()});

        DebitStatements list = data.List();
        list.Load(std::nullopt);
        QCOMPARE(list.Count(), 5);
        const QString key = DebitStatements::KeyFor("AB123", QDate(2016, 4, 30));
        QCOMPARE(key, QStringLiteral("AB12320160430"));
        QCOMPARE(list.Find(key)->ID(), first);
        QCOMPARE(list.Item(key + "#2")->ID(), second);
        QCOMPARE(list.Find("ab123")->DEBSTAReference(), QStringLiteral("UNDATED1"));
        QCOMPARE(list.Find("AB123#2")->DEBSTAReference(), QStringLiteral("UNDATED2"));
        QVERIFY(!list.Find("AB123#3"));
        QVERIFY(!list.Find(9));
        ExpectAppError([&] { list.Add(list.Item(1)); },
                       457,
                       QString(),
                       "This key is already associated with an element of this collection");

        // The export: both are exportable, both get their export date.
        DebitStatements exportable = data.List();
        exportable.LoadExportable(QStringList{"AB123"});
        QCOMPARE(References(exportable), (QStringList{"FIRST", "SECOND", "UNDATED1", "UNDATED2"}));
        QCOMPARE(exportable.CountExportable(QStringList{"AB123"}), 4);
        for (const auto &statement : exportable)
            statement->SetOxaExportedDate(Today);
        exportable.Apply();
        QCOMPARE(exportable.CountExportable(QStringList{"AB123"}), 0);
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT DEBSTA_Reference FROM Debit_Statements WHERE "
                             "OxaExportedDate IS NULL"),
                 QStringList{"OTHER"});
    }

    void newStatementsOfOneDaySaveTogether()
    {
        StatementsDatabase data;
        DebitStatements received = data.List();
        for (const char *reference : {"R1", "R2"}) {
            auto statement = std::make_shared<DebitStatement>();
            statement->SetEnquirerId("AB123");
            statement->SetTransactionDate(QDate(2016, 4, 30));
            statement->SetDEBSTAReference(reference);
            received.Add(statement);
        }
        received.Apply();
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT DebId || ':' || DEBSTA_Reference FROM Debit_Statements "
                             "ORDER BY DebId"),
                 (QStringList{"DS0000000001:R1", "DS0000000002:R2"}));
    }

    void enquirerFilterAndTestMode_data()
    {
        QTest::addColumn<EnquirerIds>("filter");
        QTest::addColumn<bool>("isTest");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no-filter")
            << EnquirerIds() << false << QStringList{"CD1", "Q1", "AB1", "NONE1"};
        QTest::newRow("no-filter-test-mode")
            << EnquirerIds() << true << QStringList{"TAB1", "TNONE1"};
        QTest::newRow("empty-list-keeps-only-unassigned")
            << EnquirerIds(QStringList()) << false << QStringList{"NONE1"};
        QTest::newRow("one-enquirer")
            << EnquirerIds(QStringList{"AB123"}) << false << QStringList{"AB1", "NONE1"};
        QTest::newRow("ids-compare-without-case")
            << EnquirerIds(QStringList{"cd456"}) << false << QStringList{"CD1", "NONE1"};
        QTest::newRow("id-with-a-quote")
            << EnquirerIds(EnquirerIdsFromText("O'K01")) << false << QStringList{"Q1", "NONE1"};
        QTest::newRow("injection-is-only-an-id")
            << EnquirerIds(QStringList{"x') or ('1'='1"}) << false << QStringList{"NONE1"};
        QTest::newRow("two-enquirers") << EnquirerIds(EnquirerIdsFromText("AB123,CD456")) << false
                                       << QStringList{"CD1", "AB1", "NONE1"};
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
        QCOMPARE(list.CountExportable(filter), expected.size());
        list.LoadExportable(filter);
        QCOMPARE(list.Count(), expected.size());
        list.LoadByChargePeriodStart({}, {}, filter);
        QCOMPARE(list.Count(), expected.size());
    }

    void sortOrders_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("default") << "" << QStringList{"B", "C", "A"};
        QTest::newRow("start-asc") << "Charge_Period_Start asc" << QStringList{"B", "C", "A"};
        QTest::newRow("start-desc") << "Charge_Period_Start desc" << QStringList{"A", "C", "B"};
        QTest::newRow("end-asc") << "Charge_Period_End asc" << QStringList{"C", "A", "B"};
        QTest::newRow("end-desc") << "charge_period_end DESC" << QStringList{"B", "A", "C"};
    }
    void sortOrders()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, expected);
        StatementsDatabase data;
        data.Store({.reference = "A",
                    .enquirerId = "AB123",
                    .periodStart = QDate(2016, 3, 1),
                    .periodEnd = QDate(2016, 3, 31)});
        data.Store({.reference = "B",
                    .enquirerId = "AB123",
                    .periodStart = QDate(2016, 1, 1),
                    .periodEnd = QDate(2016, 6, 30)});
        data.Store({.reference = "C",
                    .enquirerId = "AB123",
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
        QVERIFY_THROWS_EXCEPTION(AppError, list.Load(std::nullopt, "DebId; DROP TABLE TKEYS"));
        QVERIFY_THROWS_EXCEPTION(AppError, list.Load(std::nullopt, "EnquirerName"));
    }

    // With no days given the range runs from 1 January 2000 to the end of
    // today, by the fixed clock.
    void loadByChargePeriodStart_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("open-range") << QDate() << QDate() << QStringList{"FIRST", "TODAY", "ZED"};
        QTest::newRow("one-day") << Today << Today << QStringList{"TODAY", "ZED"};
        QTest::newRow("from-first-day")
            << QDate(2000, 1, 1) << QDate(2000, 1, 1) << QStringList{"FIRST"};
        QTest::newRow("up-to-tomorrow")
            << QDate(2016, 5, 1) << Today.addDays(1) << QStringList{"TODAY", "ZED", "TOMORROW"};
    }
    void loadByChargePeriodStart()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QStringList, expected);
        StatementsDatabase data;
        data.Store({.reference = "BEFORE", .periodStart = QDate(1999, 12, 31)});
        data.Store({.reference = "FIRST", .periodStart = QDate(2000, 1, 1)});
        data.Store({.reference = "ZED", .periodStart = Today, .enquirerName = "Zed Parking"});
        data.Store({.reference = "TODAY", .periodStart = Today, .enquirerName = "Acme"});
        data.Store({.reference = "TOMORROW",
                    .periodStart = Today.addDays(1),
                    .enquirerName = "Zed Parking"});
        DebitStatements list = data.List();
        list.LoadByChargePeriodStart(first, last, std::nullopt);
        QCOMPARE(References(list), expected);
    }

    void countsAndPurge()
    {
        StatementsDatabase data;
        const QDate cutOff(2016, 3, 1);
        data.Store(
            {.reference = "OLD", .received = QDateTime(QDate(2016, 2, 29), QTime(23, 59, 59))});
        data.Store({.reference = "OLD-TEST",
                    .isTest = true,
                    .received = QDateTime(QDate(2016, 1, 1), QTime(0, 0))});
        data.Store({.reference = "ON-THE-DAY", .received = QDateTime(cutOff, QTime(0, 0))});
        data.Store({.reference = "NEVER-RECEIVED", .received = QDateTime()});

        DebitStatements live = data.List(false);
        DebitStatements test = data.List(true);
        QCOMPARE(live.CountWithoutLoading(), 3);
        QCOMPARE(test.CountWithoutLoading(), 1);
        QCOMPARE(live.CountWithoutLoadingInternal(" where DEBSTA_Reference=" + Sql::Text("OLD")),
                 1);

        QCOMPARE(live.RemoveStatements(cutOff), 1);
        QCOMPARE(live.RemoveStatements(cutOff), 0);
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT DEBSTA_Reference FROM Debit_Statements ORDER BY DebId"),
                 (QStringList{"OLD-TEST", "ON-THE-DAY", "NEVER-RECEIVED"}));
        QCOMPARE(test.RemoveStatements(cutOff), 1);
    }

    void highestControlReferenceOfBothModes()
    {
        StatementsDatabase data;
        DebitStatements list = data.List(false);
        QCOMPARE(list.GetMaxControlReference(), 0);
        data.Store({.reference = "LIVE", .controlReference = 41});
        data.Store({.reference = "TEST", .isTest = true, .controlReference = 57});
        QCOMPARE(list.GetMaxControlReference(), 57);
    }

    // One statement that cannot be saved undoes the whole save, the keys
    // the others took included.
    void failedSaveWritesNothing()
    {
        StatementsDatabase data;
        const QString storedId = data.Store({.reference = "STORED", .enquirerId = "AB123"});
        DebitStatements list = data.List();
        for (const char *reference : {"NEW1", "NEW2"}) {
            auto statement = std::make_shared<DebitStatement>();
            statement->SetEnquirerId("CD456");
            statement->SetDEBSTAReference(reference);
            list.Add(statement);
        }
        auto stale = std::make_shared<DebitStatement>();
        stale->SetDataSource(data.database);
        stale->SetID(storedId);
        stale->Load();
        list.Add(stale);

        auto elsewhere = std::make_shared<DebitStatement>();
        elsewhere->SetDataSource(data.fresh.Connect());
        elsewhere->SetID(storedId);
        elsewhere->Load();
        elsewhere->SetNumberOfCharges(3);
        elsewhere->Apply();
        const QStringList keyRowBefore = QueryColumn(
            *data.database, "SELECT KEYVALUE FROM TKEYS WHERE TABLENAME='Debit_Statements'");

        stale->SetOxaExportedDate(Today);
        ExpectAppError([&] { list.Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       "Concurrency prevented update.");
        QVERIFY(!data.database->IsInTransaction());
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT DEBSTA_Reference || ':' || Number_Of_Charges || ':' || "
                             "IFNULL(OxaExportedDate, '<null>') FROM Debit_Statements"),
                 QStringList{"STORED:3:<null>"});
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT KEYVALUE FROM TKEYS WHERE TABLENAME='Debit_Statements'"),
                 keyRowBefore);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_DebitStatements)
#include "tst_DebitStatements.moc"

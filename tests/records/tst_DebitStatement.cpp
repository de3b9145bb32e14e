/*
 * These tests save debit statements to a database, load them back and check what survives, what
 * counts as a change and how a record prints as a tab-separated line. The database tests each
 * build their own database, so row counts and generated IDs start afresh, while the printing tests
 * use records with no data source. Records move through one cycle: set the data source, set
 * fields, Apply, then Load into a new object and compare. The stamp read by Load ties the cycle
 * together, because a later Apply on that object succeeds only while the row still carries it.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "records/DebitStatement.h"

#include <limits>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// Test fixture that is built as a local in each database test, so no rows pass from one test or
// data row to the next.
struct StatementDatabase
{
    StatementDatabase()
        : database(fresh.Connect())
    {}

    // Saves a small statement and returns the object that did the saving, so its ID is already
    // filled in after Apply. Fields not set here, such as the issue date, stay blank, and some
    // tests rely on that.
    std::shared_ptr<DebitStatement>
    Stored(qint32 controlReference, const QDate &transactionDate, bool isTest = false)
    {
        auto statement = std::make_shared<DebitStatement>();
        statement->SetDataSource(database);
        statement->SetControlReference(controlReference);
        statement->SetTransactionDate(transactionDate);
        statement->SetEnquirerId(u"AB123"_s);
        statement->SetEnquirerName(u"Acme Parking"_s);
        statement->SetIsTest(isTest);
        statement->Apply();
        return statement;
    }

    // Reads through a new object, so what the tests see comes from the row and not from fields
    // left over in the saving object. An unknown ID gives a blank record back and no error.
    std::shared_ptr<DebitStatement> Loaded(const QString &id)
    {
        auto statement = std::make_shared<DebitStatement>();
        statement->SetDataSource(database);
        statement->SetID(id);
        statement->Load();
        return statement;
    }

    // Must stay declared before the connection: members are initialised in declaration order, and
    // the constructor calls Connect on this one. It is also destroyed after the fixture's own
    // pointer to the connection is released.
    FreshDatabase fresh;
    std::shared_ptr<CDataBase> database;
};

// The amounts are in ten-thousandths and agree with each other: 1650 charges at 5000 (0.50) make
// 8250000 (825.00). The two times carry seconds, which the printed line leaves out, and
// recordSaveLines spells out these same values, so a change here must be made there too.
void FillEveryField(DebitStatement &statement)
{
    statement.SetControlReference(4711);
    statement.SetWhenPrepared(QDateTime(QDate(2016, 5, 19), QTime(23, 30, 5)));
    statement.SetWhenReceived(QDateTime(QDate(2016, 5, 20), QTime(8, 1, 2)));
    statement.SetDEBSTAReference(u"AB123-0516"_s);
    statement.SetIssueDate(QDate(2016, 5, 18));
    statement.SetTransactionDate(QDate(2016, 5, 31));
    statement.SetChargePeriodStart(QDate(2016, 4, 1));
    statement.SetChargePeriodEnd(QDate(2016, 4, 30));
    statement.SetTotalAmountOfDebit(12345000);
    statement.SetNumberOfCharges(1650);
    statement.SetRateOfCharge(5000);
    statement.SetTotalAmountOfCharge(8250000);
    statement.SetTORVBankAccountNumber(u"12345678"_s);
    statement.SetTORVBankAccountName(u"Torv Receipts"_s);
    statement.SetTORVBankSortCode(u"60-00-01"_s);
    statement.SetTPBankAccountNumber(u"87654321"_s);
    statement.SetTPBankAccountName(u"Acme Parking Ltd"_s);
    statement.SetTPBankSortCode(u"20-00-02"_s);
    statement.SetEnquirerId(u"AB123"_s);
    statement.SetEnquirerName(u"Acme Parking"_s);
    statement.SetOxaExportedDate(QDate(2016, 5, 21));
    statement.SetIsTest(true);
}

} // namespace

class tst_DebitStatement : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and again for each data row, so each starts
    // from the same moment. The matching cleanup also runs after a failure, which keeps the set
    // time from leaking into the next test.
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0, 0))); }
    void cleanup() { Clock::Reset(); }

    void everyFieldRoundTrips()
    {
        StatementDatabase data;
        DebitStatement statement;
        statement.SetDataSource(data.database);
        FillEveryField(statement);
        statement.Apply();
        // No ID was set beforehand: saving assigns it, and the first row in a new database gets
        // number 1.
        QCOMPARE(statement.ID(), QStringLiteral("DS0000000001"));
        QVERIFY(!statement.IsNew() && !statement.IsDirty() && statement.BeenApplied());

        // The lower-case ID is deliberate: a record must be found whatever the case of its ID.
        auto loaded = data.Loaded(u"ds0000000001"_s);
        // BeenApplied tells whether this object has written, not whether the row exists, so it is
        // false after a plain load.
        QVERIFY(!loaded->IsNew() && !loaded->IsDirty() && !loaded->BeenApplied());
        // The printed line covers most columns in one comparison, but it drops seconds and has no
        // test flag. That is why the times and the flag are compared on their own below.
        QCOMPARE(loaded->ColumnsToString(), statement.ColumnsToString());
        QCOMPARE(loaded->WhenPrepared(), statement.WhenPrepared());
        QCOMPARE(loaded->WhenReceived(), statement.WhenReceived());
        QCOMPARE(loaded->TransactionDate(), statement.TransactionDate());
        QCOMPARE(loaded->OxaExportedDate(), statement.OxaExportedDate());
        QVERIFY(loaded->IsTest());
        // The saving object must end up with the same stamp as the row, or its own next save would
        // look stale.
        QCOMPARE(loaded->OldTimeStamp(), statement.OldTimeStamp());

        // An update writes every column under the row's stamp.
        loaded->SetNumberOfCharges(1651);
        loaded->SetIsTest(false);
        loaded->Apply();
        auto reread = data.Loaded(statement.ID());
        QCOMPARE(reread->NumberOfCharges(), 1651);
        QVERIFY(!reread->IsTest());
        QCOMPARE(reread->DEBSTAReference(), QStringLiteral("AB123-0516"));
    }

    // Amounts are whole ten-thousandths in the record and in the row, so no
    // value is bent by a binary fraction on its way through.
    void amountsRoundTripExactly_data()
    {
        // The same amount goes into all three money fields, so each column is tried with both ends
        // of the 64-bit range.
        QTest::addColumn<qint64>("amount");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("one-ten-thousandth") << qint64(1);
        QTest::newRow("minus-one-ten-thousandth") << qint64(-1);
        QTest::newRow("point-one") << qint64(1000);
        QTest::newRow("twelve-point-3456") << qint64(123456);
        QTest::newRow("binary-unfriendly") << qint64(10000000000003);
        // A double holds whole numbers exactly only up to 2^53, so a detour through one would
        // change this value.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min();
    }
    void amountsRoundTripExactly()
    {
        QFETCH(qint64, amount);
        StatementDatabase data;
        DebitStatement statement;
        statement.SetDataSource(data.database);
        statement.SetControlReference(1);
        statement.SetTotalAmountOfDebit(amount);
        statement.SetRateOfCharge(amount);
        statement.SetTotalAmountOfCharge(amount);
        statement.Apply();

        auto loaded = data.Loaded(statement.ID());
        QCOMPARE(loaded->TotalAmountOfDebit(), amount);
        QCOMPARE(loaded->RateOfCharge(), amount);
        QCOMPARE(loaded->TotalAmountOfCharge(), amount);
        // SQLite's typeof shows how the value is really held, so a column that had turned to real
        // or text fails even if it reads back equal. The query has no WHERE clause and relies on
        // this being the only row.
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT typeof(Total_Amount_Of_Debit) || ':' || "
                             "Total_Amount_Of_Debit FROM Debit_Statements"),
                 QStringList{u"integer:"_s + QString::number(amount)});

        loaded->SetRateOfCharge(amount);
        QVERIFY(!loaded->IsDirty());
        // Moves one unit towards zero, so neither end of the range overflows: the largest value
        // goes down by one, the smallest goes up by one, and zero becomes 1. A difference of a
        // single ten-thousandth must already count as a change.
        loaded->SetRateOfCharge(amount == 0 ? 1 : amount - (amount > 0 ? 1 : -1));
        QVERIFY(loaded->IsDirty());
    }

    void loadByControlReferenceAndTransactionDate_data()
    {
        QTest::addColumn<qint32>("controlReference");
        QTest::addColumn<QDate>("transactionDate");
        QTest::addColumn<bool>("found");
        QTest::newRow("same") << 77 << QDate(2016, 5, 31) << true;
        QTest::newRow("other-reference") << 78 << QDate(2016, 5, 31) << false;
        QTest::newRow("other-date") << 77 << QDate(2016, 5, 30) << false;
        // The test also stores a row with reference 77 and no date, and this search must still
        // find nothing: a missing date is not a key that matches other missing dates.
        QTest::newRow("no-date") << 77 << QDate() << false;
    }
    void loadByControlReferenceAndTransactionDate()
    {
        QFETCH(qint32, controlReference);
        QFETCH(QDate, transactionDate);
        QFETCH(bool, found);
        StatementDatabase data;
        // Stored in test mode: the look-up sees both modes.
        const QString id = data.Stored(77, QDate(2016, 5, 31), true)->ID();
        data.Stored(77, QDate(), true);

        DebitStatement probe;
        probe.SetDataSource(data.database);
        probe.SetControlReference(controlReference);
        probe.SetTransactionDate(transactionDate);
        // With no ID set, Load searches by control reference and transaction date instead.
        probe.Load();
        QCOMPARE(!probe.IsNew(), found);
        QCOMPARE(probe.ID(), found ? id : QString());
        // A failed search clears the keys that were set on the probe as well: after looking for 78
        // the reference reads 0, not 78.
        QCOMPARE(probe.ControlReference(), found ? 77 : 0);
        QCOMPARE(probe.EnquirerName(), found ? QStringLiteral("Acme Parking") : QString());
        QVERIFY(!probe.IsDirty());
    }

    // Another row is stored first, so the blank result shows that the ID was not matched, not
    // merely that the table was empty.
    void loadOfAnUnknownIdLeavesABlankRecord()
    {
        StatementDatabase data;
        data.Stored(1, QDate(2016, 5, 31));
        auto statement = data.Loaded(u"DS0000000099"_s);
        QVERIFY(statement->IsNew() && !statement->IsDirty());
        QCOMPARE(statement->ID(), QString());
        QCOMPARE(statement->ControlReference(), 0);
    }

    // Each row changes one field of a statement loaded with the name "Acme Parking", no issue
    // date, transaction date 31 May 2016 and the test flag off. The last column says whether that
    // counts as a change.
    void setterRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("dirty");
        // Names are compared without regard to case, so a change of case alone is not saved.
        QTest::newRow("name-other-case") << "EnquirerName" << QVariant(u"ACME PARKING"_s) << false;
        QTest::newRow("name-other") << "EnquirerName" << QVariant(u"Acme Parks"_s) << true;
        QTest::newRow("null-date-to-null") << "IssueDate" << QVariant(QDate()) << false;
        QTest::newRow("null-date-to-date") << "IssueDate" << QVariant(QDate(2016, 1, 1)) << true;
        QTest::newRow("date-same") << "TransactionDate" << QVariant(QDate(2016, 5, 31)) << false;
        QTest::newRow("date-to-null") << "TransactionDate" << QVariant(QDate()) << true;
        QTest::newRow("flag-same") << "IsTest" << QVariant(false) << false;
        QTest::newRow("flag-other") << "IsTest" << QVariant(true) << true;
    }
    void setterRules()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, dirty);
        StatementDatabase data;
        auto statement = data.Loaded(data.Stored(1, QDate(2016, 5, 31))->ID());
        const QVariant stamp = statement->OldTimeStamp();
        if (field == u"EnquirerName"_s)
            statement->SetEnquirerName(value.toString());
        else if (field == u"IssueDate"_s)
            statement->SetIssueDate(value.toDate());
        else if (field == u"TransactionDate"_s)
            statement->SetTransactionDate(value.toDate());
        else
            statement->SetIsTest(value.toBool());
        QCOMPARE(statement->IsDirty(), dirty);
        statement->Apply();
        // Apply on an unchanged record writes nothing, so the flag stays false and the row keeps
        // its stamp. A real change must give the row a new stamp, which is what lets other holders
        // of the record notice it.
        QCOMPARE(statement->BeenApplied(), dirty);
        QCOMPARE(data.Loaded(statement->ID())->OldTimeStamp() != stamp, dirty);
    }

    void storedForms()
    {
        StatementDatabase data;
        DebitStatement statement;
        statement.SetDataSource(data.database);
        statement.SetEnquirerName(QString(300, QLatin1Char('n')));
        statement.SetOxaExportedDate(QDate(2016, 5, 21));
        statement.Apply();
        // Shows the raw column contents: the 300-character name is cut to 255, a date is stored
        // with a midnight time, and an unset text or date is NULL. IFNULL is needed because
        // joining NULL with || would make the whole result NULL.
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT length(EnquirerName) || '|' || OxaExportedDate || '|' || "
                             "IFNULL(DEBSTA_Reference, '<null>') || '|' || "
                             "IFNULL(Transaction_Date, '<null>') || '|' || IsTest "
                             "FROM Debit_Statements"),
                 QStringList{u"255|2016-05-21 00:00:00|<null>|<null>|0"_s});
        QCOMPARE(data.Loaded(statement.ID())->DEBSTAReference(), QString());
    }

    void staleSaveIsRefused()
    {
        StatementDatabase data;
        const QString id = data.Stored(1, QDate(2016, 5, 31))->ID();
        // Loaded before the other save, so this copy holds the stamp that is about to go out of
        // date.
        auto mine = data.Loaded(id);
        auto elsewhere = std::make_shared<DebitStatement>();
        // A second connection to the same database stands in for another user of it.
        elsewhere->SetDataSource(data.fresh.Connect());
        elsewhere->SetID(id);
        elsewhere->Load();
        // This is a different field from the one changed below: the check is on the whole row, so
        // edits to separate columns still conflict.
        elsewhere->SetOxaExportedDate(QDate(2016, 5, 20));
        elsewhere->Apply();

        mine->SetNumberOfCharges(5);
        ExpectAppError([&] { mine->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       u"Concurrency prevented update."_s);
        // A refused save keeps the edit in memory and still marked as unsaved, while the row keeps
        // its old count of 0.
        QVERIFY(mine->IsDirty() && !mine->BeenApplied());
        QCOMPARE(data.Loaded(id)->NumberOfCharges(), 0);
    }

    void recordSaveLines()
    {
        // Headings and values are matched by position only, 21 of each, so adding or moving a
        // column means changing both lists in this test.
        QCOMPARE(
            DebitStatement::ColumnHeadingsToString(),
            QStringLiteral("Control Reference\tWhen Prepared\tWhen Received\tDEBSTA_Reference\t"
                           "Issue Date\tTransaction Date\tStart of Charge Period\tEnd of "
                           "Charge Period\tTotal Amount Of Debit\tNumber Of Charges\tRate Of "
                           "Charge\tTotal Amount Of Charge\tTORV Bank Account Number\tTORV "
                           "Bank Account Name\tTORV Bank Sort Code\tBank Account Number\t"
                           "Bank Account Name\tBank Sort Code\tEnquirer Id\tEnquirer Name\t"
                           "Exported On"));

        DebitStatement statement;
        FillEveryField(statement);
        // Long dates follow the default locale, so the expected text is built from it rather than
        // written out. The amounts below are fixed text.
        const QLocale locale;
        const auto day = [&](int y, int m, int d) {
            return locale.toString(QDate(y, m, d), QLocale::LongFormat);
        };
        const QStringList expected{
            u"4711"_s,
            day(2016, 5, 19) + u" 23:30"_s,
            day(2016, 5, 20) + u" 08:01"_s,
            u"AB123-0516"_s,
            day(2016, 5, 18),
            day(2016, 5, 31),
            day(2016, 4, 1),
            day(2016, 4, 30),
            u"1,234.50"_s,
            u"1650"_s,
            u"0.50"_s,
            u"825.00"_s,
            u"12345678"_s,
            u"Torv Receipts"_s,
            u"60-00-01"_s,
            u"87654321"_s,
            u"Acme Parking Ltd"_s,
            u"20-00-02"_s,
            u"AB123"_s,
            u"Acme Parking"_s,
            day(2016, 5, 21),
        };
        QCOMPARE(statement.ColumnsToString().split(QLatin1Char('\t')), expected);

        DebitStatement blank;
        // A blank record still prints all 21 fields, with 20 tabs between them: numbers show as
        // zero, dates and text as nothing.
        QCOMPARE(blank.ColumnsToString(),
                 QStringLiteral("0\t\t\t\t\t\t\t\t0.00\t0\t0.00\t0.00\t\t\t\t\t\t\t\t\t"));
    }

    void amountsInTheRecordSaveLine_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("grouped");
        QTest::addColumn<QString>("plain");
        // Two decimals are kept out of four: 50 is 0.0050 and rounds up to 0.01, while 49 is
        // 0.0049 and drops to 0.00.
        QTest::newRow("half-up") << qint64(50) << "0.01"
                                 << "0.01";
        QTest::newRow("under-half") << qint64(49) << "0.00"
                                    << "0.00";
        QTest::newRow("negative") << qint64(-12345000) << "-1,234.50"
                                  << "-1234.50";
        QTest::newRow("millions") << qint64(12345678900000) << "1,234,567,890.00"
                                  << "1234567890.00";
        // The exact value is 922337203685477.5807. Adding a rounding half of 50 to the raw number
        // first would overflow here, so this row guards the rounding at the top of the range.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "922,337,203,685,477.58"
                                 << "922337203685477.58";
    }
    void amountsInTheRecordSaveLine()
    {
        QFETCH(qint64, amount);
        QFETCH(QString, grouped);
        QFETCH(QString, plain);
        DebitStatement statement;
        statement.SetTotalAmountOfDebit(amount);
        statement.SetRateOfCharge(amount);
        const QStringList fields = statement.ColumnsToString().split(QLatin1Char('\t'));
        // Counting from zero, field 8 is the total debit, printed with thousands separators, and
        // field 10 is the rate, printed without them.
        QCOMPARE(fields.at(8), grouped);
        QCOMPARE(fields.at(10), plain);
    }
};

// The .moc file is included below because a Q_OBJECT class defined in a .cpp file needs its
// generated code compiled in the same source file, after the class.
QUARN_TEST_GUILESS_MAIN(tst_DebitStatement)
#include "tst_DebitStatement.moc"

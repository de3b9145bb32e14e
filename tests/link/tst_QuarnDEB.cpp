/*
 * Drives RequestDebitStatementsFromQuarnServer through its whole course: ask for statements, store
 * the new ones, then acknowledge their control reference. A TransmissionFixture supplies the
 * server, database, log and results; statements are queued or answers scripted before the call,
 * and the table, the log and the acknowledged references are examined after it. The order matters
 * throughout, because a statement acknowledged before it is stored could be lost. The last two
 * tests call ReadCurrency directly, which turns decimal text into whole ten-thousandths.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "QuarnServerDouble.h"
#include "QuarnServerReplyWriter.h"
#include "TestMain.h"
#include "TestRows.h"
#include "TransmissionFixture.h"
#include "link/QuarnDEB.h"
#include "platform/Clock.h"
#include "records/DebitStatement.h"
#include "store/CDataBase.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

Q_DECLARE_METATYPE(Quarn::ScriptedAnswer)

namespace {

// Given in UTC, while the stored record is compared in local time, so the test holds in any time
// zone.
const QDateTime PreparedUtc(QDate(2024, 3, 1), QTime(6, 30), Qt::UTC);

// The connection is a parameter so that a count can also be made from a second one, apart from the
// one doing the writing.
int StoredStatements(CDataBase &database)
{
    return QueryValue(database, "SELECT COUNT(*) FROM Debit_Statements").toInt();
}

// The statement stored under the control reference on the day.
std::shared_ptr<DebitStatement> StoredStatement(qint32 controlReference, const QDate &day)
{
    // Reference and day are set before Load, which has only these two to find the row by; the test
    // flag is not part of the search.
    auto statement = std::make_shared<DebitStatement>();
    statement->SetDataSource(CurrentDatabase);
    statement->SetControlReference(controlReference);
    statement->SetTransactionDate(day);
    statement->Load();
    return statement;
}

} // namespace

class TestQuarnDEB : public QObject
{
    Q_OBJECT

private slots:
    // One reply brings four statements, the last of which is already stored. Three are saved, and
    // the reference is acknowledged once for all four.
    void storesNewStatementsThenAcknowledges()
    {
        TransmissionFixture run;
        run.AddEnquirer(QStringLiteral("ENQ01"), QStringLiteral("Acme"));
        // Received before, in the other test mode: still the same statement.
        {
            DebitStatement earlier;
            earlier.SetDataSource(CurrentDatabase);
            // Reference 70 and 29 February are also those of the fourth statement queued below.
            // That pair makes it a duplicate, although the test flag differs.
            earlier.SetControlReference(70);
            earlier.SetTransactionDate(QDate(2024, 2, 29));
            earlier.SetIsTest(true);
            earlier.Apply();
        }
        ServerStatement full =
            ServerStatement::Make(u"ENQ01234"_s, QDate(2024, 2, 26), 12, u"2.5"_s);
        // The fifth decimal is a tie between 30.1234 and 30.1235. It goes to the even digit, so
        // 301234 is expected below.
        full.totalAmountOfDebit = QStringLiteral("30.12345");
        run.Server().State().QueueStatements(
            70,
            {full,
             ServerStatement::Make(u"ENQ02"_s, QDate(2024, 2, 27)),
             ServerStatement::Make(u"ENQ0"_s, QDate(2024, 2, 28)),
             ServerStatement::Make(u"ENQ01999"_s, QDate(2024, 2, 29))},
            PreparedUtc);
        // A connection of its own to the same file, so that the count shows what is really in the
        // database and not just pending on the run's connection.
        const auto other = run.File().Connect();
        // Stays at -1 if no acknowledgement ever arrives, which no real count can equal.
        int storedWhenAcknowledged = -1;
        // Counts at the moment the acknowledgement reaches the server. The 4 expected below is the
        // earlier statement plus three new ones; storing after acknowledging would give fewer.
        connect(&run.Server(), &QuarnServerDouble::RequestReceived, this, [&](int index) {
            if (run.Server().Requests().at(index).messageType == QLatin1String("DEBComplete"))
                storedWhenAcknowledged = StoredStatements(*other);
        });

        RequestDebitStatementsFromQuarnServer(run.Log(), run.Results());

        QVERIFY(run.Results().FatalDebErrorMessage().isEmpty());
        // Counts the statements saved, not those sent: four came and one was a duplicate.
        QCOMPARE(run.Results().DebsReceived(), 3);
        QCOMPARE(storedWhenAcknowledged, 4);
        QCOMPARE(run.Server().State().AcknowledgedStatementReferences(), QList<qint32>{70});
        QCOMPARE(run.Lines(32),
                 QStringList({u"Requesting Debit Statements"_s, u"3 Debit Statements received"_s}));
        QCOMPARE(run.StepLines(64),
                 QStringList({u"Quarn Debit Statement Request"_s,
                              u"Processing 4 Debit Statements"_s,
                              u"Finished processing returned Debit Statements"_s,
                              u"4 Debit statements received but 3 saved because of duplication"_s,
                              u"Sending acknowledgment for Debits on control reference 70"_s,
                              u"Acknowledgment for Debit Statements on control reference 70 sent "
                              u"successfully"_s}));

        const auto first = StoredStatement(70, QDate(2024, 2, 26));
        // The enquirer is the first five characters of the reference: ENQ01234 gives ENQ01, whose
        // name was added above.
        QCOMPARE(first->EnquirerId(), QStringLiteral("ENQ01"));
        QCOMPARE(first->EnquirerName(), QStringLiteral("Acme"));
        QCOMPARE(first->DEBSTAReference(), QStringLiteral("ENQ01234"));
        QCOMPARE(first->NumberOfCharges(), 12);
        // Amounts are held in ten-thousandths: the rate 2.5 is 25000, and 12 charges at that rate
        // make 30, held as 300000.
        QCOMPARE(first->RateOfCharge(), qint64(25000));
        QCOMPARE(first->TotalAmountOfCharge(), qint64(300000));
        QCOMPARE(first->TotalAmountOfDebit(), qint64(301234));
        QCOMPARE(first->ChargePeriodStart(), QDate(2024, 1, 26));
        QCOMPARE(first->ChargePeriodEnd(), QDate(2024, 2, 25));
        QCOMPARE(first->IssueDate(), QDate(2024, 2, 26));
        QCOMPARE(first->TORVBankAccountName(), QStringLiteral("TORV RECEIPTS"));
        QCOMPARE(first->TPBankSortCode(), QStringLiteral("65-43-21"));
        QCOMPARE(first->WhenPrepared(), PreparedUtc.toLocalTime());
        QCOMPARE(first->WhenReceived(), Clock::Now());
        QVERIFY(!first->IsTest());
        QVERIFY(first->OxaExportedDate().isNull());
        const auto unknownEnquirer = StoredStatement(70, QDate(2024, 2, 27));
        // Five characters are just enough for an enquirer. One that is not on file is kept with an
        // empty name and does not stop the statement.
        QCOMPARE(unknownEnquirer->EnquirerId(), QStringLiteral("ENQ02"));
        QVERIFY(unknownEnquirer->EnquirerName().isEmpty());
        // ENQ0 has only four characters, so no enquirer is taken from it, yet the statement is
        // stored.
        QVERIFY(StoredStatement(70, QDate(2024, 2, 28))->EnquirerId().isEmpty());
    }

    // Statements sent again after a lost acknowledgement are found stored.
    void lostAcknowledgement()
    {
        TransmissionFixture run;
        run.Server().State().QueueStatements(
            70, {ServerStatement::Make(u"ENQ01234"_s, QDate(2024, 2, 26))}, PreparedUtc);
        // Only the acknowledgement is cut off; the request before it is answered normally, so the
        // statement does arrive.
        run.Server().Script(ScriptedAnswer::CloseWithoutAnswer(), u"DEBComplete"_s);

        RequestDebitStatementsFromQuarnServer(run.Log(), run.Results());

        // The failed acknowledgement must not undo what was stored.
        QCOMPARE(StoredStatements(run.Database()), 1);
        // No reply came: the failure is the connection's, not the service's.
        QCOMPARE(run.Results().FatalDebErrorMessage(),
                 u"Connection to QUARN service failed (No reply came on the connection; the "
                 u"request is not "
                 "sent a second time)"_s);
        QCOMPARE(run.Lines(256),
                 QStringList(u"OX001:Connection to QUARN service failed (No reply came on the "
                             u"connection; the request is not sent a second time)"_s));

        // Fresh results, so that the failure text of the first run cannot show up in the second.
        // The log is shared, hence the line count taken next.
        TransmissionResults again;
        const qsizetype linesBefore = run.Log().Count();
        RequestDebitStatementsFromQuarnServer(run.Log(), again);

        QVERIFY(again.FatalDebErrorMessage().isEmpty());
        QCOMPARE(again.DebsReceived(), 0);
        QCOMPARE(StoredStatements(run.Database()), 1);
        // The reference is acknowledged although the second run saved nothing new; otherwise the
        // server would go on sending the same statements.
        QCOMPARE(run.Server().State().AcknowledgedStatementReferences(), QList<qint32>{70});
        const QStringList lines = run.LinesAfter(linesBefore);
        QVERIFY(lines.contains(u"No Debit Statements received"_s));
        QVERIFY(lines.contains(u"1 Debit statement received but 0 saved because of duplication"_s));
    }

    void nothingToAcknowledge_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QStringList>("errorLines");
        QTest::addColumn<QString>("fatalText");
        // Compared in full, so it has to match the program's text letter for letter.
        const QString refused = QStringLiteral(
            "Erros reported by QUARN service getting debit statements - please see log for "
            "details");
        // The plain answer without statements is no failure: no error line and no fatal text.
        AddRow("no-statements", ScriptedAnswer(), QStringList(), QString());
        // Only an acknowledgement carries statements.
        AddRow("warned",
               ScriptedAnswer::Warn(WriteErrorMessages({{u"QS800"_s, u"Late"_s}})),
               QStringList(),
               refused);
        // The service's own error goes to the log with its code, while the results carry only the
        // general text.
        AddRow("refused",
               ScriptedAnswer::Error({{u"QS801"_s, u"No account"_s}}),
               QStringList(u"QS801:No account"_s),
               refused);
    }

    void nothingToAcknowledge()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QStringList, errorLines);
        QFETCH(QString, fatalText);
        TransmissionFixture run;
        // Bound to the statement request, so the answer cannot be used up by another message.
        run.Server().Script(answer, u"DEBRequest"_s);

        RequestDebitStatementsFromQuarnServer(run.Log(), run.Results());

        QCOMPARE(run.Lines(256), errorLines);
        QCOMPARE(run.Results().FatalDebErrorMessage(), fatalText);
        QCOMPARE(run.Lines(32).last(), QStringLiteral("No debit statement received"));
        QVERIFY(run.Server().RequestsOf(u"DEBComplete"_s).isEmpty());
        // Only the row without a failure gets as far as processing, so the steps are compared for
        // that one alone.
        if (fatalText.isEmpty())
            QCOMPARE(run.StepLines(64),
                     QStringList({u"Quarn Debit Statement Request"_s,
                                  u"Processing No Debit Statements"_s,
                                  u"Finished processing returned Debit Statements"_s}));
    }

    // A statement that cannot be read keeps the whole reply out.
    void unreadableStatement_data()
    {
        QTest::addColumn<QString>("numberOfCharges");
        QTest::addColumn<QString>("rateOfCharge");
        AddRow("empty-count", "", "2.5");
        AddRow("rate-not-a-number", "10", "two");
    }

    void unreadableStatement()
    {
        QFETCH(QString, numberOfCharges);
        QFETCH(QString, rateOfCharge);
        TransmissionFixture run;
        ServerStatement bad = ServerStatement::Make(u"ENQ01234"_s, QDate(2024, 2, 27));
        bad.numberOfCharges = numberOfCharges;
        bad.rateOfCharge = rateOfCharge;
        // The readable statement comes first, so the zero rows expected below show that it is not
        // kept when a later one fails.
        run.Server().State().QueueStatements(
            70, {ServerStatement::Make(u"ENQ01234"_s, QDate(2024, 2, 26)), bad});

        RequestDebitStatementsFromQuarnServer(run.Log(), run.Results());

        // Found on the program's side, so the line has no service code in front, unlike QS801
        // above.
        QCOMPARE(run.Lines(256), QStringList(u"Type mismatch"_s));
        QCOMPARE(run.Results().FatalDebErrorMessage(), QStringLiteral("Type mismatch"));
        QCOMPARE(StoredStatements(run.Database()), 0);
        // Without an acknowledgement the server is not told that statements arrived which were
        // never stored.
        QVERIFY(run.Server().RequestsOf(u"DEBComplete"_s).isEmpty());
    }

    void currency_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("tenThousandths");
        // The casts give the values the column's exact type; Qt Test does not convert a plain int
        // to qint64.
        AddRow("whole", "7", qint64(70000));
        AddRow("fraction", "2.5", qint64(25000));
        AddRow("four-places", "12.3456", qint64(123456));
        AddRow("point-first", ".5", qint64(5000));
        AddRow("negative", "-1.5", qint64(-15000));
        AddRow("blanks", " 3.25 ", qint64(32500));
        // Half of one unit lies between 0 and 1 and goes to the even 0. In the next row 1.5 units
        // lie between 1 and 2 and go to 2.
        AddRow("half-to-even-down", "0.00005", qint64(0));
        AddRow("half-to-even-up", "0.00015", qint64(2));
        // At 0.51 of a unit this is no longer a tie, so it rounds up, though the even neighbour is
        // 0.
        AddRow("above-half", "0.000051", qint64(1));
        // 12345.4 units are below the half and round down.
        AddRow("below-half", "1.23454", qint64(12345));
    }

    void currency()
    {
        QFETCH(QString, text);
        QFETCH(qint64, tenThousandths);
        QCOMPARE(ReadCurrency(text), tenThousandths);
    }

    void currencyErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        AddRow("empty", "", 13, "Type mismatch");
        AddRow("letters", "abc", 13, "Type mismatch");
        AddRow("two-points", "1.2.3", 13, "Type mismatch");
        // The comma is refused both as a decimal sign and as a separator of thousands.
        AddRow("comma", "1,5", 13, "Type mismatch");
        // A proper number, but times 10000 it is about 1.0E20, beyond the 9.2E18 a qint64 can
        // hold. That is why the error is 6 and not 13.
        AddRow("too-large", "9999999999999999", 6, "Overflow");
    }

    void currencyErrors()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(QString, description);
        // The error names RequestDebitStatements as its source even when ReadCurrency is called
        // directly, as here. The result is cast to void because only the error matters.
        ExpectAppError([&] { (void)ReadCurrency(text); },
                       number,
                       QStringLiteral("RequestDebitStatements"),
                       description);
    }
};

QUARN_TEST_GUILESS_MAIN(TestQuarnDEB)
#include "tst_QuarnDEB.moc"

/*
 * Checks RunSeedControlReferences(), which tells the server the highest stored control reference
 * of two kinds of record, with one request for VQ7 responses and then one for debit statements.
 * Each test fills its own database, runs the seeding against the server double, and compares the
 * requests the double received with the lines written to the caller's log. The run returns true
 * when both requests are acknowledged. A refusal ends it at the refused request, and a database
 * error ends it before anything is sent.
 */
#include "LinkTestText.h"
#include "ProgramDatabase.h"
#include "QuarnServerDouble.h"
#include "ServerLinkFixture.h"
#include "TestMain.h"
#include "TestRows.h"
#include "foundation/ApplicationSettings.h"
#include "link/QuarnSeedControlReferences.h"
#include "records/DebitStatement.h"
#include "records/VQ7.h"
#include "store/CommsLock.h"
#include "store/LogLines.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

// Lets QVariant hold a ScriptedAnswer, which the test table needs for its column. The macro
// specialises a Qt template, so it has to stand outside the namespaces here.
Q_DECLARE_METATYPE(Quarn::ScriptedAnswer)

namespace {

// One row to store. The tables write it as a signed number: -9 becomes reference 9 with the test
// flag set, and 7 becomes a live row.
struct Stored
{
    qint32 controlReference;
    bool isTest;
};

// What one seeding run needs: the server double with its link, a database and an open log. A fresh
// one is made for each table row, so stored records and received requests do not carry over.
struct SeedFixture
{
    ServerLinkFixture link;
    ProgramDatabase program{QStringLiteral("ADMIN")};
    LogLines log; // the caller's run

    SeedFixture()
    {
        // Opens the run before the seeding starts, so that a test can check that the seeding
        // writes into it without closing it.
        log.BeginLogging(
            QStringLiteral("SETUP"), QStringLiteral("Set-up"), QStringLiteral("ADMIN"));
    }

    // Stores one VQ7 record. The VRM is the same for all of them; only the test flag and the
    // control reference matter here.
    void StoreResponse(const Stored &row)
    {
        VQ7 response;
        response.SetDataSource(program.Connection());
        response.SetVRM(QStringLiteral("AB12CDE"));
        response.SetIsTest(row.isTest);
        response.SetControlReference(row.controlReference);
        response.Apply();
    }

    void StoreStatement(const Stored &row)
    {
        DebitStatement statement;
        statement.SetDataSource(program.Connection());
        statement.SetDEBSTAReference(QStringLiteral("ST") + QString::number(row.controlReference));
        // Derives a valid day from the reference: the remainder by 28 plus 1 lies between 1 and
        // 28, so reference 21 gives 22 May and 3 gives 4 May.
        statement.SetTransactionDate(QDate(2016, 5, row.controlReference % 28 + 1));
        statement.SetIsTest(row.isTest);
        statement.SetControlReference(row.controlReference);
        statement.Apply();
    }

    // Each request as its message type and body control reference.
    QStringList Sent()
    {
        QStringList sent;
        for (const ReceivedRequest &request : link.Server().Requests())
            sent.append(request.messageType + QLatin1Char('=') + request.bodyControlReference);
        return sent;
    }
};

} // namespace

class tst_QuarnSeedControlReferences : public QObject
{
    Q_OBJECT

private slots:
    // The highest references of both kinds, test and live rows alike,
    // whatever the current mode.
    void seedsTheHighestReferences_data()
    {
        QTest::addColumn<QList<int>>("responses"); // negative: a test row
        QTest::addColumn<QList<int>>("statements");
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<QStringList>("sent");

        // With no records the seeds are still sent, as 0, rather than left out.
        AddRow("nothing-stored",
               QList<int>(),
               QList<int>(),
               false,
               QStringList({u"SeedVQ7CtrlRef=0"_s, u"SeedDebCtrlRef=0"_s}));
        // The 9 comes from a test row although the mode is live. For statements the live 3 beats
        // the test row's 2.
        AddRow("live-mode-counts-test-rows",
               QList<int>({5, -9, 7}),
               QList<int>({3, -2}),
               false,
               QStringList({u"SeedVQ7CtrlRef=9"_s, u"SeedDebCtrlRef=3"_s}));
        // The reverse case: in test mode, the live rows 12 and 21 beat the test rows 5 and 4.
        AddRow("test-mode-counts-live-rows",
               QList<int>({-5, 12}),
               QList<int>({-4, 21}),
               true,
               QStringList({u"SeedVQ7CtrlRef=12"_s, u"SeedDebCtrlRef=21"_s}));
    }

    void seedsTheHighestReferences()
    {
        QFETCH(QList<int>, responses);
        QFETCH(QList<int>, statements);
        QFETCH(bool, testMode);
        QFETCH(QStringList, sent);
        SeedFixture f;
        for (const int reference : responses)
            f.StoreResponse({qAbs(reference), reference < 0});
        for (const int reference : statements)
            f.StoreStatement({qAbs(reference), reference < 0});
        // The mode belongs to the one shared settings instance, so it is set for every row, after
        // the records are stored and before the run.
        ApplicationSettings::Instance().SetRunInTestMode(testMode);

        QVERIFY(RunSeedControlReferences(f.log));

        QCOMPARE(f.Sent(), sent);
        // Takes the expected numbers out of the expected requests: "SeedVQ7CtrlRef=9" gives "9".
        // This relies on the VQ7 seed being first in the list and the debit seed second.
        const QString vq7 = sent[0].section(QLatin1Char('='), 1);
        const QString deb = sent[1].section(QLatin1Char('='), 1);
        QCOMPARE(f.link.Server().State().SeededVQ7ControlReference(), vq7.toInt());
        QCOMPARE(f.link.Server().State().SeededDebControlReference(), deb.toInt());
        // In the last request the reference must follow the header directly and be the only body
        // element, with no white space around it.
        QVERIFY(f.link.Server().LastRequest().text.contains(u"</RequestHeader><ControlReference>"_s
                                                            + deb + u"</ControlReference></"_s));
        QVERIFY2(f.link.Server().Violations().isEmpty(),
                 qPrintable(f.link.Server().Violations().join(QLatin1Char('\n'))));
        // The filter drops other lines logged under the same code, so that just the three seeding
        // lines are compared, in order.
        QCOMPARE(LogTexts(f.log, 64).filter(
                     QRegularExpression(QStringLiteral("^(Seeding|VQ7 Ctrl|Debit Ctrl)"))),
                 QStringList({u"Seeding Control References"_s,
                              u"VQ7 Ctrl seeded with: "_s + vq7,
                              u"Debit Ctrl seeded with: "_s + deb}));
        QCOMPARE(LogTexts(f.log, 256), QStringList());
        // The caller's run stays open, and no lock is taken.
        QVERIFY(f.log.Item(f.log.Count())->EventCode() != 16);
        QCOMPARE(f.program.CommsLockHolder(), QString());
    }

    void refusedSeed_data()
    {
        // The answer is scripted for one message type alone, named by refusedType. The sent column
        // includes the refused request itself, since the double received it before refusing.
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("refusedType");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("details");
        QTest::addColumn<QStringList>("errorLines");

        // Refusing the VQ7 seed ends the run, so the debit seed is never sent. Refusing the debit
        // seed comes after both have gone out and the first has been logged as seeded.
        const QStringList both{u"SeedVQ7CtrlRef=4"_s, u"SeedDebCtrlRef=6"_s};
        const QStringList first{u"SeedVQ7CtrlRef=4"_s};
        const QStringList seedingOnly{u"Seeding Control References"_s};
        const QStringList responsesSeeded{u"Seeding Control References"_s,
                                          u"VQ7 Ctrl seeded with: 4"_s};
        // A warning is no acknowledgement, and its error list is empty.
        AddRow("responses-warned",
               ScriptedAnswer::Warn(u"<ErrorMessage><ErrorCode>W1</ErrorCode></ErrorMessage>"_s),
               "SeedVQ7CtrlRef",
               first,
               seedingOnly,
               QStringList());
        AddRow("responses-rejected",
               ScriptedAnswer::Error({{u"QS701"_s, u"Reference below the last issued"_s}}),
               "SeedVQ7CtrlRef",
               first,
               seedingOnly,
               QStringList(u"QS701:Reference below the last issued"_s));
        // Each error of the reply becomes its own log line, as "code:message", in the reply's
        // order.
        AddRow("statements-rejected",
               ScriptedAnswer::Error({{u"QS701"_s, u"No"_s}, {u"QS702"_s, u"Never"_s}}),
               "SeedDebCtrlRef",
               both,
               responsesSeeded,
               QStringList({u"QS701:No"_s, u"QS702:Never"_s}));
        // No reply exists to take errors from, so the client supplies its own OX001. The debit
        // seed appears once in the sent list, which shows that it is not repeated.
        AddRow("statements-unanswered",
               ScriptedAnswer::CloseWithoutAnswer(),
               "SeedDebCtrlRef",
               both,
               responsesSeeded,
               QStringList(u"OX001:Connection to QUARN service failed (No reply came on the "
                           u"connection; the request is not sent a second time)"_s));
    }

    void refusedSeed()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, refusedType);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, details);
        QFETCH(QStringList, errorLines);
        SeedFixture f;
        // The two references differ, so that a mix-up between the kinds would show in the
        // requests.
        f.StoreResponse({4, false});
        f.StoreStatement({6, false});
        // Must be set before the run; the other message type keeps its normal answer.
        f.link.Server().Script(answer, refusedType);

        QVERIFY(!RunSeedControlReferences(f.log));

        QCOMPARE(f.Sent(), sent);
        QCOMPARE(LogTexts(f.log, 64).filter(
                     QRegularExpression(QStringLiteral("^(Seeding|VQ7 Ctrl|Debit Ctrl)"))),
                 details);
        QCOMPARE(LogTexts(f.log, 256), errorLines);
    }

    void databaseErrorIsLoggedBeforeAnyRequest()
    {
        SeedFixture f;
        // Makes the second lookup fail. As no request arrives at all, both references must have
        // been read before the first one is sent.
        f.program.Database().Execute(Sql("DROP TABLE Debit_Statements"));

        QVERIFY(!RunSeedControlReferences(f.log));

        QVERIFY(f.link.Server().Requests().isEmpty());
        const QStringList errors = LogTexts(f.log, 256);
        // One error line, and it has to name the table so that the cause can be found.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(u"Debit_Statements"_s), qPrintable(errors.first()));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_QuarnSeedControlReferences)
#include "tst_QuarnSeedControlReferences.moc"

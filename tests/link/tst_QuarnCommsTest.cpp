/*
 * Runs RunQuarnCommsTest against a scripted server and judges it by three things: the value
 * returned, the lines left in the log, and the requests that reached the server. A test builds its
 * ServerLinkFixture first, then scripts the server or changes settings, and only then makes the
 * run with a LogLines of its own. The log is read by event code: 8 opens a run, 16 closes it, 64
 * carries the steps of the exchange and 256 the errors. The later tests leave the exchange itself
 * and look at what surrounds it: the account, the saved log and the message shown when saving
 * fails.
 */
#include "LinkTestText.h"
#include "ProgramDatabase.h"
#include "QuarnServerDouble.h"
#include "ScriptedMessagePresenter.h"
#include "ServerLinkFixture.h"
#include "TestMain.h"
#include "TestRows.h"
#include "foundation/ApplicationSettings.h"
#include "link/QuarnCommsTest.h"
#include "link/QuarnTransport.h"
#include "link/frmHTTPComms.h"
#include "platform/Clock.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

// Lets a ScriptedAnswer travel as a column of test data. The macro has to stand outside any
// namespace, hence the qualified name.
Q_DECLARE_METATYPE(Quarn::ScriptedAnswer)

class TestQuarnCommsTest : public QObject
{
    Q_OBJECT

private slots:
    // The log's times come from the program's clock; held still, the time
    // the test expects cannot have moved on to the next second meanwhile.
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 45, 12))); }
    // Called after each data row as well, even a failed one, so a held time cannot leak into the
    // next.
    void cleanup() { Clock::Reset(); }

    // Each row pairs one server behaviour with the result and the exact error lines, in order,
    // that outcomes() expects.
    void outcomes_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<int>("timeOutSecs");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QStringList>("errorLines");

        // The bracket stays open on purpose: each row that uses this adds its own reason and the
        // closing bracket.
        const QString failed = QStringLiteral("OX001:Connection to QUARN service failed (");
        const ScriptedAnswer model;
        AddRow("acknowledged", model, false, 30, true, QStringList());
        // A warning's errors belong to its body, which this test does not read.
        AddRow("warned",
               ScriptedAnswer::Warn(u"<ErrorMessage><ErrorCode>W1</ErrorCode>"
                                    u"<ErrorDescription>Slow</ErrorDescription></ErrorMessage>"_s),
               false,
               30,
               true,
               QStringList());
        // The HTTP status is not examined: the document is the answer.
        AddRow("http-500-with-valid-document",
               ScriptedAnswer::Http500(),
               false,
               30,
               true,
               QStringList());
        // Two errors must give two log lines. The second text holds characters that XML has to
        // escape, and the log must show them plain again.
        ScriptedAnswer rejectedUnder500 =
            ScriptedAnswer::Error({{u"QS102"_s, u"Invalid user name or password"_s},
                                   {u"QS103"_s, u"Account & party <locked>"_s}});
        // With the same status as the row before but a rejecting document, the run must now fail,
        // which shows that the document decides.
        rejectedUnder500.httpStatus = 500;
        AddRow("http-500-with-rejection",
               rejectedUnder500,
               false,
               30,
               false,
               QStringList({u"QS102:Invalid user name or password"_s,
                            u"QS103:Account & party <locked>"_s}));
        AddRow("refused-connection",
               model,
               true,
               30,
               false,
               QStringList(failed + u"Connection refused)"_s));
        AddRow("timed-out",
               ScriptedAnswer::Hold(),
               false,
               30,
               false,
               QStringList(failed + u"Communications timed out)"_s));
        // The request did arrive here, so outcomes() still expects exactly one; a silent retry
        // would make it two.
        AddRow("closed-without-answer",
               ScriptedAnswer::CloseWithoutAnswer(),
               false,
               30,
               false,
               QStringList(failed
                           + u"No reply came on the connection; the request is not sent a second "
                             u"time)"_s));
        // An empty reply counts as a failed connection (OX001), while the page in the next row did
        // arrive and is reported as unparsable (QS001).
        AddRow("empty-reply",
               ScriptedAnswer::Empty(),
               false,
               30,
               false,
               QStringList(failed + u"The QUARN service sent an empty reply)"_s));
        AddRow("html-page",
               ScriptedAnswer::HtmlPage(),
               false,
               30,
               false,
               QStringList(u"QS001:Unable to parse response"_s));
    }

    void outcomes()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, serverDown);
        QFETCH(int, timeOutSecs);
        QFETCH(bool, succeeds);
        QFETCH(QStringList, errorLines);

        ServerLinkFixture link(LinkSettings{.timeOutSecs = timeOutSecs});
        link.Server().Script(answer);
        // The time-out has to be arranged before the run, because the call below does not return
        // until the exchange is over.
        if (answer.delivery == ScriptedAnswer::Delivery::Hold)
            link.TimeOutOnceReceived();
        if (serverDown)
            link.Server().Stop();
        LogLines log;

        QCOMPARE(RunQuarnCommsTest(log), succeeds);

        const auto start = *log.begin();
        QCOMPARE(start->EventCode(), qint16(8));
        QCOMPARE(start->EventText(), QStringLiteral("Quarn Communication Test"));
        QCOMPARE(start->ProcessCode(), QStringLiteral("QCOMST"));
        // Item counts from 1, so the index Count() is the last line. The run must close its log
        // after a failure too.
        QCOMPARE(log.Item(log.Count())->EventCode(), qint16(16));
        QCOMPARE(LogTexts(log, 256), errorLines);
        QCOMPARE(LogTexts(log, 128), QStringList());
        // Every step of the exchange is logged, whatever the settings say.
        const QStringList details = LogTexts(log, 64);
        QVERIFY2(details.contains(QStringLiteral("Waiting for response")),
                 qPrintable(details.join(QLatin1Char('\n'))));
        // With the clock held by init() this is "Finished connection at 13:45:12".
        QVERIFY(details.contains(QStringLiteral("Finished connection at ")
                                 + Clock::Now().toString(QStringLiteral("hh:mm:ss"))));
        // Only the start line, the transport's lines, the errors and the end line.
        QCOMPARE(log.Count(), 2 + details.size() + errorLines.size());
        // One exchange is one post, whatever happened to it.
        QCOMPARE(link.Server().Requests().size(), serverDown ? 0 : 1);
        if (!serverDown)
            QVERIFY2(link.Server().Violations().isEmpty(),
                     qPrintable(link.Server().Violations().join(QLatin1Char('\n'))));
    }

    // Test mode is switched on for the program, yet the communication test must go out as an
    // ordinary request.
    void requestIsNeverMarkedAsTestData()
    {
        ServerLinkFixture link;
        ApplicationSettings::Instance().SetRunInTestMode(true);
        LogLines log;
        QVERIFY(RunQuarnCommsTest(log));
        QCOMPARE(link.Server().LastRequest().messageType, QStringLiteral("CommsTest"));
        QVERIFY(!link.Server().LastRequest().testFlag);
        QVERIFY(link.Server().LastRequest().softwareClient.endsWith(u"(I)"_s));
        // The raw text is searched too: the flag must be absent, not merely sent as false.
        QVERIFY(!link.Server().LastRequest().text.contains(u"TestFlag"_s));
    }

    void logOnRefusedByTheServer()
    {
        ServerLinkFixture link;
        // Changes the password on the server's side only, so the log-on the fixture set up no
        // longer matches.
        link.Server().State().SetAccount(ServerLinkFixture::UserName, QStringLiteral("another"));
        LogLines log;
        QVERIFY(!RunQuarnCommsTest(log));
        QCOMPARE(LogTexts(log, 256),
                 QStringList(u"QS050:Log-on refused: unknown user name or wrong password"_s));
    }

    void runIsSavedInTheProgramDatabase()
    {
        ServerLinkFixture link;
        ProgramDatabase database;
        LogLines log;
        QVERIFY(RunQuarnCommsTest(log));

        // A second, empty log is filled from the database, so the comparison cannot be met by
        // lines still in memory.
        LogLines saved;
        saved.SetDataSource(CurrentDatabase);
        saved.LoadMostRecent();
        QCOMPARE(saved.Count(), log.Count());
        QCOMPARE(saved.GetLogHeader()->ProcessCode(), QStringLiteral("QCOMST"));
    }

    void accountThatCannotBeLoadedFailsTheTest()
    {
        ServerLinkFixture link;
        // The stored account, with no database to load it from.
        link.UseStoredAccount();
        LogLines log;
        QVERIFY(!RunQuarnCommsTest(log));
        const QStringList errors = LogTexts(log, 256);
        // Only the number of errors is fixed; the wording is left open as long as there is some.
        QCOMPARE(errors.size(), 1);
        QVERIFY(!errors.first().isEmpty());
        QCOMPARE(log.Item(log.Count())->EventCode(), qint16(16));
        QVERIFY(link.Server().Requests().isEmpty());
        // The run ended before anything was sent, and the mark of a running exchange must be down
        // all the same.
        QVERIFY(!IsQuarnExchangeInProgress());
    }

    // When even the log cannot be saved the user is told, except in the
    // automatic mode, where nobody waits on a box: its text goes to the log.
    void failedCleanUp_data()
    {
        QTest::addColumn<bool>("automatic");
        AddRow("interactive", false);
        AddRow("automatic", true);
    }

    void failedCleanUp()
    {
        QFETCH(bool, automatic);
        ServerLinkFixture link;
        ProgramDatabase database;
        // Without its table the log cannot be saved, so the run fails although the server would
        // have acknowledged it.
        database.Database().Execute(Sql("DROP TABLE Transmission_Log"));
        ScriptedMessagePresenter boxes;
        QStringList loggedBoxes;
        SetMessageLogSink(
            [&](const MessageBoxRequest &box, MsgBoxAnswer) { loggedBoxes.append(box.text); });
        ApplicationSettings::Instance().SetProgramRunningMode(automatic ? RunningMode::Automatic
                                                                        : RunningMode::Interactive);
        LogLines log;

        QVERIFY(!RunQuarnCommsTest(log));
        SetMessageLogSink({});

        // Only the start is compared, since more text may follow; the two blanks after the full
        // stop count.
        const QString prompt = QStringLiteral(
            "Error reported in error handler of RunQuarnCommsTest.  Data is probably unreliable.");
        const QList<ScriptedMessagePresenter::Box> shown = boxes.Boxes();
        QCOMPARE(shown.size(), automatic ? 0 : 1);
        QCOMPARE(loggedBoxes.size(), automatic ? 1 : 0);
        // The size checks above end the test on a mismatch, so first() is not reached with an
        // empty list.
        const QString text = automatic ? loggedBoxes.first() : shown.first().text;
        QVERIFY2(text.startsWith(prompt), qPrintable(text));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included after it.
QUARN_TEST_GUILESS_MAIN(TestQuarnCommsTest)
#include "tst_QuarnCommsTest.moc"

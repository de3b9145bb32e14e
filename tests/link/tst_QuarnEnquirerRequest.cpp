/*
 * Runs RunQuarnEnquirerRequest from end to end against a scripted server and a real program
 * database, then checks what is left in the tables, the log and the communications lock. A test
 * builds a DownloadFixture, stores local enquirers where it needs them, sets up the server's list
 * or answer, runs the download and reads the tables back as text rows. The run is handed nothing
 * but a log, so it finds server and database through program-wide state, and the fixture must
 * exist before it starts. Log lines of code 256 are compared as the run's errors, those of code 64
 * as its details.
 */
#include "LinkTestText.h"
#include "ProgramDatabase.h"
#include "QuarnServerDouble.h"
#include "ScriptedMessagePresenter.h"
#include "ServerLinkFixture.h"
#include "TestMain.h"
#include "TestRows.h"
#include "link/QuarnCommsTest.h"
#include "link/QuarnEnquirerRequest.h"
#include "link/QuarnTransport.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"
#include "store/CommsLock.h"
#include "store/LogLines.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

// QFETCH and addColumn carry these types inside a QVariant, which needs them declared as
// metatypes. The macro specialises a Qt template, so it has to stand outside every namespace and
// name the types in full.
Q_DECLARE_METATYPE(Quarn::ServerEnquirer)
Q_DECLARE_METATYPE(Quarn::ScriptedAnswer)

namespace {

// Given to the database as the operator logged on, then expected in the run frame and as the
// holder of the lock, so these uses must share one value.
const QString Operator = QStringLiteral("ADMIN");
// Compared as a whole with the logged line, so a change of wording on one side alone fails the
// test.
const QString AllDeleted =
    QStringLiteral("All enquirers have been deleted because non were returned from the server");
// Logged alone when another user holds the lock. When this program is itself in the middle of an
// exchange, a reason in brackets follows it.
const QString LockRefused = QStringLiteral("Could not aquire Communications lock");

// A server that lists enquirers and a database with enquirers of its own,
// the program's, with an operator logged on.
struct DownloadFixture
{
    // Members are built in the order declared and destroyed in reverse, so the link is set up
    // before the database and outlives it.
    ServerLinkFixture link;
    ProgramDatabase program{Operator};

    // Returned by reference, so that AddEnquirer changes the state the server double holds and not
    // a copy of it.
    QuarnServerState &Server() { return link.Server().State(); }

    // Writes through the program's own classes instead of plain SQL. The names begin with "Local"
    // while Listed uses "Server", so a row read back shows where its values came from: storing
    // ENQ01 with reason A gives "Local ENQ01" and "Local reason A", a download of the same gives
    // "Server ENQ01" and "Reason A".
    void StoreEnquirer(const QString &id,
                       const QStringList &reasonCodes,
                       const QString &exportFolder = {},
                       const QString &importFolder = {})
    {
        Enquirer enquirer;
        enquirer.SetDataSource(program.Connection());
        enquirer.SetEnquirerId(id);
        enquirer.SetName(QStringLiteral("Local ") + id);
        enquirer.SetExportFolder(exportFolder);
        enquirer.SetImportFolder(importFolder);
        for (const QString &code : reasonCodes) {
            auto reason = std::make_shared<EnquiryReason>();
            reason->SetEnquirerId(id);
            reason->SetEnquiryCode(code);
            reason->SetDescription(QStringLiteral("Local reason ") + code);
            enquirer.EnquiryReasons()->Add(reason);
        }
        // The reasons are not saved on their own; they are written with the enquirer by this one
        // call, so they must have been added before it.
        enquirer.Apply();
    }

    // Every stored enquirer becomes a permitted enquirer of the administrator.
    void PermitEveryEnquirerToAdmin()
    {
        // Reads the enquirers stored at this moment, so call it after the last StoreEnquirer; an
        // enquirer stored later gets no link.
        auto enquirers = std::make_shared<Enquirers>();
        enquirers->SetDataSource(program.Connection());
        enquirers->Load();
        User admin;
        admin.SetDataSource(program.Connection());
        admin.SetUserId(QStringLiteral("US000001"));
        // The user is loaded before its enquirers are replaced, so that the change is made to the
        // stored user US000001, the id the link rows are later compared with.
        admin.Load();
        admin.ReplaceEnquirers(enquirers);
        admin.Apply();
    }

    // "id|name|intermediary|export folder|import folder|default|enabled", by id.
    QStringList StoredEnquirers()
    {
        // In SQL, joining text with NULL gives NULL, so one empty column would blank the whole row
        // without IFNULL. The price is that a NULL and an empty text look the same here. The fixed
        // order lets the tests compare whole lists.
        return QueryColumn(program.Database(),
                           "SELECT EnquirerId || '|' || IFNULL(EnqName, '') || '|' || "
                           "IFNULL(IntermediaryId, '') || '|' || IFNULL(ExportFolder, '') || '|' "
                           "|| IFNULL(ImportFolder, '') || '|' || IsDefault || '|' || IsEnabled "
                           "FROM ENQUIRER ORDER BY EnquirerId");
    }

    // "enquirer|code|description|cut-off|default|enabled", keys left out.
    QStringList StoredReasons()
    {
        // A missing cut-off shows as "<null>" and not as an empty text or 0, because 0 is a real
        // value: the reason "Toll <road>" is stored with a cut-off of 0 and must read back as
        // such.
        return QueryColumn(program.Database(),
                           "SELECT EnquirerId || '|' || EnquiryCode || '|' || Description || '|' "
                           "|| IFNULL(DateOfEventCutOff, '<null>') || '|' || IsDefault || '|' || "
                           "IsEnabled FROM ENQUIRY_REASON ORDER BY EnquirerId, EnquiryCode");
    }

    // "enquirer|user", by enquirer.
    QStringList StoredLinks()
    {
        // Both columns are in the sort order, so the list stays comparable when an enquirer has
        // several users.
        return QueryColumn(program.Database(),
                           "SELECT EnquirerId || '|' || UserId FROM USER_ENQUIRER_LINK "
                           "ORDER BY EnquirerId, UserId");
    }

    // One list for comparing before and after. Each part is sorted by its query, so two equal
    // lists mean that no row was added, lost or altered in the columns read. It needs all three
    // tables to exist.
    QStringList Everything() { return StoredEnquirers() + StoredReasons() + StoredLinks(); }
};

// Makes a well-formed enquirer, which the tests then spoil or alter in one place. Listed with
// reason P, ENQ03 ends up stored as "ENQ03|P|Reason P|180|0|1": cut-off 180, not the default,
// enabled.
ServerEnquirer Listed(const QString &id, const QStringList &reasonCodes)
{
    QList<ServerEnquiryReason> reasons;
    for (const QString &code : reasonCodes)
        reasons.append(ServerEnquiryReason::Make(code, QStringLiteral("Reason ") + code));
    return ServerEnquirer::Make(id, QStringLiteral("Server ") + id, reasons);
}

// The detail lines of the download itself, without the transport's.
QStringList ValidationLines(const LogLines &log)
{
    // Filtering keeps the order of the log, so the result also shows the order in which the
    // enquirers were checked.
    return LogTexts(log, 64).filter(QRegularExpression(QStringLiteral("^Validating ")));
}

// Used after runs that succeed and runs that fail alike, so the start and end of a run must be
// logged the same way whatever its outcome.
void CheckRunFrame(const LogLines &log)
{
    CheckProcessRun(
        log, QStringLiteral("QPARAMS"), QStringLiteral("Quarn Parameter Request"), Operator);
}

} // namespace

// Has no init or cleanup slot. Each test keeps its DownloadFixture as a local variable, so server
// and database go away with it even when a check fails and returns early.
class tst_QuarnEnquirerRequest : public QObject
{
    Q_OBJECT

private slots:
    // Shows all three outcomes in one download. ENQ01 is stored and listed, so it is updated:
    // reasons A and C go, B takes the server's values and D is added. ENQ02 is stored but not
    // listed, so it goes with its reason X. ENQ03 is only listed, so it is added. The folders
    // "+out" and "/data/in" are local settings and must survive the update.
    void downloadReplacesTheLocalEnquirers()
    {
        DownloadFixture f;
        f.StoreEnquirer(u"ENQ01"_s, {u"A"_s, u"B"_s, u"C"_s}, u"+out"_s, u"/data/in"_s);
        f.StoreEnquirer(u"ENQ02"_s, {u"X"_s});
        f.PermitEveryEnquirerToAdmin();
        // The & in the name and the < and > in the description have to come back unchanged, which
        // shows that they are escaped in the reply and decoded when it is read.
        ServerEnquirer first =
            ServerEnquirer::Make(u"ENQ01"_s,
                                 u"Acme & Sons"_s,
                                 {ServerEnquiryReason::Make(u"B"_s, u"Parking"_s, 30, true),
                                  ServerEnquiryReason::Make(u"D"_s, u"Toll <road>"_s, 0)},
                                 u"INT9"_s);
        // Flags are kept as text and not as bool, so that a test can list "true", "1" or no value
        // at all.
        first.isDefault = QStringLiteral("true");
        f.Server().AddEnquirer(first);
        f.Server().AddEnquirer(Listed(u"ENQ03"_s, {u"P"_s}));
        LogLines log;

        QVERIFY(RunQuarnEnquirerRequest(log));

        QCOMPARE(f.StoredEnquirers(),
                 QStringList({u"ENQ01|Acme & Sons|INT9|+out|/data/in|1|1"_s,
                              u"ENQ03|Server ENQ03||||0|1"_s}));
        QCOMPARE(f.StoredReasons(),
                 QStringList({u"ENQ01|B|Parking|30|1|1"_s,
                              u"ENQ01|D|Toll <road>|0|0|1"_s,
                              u"ENQ03|P|Reason P|180|0|1"_s}));
        // The enquirer that stays keeps its user links; the one gone takes its own.
        QCOMPARE(f.StoredLinks(), QStringList(u"ENQ01|US000001"_s));

        CheckRunFrame(log);
        QCOMPARE(ValidationLines(log),
                 QStringList({u"Validating Enquirer with EnquirerId: ENQ01"_s,
                              u"Validating Enquirer with EnquirerId: ENQ03"_s}));
        QCOMPARE(LogTexts(log, 256), QStringList());
        QCOMPARE(f.program.CommsLockHolder(), QString());
        // The whole list comes with a single exchange, however many enquirers it holds.
        QCOMPARE(f.link.Server().Requests().size(), 1);
        QCOMPARE(f.link.Server().LastRequest().messageType, QStringLiteral("EnquirerRequest"));
        QVERIFY2(f.link.Server().Violations().isEmpty(),
                 qPrintable(f.link.Server().Violations().join(QLatin1Char('\n'))));

        // The run is saved with the program's database.
        LogLines saved;
        // Reads the log back from the database into a second object. Only the number of lines is
        // compared, not their text.
        saved.SetDataSource(CurrentDatabase);
        saved.LoadMostRecent();
        QCOMPARE(saved.Count(), log.Count());
    }

    // The second run meets the rows the first one wrote, so it must update them: rows added again
    // would show up as duplicates in Everything().
    void sameReplyTwiceLeavesTheSameEnquirers()
    {
        DownloadFixture f;
        f.Server().AddEnquirer(Listed(u"ENQ01"_s, {u"A"_s, u"B"_s}));
        LogLines first;
        QVERIFY(RunQuarnEnquirerRequest(first));
        const QStringList stored = f.Everything();
        LogLines second;
        QVERIFY(RunQuarnEnquirerRequest(second));
        QCOMPARE(f.Everything(), stored);
    }

    // How the values of one listed enquirer are read and stored.
    void readingTheList_data()
    {
        // Each row gives one listed enquirer and the exact content of both tables after a download
        // into an empty database.
        QTest::addColumn<ServerEnquirer>("listed");
        QTest::addColumn<QStringList>("enquirers");
        QTest::addColumn<QStringList>("reasons");

        // The enquirer's row when only its reasons are altered: no intermediary, no folders, not
        // the default, enabled.
        const QString enabled = QStringLiteral("ENQ01|Server ENQ01||||0|1");
        {
            ServerEnquirer e = Listed(u"ENQ01"_s, {u"A"_s});
            // Sixty characters are sent and the first fifty are stored; a longer description is
            // cut without failing the download.
            e.reasons[0].description = QString(60, QLatin1Char('d'));
            AddRow("description-cut-to-50",
                   e,
                   QStringList(enabled),
                   QStringList(u"ENQ01|A|"_s + QString(50, QLatin1Char('d')) + u"|180|0|1"_s));
        }
        {
            ServerEnquirer e = Listed(u"ENQ01"_s, {u"A"_s, u"B"_s, u"C"_s});
            // A missing cut-off and one that is not a number, "soon", both become 180, while "45"
            // is kept as 45.
            e.reasons[0].dateOfEventCutOff.reset();
            e.reasons[1].dateOfEventCutOff = QStringLiteral("soon");
            e.reasons[2].dateOfEventCutOff = QStringLiteral("45");
            AddRow("cut-off-missing-or-not-a-number",
                   e,
                   QStringList(enabled),
                   QStringList({u"ENQ01|A|Reason A|180|0|1"_s,
                                u"ENQ01|B|Reason B|180|0|1"_s,
                                u"ENQ01|C|Reason C|45|0|1"_s}));
        }
        {
            ServerEnquirer e = Listed(u"ENQ01"_s, {u"A"_s, u"B"_s});
            // Only an explicit "false" drops a reason. B has no flag at all and counts as enabled,
            // so it alone is stored.
            e.reasons[0].isEnabled = QStringLiteral("false");
            e.reasons[1].isEnabled.reset();
            AddRow("disabled-reason-left-out",
                   e,
                   QStringList(enabled),
                   QStringList(u"ENQ01|B|Reason B|180|0|1"_s));
        }
        {
            // An enquirer's flags are the first such elements in its text:
            // without its own, its first reason's.
            ServerEnquirer e = Listed(u"ENQ01"_s, {u"A"_s, u"B"_s});
            e.isDefault.reset();
            e.reasons[0].isDefault = QStringLiteral("true");
            AddRow("default-from-first-reason",
                   e,
                   QStringList(u"ENQ01|Server ENQ01||||1|1"_s),
                   QStringList({u"ENQ01|A|Reason A|180|1|1"_s, u"ENQ01|B|Reason B|180|0|1"_s}));
        }
        {
            ServerEnquirer e = Listed(u"ENQ01"_s, {u"A"_s});
            // The name itself contains the characters "&amp;", so the reply must be decoded
            // exactly once: a second decoding would turn them into a plain &. The apostrophe must
            // also survive being written by SQL. The flag "1" counts as true, just as "true" does.
            e.enquirerName = QStringLiteral("O'Brien &amp; <Co>");
            e.intermediaryId = QStringLiteral("I-1");
            e.isDefault = QStringLiteral("1");
            AddRow("escaped-name",
                   e,
                   QStringList(u"ENQ01|O'Brien &amp; <Co>|I-1|||1|1"_s),
                   QStringList(u"ENQ01|A|Reason A|180|0|1"_s));
        }
        {
            // Listed but disabled, and not stored before: it is stored, disabled.
            ServerEnquirer e = Listed(u"ENQ01"_s, {u"A"_s});
            e.isEnabled = QStringLiteral("false");
            AddRow("new-and-disabled",
                   e,
                   QStringList(u"ENQ01|Server ENQ01||||0|0"_s),
                   QStringList(u"ENQ01|A|Reason A|180|0|1"_s));
        }
    }

    // Nothing is stored beforehand, so every row found afterwards comes from the listed enquirer.
    void readingTheList()
    {
        QFETCH(ServerEnquirer, listed);
        QFETCH(QStringList, enquirers);
        QFETCH(QStringList, reasons);
        DownloadFixture f;
        f.Server().AddEnquirer(listed);
        LogLines log;

        QVERIFY(RunQuarnEnquirerRequest(log));

        QCOMPARE(f.StoredEnquirers(), enquirers);
        QCOMPARE(f.StoredReasons(), reasons);
    }

    // A disabled enquirer already in the database is removed with its reasons and user links,
    // unlike one not stored before, which is added as disabled. The id is listed as "enq01" and
    // must still match the stored "ENQ01", so ids are compared without regard to case.
    void storedEnquirerListedAsDisabledIsDeleted()
    {
        DownloadFixture f;
        f.StoreEnquirer(u"ENQ01"_s, {u"A"_s});
        f.StoreEnquirer(u"ENQ02"_s, {u"B"_s});
        f.PermitEveryEnquirerToAdmin();
        ServerEnquirer disabled = Listed(u"enq01"_s, {u"A"_s});
        disabled.isEnabled = QStringLiteral("false");
        f.Server().AddEnquirer(disabled);
        f.Server().AddEnquirer(Listed(u"ENQ02"_s, {u"B"_s}));
        LogLines log;

        QVERIFY(RunQuarnEnquirerRequest(log));

        QCOMPARE(f.StoredEnquirers(), QStringList(u"ENQ02|Server ENQ02||||0|1"_s));
        QCOMPARE(f.StoredReasons(), QStringList(u"ENQ02|B|Reason B|180|0|1"_s));
        QCOMPARE(f.StoredLinks(), QStringList(u"ENQ02|US000001"_s));
    }

    // A malformed enquirer anywhere in the list stops the download before
    // anything is written.
    void malformedListChangesNothing_data()
    {
        QTest::addColumn<ServerEnquirer>("malformed");
        QTest::addColumn<QString>("error");

        ServerEnquirer noId = Listed(u"ENQ09"_s, {u"A"_s});
        // With reset() the value is absent, while QString() further down leaves it present but
        // empty. Both kinds are refused.
        noId.enquirerId.reset();
        AddRow("no-id", noId, QStringLiteral("Enquirer downloaded has no EnquirerId"));
        ServerEnquirer noName = Listed(u"ENQ09"_s, {u"A"_s});
        noName.enquirerName = QString();
        AddRow("no-name", noName, QStringLiteral("Enquirer downloaded has no Enquirer name"));
        // The message names the enquirer here, because its id has been read by the time its
        // reasons are found to be missing.
        AddRow("no-reasons",
               Listed(u"ENQ09"_s, {}),
               QStringLiteral("There was no Enquiry Reasons for Enquirer ENQ09"));
        ServerEnquirer noDescription = Listed(u"ENQ09"_s, {u"A"_s, u"B"_s});
        // The second reason is the faulty one, so checking just the first would not be enough to
        // pass.
        noDescription.reasons[1].description.reset();
        AddRow("reason-without-description",
               noDescription,
               QStringLiteral("Enquiry Reason  downloaded has no Description"));
        ServerEnquirer noCode = Listed(u"ENQ09"_s, {u"A"_s});
        noCode.reasons[0].enquiryCode = QString();
        AddRow("reason-without-code",
               noCode,
               QStringLiteral("Enquiry Reason  downloaded has no EnquiryCode"));
    }

    void malformedListChangesNothing()
    {
        QFETCH(ServerEnquirer, malformed);
        QFETCH(QString, error);
        DownloadFixture f;
        f.StoreEnquirer(u"ENQ01"_s, {u"A"_s, u"B"_s}, u"+out"_s);
        f.StoreEnquirer(u"ENQ02"_s, {u"C"_s});
        f.PermitEveryEnquirerToAdmin();
        const QStringList before = f.Everything();
        // A good enquirer is listed ahead of the malformed one. If the download wrote each
        // enquirer as soon as it was read, ENQ01 would already have lost A and B for Z when the
        // error came up.
        f.Server().AddEnquirer(Listed(u"ENQ01"_s, {u"Z"_s}));
        f.Server().AddEnquirer(malformed);
        LogLines log;

        QVERIFY(!RunQuarnEnquirerRequest(log));

        QCOMPARE(f.Everything(), before);
        CheckRunFrame(log);
        QCOMPARE(LogTexts(log, 256), QStringList(error));
        // Confirms that the good enquirer was reached first, so the unchanged tables are not just
        // the result of stopping before it.
        QCOMPARE(ValidationLines(log).first(),
                 QStringLiteral("Validating Enquirer with EnquirerId: ENQ01"));
        QCOMPARE(f.program.CommsLockHolder(), QString());
    }

    // A list without enquirers is taken at its word: every enquirer, reason and user link is
    // deleted and stays deleted. The run still returns false and logs an error, so a false result
    // alone does not mean that the database is unchanged.
    void acknowledgementWithoutEnquirersDeletesEveryEnquirer()
    {
        DownloadFixture f;
        f.StoreEnquirer(u"ENQ01"_s, {u"A"_s, u"B"_s});
        f.StoreEnquirer(u"ENQ02"_s, {u"C"_s});
        f.PermitEveryEnquirerToAdmin();
        LogLines log;

        QVERIFY(!RunQuarnEnquirerRequest(log));

        QCOMPARE(f.Everything(), QStringList());
        CheckRunFrame(log);
        QCOMPARE(LogTexts(log, 256), QStringList(AllDeleted));
        QCOMPARE(f.program.CommsLockHolder(), QString());
    }

    void failedExchangeChangesNothing_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<int>("timeOutSecs");
        QTest::addColumn<QStringList>("errorLines");

        // Each error of the reply becomes one log line made of its code, a colon and its text, in
        // the order sent, with escaped characters decoded.
        AddRow(
            "rejected",
            ScriptedAnswer::Error({{u"QS102"_s, u"Invalid user name or password"_s},
                                   {u"QS103"_s, u"Account <locked>"_s}}),
            30,
            QStringList({u"QS102:Invalid user name or password"_s, u"QS103:Account <locked>"_s}));
        // A warning is no acknowledgement; its body errors are not read.
        AddRow("warned", ScriptedAnswer::Warn(), 30, QStringList());
        // The server takes the request and gives no answer. The failure then comes from this side
        // of the link and is logged under its own code, OX001.
        AddRow(
            "timed-out",
            ScriptedAnswer::Hold(),
            30,
            QStringList(u"OX001:Connection to QUARN service failed (Communications timed out)"_s));
    }

    void failedExchangeChangesNothing()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(int, timeOutSecs);
        QFETCH(QStringList, errorLines);
        DownloadFixture f;
        f.link.Configure(LinkSettings{.timeOutSecs = timeOutSecs});
        f.StoreEnquirer(u"ENQ01"_s, {u"A"_s});
        const QStringList before = f.Everything();
        // Listed so that a download wrongly accepted would show at once: ENQ02 would appear and
        // ENQ01 would be gone.
        f.Server().AddEnquirer(Listed(u"ENQ02"_s, {u"B"_s}));
        f.link.Server().Script(answer);
        // Only the held answer needs its time-out brought on, once the request has arrived, which
        // spares the test the wait of 30 seconds. The other answers end the exchange themselves.
        if (answer.delivery == ScriptedAnswer::Delivery::Hold)
            f.link.TimeOutOnceReceived();
        LogLines log;

        QVERIFY(!RunQuarnEnquirerRequest(log));

        QCOMPARE(f.Everything(), before);
        CheckRunFrame(log);
        // For the warned case this list is empty: the run fails without logging any error line.
        QCOMPARE(LogTexts(log, 256), errorLines);
        QCOMPARE(f.program.CommsLockHolder(), QString());
    }

    void lockHeldElsewhereStopsBeforeAnyRequest()
    {
        DownloadFixture f;
        f.StoreEnquirer(u"ENQ01"_s, {u"A"_s});
        const QStringList before = f.Everything();
        f.Server().AddEnquirer(Listed(u"ENQ02"_s, {u"B"_s}));
        CommsLock elsewhere;
        // Taken under another user's name and over a second connection, so to the download it
        // looks like a lock held by somebody else.
        elsewhere.AquireCommsLock(QStringLiteral("OTHER"), f.program.OtherConnection());
        LogLines log;

        QVERIFY(!RunQuarnEnquirerRequest(log));

        // The lock comes before the exchange, so without it the server must not hear from the
        // download at all.
        QVERIFY(f.link.Server().Requests().isEmpty());
        QCOMPARE(LogTexts(log, 256), QStringList(LockRefused));
        // A run that was refused the lock must not clear it during its own clean-up.
        QCOMPARE(f.program.CommsLockHolder(), QStringLiteral("OTHER"));
        QCOMPARE(f.Everything(), before);
        CheckRunFrame(log);
    }

    // The same user on this computer takes the lock again without hindrance,
    // so a download started while another exchange of this program waits
    // must not go on to free the lock under it.
    void downloadWhileAnExchangeWaitsLeavesItsLock()
    {
        DownloadFixture f;
        f.Server().AddEnquirer(Listed(u"ENQ01"_s, {u"A"_s}));
        CommsLock running;
        // Held under the same operator and connection the download would use, so the lock table
        // alone would let the download through. The refusal has to come from the exchange already
        // in progress.
        running.AquireCommsLock(Operator, f.program.Connection());
        // Starts as true so that the test also fails if the handler below never runs.
        bool downloaded = true;
        LogLines downloadLog;
        // The signal arrives while RunQuarnCommsTest waits for its answer, so the download starts
        // inside that wait. Only the first request sets it off; otherwise a request made by the
        // download would start another download in turn.
        connect(&f.link.Server(), &QuarnServerDouble::RequestReceived, this, [&](int index) {
            if (index == 0)
                downloaded = RunQuarnEnquirerRequest(downloadLog);
        });
        LogLines testLog;

        QVERIFY(RunQuarnCommsTest(testLog));

        QVERIFY(!downloaded);
        // The same refusal as for a lock held elsewhere, followed by the reason in brackets, so
        // the two cases can be told apart in the log.
        QCOMPARE(LogTexts(downloadLog, 256),
                 QStringList(LockRefused + u" ("_s + ExchangeRefusedText + u")"_s));
        QCOMPARE(f.program.CommsLockHolder(), Operator);
        // The one request is that of the communications test; the download sent none.
        QCOMPARE(f.link.Server().Requests().size(), 1);
        QCOMPARE(f.StoredEnquirers(), QStringList());
    }

    // A failure while the enquirers are written undoes every change of the
    // download, those already written included.
    void databaseFailureRollsTheWholeDownloadBack()
    {
        // Stores no user links, because the link table is dropped below and "before" must match
        // what can still be read afterwards. ENQ01 is to be updated to reason Z and ENQ02 deleted.
        DownloadFixture f;
        f.StoreEnquirer(u"ENQ01"_s, {u"A"_s, u"B"_s});
        f.StoreEnquirer(u"ENQ02"_s, {u"C"_s});
        const QStringList before = f.Everything();
        f.Server().AddEnquirer(Listed(u"ENQ01"_s, {u"Z"_s}));
        // ENQ02 is to go, and its user links with it, which now fails.
        f.program.Database().Execute(Sql("DROP TABLE USER_ENQUIRER_LINK"));
        LogLines log;

        QVERIFY(!RunQuarnEnquirerRequest(log));

        // Reads just two of the tables, since Everything() would query the dropped one. ENQ01 must
        // have A and B back, not Z.
        QCOMPARE(f.StoredEnquirers() + f.StoredReasons(), before);
        const QStringList errors = LogTexts(log, 256);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(u"USER_ENQUIRER_LINK"_s), qPrintable(errors.first()));
        // The transaction must be closed as well as undone; one left open would take in whatever
        // the program writes next.
        QCOMPARE(f.program.Database().TransactionCount(), 0);
        QCOMPARE(f.program.CommsLockHolder(), QString());
        CheckRunFrame(log);
    }

    void lockThatCannotBeReleased()
    {
        DownloadFixture f;
        f.Server().AddEnquirer(Listed(u"ENQ01"_s, {u"A"_s}));
        const auto other = f.program.OtherConnection();
        // The table is dropped when the request arrives, which is after the lock was taken and
        // before it is given back, so only the release can fail.
        connect(&f.link.Server(), &QuarnServerDouble::RequestReceived, this, [&] {
            other->Execute(Sql("DROP TABLE COMMSLOCK"));
        });
        LogLines log;

        QVERIFY(!RunQuarnEnquirerRequest(log));

        // The enquirers are stored even though the run returns false: failing to release the lock
        // does not undo a finished download.
        QCOMPARE(f.StoredEnquirers(), QStringList(u"ENQ01|Server ENQ01||||0|1"_s));
        QCOMPARE(LogTexts(log, 256), QStringList(u"Could not clear lock for communications"_s));
        CheckRunFrame(log);
    }

    // Even when the run cannot be saved, the lock goes back; the user is told.
    void failedCleanUpStillReleasesTheLock()
    {
        DownloadFixture f;
        f.Server().AddEnquirer(Listed(u"ENQ01"_s, {u"A"_s}));
        // Must exist before the run, since it collects the message boxes that would otherwise be
        // shown to the user.
        ScriptedMessagePresenter boxes;
        const auto other = f.program.OtherConnection();
        // Dropping the log table during the exchange lets the run begin normally and fail only
        // when its log has to be saved.
        connect(&f.link.Server(), &QuarnServerDouble::RequestReceived, this, [&] {
            other->Execute(Sql("DROP TABLE Transmission_Log"));
        });
        LogLines log;

        QVERIFY(!RunQuarnEnquirerRequest(log));

        QCOMPARE(f.program.CommsLockHolder(), QString());
        const QList<ScriptedMessagePresenter::Box> shown = boxes.Boxes();
        QCOMPARE(shown.size(), 1);
        // Only the beginning is compared, as the rest of the text carries the details of the
        // failure.
        QVERIFY2(shown.first().text.startsWith(
                     u"Error reported in error handler of RunQuarnEnquirerRequest.  Data is "
                     u"probably unreliable."_s),
                 qPrintable(shown.first().text));
    }
};

// The test class is defined in a .cpp file, so the moc output included below must be compiled with
// it; without that line the program does not link.
QUARN_TEST_GUILESS_MAIN(tst_QuarnEnquirerRequest)
#include "tst_QuarnEnquirerRequest.moc"

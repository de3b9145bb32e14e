/*
 * Runs the password change end to end, against a server double and a real database that holds the
 * account. RunQuarnNewPassword() takes the communications lock, sends a request signed with the
 * stored password and then saves the new one according to the reply. The tests compare what
 * server, account row, lock and log hold afterwards, for acknowledged, refused and lost replies
 * and for faults after the server has agreed. Where the reply is lost, a pending password is kept
 * beside the stored one, and a later communications test settles which is valid. Handlers on
 * RequestReceived place a fault in the middle of a run.
 */
#include "FileContents.h"
#include "LinkTestText.h"
#include "ProgramDatabase.h"
#include "QuarnServerDouble.h"
#include "ScriptedMessagePresenter.h"
#include "ServerLinkFixture.h"
#include "TestMain.h"
#include "TestRows.h"
#include "link/QuarnChangePassword.h"
#include "link/QuarnCommsTest.h"
#include "link/QuarnParameters.h"
#include "store/CommsLock.h"
#include "store/LogLines.h"

#include <QDir>

using namespace Qt::StringLiterals;

using namespace Quarn;

// Lets a ScriptedAnswer be a column of a test data table. The macro has to stand outside any
// namespace, hence the full name.
Q_DECLARE_METATYPE(Quarn::ScriptedAnswer)

namespace {

const QString Operator = QStringLiteral("ADMIN");
const QString Account = QStringLiteral("P0001");
// Both passwords contain characters that XML must escape, so sending, storing and masking are
// tested on texts that differ between their plain and escaped forms.
const QString OldPassword = QStringLiteral("old&pw<1>");
const QString NewPassword = QStringLiteral("n&w<pw>2");
// Ten stars, while the passwords have nine and eight characters, so the mask does not give away
// their length.
const QString Mask = QStringLiteral("**********");

// The account stored in the program's database, which signs every request,
// and a server that knows it.
struct PasswordFixture
{
    // Saves the account first and only then switches the link to the stored account. The server
    // gets the same name and password, so requests are accepted until a test changes one side.
    explicit PasswordFixture(const LinkSettings &settings = {})
        : link(settings)
    {
        QuarnParameters account;
        account.SetDataSource(program.Connection());
        account.Load();
        account.SetUserName(Account);
        account.SetPassword(OldPassword);
        account.Apply();
        link.UseStoredAccount();
        link.Server().State().SetAccount(Account, OldPassword);
    }

    // Loads a new object from the database on each call, so the answer is what was really saved
    // and not a value still held in memory.
    QString StoredPassword()
    {
        QuarnParameters account;
        account.SetDataSource(program.Connection());
        account.Load();
        return account.Password();
    }

    // The password whose fate at the server is open; empty when nothing is open.
    QString PendingPassword()
    {
        QuarnParameters account;
        account.SetDataSource(program.Connection());
        account.Load();
        return account.PendingPassword();
    }

    // The row as stored: enciphered password and time stamp.
    // The row as stored, every column: enciphered passwords and time stamp.
    QStringList StoredRow()
    {
        auto rows = program.Database().OpenRecordSet("SELECT * FROM QUARN_PARAMETERS");
        QStringList values;
        // Without a row the loop does not start and the list stays empty.
        for (int column = 0; rows->HasRow() && column < rows->ColumnCount(); ++column)
            values << rows->Value(column).toString();
        program.Database().CloseRecordSet(rows);
        return values;
    }

    // Declared before the database, so it is built first and destroyed last.
    ServerLinkFixture link;
    ProgramDatabase program{Operator};
};

// Checks the entries that frame a run of this program. They must be there whether the change went
// through, was refused or never got as far as a request.
void CheckRunFrame(const LogLines &log)
{
    CheckProcessRun(
        log, QStringLiteral("CHGPWD"), QStringLiteral("Quarn Change Password"), Operator);
}

// Every form in which a password could show: as typed and as escaped.
QStringList PasswordForms()
{
    return {OldPassword,
            NewPassword,
            QStringLiteral("old&amp;pw&lt;1&gt;"),
            QStringLiteral("n&amp;w&lt;pw&gt;2")};
}

} // namespace

class tst_QuarnChangePassword : public QObject
{
    Q_OBJECT

private slots:
    void acknowledgedChangeChangesBothSides()
    {
        // Detailed logging and request copies are switched on, because both are places where a
        // password could show.
        PasswordFixture f(LinkSettings{.verbose = true, .writeCopies = true});
        LogLines log;

        QCOMPARE(RunQuarnNewPassword(log, NewPassword, NewPassword), PasswordChangeResult::Changed);

        QCOMPARE(f.link.Server().State().Password(), NewPassword);
        QCOMPARE(f.StoredPassword(), NewPassword);
        // The row is read raw: the password loaded just above must not be readable in the columns.
        QVERIFY(!f.StoredRow().join(QLatin1Char('|')).contains(NewPassword));
        QCOMPARE(f.PendingPassword(), QString());
        const ReceivedRequest &request = f.link.Server().LastRequest();
        QCOMPARE(request.messageType, QStringLiteral("ChangePassword"));
        // The change itself is still signed with the old password, since the server knows no other
        // until it has agreed.
        QCOMPARE(request.password, OldPassword);
        QCOMPARE(request.newPassword, NewPassword);
        QCOMPARE(request.confirmedPassword, NewPassword);
        // Checks the escaped text as sent: "&" and "<" in the password must not break the XML.
        QVERIFY(request.text.contains(u"<ChangePassword><NewPassword>n&amp;w&lt;pw&gt;2</"
                                      u"NewPassword><ConfirmedPassword>n&amp;w&lt;pw&gt;2</"
                                      u"ConfirmedPassword></ChangePassword>"_s));
        QVERIFY2(f.link.Server().Violations().isEmpty(),
                 qPrintable(f.link.Server().Violations().join(QLatin1Char('\n'))));

        CheckRunFrame(log);
        QCOMPARE(LogTexts(log, 256), QStringList());
        // An empty holder means that the lock was given back.
        QCOMPARE(f.program.CommsLockHolder(), QString());

        // The request is logged and copied with every password masked.
        QStringList logged;
        for (const auto &line : log)
            logged.append(line->EventText());
        const QString copy =
            QString::fromUtf8(FileContents(QDir(f.link.Folder()).filePath(u"VQ3.XML"_s)));
        // The masks are looked for first. Without this, the search for passwords below would also
        // pass on an empty copy.
        QVERIFY(copy.contains(u"<Password>"_s + Mask + u"</Password>"_s));
        QVERIFY(copy.contains(u"<NewPassword>"_s + Mask + u"</NewPassword>"_s));
        QVERIFY(copy.contains(u"<ConfirmedPassword>"_s + Mask + u"</ConfirmedPassword>"_s));
        for (const QString &password : PasswordForms()) {
            QVERIFY2(!logged.join(QLatin1Char('\n')).contains(password), qPrintable(password));
            QVERIFY2(!copy.contains(password), qPrintable(password));
        }

        // The next exchange signs with the new password.
        LogLines test;
        // Nothing was reloaded by hand, so this shows that the stored password is what later
        // exchanges use.
        QVERIFY(RunQuarnCommsTest(test));
        QCOMPARE(f.link.Server().LastRequest().password, NewPassword);
    }

    // Cases in which the server clearly answered but did not acknowledge the change.
    void notChanged_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<int>("timeOutSecs");
        QTest::addColumn<QStringList>("errorLines");

        const ScriptedAnswer model;
        // The unscripted server compares the two passwords itself. "n&w<pw>3" differs from the new
        // password in its last character, and the request is sent all the same.
        AddRow("refused-by-the-server",
               model,
               QStringLiteral("n&w<pw>3"),
               30,
               QStringList(u"QS021:The new and confirmed passwords differ"_s));
        // Two errors in one reply give two log lines, each as code and text, in the order of the
        // reply.
        AddRow("rejected",
               ScriptedAnswer::Error({{u"QS030"_s, u"Password too short"_s},
                                      {u"QS031"_s, u"Password used before"_s}}),
               NewPassword,
               30,
               QStringList({u"QS030:Password too short"_s, u"QS031:Password used before"_s}));
        // A warning is not an acknowledgement: the old password stays, though no error line is
        // written.
        AddRow("warned", ScriptedAnswer::Warn(), NewPassword, 30, QStringList());
    }

    void notChanged()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, confirmed);
        QFETCH(int, timeOutSecs);
        QFETCH(QStringList, errorLines);
        PasswordFixture f(LinkSettings{.timeOutSecs = timeOutSecs});
        f.link.Server().Script(answer);
        const QStringList before = f.StoredRow();
        LogLines log;

        QCOMPARE(RunQuarnNewPassword(log, NewPassword, confirmed),
                 PasswordChangeResult::NotChanged);

        // Compares all columns with the row as it was before the run, time stamp included, not
        // just the password.
        QCOMPARE(f.StoredRow(), before);
        QCOMPARE(f.PendingPassword(), QString());
        QCOMPARE(f.link.Server().State().Password(), OldPassword);
        // A clear refusal is final: the request is sent once and not tried with another password.
        QCOMPARE(f.link.Server().Requests().size(), 1);
        CheckRunFrame(log);
        QCOMPARE(LogTexts(log, 256), errorLines);
        QCOMPARE(f.program.CommsLockHolder(), QString());
    }

    // The request left but no readable reply came: the server may hold
    // either password. The administrator is told; the new password is kept
    // enciphered beside the old one, and the next exchange that the server
    // refuses is tried with the other one, which is kept when it passes.
    void lostReplyLeavesTheOutcomeOpen_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<int>("timeOutSecs");
        QTest::addColumn<bool>("serverTookIt");
        QTest::addColumn<QString>("failure");

        const struct
        {
            const char *name;
            ScriptedAnswer answer;
            int timeOutSecs;
            // The first log line expected; left empty where the test does not check that line.
            QString failure;
        } faults[] = {
            {"timed-out",
             ScriptedAnswer::Hold(),
             30,
             QStringLiteral("OX001:Connection to QUARN service failed (Communications timed out)")},
            {"closed",
             ScriptedAnswer::CloseWithoutAnswer(),
             30,
             QStringLiteral("OX001:Connection to QUARN service failed (No reply came on the "
                            "connection; the request is not sent a second time)")},
            {"empty", ScriptedAnswer::Empty(), 30, QString()},
            {"html-page", ScriptedAnswer::HtmlPage(), 30, QString()},
            {"html-page-500",
             ScriptedAnswer::Raw(500, "<html><body>Internal error</body></html>", "text/html"),
             30,
             QString()},
            {"cut-short",
             ScriptedAnswer::Raw(200,
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><qs:QSResponse "
                                 "xmlns:qs=\"http://www.quarn.gov.uk/QS\"><ResponseHeader>",
                                 "text/xml; charset=utf-8"),
             30,
             QString()},
        };
        // Each fault is run twice, once with a server that took the new password and once with one
        // that did not. The program sees the same in both and must behave the same until the next
        // exchange.
        for (const auto &fault : faults) {
            for (const bool took : {false, true}) {
                const QByteArray name =
                    QByteArray(fault.name) + (took ? "/server-took-it" : "/server-kept-the-old");
                QTest::newRow(name.constData())
                    << fault.answer << fault.timeOutSecs << took << fault.failure;
            }
        }
    }

    void lostReplyLeavesTheOutcomeOpen()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(int, timeOutSecs);
        QFETCH(bool, serverTookIt);
        QFETCH(QString, failure);
        PasswordFixture f(LinkSettings{.timeOutSecs = timeOutSecs, .writeCopies = true});
        QuarnServerDouble &server = f.link.Server();
        // The fault applies to the password change only, so the communications tests further down
        // get normal answers.
        server.Script(answer, QStringLiteral("ChangePassword"));
        // The time-out is brought about as soon as the server has the request, so the test does
        // not sit through the configured 30 seconds.
        if (answer.delivery == ScriptedAnswer::Delivery::Hold)
            f.link.TimeOutOnceReceived();
        // Decides what the server really did, apart from what it answers. The type is checked
        // because later requests arrive here too and must not change the account.
        connect(&server, &QuarnServerDouble::RequestReceived, this, [&](int index) {
            if (serverTookIt && server.Requests().at(index).messageType == u"ChangePassword"_s)
                server.State().SetAccount(Account, NewPassword);
        });
        ScriptedMessagePresenter boxes;
        LogLines log;

        QCOMPARE(RunQuarnNewPassword(log, NewPassword, NewPassword),
                 PasswordChangeResult::OutcomeUnknown);
        // The exchanges below are answered, however long a loaded machine
        // takes: they wait for the configured time-out, not one slice.
        if (answer.delivery == ScriptedAnswer::Delivery::Hold)
            f.link.RestoreTimeOut();

        QCOMPARE(boxes.Boxes().size(), 1);
        QVERIFY2(boxes.Boxes().first().text.contains(u"not known whether the QUARN service"_s),
                 qPrintable(boxes.Boxes().first().text));
        QCOMPARE(f.StoredPassword(), OldPassword);
        QCOMPARE(f.PendingPassword(), NewPassword);
        // Where the text is not checked, the last line still has to say that the outcome is not
        // known.
        if (!failure.isEmpty())
            QCOMPARE(LogTexts(log, 256).first(), failure);
        QVERIFY(LogTexts(log, 256).last().contains(u"not known whether the QUARN service"_s));
        QCOMPARE(f.program.CommsLockHolder(), QString());
        CheckRunFrame(log);
        // Neither password in clear, in the row, the log or the copies.
        QStringList logged;
        for (const auto &line : log)
            logged.append(line->EventText());
        const QString copies =
            QString::fromUtf8(FileContents(QDir(f.link.Folder()).filePath(u"VQ3.XML"_s)));
        for (const QString &password : PasswordForms()) {
            QVERIFY2(!f.StoredRow().join(QLatin1Char('|')).contains(password),
                     qPrintable(password));
            QVERIFY2(!logged.join(QLatin1Char('\n')).contains(password), qPrintable(password));
            QVERIFY2(!copies.contains(password), qPrintable(password));
        }

        // The next exchange finds out which one the server holds and keeps it.
        const QString held = serverTookIt ? NewPassword : OldPassword;
        // Forgets the password change, so the counts below cover the next exchange alone.
        server.ClearRequests();
        LogLines test;
        QVERIFY(RunQuarnCommsTest(test));
        QCOMPARE(server.LastRequest().password, held);
        // The stored old password is tried first. If the server took the new one, it refuses that
        // and a second request with the pending password passes, which makes two; otherwise the
        // first passes.
        QCOMPARE(server.Requests().size(), serverTookIt ? 2 : 1);
        QCOMPARE(f.StoredPassword(), held);
        QCOMPARE(f.PendingPassword(), QString());

        // From then on every request signs with it at once.
        server.ClearRequests();
        LogLines again;
        QVERIFY(RunQuarnCommsTest(again));
        // One request is enough now, since the stored password is already the right one and none
        // is pending.
        QCOMPARE(server.Requests().size(), 1);
        QCOMPARE(server.LastRequest().password, held);
    }

    // A server that takes neither password settles nothing: both are kept
    // and the exchange reports the server's refusal of the stored one.
    void refusalOfBothPasswordsKeepsBoth()
    {
        PasswordFixture f;
        QuarnServerDouble &server = f.link.Server();
        server.Script(ScriptedAnswer::CloseWithoutAnswer(), QStringLiteral("ChangePassword"));
        ScriptedMessagePresenter boxes;
        LogLines log;
        QCOMPARE(RunQuarnNewPassword(log, NewPassword, NewPassword),
                 PasswordChangeResult::OutcomeUnknown);

        // The server now holds a password that the program has never had, so both of its own must
        // fail.
        server.State().SetAccount(Account, QStringLiteral("third"));
        server.ClearRequests();
        LogLines test;
        QVERIFY(!RunQuarnCommsTest(test));
        // Each password is tried once, the stored one first, and then the exchange gives up.
        QCOMPARE(server.Requests().size(), 2);
        QCOMPARE(server.Requests().at(0).password, OldPassword);
        QCOMPARE(server.Requests().at(1).password, NewPassword);
        QVERIFY(LogTexts(test, 256).join(QLatin1Char('\n')).contains(u"QS050"_s));
        QCOMPARE(f.StoredPassword(), OldPassword);
        QCOMPARE(f.PendingPassword(), NewPassword);

        // A later change that the server acknowledges settles it.
        server.State().SetAccount(Account, OldPassword);
        LogLines change;
        // The change is signed with the stored password, which the server holds again. Its
        // acknowledgement replaces the stored password and clears the pending one.
        QCOMPARE(RunQuarnNewPassword(change, QStringLiteral("fourth"), QStringLiteral("fourth")),
                 PasswordChangeResult::Changed);
        QCOMPARE(f.StoredPassword(), QStringLiteral("fourth"));
        QCOMPARE(f.PendingPassword(), QString());
    }

    void lockHeldElsewhereStopsBeforeAnyRequest()
    {
        PasswordFixture f;
        // Takes the lock under another name and over a second connection, as another computer
        // would.
        CommsLock elsewhere;
        elsewhere.AquireCommsLock(QStringLiteral("OTHER"), f.program.OtherConnection());
        const QStringList before = f.StoredRow();
        LogLines log;

        QCOMPARE(RunQuarnNewPassword(log, NewPassword, NewPassword),
                 PasswordChangeResult::NotChanged);

        // The lock is asked for before anything is sent, so a refusal leaves the server untouched.
        QVERIFY(f.link.Server().Requests().isEmpty());
        QCOMPARE(LogTexts(log, 256), QStringList(u"Could not aquire Communications lock"_s));
        // The clean-up of the failed run must not release a lock that it did not get.
        QCOMPARE(f.program.CommsLockHolder(), QStringLiteral("OTHER"));
        QCOMPARE(f.StoredRow(), before);
        CheckRunFrame(log);
    }

    // Another computer saves the account while the server takes the new
    // password: the server has it, the account could not take it, and the
    // caller is told so.
    void storingFailsAfterTheAcknowledgement()
    {
        PasswordFixture f;
        const auto other = f.program.OtherConnection();
        // Runs when the request arrives, after the run has loaded the account and before it saves
        // the new password. The other save makes the loaded row out of date.
        connect(&f.link.Server(), &QuarnServerDouble::RequestReceived, this, [&] {
            QuarnParameters account;
            account.SetDataSource(other);
            account.Load();
            // Only the user name is changed, so the old password found below is the one the other
            // save kept.
            account.SetUserName(QStringLiteral("P0002"));
            account.Apply();
        });
        LogLines log;

        QCOMPARE(RunQuarnNewPassword(log, NewPassword, NewPassword),
                 PasswordChangeResult::ChangedAtServerOnly);

        QCOMPARE(f.link.Server().State().Password(), NewPassword);
        QCOMPARE(f.StoredPassword(), OldPassword);
        QCOMPARE(LogTexts(log, 256), QStringList(u"Concurrency prevented update."_s));
        // The failed save must not leave a transaction open on the program's connection.
        QCOMPARE(f.program.Database().TransactionCount(), 0);
        QCOMPARE(f.program.CommsLockHolder(), QString());
        CheckRunFrame(log);
    }

    // The lock cannot be given back: the change stands, but the caller hears
    // that not everything went well.
    void lockThatCannotBeReleased()
    {
        PasswordFixture f;
        const auto other = f.program.OtherConnection();
        // The lock is already held when the request arrives, so the table disappears between
        // taking the lock and giving it back.
        connect(&f.link.Server(), &QuarnServerDouble::RequestReceived, this, [&] {
            other->Execute(Sql("DROP TABLE COMMSLOCK"));
        });
        LogLines log;

        // The same result as when the account could not be saved, although here it does hold the
        // new password. The log line is what tells the two apart.
        QCOMPARE(RunQuarnNewPassword(log, NewPassword, NewPassword),
                 PasswordChangeResult::ChangedAtServerOnly);

        QCOMPARE(f.StoredPassword(), NewPassword);
        QCOMPARE(LogTexts(log, 256), QStringList(u"Could not clear lock for communications"_s));
        CheckRunFrame(log);
    }

    // The run cannot be saved: the user is told, the lock still goes back.
    void failedCleanUpAfterTheChange()
    {
        PasswordFixture f;
        ScriptedMessagePresenter boxes;
        const auto other = f.program.OtherConnection();
        // The log table goes away while the server is answering, so the run can no longer be
        // recorded at its end.
        connect(&f.link.Server(), &QuarnServerDouble::RequestReceived, this, [&] {
            other->Execute(Sql("DROP TABLE Transmission_Log"));
        });
        LogLines log;

        QCOMPARE(RunQuarnNewPassword(log, NewPassword, NewPassword),
                 PasswordChangeResult::ChangedAtServerOnly);

        QCOMPARE(f.StoredPassword(), NewPassword);
        // A fault in the clean-up must not keep the remaining steps from running, or the lock
        // would block later exchanges.
        QCOMPARE(f.program.CommsLockHolder(), QString());
        // The user is told in a box, which has to name the routine whose clean-up failed.
        QCOMPARE(boxes.Boxes().size(), 1);
        QVERIFY2(boxes.Boxes().first().text.startsWith(
                     u"Error reported in error handler of RunQuarnNewPassword.  Data is probably "
                     u"unreliable."_s),
                 qPrintable(boxes.Boxes().first().text));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_QuarnChangePassword)
#include "tst_QuarnChangePassword.moc"

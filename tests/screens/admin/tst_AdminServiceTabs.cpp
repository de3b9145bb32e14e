/*
 * Drives the Quarn Service and Enquirers tabs of the parameters screen against a server double and
 * a test database. A test prepares the database and the double, opens the screen, scripts the
 * message box answers and clicks a button; then it compares the boxes shown, the server's state
 * and the stored rows. Preparation comes before the screen is opened or the button clicked,
 * because the click runs the whole exchange, message boxes and modal log included, before it
 * returns. The fixture is shared through one member that is built anew for a test and torn down
 * after it.
 */
#include "ModalDriver.h"
#include "ParametersFixture.h"
#include "PasswordLengths.h"
#include "QuarnServerDouble.h"
#include "ScriptedMessagePresenter.h"
#include "ServerLinkFixture.h"
#include "TestMain.h"
#include "foundation/Utils.h"
#include "foundation/Validation.h"
#include "link/QuarnParameters.h"
#include "screens/control/frmTransmissionStatus.h"

#include <QTimer>

using namespace Quarn;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Quarn::ScriptedAnswer)

namespace {

// The double and the database both start with the account and the old password. The two passwords
// differ, so a check can tell which one a side holds.
const QString Account = u"P0001"_s;
const QString OldPassword = u"OldPass1"_s;
const QString NewPassword = u"NewPass22"_s;

// Admin Functions with the server double holding the stored account.
struct ServiceFixture
{
    // Members are built before this body runs, so the database is already there to take the
    // account. The same name and password go to the database and to the double, so a test starts
    // with both sides in agreement and any later difference comes from the click.
    ServiceFixture()
    {
        QuarnParameters account;
        account.SetDataSource(screen.database);
        account.Load();
        account.SetUserName(Account);
        account.SetPassword(OldPassword);
        account.Apply();
        link.UseStoredAccount();
        link.Server().State().SetAccount(Account, OldPassword);
    }

    // Reads the account through a new object, so the answer is what was saved and not what the
    // screen still holds in memory.
    QString StoredPassword()
    {
        QuarnParameters account;
        account.SetDataSource(screen.database);
        account.Load();
        return account.Password();
    }

    // Members are built in the order declared and destroyed in reverse, so the screen fixture with
    // the database outlives the link.
    ParametersFixture screen;
    ServerLinkFixture link;
};

// Keeps the order in which the boxes were shown, so a test can compare a whole conversation at
// once or take the last text only.
QStringList Texts(const ScriptedMessagePresenter &boxes)
{
    QStringList texts;
    for (const auto &box : boxes.Boxes())
        texts.append(box.text);
    return texts;
}

// Sets the text directly, without key events. Use this where the entry itself is not under test;
// passwordLengths sends real keys because there the typing matters.
void TypePasswords(QWidget *screen, const QString &password, const QString &confirmed)
{
    Box(screen, u"txtQuarnNewPassword"_s)->setText(password);
    Box(screen, u"txtConfirmQuarnPassword"_s)->setText(confirmed);
}

// Closes the log screen when it opens, noting that it did.
void CloseLogScreen(bool &shown)
{
    // Call this before the click that opens the log: the modal screen holds that click until
    // something closes it. The callback keeps a reference to the caller's flag, so the flag has to
    // live until the click has returned.
    WhenModalShown<frmTransmissionStatus>([&shown](frmTransmissionStatus *status) {
        shown = true;
        QTest::keyClick(status, Qt::Key_Escape);
    });
}

} // namespace

class tst_AdminServiceTabs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each data row too, so a password changed in one row is
    // not seen by the next.
    void init() { m_fixture = std::make_unique<ServiceFixture>(); }
    void cleanup()
    {
        // Forms go first, while the database and link they were opened on still exist.
        UnloadAllForms();
        m_fixture.reset();
    }

    // Entries the server would refuse are refused before any question.
    void passwordRefusals_data()
    {
        // The first row enters the same text twice, so only the password rule can refuse it. The
        // second row's entries differ only in the last character, NewPass22 against NewPass23, so
        // only the comparison can refuse it. The message style tells the two refusals apart.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<MsgBoxStyle>("style");
        QTest::addColumn<bool>("mismatch");
        QTest::newRow("breaks-the-rule")
            << u"short1A"_s << u"short1A"_s << MsgBoxStyle::Exclamation << false;
        QTest::newRow("confirmation-differs")
            << NewPassword << u"NewPass23"_s << MsgBoxStyle::Information << true;
    }
    void passwordRefusals()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmed);
        QFETCH(MsgBoxStyle, style);
        QFETCH(bool, mismatch);
        const auto screen = m_fixture->screen.Open();
        // The account name shown comes from the row that the fixture saved before the screen was
        // opened.
        QCOMPARE(Find<QLabel>(screen, u"lblQuarnUsername"_s)->text(), Account);
        Tabs(screen)->setCurrentIndex(frmParameters::QuarnServiceTab);
        TypePasswords(screen, password, confirmed);
        // The presenter has to exist before the click, so that it is there to record the box. No
        // answer is scripted, because a refusal asks nothing.
        ScriptedMessagePresenter boxes;
        Click(screen, u"cmdChangePasswordOnServer"_s);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).style, style);
        // Only the mismatch has its wording compared here; for a broken rule the row checks the
        // style alone.
        if (mismatch)
            QCOMPARE(boxes.Boxes().at(0).text,
                     u"The new password and confirmed passwords do not match"_s);
        // Focus goes back to the first box, so the user can retype at once.
        QCOMPARE(screen->focusWidget(), Box(screen, u"txtQuarnNewPassword"_s));
        // An empty request list shows that the refusal was made in the program and the server was
        // never contacted.
        QVERIFY(m_fixture->link.Server().Requests().isEmpty());
    }

    // Changed on the server and in the account: the boxes are emptied.
    void passwordChanged()
    {
        const auto screen = m_fixture->screen.Open();
        TypePasswords(screen, NewPassword, NewPassword);
        ScriptedMessagePresenter boxes;
        // One answer is enough for two boxes: the first is a question, the second only reports the
        // result.
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        Click(screen, u"cmdChangePasswordOnServer"_s);
        QCOMPARE(
            Texts(boxes),
            (QStringList{u"Are you sure you want to change the password on the QUARN service?"_s,
                         u"Password successfully changed on the server."_s}));
        // The second button is the default, so pressing Enter by reflex does not choose the first
        // one.
        QCOMPARE(boxes.Boxes().at(0).defaultButton, 2);
        // Both sides have to hold the new password. If only one did, the next request would be
        // signed on with a password the server does not know.
        QCOMPARE(m_fixture->link.Server().State().Password(), NewPassword);
        QCOMPARE(m_fixture->StoredPassword(), NewPassword);
        QCOMPARE(Box(screen, u"txtQuarnNewPassword"_s)->text(), QString());
        QCOMPARE(Box(screen, u"txtConfirmQuarnPassword"_s)->text(), QString());
    }

    // However many keys are typed, the party password changed is one that
    // keeps the server's rule (at most 15 characters), or nothing changes.
    void passwordLengths_data() { AddPasswordLengthRows(); }
    // Keys go in one at a time, so a limit set on the boxes acts as it would for a user. Two
    // outcomes pass: a changed password that keeps the rule, or no change anywhere.
    void passwordLengths()
    {
        QFETCH(int, length);
        const QString keys = PasswordKeys(length);
        const auto screen = m_fixture->screen.Open();
        Tabs(screen)->setCurrentIndex(frmParameters::QuarnServiceTab);
        QTest::keyClicks(Box(screen, u"txtQuarnNewPassword"_s), keys);
        QTest::keyClicks(Box(screen, u"txtConfirmQuarnPassword"_s), keys);
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        Click(screen, u"cmdChangePasswordOnServer"_s);
        const QString changed = m_fixture->link.Server().State().Password();
        // Compared before the early return, so the server and the account must agree in a refused
        // row as well as in an accepted one.
        QCOMPARE(m_fixture->StoredPassword(), changed);
        if (changed == OldPassword)
            return;
        // An empty result from the validator means that the password keeps the rule.
        QCOMPARE(ValidateQuarnPassword(changed), QString());
        // A password cut short by the box is allowed, but an altered one is not. If 16 keys were
        // typed and 15 kept, those 15 must be the first ones.
        QVERIFY(keys.startsWith(changed));
    }

    // Changed at the server, but the account could not take it: the
    // administrator may look at the log.
    void passwordChangedWithErrors()
    {
        // A second connection plays another user of the same database. Its handler runs when the
        // server receives the request, which is after the screen has loaded the account and before
        // it saves the new password, so that save meets a row changed in between. The handler
        // borrows this connection by reference, so it relies on no request arriving once the test
        // has returned.
        const auto other = m_fixture->screen.fresh.Connect();
        connect(&m_fixture->link.Server(), &QuarnServerDouble::RequestReceived, this, [&] {
            QuarnParameters account;
            account.SetDataSource(other);
            account.Load();
            account.SetUserName(u"P0002"_s);
            account.Apply();
        });
        const auto screen = m_fixture->screen.Open();
        TypePasswords(screen, NewPassword, NewPassword);
        ScriptedMessagePresenter boxes;
        // Answers are used in the order scripted: the first Yes confirms the change, the second
        // asks for the log.
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        bool logShown = false;
        CloseLogScreen(logShown);
        Click(screen, u"cmdChangePasswordOnServer"_s);
        QCOMPARE(Texts(boxes).last(),
                 u"Password change was successful but there were errors.\rDo you want to view "
                 "the log?"_s);
        QVERIFY(logShown);
        // The server took the change although the account did not, so the boxes are emptied as
        // after a success. Compare passwordNotChanged, where the text stays.
        QCOMPARE(m_fixture->link.Server().State().Password(), NewPassword);
        QCOMPARE(Box(screen, u"txtQuarnNewPassword"_s)->text(), QString());
    }

    // Refused by the server: nothing changes and the boxes keep their text.
    void passwordNotChanged()
    {
        // The scripted error is tied to the ChangePassword request, so the double answers that
        // request with it instead of changing its state.
        m_fixture->link.Server().Script(ScriptedAnswer::Error({{u"E100"_s, u"Password refused"_s}}),
                                        u"ChangePassword"_s);
        const auto screen = m_fixture->screen.Open();
        TypePasswords(screen, NewPassword, NewPassword);
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        // Yes confirms the change and No declines the log. No log closer is set up here, so a log
        // screen that opened anyway would hold up the test.
        boxes.ScriptAnswer(MsgBoxAnswer::No);
        Click(screen, u"cmdChangePasswordOnServer"_s);
        QCOMPARE(Texts(boxes).last(),
                 u"Password change was unsuccessful.\rDo you want to view the log?"_s);
        QCOMPARE(m_fixture->link.Server().State().Password(), OldPassword);
        QCOMPARE(m_fixture->StoredPassword(), OldPassword);
        // Both entries stay, so the user can try again without typing them twice.
        QCOMPARE(Box(screen, u"txtQuarnNewPassword"_s)->text(), NewPassword);
        QCOMPARE(Box(screen, u"txtConfirmQuarnPassword"_s)->text(), NewPassword);
    }

    // The Caps Lock notice is polled only while the Quarn Service tab is
    // shown, and follows the letters typed into its password boxes.
    void capsLockNoticeOnTheServiceTab()
    {
        const auto screen = m_fixture->screen.Open();
        // Keyboard focus needs an active window; without it the focus set further down would not
        // take effect.
        QApplication::setActiveWindow(screen);
        QVERIFY(QTest::qWaitForWindowActive(screen));
        auto *timer = screen->findChild<QTimer *>(u"tmrForCaps"_s);
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 100);
        // The screen opens on another tab, so the timer must still be idle.
        QVERIFY(!timer->isActive());
        QLabel *notice = Find<QLabel>(screen, u"lblCapsLockOn"_s);
        QLabel *picture = Find<QLabel>(screen, u"imgCapLockOn"_s);
        QVERIFY(notice->isHidden());

        Tabs(screen)->setCurrentIndex(frmParameters::QuarnServiceTab);
        QVERIFY(timer->isActive());
        QLineEdit *password = Box(screen, u"txtQuarnNewPassword"_s);
        password->setFocus();
        // A key click without modifiers types a small b. Small letters without Shift mean that
        // Caps Lock is off, so the notice stays hidden.
        QTest::keyClick(password, Qt::Key_B, Qt::NoModifier);
        // Built by hand because a key click without Shift would send a small c. A capital letter
        // with no Shift held is what Caps Lock produces.
        QKeyEvent upper(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, u"C"_s);
        QApplication::sendEvent(password, &upper);
        // The notice follows on a timer tick, up to 100 ms later, so this check keeps the event
        // loop running until it appears. The picture is switched along with the notice and needs
        // no wait of its own.
        QTRY_VERIFY(!notice->isHidden());
        QVERIFY(!picture->isHidden());
        QTest::keyClick(password, Qt::Key_D, Qt::NoModifier);
        QTRY_VERIFY(notice->isHidden());
        QVERIFY(picture->isHidden());

        // Leaving the tab stops the polling, so no timer runs for boxes that cannot be seen.
        Tabs(screen)->setCurrentIndex(frmParameters::EnquirersTab);
        QVERIFY(!timer->isActive());
    }

    // A lock left held is shown and cleared, and the log names the computer
    // that cleared it.
    void unlockNow()
    {
        CommsLock held;
        // The lock is taken through a connection of its own, as another user would, and before the
        // screen is opened, because the label is compared straight after opening.
        held.AquireCommsLock(u"OTHER"_s, m_fixture->screen.fresh.Connect());
        const auto screen = m_fixture->screen.Open();
        QCOMPARE(Find<QLabel>(screen, u"lblCommsLockInfo"_s)->text(),
                 u"Comms have been locked by OTHER since 20 May 2016 13:00:00"_s);
        QVERIFY(!Find<QPushButton>(screen, u"cmdUnlockComms"_s)->isHidden());

        ScriptedMessagePresenter boxes;
        Click(screen, u"cmdUnlockComms"_s);
        // Clearing the lock neither asks nor reports in a box; the label and the hidden button are
        // the only signs of it.
        QCOMPARE(Texts(boxes), QStringList());
        QCOMPARE(Find<QLabel>(screen, u"lblCommsLockInfo"_s)->text(),
                 u"Communications are not locked"_s);
        QVERIFY(Find<QPushButton>(screen, u"cmdUnlockComms"_s)->isHidden());
        QCOMPARE(m_fixture->screen.LockHolder(CommsLockType::Communications), QString());
        // The whole result is compared, so exactly one such row may exist. The test takes and
        // clears the lock on the same machine, so the computer name stands for both the holder and
        // the one who cleared it; it is read at run time, so the test passes on any computer.
        QCOMPARE(QueryColumn(*m_fixture->screen.database,
                             "SELECT ProcessCode || '|' || UserName || '|' || ComputerName || '|' "
                             "|| Event_Text FROM Transmission_Log WHERE Event_Code=128"),
                 QStringList{u"CLRLCK|Admin|"_s + ComputerName()
                             + u"|Communications lock of OTHER on "_s + ComputerName()
                             + u" since 20 May 2016 13:00:00 cleared by Admin on "_s
                             + ComputerName()});
    }

    // The download brings the server's enquirers, repairs their defaults,
    // gives them to the administrators and refills the panel.
    void enquirerDownload()
    {
        // The double is filled before the click, since the download reads this state. AB123 is
        // already in the database and has to be merged; EF789 is new and brings two reasons, so a
        // default must be picked for it.
        QuarnServerState &server = m_fixture->link.Server().State();
        server.AddEnquirer(ServerEnquirer::Make(
            u"AB123"_s, u"Acme Parking"_s, {ServerEnquiryReason::Make(u"P"_s, u"Parking"_s)}));
        server.AddEnquirer(ServerEnquirer::Make(u"EF789"_s,
                                                u"Bravo Fleet"_s,
                                                {ServerEnquiryReason::Make(u"F"_s, u"Fleet"_s),
                                                 ServerEnquiryReason::Make(u"G"_s, u"Garage"_s)}));
        const auto screen = m_fixture->screen.Open();
        Tabs(screen)->setCurrentIndex(frmParameters::EnquirersTab);
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        Click(screen, u"cmdGetEnquirersFromQuarn"_s);

        QCOMPARE(Texts(boxes),
                 (QStringList{u"This will merge existing Enquirer data.\rAre you sure?"_s,
                              u"Parameters obtained successfully"_s}));
        QCOMPARE(boxes.Boxes().at(1).style, MsgBoxStyle::OkOnly);
        QComboBox *chooser = List(screen, u"cboEnquirer"_s);
        QVERIFY(!chooser->isHidden());
        // Two entries and not three: the known enquirer was merged, not added a second time.
        QCOMPARE(chooser->count(), 2);
        QCOMPARE(chooser->itemText(1), u"Bravo Fleet"_s);
        CDataBase &database = *m_fixture->screen.database;
        QCOMPARE(QueryColumn(database, "SELECT EnquirerId FROM ENQUIRER WHERE IsDefault<>0"),
                 QStringList{u"AB123"_s});
        // One default reason for each enquirer: P is the only one AB123 has, and of F and G the
        // first was taken for EF789. Sorting by code puts F ahead of P.
        QCOMPARE(QueryColumn(database,
                             "SELECT EnquiryCode FROM ENQUIRY_REASON WHERE IsDefault<>0 "
                             "ORDER BY EnquiryCode"),
                 (QStringList{u"F"_s, u"P"_s}));
        QCOMPARE(m_fixture->screen.EnquirersOf(AdminName), (QStringList{u"AB123"_s, u"EF789"_s}));
        // The folders of a known enquirer stay.
        QCOMPARE(QueryValue(database, "SELECT ImportFolder FROM ENQUIRER WHERE EnquirerId='AB123'")
                     .toString(),
                 m_fixture->screen.folders.filePath(u"acme-in"_s));
    }

    // A failed download says how many errors, names them, and shows its run.
    void enquirerDownloadFails()
    {
        // Only the enquirer request is made to fail. The error's code and text return in the
        // message joined by a colon, below the line with the counts.
        m_fixture->link.Server().Script(
            ScriptedAnswer::Error({{u"E200"_s, u"No enquirers for you"_s}}), u"EnquirerRequest"_s);
        const auto screen = m_fixture->screen.Open();
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        bool logShown = false;
        CloseLogScreen(logShown);
        Click(screen, u"cmdGetEnquirersFromQuarn"_s);
        QCOMPARE(Texts(boxes).last(),
                 u"1 errors and 0 warnings occurred while obtaining parameters\r"
                 u"E200:No enquirers for you"_s);
        QCOMPARE(boxes.Boxes().last().style, MsgBoxStyle::Exclamation);
        QVERIFY(logShown);
        // The stored enquirer is still there alone, so a failed download merges nothing.
        QCOMPARE(QueryColumn(*m_fixture->screen.database, "SELECT EnquirerId FROM ENQUIRER"),
                 QStringList{u"AB123"_s});

        // Answering No must send nothing. The count is compared with the one before the click,
        // because the first download has already left requests in the list.
        boxes.ScriptAnswer(MsgBoxAnswer::No);
        const qsizetype requests = m_fixture->link.Server().Requests().size();
        Click(screen, u"cmdGetEnquirersFromQuarn"_s);
        QCOMPARE(m_fixture->link.Server().Requests().size(), requests);
    }

    // The default enquirer and reason follow the administrator's own choices
    // only, and wait for the save.
    void defaultsChosenOnTheTab()
    {
        m_fixture->screen.StoredEnquirer(u"EF789"_s,
                                         u"Bravo Fleet"_s,
                                         {{u"F"_s, true}, {u"G"_s}},
                                         m_fixture->screen.folders.filePath(u"bravo-in"_s));
        // There is no WHERE clause, so both enquirers get an export folder. The save checks the
        // settings of all enquirers, and a blank folder would stop it before the defaults are
        // written.
        m_fixture->screen.database->Execute(Sql("UPDATE ENQUIRER SET ExportFolder=")
                                            + Sql::Text(m_fixture->screen.folders.path()));
        // Run after the new enquirer is stored, so that the grant includes it. Saving needs an
        // administrator who can access all the enquirers.
        m_fixture->screen.GrantEnquirersToAdministrators();
        const auto screen = m_fixture->screen.Open();
        Tabs(screen)->setCurrentIndex(frmParameters::EnquirersTab);
        QComboBox *chooser = List(screen, u"cboEnquirer"_s);
        QCheckBox *isDefault = Tick(screen, u"chkIsDefaultEnquirer"_s);
        QVERIFY(isDefault->isChecked());

        // Chooser positions count from zero: 0 is Acme Parking, 1 is Bravo Fleet.
        Choose(chooser, 1);
        QCOMPARE(Find<QLabel>(screen, u"lblEnquirerId"_s)->text(), u"EF789"_s);
        QVERIFY(!isDefault->isChecked());
        // Position 1 is G; F at position 0 is the default stored above.
        Choose(List(screen, u"cboReasonForEnquiry"_s), 1);
        // A real click is sent because setting the tick in code does not emit the clicked signal,
        // and the default is meant to follow the user's own action.
        QTest::mouseClick(isDefault, Qt::LeftButton);
        QVERIFY(isDefault->isChecked());
        Click(screen, u"cmdOk"_s);

        CDataBase &database = *m_fixture->screen.database;
        // Only one row may be flagged, so choosing EF789 has also taken the flag away from AB123.
        QCOMPARE(QueryColumn(database, "SELECT EnquirerId FROM ENQUIRER WHERE IsDefault<>0"),
                 QStringList{u"EF789"_s});
        QCOMPARE(QueryColumn(database,
                             "SELECT EnquiryCode FROM ENQUIRY_REASON WHERE IsDefault<>0 AND "
                             "EnquirerId='EF789'"),
                 QStringList{u"G"_s});
    }

    // Unticking the default leaves none, which the save refuses.
    void noDefaultEnquirerRefused()
    {
        // A second enquirer is needed, because the tick box is hidden when there is only one.
        m_fixture->screen.StoredEnquirer(u"EF789"_s, u"Bravo Fleet"_s, {{u"F"_s, true}});
        const auto screen = m_fixture->screen.Open();
        Tabs(screen)->setCurrentIndex(frmParameters::EnquirersTab);
        QTest::mouseClick(Tick(screen, u"chkIsDefaultEnquirer"_s), Qt::LeftButton);
        ScriptedMessagePresenter boxes;
        Click(screen, u"cmdOk"_s);
        QVERIFY(!boxes.Boxes().isEmpty());
        // Only the start is compared, since other missing settings may follow on lines of their
        // own.
        QVERIFY(boxes.Boxes().at(0).text.startsWith(u"No default enquirer is set"_s));
        QVERIFY(screen->isVisible());
    }

    // The limits are those of the enquirer shown on the panel, given in a single information box:
    // a heading line with the enquirer's name, then the reasons. Only the heading and the reason's
    // label are compared; the limits themselves are not.
    void dateOfEventLimits()
    {
        const auto screen = m_fixture->screen.Open();
        Tabs(screen)->setCurrentIndex(frmParameters::EnquirersTab);
        ScriptedMessagePresenter boxes;
        Click(screen, u"cmdShowDoeCutOff"_s);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Information);
        QVERIFY(boxes.Boxes().at(0).text.startsWith(
            u"Date of Event limits for Acme Parking as set by the TORV.\r\n"_s));
        QVERIFY(boxes.Boxes().at(0).text.contains(u" P, Reason P"_s));
    }

private:
    std::unique_ptr<ServiceFixture> m_fixture;
};

// The class is declared in a .cpp file, so the moc output has to be included after it, or its
// meta-object code would be missing at link time.
QUARN_TEST_MAIN(tst_AdminServiceTabs)
#include "tst_AdminServiceTabs.moc"

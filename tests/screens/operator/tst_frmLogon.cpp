/*
 * Opens the logon window under different settings and checks which window follows, which message
 * boxes and log lines appear, who becomes CurrentUser and whether the program ends. A test first
 * prepares the fixture's database and the shared ApplicationSettings, then calls OpenLogonScreen,
 * and where an operator is needed types through LogIn. The outcome is read back from the fixture's
 * lists, from CurrentUser and from the loaded windows. Settings have to be in place before the
 * opening, because the route is chosen there. The count of program ends is read after a Flush.
 */
#include "OperatorScreenFixture.h"
#include "TestMain.h"
#include "screens/operator/frmLogon.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Quarn;
using namespace Qt::StringLiterals;

// Lets the mode travel in a QVariant as a column of routes_data. The macro has to stand outside
// any namespace, hence the full type name.
Q_DECLARE_METATYPE(Quarn::RunningMode)

namespace {

// Also given to Dora and Carl below, so that when they are turned away the password cannot be the
// reason.
const QString AdminPassword = u"QuarnAdmin1"_s;
// The stored password with which AUTOEXECUTE is logged on silently; one row of routes_data saves a
// different one to make that logon fail.
const QString SchedulerPassword = u"QuarnAuto1"_s;
// One text for several causes of refusal, so the box does not tell an operator whether the name or
// the password was wrong.
const QString Incorrect = u"The User Name or Password you entered is incorrect."_s;

// Looked up anew on each call, because the window goes away after a logon, a cancel or the third
// failure. Null then, which the tests use as their check that it is gone.
QWidget *Logon()
{
    return FindLoadedForm(u"frmLogon"_s);
}

// Needs a loaded logon window, as the result of Logon() is used without a null check.
QLineEdit *Box(const char *name)
{
    return Logon()->findChild<QLineEdit *>(QLatin1StringView(name));
}

// click() runs the button's handler before it returns, so boxes, CurrentUser and the next window
// can be checked straight afterwards. setText also writes into a read-only box, which is why this
// works during set-up, where the user name is fixed.
void LogIn(const QString &userName, const QString &password)
{
    Box("txtPartyCode")->setText(userName);
    Box("txtPassword")->setText(password);
    Logon()->findChild<QPushButton *>(u"cmdOK"_s)->click();
}

// The cast is unchecked: it relies on the window loaded under that name being a frmLogon, and on
// its still being open.
qint16 Attempts()
{
    return static_cast<frmLogon *>(Logon())->Attempts();
}

} // namespace

// Pairs of functions such as routes_data and routes belong together: the first supplies rows, and
// the second runs once for each of them.
class tst_frmLogon : public QObject
{
    Q_OBJECT

private slots:
    // Called before each test function and again before each data row, so boxes, log lines and the
    // count of ends start anew with a new fixture.
    void init() { m_screen = std::make_unique<OperatorScreenFixture>(); }
    // Destroys the old fixture before the next init builds one. Without this, the assignment in
    // init would construct the new fixture while the old one was still alive.
    void cleanup() { m_screen.reset(); }

    // The routes of an opening, from the installation's state and the run
    // options; the unattended-run screen and the set-up wizard note their
    // initialisation.
    void routes_data()
    {
        // The values in each row follow the order of these columns, and routes() fetches them by
        // the same names and types.
        QTest::addColumn<bool>("setupComplete");
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<bool>("immediate");
        QTest::addColumn<bool>("bypass");
        QTest::addColumn<bool>("client");
        QTest::addColumn<QString>("schedulerPassword");
        QTest::addColumn<RunningMode>("mode");
        // Empty when no window may be left and the program has to end.
        QTest::addColumn<QString>("shown");
        // Differs from the shown window where a screen is initialised but does not stay, as in the
        // immediate run.
        QTest::addColumn<QStringList>("initialised");
        // The same message may go to either of two places: boxes when somebody sits at the screen,
        // logged when the run is unattended.
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("logged");
        const QString client = u"You cannot run the program in AUTO mode because this install "
                               "is a client"_s;
        // Unfinished set-up outweighs everything else: autostart, bypass and the right scheduler
        // password are all present, yet the logon window still appears and the mode is Setup.
        QTest::newRow("setup-asks-the-administrator")
            << false << true << false << true << false << SchedulerPassword << RunningMode::Setup
            << "frmLogon" << QStringList() << QStringList() << QStringList();
        QTest::newRow("operator") << true << false << false << false << false << QString()
                                  << RunningMode::Interactive << "frmLogon" << QStringList()
                                  << QStringList() << QStringList();
        QTest::newRow("client-by-hand")
            << true << true << false << false << true << QString() << RunningMode::Interactive << ""
            << QStringList() << QStringList{client} << QStringList();
        // Differs from the row above by the bypass and its password: the refusal moves from a box
        // to the log, and the mode is already Automatic.
        QTest::newRow("client-unattended")
            << true << true << false << true << true << SchedulerPassword << RunningMode::Automatic
            << "" << QStringList() << QStringList() << QStringList{client};
        // Autostart without the bypass still asks for a logon, and the mode stays Interactive
        // until an administrator has logged on; unattendedStartByHand follows that route further.
        QTest::newRow("administrator-by-hand")
            << true << true << false << false << false << QString() << RunningMode::Interactive
            << "frmLogon" << QStringList() << QStringList() << QStringList();
        QTest::newRow("scheduler-user")
            << true << true << false << true << false << SchedulerPassword << RunningMode::Automatic
            << u"frmAutoExecute"_s << QStringList{u"frmAutoExecute"_s} << QStringList()
            << QStringList();
        // Autostart is off here, so the immediate option suffices by itself. The run screen is
        // initialised, but no window remains and the program ends.
        QTest::newRow("scheduler-user-immediate")
            << true << false << true << true << false << SchedulerPassword << RunningMode::Automatic
            << u""_s << QStringList{u"frmAutoExecute"_s} << QStringList() << QStringList();
        // The mode is Automatic even though the logon fails, so the failure is logged and no box
        // waits for an answer.
        QTest::newRow("scheduler-wrong-password")
            << true << true << false << true << false << u"QuarnAuto2"_s << RunningMode::Automatic
            << "" << QStringList() << QStringList()
            << QStringList{u"Could not log on as system admin to run autoexecute:"_s};
    }
    void routes()
    {
        QFETCH(bool, setupComplete);
        QFETCH(bool, autostart);
        QFETCH(bool, immediate);
        QFETCH(bool, bypass);
        QFETCH(bool, client);
        QFETCH(QString, schedulerPassword);
        QFETCH(RunningMode, mode);
        QFETCH(QString, shown);
        QFETCH(QStringList, initialised);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, logged);
        // These calls all come before OpenLogonScreen, which picks the route from them.
        m_screen->SetSetupComplete(setupComplete);
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.SetIsInAutoExecuteMode(autostart);
        settings.SetIsInAutoExecuteModeImmediateExecute(immediate);
        settings.SetBypassLogonSecurity(bypass);
        settings.SetProgramInstallMode(client ? InstallMode::Client : InstallMode::Standalone);
        settings.SaveAutoExecutePassword(schedulerPassword);

        OpenLogonScreen();
        // Mode, boxes and log lines are settled when OpenLogonScreen returns, so they are compared
        // before the flush.
        QCOMPARE(settings.ProgramRunningMode(), mode);
        QCOMPARE(m_screen->initialised, initialised);
        QCOMPARE(m_screen->BoxTexts(), boxes);
        QCOMPARE(m_screen->logged, logged);
        OperatorScreenFixture::Flush();
        // The count must be exactly 1, so ending twice would fail as well as not ending.
        if (shown.isEmpty()) {
            QVERIFY(!IsAnyFormLoaded());
            QCOMPARE(m_screen->ended, 1);
        } else {
            QVERIFY(FindLoadedForm(shown) && FindLoadedForm(shown)->isVisible());
            // The logon window may be loaded only where it is the expected one; on the other
            // routes it must not linger behind the next screen.
            QVERIFY(shown == u"frmLogon"_s || !Logon());
            QCOMPARE(m_screen->ended, 0);
        }
        if (shown == u"frmAutoExecute"_s)
            QCOMPARE(CurrentUser->UserName(), u"AUTOEXECUTE"_s);
    }

    // Before set-up is complete nobody is logged on silently: the first
    // enabled administrator gives the password, then the wizard opens.
    void setupNeedsTheAdministratorsPassword()
    {
        // A disabled administrator whose name sorts before Admin. If the enabled flag were ignored
        // he could be picked, and the name check below would fail.
        m_screen->StoredUser(u"Aaron"_s, u"Administrators"_s, {}, false);
        OpenLogonScreen();
        QCOMPARE(Box("txtPartyCode")->text(), u"Admin"_s);
        QVERIFY(Box("txtPartyCode")->isReadOnly());
        // Six characters give six asterisks: the box masks what it displays while text() still
        // holds the password.
        Box("txtPassword")->setText(u"secret"_s);
        QCOMPARE(Box("txtPassword")->displayText(), u"******"_s);
        QVERIFY(CurrentUser == nullptr);

        // Only the case of the letters differs from the right password, and that is enough for a
        // refusal; the wizard must not have been initialised by it.
        LogIn(u"Admin"_s, u"quarnadmin1"_s);
        QCOMPARE(m_screen->BoxTexts(), QStringList{Incorrect});
        QVERIFY(m_screen->initialised.isEmpty());

        LogIn(u"Admin"_s, AdminPassword);
        QCOMPARE(m_screen->initialised, QStringList{u"frmSetup"_s});
        QVERIFY(FindLoadedForm(u"frmSetup"_s)->isVisible());
        QVERIFY(!Logon());
        QCOMPARE(CurrentUser->UserName(), u"Admin"_s);
    }

    void setupWithoutAnAdministratorEnds()
    {
        // With Admin disabled there is nobody to ask for the password. Set-up is still incomplete
        // here, so the opening takes the set-up route and stops with a box.
        m_screen->Database().Execute(Sql("UPDATE USERS SET Enabled=0 WHERE UserName='Admin'"));
        OpenLogonScreen();
        QCOMPARE(m_screen->BoxTexts(), QStringList{u"Unable to load Admin user for setup"_s});
        OperatorScreenFixture::Flush();
        QCOMPARE(m_screen->ended, 1);
    }

    // Empty boxes ask again and do not count; a wrong password, a password
    // differing in case, an unknown or a disabled user all read alike. So
    // does the unattended runs' user with its right password (the one with
    // which the routes above log it on by themselves): it logs on only by
    // itself, never by hand.
    void refusals_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("box");
        // The failure count after a single LogIn: 0 if the input was merely incomplete, 1 if it
        // was refused.
        QTest::addColumn<int>("attempts");
        QTest::newRow("no-name") << "   " << AdminPassword << "You must enter a User Name." << 0;
        // Both boxes are trimmed before they are judged: the name becomes 'Admin' in the message,
        // and three blanks count as no password.
        QTest::newRow("blank-password") << " Admin "
                                        << "   "
                                        << "You must enter the logon password for 'Admin'." << 0;
        QTest::newRow("wrong-password") << "Admin"
                                        << "QuarnAdmin2" << Incorrect << 1;
        QTest::newRow("password-in-other-case") << "Admin"
                                                << "QUARNADMIN1" << Incorrect << 1;
        QTest::newRow("unknown-user") << "Nobody" << AdminPassword << Incorrect << 1;
        QTest::newRow("disabled-user") << "Dora" << AdminPassword << Incorrect << 1;
        QTest::newRow("scheduler-user") << "AUTOEXECUTE" << SchedulerPassword << Incorrect << 1;
        // Names are matched without regard to case, as operatorReachesTheMenu shows, so the
        // refusal of this user must hold for other spellings too.
        QTest::newRow("scheduler-user-in-small-letters")
            << "autoexecute" << SchedulerPassword << Incorrect << 1;
    }
    void refusals()
    {
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(QString, box);
        QFETCH(int, attempts);
        m_screen->SetSetupComplete();
        // Dora's password is the one her row types, which leaves the disabled flag as the reason
        // for her refusal.
        m_screen->StoredUser(u"Dora"_s, u"Normal Users"_s, AdminPassword, false);
        OpenLogonScreen();
        LogIn(userName, password);
        QCOMPARE(m_screen->BoxTexts(), QStringList{box});
        QCOMPARE(Attempts(), attempts);
        // The boxes keep what was typed, less the blanks around it: ' Admin ' is left as 'Admin'
        // and a blank password as empty text.
        QCOMPARE(Box("txtPartyCode")->text(), userName.trimmed());
        QCOMPARE(Box("txtPassword")->text(), password.trimmed());
        QVERIFY(Logon()->findChild<QPushButton *>(u"cmdOK"_s)->isEnabled());
        QVERIFY(CurrentUser == nullptr);
    }

    void operatorReachesTheMenu()
    {
        m_screen->SetSetupComplete();
        OpenLogonScreen();
        // Blanks are cut and case is ignored in the name, but CurrentUser carries the stored
        // spelling, 'Admin'.
        LogIn(u" admin "_s, AdminPassword);
        QVERIFY(m_screen->BoxTexts().isEmpty());
        QCOMPARE(CurrentUser->UserName(), u"Admin"_s);
        QVERIFY(!Logon());
        QWidget *menu = FindLoadedForm(u"frmMenu"_s);
        QVERIFY(menu && menu->isVisible());
        OperatorScreenFixture::Flush();
        // The logon window has gone, yet the program must go on, because the menu has taken over.
        QCOMPARE(m_screen->ended, 0);
    }

    void threeFailedAttemptsEndTheProgram()
    {
        m_screen->SetSetupComplete();
        OpenLogonScreen();
        LogIn(u"Admin"_s, u"one"_s);
        // The count runs 1, 1, 2, 3 over the four calls. Were this one counted, the next would be
        // the third failure and the window would already be gone at the check below.
        LogIn(u""_s, u"empty-does-not-count"_s);
        LogIn(u"Admin"_s, u"two"_s);
        QVERIFY(Logon());
        LogIn(u"Admin"_s, u"three"_s);
        // The third failure shows its own text in place of the usual one, so four calls give four
        // boxes. The extra parentheses keep the commas of the list from splitting the macro's
        // arguments.
        QCOMPARE(m_screen->BoxTexts(),
                 (QStringList{Incorrect,
                              u"You must enter a User Name."_s,
                              Incorrect,
                              u"You have tried to logon 3 times unsuccessfully."_s}));
        QVERIFY(!Logon());
        OperatorScreenFixture::Flush();
        QCOMPARE(m_screen->ended, 1);
        QVERIFY(CurrentUser == nullptr);
    }

    // An unattended start without the bypass accepts only administrators.
    void unattendedStartByHand_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("initialised");
        QTest::newRow("administrator")
            << u"Admin"_s << QStringList() << QStringList{u"frmAutoExecute"_s};
        // Carl's password is right, so this box is about his group and comes after the check of
        // his credentials.
        QTest::newRow("clerk") << "Carl"
                               << QStringList{"You are not an Admin user on the system.\rTo run in "
                                              "auto execute mode, you should be an Admin user and "
                                              "have access to all enquirers.\nQuarn will shut "
                                              u"down."_s}
                               << QStringList();
    }
    void unattendedStartByHand()
    {
        QFETCH(QString, userName);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, initialised);
        m_screen->SetSetupComplete();
        m_screen->StoredUser(u"Carl"_s, u"Normal Users"_s, AdminPassword);
        ApplicationSettings::Instance().SetIsInAutoExecuteMode(true);
        OpenLogonScreen();
        LogIn(userName, AdminPassword);
        QCOMPARE(m_screen->BoxTexts(), boxes);
        QCOMPARE(m_screen->initialised, initialised);
        QVERIFY(!Logon());
        OperatorScreenFixture::Flush();
        // The expected list doubles as the sign of success: with the run screen in it the program
        // goes on in Automatic mode, without it the program ends once and the mode stays
        // Interactive.
        QCOMPARE(m_screen->ended, initialised.isEmpty() ? 1 : 0);
        QCOMPARE(ApplicationSettings::Instance().ProgramRunningMode(),
                 initialised.isEmpty() ? RunningMode::Interactive : RunningMode::Automatic);
    }

    void cancelEndsTheProgram()
    {
        // Set-up is complete and no run option is set here, so this is the ordinary operator's
        // window.
        m_screen->SetSetupComplete();
        OpenLogonScreen();
        Logon()->findChild<QPushButton *>(u"cmdCancel"_s)->click();
        QVERIFY(!Logon());
        OperatorScreenFixture::Flush();
        QCOMPARE(m_screen->ended, 1);
    }

private:
    std::unique_ptr<OperatorScreenFixture> m_screen;
};

// The .moc file included next is needed because a class with Q_OBJECT is defined in a .cpp file.
QUARN_TEST_MAIN(tst_frmLogon)
#include "tst_frmLogon.moc"

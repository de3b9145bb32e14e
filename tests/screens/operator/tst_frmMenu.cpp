/*
 * Opens the main menu for users of different groups and checks which buttons they may use, which
 * window each button leads to and how the menu is left. A test stores a user, sets options, logs
 * the user on and only then calls OpenMenu, because the menu takes its state from them. Other
 * screens take the menu's place by hiding it, and show it again when they close. Some tests swap a
 * screen in the form registry for a NotedForm or for nothing, and cleanup puts the registry back.
 * Modal dialogs are answered by a handler set up before the click that opens them.
 */
#include "FileContents.h"
#include "ModalDriver.h"
#include "OperatorScreenFixture.h"
#include "TestMain.h"
#include "foundation/Utils.h"
#include "screens/operator/frmInfo.h"
#include "screens/operator/frmMenu.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Null when no window of that name is loaded; the tests use this to check that a window has gone
// or was never opened.
QWidget *Form(const QString &name)
{
    return FindLoadedForm(name);
}

QWidget *Menu()
{
    return Form(u"frmMenu"_s);
}

// The default form is evaluated at each call, so it is the menu loaded at that moment. The form
// must not be null, and the type has to be named for anything but a push button.
template<class T = QPushButton>
T *Control(const QString &name, QWidget *form = Menu())
{
    return form->findChild<T *>(name);
}

// Returns after the button's handler has finished, including the whole life of a modal dialog
// opened by it.
void Click(const QString &button)
{
    Control(button)->click();
}

// Loads, initialises and then shows, in that order, so the window appears with its contents ready.
// The user must be logged on beforehand.
QWidget *OpenMenu()
{
    QWidget *menu = LoadForm(u"frmMenu"_s);
    InitialiseLoadedForm(menu);
    menu->show();
    return menu;
}

} // namespace

class tst_frmMenu : public QObject
{
    Q_OBJECT

private slots:
    // Gives each test, and each data row, a finished installation outside test mode; a test that
    // needs something else changes it before opening the menu.
    void init()
    {
        m_screen = std::make_unique<OperatorScreenFixture>();
        m_screen->SetSetupComplete();
        // Set explicitly because the settings are one object for the whole program, and
        // testModeBanner switches this on.
        ApplicationSettings::Instance().SetRunInTestMode(false);
    }
    // The factories registered by some tests write into this object's fixture, so they must not
    // outlive the test. The names are emptied first and the operator screens registered last, so
    // that the regular registrations are the ones that stand.
    void cleanup()
    {
        m_screen.reset();
        RegisterForm(u"frmVQ3"_s, {});
        RegisterForm(u"frmParameters"_s, {});
        RegisterOperatorForms();
    }

    void welcomesTheUser()
    {
        // The name shown in the menu comes from this user, so the logon precedes the opening.
        m_screen->LogOn(m_screen->StoredUser(u"Carl"_s, u"Normal Users"_s));
        QWidget *menu = OpenMenu();
        QCOMPARE(menu->windowTitle(), u"QUARN - MAIN MENU"_s);
        QCOMPARE(Control<QLabel>(u"lblUserName"_s)->text(), u"Carl"_s);
        QVERIFY(!Control<QLabel>(u"lblTestMode"_s)->isVisible());
        // Without a help file there is no help to show.
        QVERIFY(!Control(u"cmdHelp"_s)->isEnabled());
    }

    void buttonsByRole_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("client");
        // The last three columns are the expected states of the debit, send and maintenance
        // buttons.
        QTest::addColumn<bool>("debit");
        QTest::addColumn<bool>("send");
        QTest::addColumn<bool>("admin");
        QTest::newRow("clerk") << "Normal Users" << false << false << false << false;
        QTest::newRow("manager") << "Managers" << false << true << true << false;
        QTest::newRow("administrator") << "Administrators" << false << true << true << true;
        QTest::newRow("system-administrator") << "System Users" << false << true << true << true;
        // A client installation takes only the send button from an administrator; debit and
        // maintenance stay available.
        QTest::newRow("administrator-on-client")
            << "Administrators" << true << true << false << true;
    }
    void buttonsByRole()
    {
        QFETCH(QString, group);
        QFETCH(bool, client);
        QFETCH(bool, debit);
        QFETCH(bool, send);
        QFETCH(bool, admin);
        // Set before OpenMenu, since the send button depends on it.
        ApplicationSettings::Instance().SetProgramInstallMode(client ? InstallMode::Client
                                                                     : InstallMode::Standalone);
        m_screen->LogOn(m_screen->StoredUser(u"Uma"_s, group));
        OpenMenu();
        // Ties each button to its picture. The greyed picture's name is derived from it: imgDeb
        // goes with imgDebDisabled.
        const struct
        {
            QString button, picture;
            bool enabled;
        } expected[] = {{u"cmdDebit"_s, u"imgDeb"_s, debit},
                        {u"cmdSend"_s, u"imgSendRec"_s, send},
                        {u"cmdMaint"_s, u"imgAdmin"_s, admin}};
        for (const auto &button : expected) {
            QCOMPARE(Control(button.button)->isEnabled(), button.enabled);
            // Exactly one of the two pictures may show. isVisible() is true only if the window
            // itself is shown, so this check relies on the show() in OpenMenu.
            QCOMPARE(Control<QLabel>(button.picture)->isVisible(), button.enabled);
            QCOMPARE(Control<QLabel>(button.picture + u"Disabled"_s)->isVisible(), !button.enabled);
            // The disabled picture lies exactly over the normal one.
            QCOMPARE(Control<QLabel>(button.picture + u"Disabled"_s)->geometry(),
                     Control<QLabel>(button.picture)->geometry());
        }
        // These buttons do not depend on the group or the kind of installation, so they are
        // checked in each row.
        for (const QString &always : {u"cmdEnq"_s,
                                      u"cmdResp"_s,
                                      u"cmdStatus"_s,
                                      u"cmdAbout"_s,
                                      u"cmdExit"_s,
                                      u"cmdMoreInformation"_s})
            QVERIFY(Control(always)->isEnabled());
    }

    // Administrators hear of old enquiries above 500 before the screen opens.
    void oldEnquiriesHint_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("oldEnquiries");
        QTest::addColumn<QStringList>("boxes");
        // The two administrator rows sit on either side of the limit: 500 gives no hint, 501 does.
        // The manager with 501 shows that the group matters as well as the number.
        QTest::newRow("administrator-500") << "Administrators" << 500 << QStringList();
        QTest::newRow("administrator-501")
            << "Administrators" << 501
            << QStringList{"There are 501 Enquiries in the sytem that could be cleared\rYou "
                           u"should consider running the maintentance"_s};
        QTest::newRow("manager-501") << "Managers" << 501 << QStringList();
    }
    void oldEnquiriesHint()
    {
        QFETCH(QString, group);
        QFETCH(int, oldEnquiries);
        QFETCH(QStringList, boxes);
        // A NotedForm stands in for the enquiry screen and records its initialisation in the
        // fixture's list, which is all this test needs to know of it.
        RegisterForm(u"frmVQ3"_s, [this](QWidget *owner) {
            return new NotedForm(u"frmVQ3"_s, m_screen->initialised, owner);
        });
        // Two years back, so that the inserted enquiries count as old.
        const Sql sent = Sql::DateTime(QDateTime::currentDateTime().addYears(-2));
        // The recursive part counts from 1 and adds one while i is below the limit, so 500 yields
        // the rows E1 to E500 in a single statement. They are answered and not marked as tests.
        m_screen->Database().Execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<"
            + Sql::Integer(oldEnquiries)
            + ") INSERT INTO VQ3_Enquiries (VQ3ID, When_Sent, Response_Received, "
              "OxaMsgReference, IsTest) SELECT 'E' || i, "
            + sent + ", 1, 'E' || i, 0 FROM n");
        m_screen->LogOn(m_screen->StoredUser(u"Uma"_s, group));
        OpenMenu();
        Click(u"cmdEnq"_s);
        // The hint only informs: with or without the box, the enquiry screen opens and the menu
        // hides.
        QCOMPARE(m_screen->BoxTexts(), boxes);
        QCOMPARE(m_screen->initialised, QStringList{u"frmVQ3"_s});
        QVERIFY(Form(u"frmVQ3"_s)->isVisible());
        QVERIFY(!Menu()->isVisible());
    }

    // A screen not yet part of the program opens as its stand-in, in the
    // menu's place, and gives the menu back when it closes.
    void standInScreenTakesTheMenusPlace()
    {
        // The responses screen stands for one not yet there (cleanup
        // registers it again).
        RegisterForm(u"frmVQ7"_s, {});
        m_screen->LogOn(m_screen->StoredUser(u"Carl"_s, u"Normal Users"_s));
        OpenMenu();
        Click(u"cmdResp"_s);
        QWidget *screen = Form(u"frmVQ7"_s);
        QVERIFY(screen && screen->isVisible());
        // The menu is hidden but stays loaded; were it unloaded, Menu() would give null here.
        QVERIFY(!Menu()->isVisible());
        Control(u"cmdClose"_s, screen)->click();
        QVERIFY(Menu()->isVisible());
    }

    // Goes through the life of the lock of type 2: held by somebody else, free, taken by Alice,
    // and given back.
    void adminFunctionsUnderTheLock()
    {
        RegisterForm(u"frmParameters"_s, [this](QWidget *owner) {
            return new NotedForm(u"frmParameters"_s, m_screen->initialised, owner);
        });
        m_screen->LogOn(m_screen->StoredUser(u"Alice"_s, u"Administrators"_s));
        OpenMenu();
        // Reads whose name is on the lock; used once while the screen is open and once after it
        // has gone.
        const Sql holder("SELECT LockedBy FROM COMMSLOCK WHERE LockType=2");

        // Plays an administrator at another computer. The refusal below quotes both the name and
        // the computer from this row.
        m_screen->Database().Execute(
            Sql("INSERT INTO COMMSLOCK (Id, ComputerName, LockedBy, LockedOn, LockType) VALUES "
                "('CL00000009', 'PC7', 'Bob', '2016-05-20 08:00:00', 2)"));
        Click(u"cmdMaint"_s);
        QCOMPARE(m_screen->BoxTexts(),
                 QStringList{u"Admin functions are currently being used by Bob on PC7"_s});
        QVERIFY(!Form(u"frmParameters"_s));
        QVERIFY(Menu()->isVisible());

        // With Bob's row gone the same click succeeds, which shows that the lock was what stood in
        // the way.
        m_screen->Database().Execute(Sql("DELETE FROM COMMSLOCK WHERE LockType=2"));
        Click(u"cmdMaint"_s);
        QWidget *screen = Form(u"frmParameters"_s);
        QVERIFY(screen && screen->isVisible());
        QCOMPARE(QueryValue(m_screen->Database(), holder).toString(), u"Alice"_s);
        // The lock goes with the screen.
        UnloadForm(screen);
        // The holder is read after the flush, when the unloaded screen has had its chance to
        // release the lock.
        OperatorScreenFixture::Flush();
        QCOMPARE(QueryValue(m_screen->Database(), holder).toString(), QString());
    }

    // Exit (or the window's close control) opens the close dialog; each
    // choice leads to its window.
    void leavingTheMenu_data()
    {
        QTest::addColumn<bool>("thirdUser");
        QTest::addColumn<bool>("cameFromAutoExecute");
        QTest::addColumn<bool>("bypass");
        QTest::addColumn<int>("option"); // -1: Cancel
        // One flag for each radio button, in index order: shut down, log off, return to the
        // unattended run.
        QTest::addColumn<QList<bool>>("offered");
        QTest::addColumn<QString>("next");
        // With only the two shipped users, logging off is not offered. The next row adds a third
        // user, and it is.
        QTest::newRow("shut-down")
            << false << false << false << 0 << QList<bool>{true, false, false} << "";
        QTest::newRow("log-off") << true << false << false << 1 << QList<bool>{true, true, false}
                                 << "frmLogon";
        // Returning is offered when the menu was reached from the unattended run. With the bypass
        // it leads straight back; the next row, without it, has to pass through the logon window.
        QTest::newRow("return-with-bypass")
            << false << true << true << 2 << QList<bool>{true, false, true} << "frmAutoExecute";
        QTest::newRow("return-by-hand")
            << true << true << false << 2 << QList<bool>{true, true, true} << "frmLogon";
        // An empty next means that the program ends, so cancelling names the menu, which has to
        // survive.
        QTest::newRow("cancel") << false << false << false << -1 << QList<bool>{true, false, false}
                                << "frmMenu";
    }
    void leavingTheMenu()
    {
        QFETCH(bool, thirdUser);
        QFETCH(bool, cameFromAutoExecute);
        QFETCH(bool, bypass);
        QFETCH(int, option);
        QFETCH(QList<bool>, offered);
        QFETCH(QString, next);
        // The shipped database holds two users, the administrator and the
        // scheduler user.
        auto admin = std::make_shared<User>();
        // The shipped administrator is addressed by id. Storing one through the fixture would add
        // a user and so bring up the log-off choice in rows that expect it to be absent.
        admin->SetUserId(u"US000001"_s);
        if (thirdUser)
            m_screen->StoredUser(u"Carl"_s, u"Normal Users"_s);
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.SetCameFromAutoExecute(cameFromAutoExecute);
        settings.SetBypassLogonSecurity(bypass);
        // Needed by the return with bypass, where the scheduler user is logged on without anybody
        // typing.
        settings.SaveAutoExecutePassword(u"QuarnAuto1"_s);
        m_screen->LogOn(admin);
        OpenMenu();

        QList<bool> shown;
        // Set up before the exit, because the click or close() below does not return until the
        // dialog has been answered. That is also why capturing the local list by reference works.
        WhenModalShown<QDialog>([&shown, option](QDialog *dialog) {
            QCOMPARE(dialog->objectName(), u"frmShutDownMode"_s);
            // The choices are noted before one is made, while the dialog is still visible;
            // afterwards isVisible() would be false for all three.
            for (int index = 0; index < 3; ++index)
                shown
                    << Control<QRadioButton>(u"optCloseDown(%1)"_s.arg(index), dialog)->isVisible();
            // Closing the dialog without pressing OK is the cancel, and the menu remains.
            if (option < 0) {
                dialog->close();
                return;
            }
            Control<QRadioButton>(u"optCloseDown(%1)"_s.arg(option), dialog)->click();
            Control(u"cmdOk"_s, dialog)->click();
        });
        if (option < 0)
            Menu()->close(); // the window's close control asks too
        else
            Click(u"cmdExit"_s);
        // Joined into one text so that a failing comparison prints the messages that appeared.
        QCOMPARE(m_screen->BoxTexts().join(u"|"_s), QString());
        QCOMPARE(shown, offered);
        QVERIFY(!Form(u"frmShutDownMode"_s));
        OperatorScreenFixture::Flush();
        if (next.isEmpty()) {
            QVERIFY(!IsAnyFormLoaded());
            QCOMPARE(m_screen->ended, 1);
            return;
        }
        QVERIFY2(Form(next), qPrintable(next));
        QVERIFY2(Form(next)->isVisible(), qPrintable(next));
        // Cancel is the one choice that keeps the menu; on the others it must have been unloaded
        // and not merely hidden.
        QCOMPARE(Menu() != nullptr, next == u"frmMenu"_s);
        // Returning clears the mark of having come from the unattended run and switches that mode
        // back on. By hand the run screen is not initialised yet, as somebody has to log on first.
        if (option == 2) {
            QVERIFY(!settings.CameFromAutoExecute());
            QVERIFY(settings.IsInAutoExecuteMode());
            QCOMPARE(m_screen->initialised,
                     bypass ? QStringList{u"frmAutoExecute"_s} : QStringList());
        }
    }

    void informationWindow()
    {
        // Written before the click, since the window reads the file as it opens. The tags serve to
        // show that the text is rendered: the plain text compared below no longer has them.
        WriteFileContents(m_screen->folder.FilePath(frmInfo::InformationFileName),
                          "<p>Use keeper data <b>only</b> for the enquiry's reason.</p>");
        m_screen->LogOn(m_screen->StoredUser(u"Carl"_s, u"Normal Users"_s));
        OpenMenu();
        Click(u"cmdMoreInformation"_s);
        QWidget *info = Form(u"frmInfo"_s);
        QVERIFY(info && info->isVisible());
        QVERIFY(!Menu()->isVisible());
        auto *text = Control<QTextBrowser>(u"rtfMoreInfo"_s, info);
        QCOMPARE(text->toPlainText(), u"Use keeper data only for the enquiry's reason."_s);

        // The text fills the window down to the Close button at its bottom right.
        info->resize(500, 400);
        auto *close = Control(u"cmdReturn"_s, info);
        // QRect counts its last pixel as part of the rectangle, so the right edge is x + width -
        // 1. A button ending one margin short of 500 therefore has its right edge at 500 - Margin
        // - 1.
        QCOMPARE(close->geometry().bottomRight(),
                 QPoint(500 - frmInfo::Margin - 1, 400 - frmInfo::Margin - 1));
        // The height leaves one margin above the text and one between it and the button: with a
        // margin of 10 and the button at y = 360, it would be 340.
        QCOMPARE(text->geometry(),
                 QRect(frmInfo::Margin,
                       frmInfo::Margin,
                       500 - 2 * frmInfo::Margin,
                       close->y() - 2 * frmInfo::Margin));

        // The menu is back as soon as the click returns, while the information window is checked
        // for only after the flush.
        close->click();
        QVERIFY(Menu()->isVisible());
        OperatorScreenFixture::Flush();
        QVERIFY(!Form(u"frmInfo"_s));
    }

    void informationWindowWithoutItsFile()
    {
        m_screen->LogOn(m_screen->StoredUser(u"Carl"_s, u"Normal Users"_s));
        OpenMenu();
        Click(u"cmdMoreInformation"_s);
        const QStringList boxes = m_screen->BoxTexts();
        // Comes before at(0), because a failed comparison leaves the test and an empty list is
        // then not indexed.
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.at(0).startsWith(u"Error opening IMPORTANT USE OF DATA INFORMATION "
                                        "(frmInfo)\rCould not read "_s),
                 qPrintable(boxes.at(0)));
        // The failed opening must leave nothing behind: the window is unloaded and the menu can be
        // used again.
        QVERIFY(!IsFormLoaded(u"frmInfo"_s));
        QVERIFY(Menu()->isVisible());
    }

    void testModeBanner()
    {
        // Overrides what init has set, and has to come before the menu opens.
        ApplicationSettings::Instance().SetRunInTestMode(true);
        m_screen->LogOn(m_screen->StoredUser(u"Carl"_s, u"Normal Users"_s));
        OpenMenu();
        QVERIFY(Control<QLabel>(u"lblTestMode"_s)->isVisible());
    }

private:
    // Also reached through this by the factories that some tests register, so it must exist for as
    // long as those can be called.
    std::unique_ptr<OperatorScreenFixture> m_screen;
};

QUARN_TEST_MAIN(tst_frmMenu)
#include "tst_frmMenu.moc"

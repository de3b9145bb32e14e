#include "AdminFixture.h"
#include "ModalDriver.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TestRows.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/FormRegistry.h"
#include "printing/HHelper.h"
#include "printing/HelpWindow.h"
#include "printing/PrintTypeChooser.h"
#include "records/VQ7Responses.h"
#include "screens/admin/frmEditUser.h"

#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The help file as the build compiles it.
const QString BuiltHelpFile = QString::fromUtf8(QUARN_HELP_FILE);

HelpWindow *OpenHelpWindow()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *window = qobject_cast<HelpWindow *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// A click and typing as the window system delivers them: to a window that a
// modal dialog blocks, they never arrive.
void ClickThroughWindow(QWidget *widget)
{
    QWindow *window = widget->window()->windowHandle();
    QTest::mouseClick(
        window, Qt::LeftButton, {}, widget->mapTo(widget->window(), widget->rect().center()));
}

void TypeThroughWindow(QWidget *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

// Help pressed in the waiting dialog opens its page, on the screen, and
// the help window takes clicks and typing.
void UseHelpWhileWaiting(QWidget *modal, bool byF1, const QString &page)
{
    QVERIFY(QTest::qWaitForWindowExposed(modal));
    if (byF1)
        QTest::keyClick(modal->windowHandle(), Qt::Key_F1);
    else
        ClickThroughWindow(modal->findChild<QPushButton *>(u"cmdHelp"_s));

    HelpWindow *help = OpenHelpWindow();
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QCOMPARE(help->CurrentTopic().fileName(), page);
    // From its title bar to its bottom edge on the screen.
    const QRect screen = help->screen()->availableGeometry();
    const QRect frame = help->frameGeometry();
    QVERIFY2(
        frame.top() >= screen.top() && frame.bottom() <= screen.bottom()
            && frame.left() >= screen.left(),
        qPrintable(
            u"%1,%2 %3x%4"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));

    // The index page by a click, then a word typed into its box and
    // Enter, as a user does.
    auto *tabs = help->findChild<QTabWidget *>(u"tabNavigation"_s);
    QTabBar *bar = tabs->tabBar();
    const QPoint indexTab = bar->tabRect(1).center();
    QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {}, bar->mapTo(help, indexTab));
    QCOMPARE(tabs->currentIndex(), 1);
    auto *lookFor = help->findChild<QLineEdit *>(u"txtLookFor"_s);
    // The help engine builds its index as the window opens.
    auto *index = lookFor->parentWidget()->findChild<QListView *>();
    QTRY_VERIFY(index->model() && index->model()->rowCount() > 0);
    ClickThroughWindow(lookFor);
    TypeThroughWindow(help, u"Users"_s);
    QCOMPARE(lookFor->text(), u"Users"_s);
    QTest::keyClick(help->windowHandle(), Qt::Key_Return);
    QCOMPARE(help->CurrentTopic().fileName(), u"admin-users.html"_s);

    // The dialog still waits.
    QVERIFY(modal->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), modal);
}

} // namespace

// Help asked for in a modal dialog, opened as the program opens it: the help
// window can be read and used while the dialog waits.
class tst_HelpInDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = std::make_unique<AdminFixture>();
        m_fixture->StoredEnquirer(u"AB123"_s, u"Acme Parking"_s);
        SetProgramHelpFile(BuiltHelpFile);
    }
    void cleanup()
    {
        m_fixture.reset();
        SetProgramHelpFile(QString());
        ReleaseHelp();
    }

    void helpIsUsableWhileTheDialogWaits_data();
    void helpIsUsableWhileTheDialogWaits();

private:
    // Opens the dialog and waits on it with exec, as its screen does.
    void OpenDialog(const QString &dialog);

    std::unique_ptr<AdminFixture> m_fixture;
};

void tst_HelpInDialogs::helpIsUsableWhileTheDialogWaits_data()
{
    // The user editor has no Help button: F1 is its help.
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("byF1");
    QTest::addColumn<QString>("page");
    AddRow("WHAT TO PRINT", u"frmChoosePrintType"_s, false, u"print-options.html"_s);
    AddRow("user editor", u"frmEditUser"_s, true, u"edit-user.html"_s);
    AddRow("set-up wizard", u"frmSetup"_s, false, u"setup.html"_s);
}

void tst_HelpInDialogs::helpIsUsableWhileTheDialogWaits()
{
    QFETCH(QString, dialog);
    QFETCH(bool, byF1);
    QFETCH(QString, page);
    ScriptedMessagePresenter boxes;
    bool helped = false;
    WhenModalShown([&](QWidget *modal) {
        if (modal->objectName() != dialog)
            return false;
        UseHelpWhileWaiting(modal, byF1, page);
        helped = !QTest::currentTestFailed();
        modal->hide();
        return true;
    });
    OpenDialog(dialog);
    QVERIFY(helped);
}

void tst_HelpInDialogs::OpenDialog(const QString &dialog)
{
    QWidget screen;
    screen.setWindowTitle(u"The screen the dialog is opened from"_s);
    screen.resize(700, 500);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    if (dialog == u"frmChoosePrintType"_s) {
        VQ7Responses responses;
        auto response = std::make_shared<VQ7>();
        response->SetVRM(u"AB12CDE"_s);
        responses.Add(response);
        ChoosePrintForVQ7(&screen, response, responses);
        return;
    }
    QPointer<QWidget> form = LoadForm(dialog, &screen);
    if (auto *editor = qobject_cast<frmEditUser *>(form)) {
        auto enquirers = std::make_shared<Enquirers>();
        enquirers->SetDataSource(m_fixture->database);
        enquirers->Load();
        editor->SetEnquirers(enquirers);
        editor->SetUser(m_fixture->Reloaded(AdminName));
    } else {
        ApplicationSettings::Instance().SetV2UpgradeResult(1);
        ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Setup);
        InitialiseLoadedForm(form);
    }
    ShowFormModal(form);
    UnloadForm(form);
}

QUARN_TEST_MAIN(tst_HelpInDialogs)
#include "tst_HelpInDialogs.moc"

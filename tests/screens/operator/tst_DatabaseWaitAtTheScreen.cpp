#include "CloseDuringWork.h"
#include "DatabaseHolder.h"
#include "DatabaseWaitAtTheScreen.h"
#include "ModalDriver.h"
#include "OperatorScreenFixture.h"
#include "SaveWhileHeld.h"
#include "TestMain.h"
#include "UnreadableEnquiries.h"
#include "VQ3ScreenFixture.h"
#include "foundation/CStopWatch.h"
#include "foundation/FormRegistry.h"
#include "foundation/HeldInput.h"
#include "screens/control/ControlForms.h"
#include "screens/operator/OperatorForms.h"
#include "screens/operator/frmLogon.h"
#include "screens/operator/frmProgress.h"
#include "store/SysParameters.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <map>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The enquiries screen with "ab" typed as the VRM to search for, while
// another program holds the database, which the program waits for briefly.
struct SearchWhileHeld
{
    VQ3ScreenFixture fixture;
    std::unique_ptr<frmVQ3> screen = OpenedWithPrefix(fixture);
    DatabaseHolder holder{fixture.fresh.Path(), DatabaseHolder::Writer, -1};
    ShortWait wait{*fixture.database};

    SearchWhileHeld() { holder.TakeNow(); }

private:
    static std::unique_ptr<frmVQ3> OpenedWithPrefix(VQ3ScreenFixture &fixture)
    {
        fixture.SeedEnquiries();
        auto screen = fixture.Open();
        Type(screen.get(), u"txtVRMSearch"_s, u"ab"_s);
        return screen;
    }
};

} // namespace

class tst_DatabaseWaitAtTheScreen : public QObject
{
    Q_OBJECT

private slots:
    void searchWithEscapeOrCloseDuringTheWait_data();
    void searchWithEscapeOrCloseDuringTheWait();
    void saveWithTheNextEnquiryTypedAhead_data();
    void saveWithTheNextEnquiryTypedAhead();
    void duplicateSearchThatCannotBeMade_data();
    void duplicateSearchThatCannotBeMade();
    void importWaitShowsOnItsProgressWindow_data();
    void importWaitShowsOnItsProgressWindow();
    void importCancelledDuringItsFirstWait_data();
    void importCancelledDuringItsFirstWait();
    void realBoxPastTheWaitWithACloseWhileItShows();
    void logScreenTellsOnce();
    void logScreenFromTheMenuWaitsInItsOwnSteps();
    void logonHeldPastTheWaitCouldNotBeChecked();
};

void tst_DatabaseWaitAtTheScreen::searchWithEscapeOrCloseDuringTheWait_data()
{
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("released");
    QTest::newRow("escape-released-in-time") << false << true;
    QTest::newRow("escape-held-past-the-wait") << false << false;
    QTest::newRow("close-released-in-time") << true << true;
    QTest::newRow("close-held-past-the-wait") << true << false;
}

// The operator searches while another program holds the database, and
// 3 s into the wait presses Escape or closes the window. Kept meanwhile, it
// reaches the screen once the search has ended, when the search could be
// done; after a wait that ran out, the box says it was not used, and the
// screen stays, whole.
void tst_DatabaseWaitAtTheScreen::searchWithEscapeOrCloseDuringTheWait()
{
    QFETCH(bool, close);
    QFETCH(bool, released);
    SearchWhileHeld held;
    QVERIFY(held.holder.Held());
    auto &[fixture, screen, holder, wait] = held;
    bool closeKept = false;
    wait.At(6, [&] {
        if (close)
            closeKept = !CloseThroughWindowSystem(screen.get());
        else
            KeyThroughWindow(screen.get(), Qt::Key_Escape);
    });
    if (released)
        wait.At(10, [&] { QVERIFY(holder.ReleaseNow()); });
    bool visibleAtTheLastPause = false;
    wait.At(released ? 10 : CDataBase::MaximumAttempts - 1,
            [&] { visibleAtTheLastPause = screen->isVisible(); });

    KeyThroughWindow(screen.get(), Qt::Key_Return);

    QVERIFY(wait.pauses >= 10);
    QCOMPARE(wait.pausesWithoutBusyPointer, 0);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(visibleAtTheLastPause);
    if (close)
        QVERIFY(closeKept);
    if (released) {
        // The search was done, then the screen closed, as asked.
        QCOMPARE(fixture.TakeBoxes(), QStringList());
        QCOMPARE(GridRows(screen.get()),
                 QStringList({u"AB61AAA 02/04/2016"_s, u"AB12CDE 03/04/2016"_s}));
        BackInTheEventLoop();
        QVERIFY(!screen->isVisible());
        QCOMPARE(HeldInputCount(), 0);
    } else {
        QCOMPARE(wait.pauses, CDataBase::MaximumAttempts);
        const QStringList boxes = fixture.TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        CheckWaitRanOutBox(boxes.first(), u"The enquiries could not be listed."_s, true);
        BackInTheEventLoop();
        QVERIFY(screen->isVisible());
        QCOMPARE(HeldInputCount(), 0);
        QVERIFY(holder.ReleaseNow());
        Click(screen.get(), u"cmdSearch"_s);
        QCOMPARE(GridRows(screen.get()).size(), 2);
        QCOMPARE(fixture.TakeBoxes(), QStringList());
    }
}

void tst_DatabaseWaitAtTheScreen::saveWithTheNextEnquiryTypedAhead_data()
{
    QTest::addColumn<bool>("reader");
    QTest::addColumn<int>("releasedAt");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("released-in-time") << false << 10 << QString();
    // Let go after the wait ran out, before a second wait would: whatever
    // follows the box, nothing is stored on the strength of the step that
    // failed.
    QTest::newRow("held-past-the-wait")
        << false << 80 << u"This enquiry could not be checked, and has not been saved."_s;
    // Only reading: the duplicate search's transaction ends by waiting for
    // the reader all the same.
    QTest::newRow("reader-held-past-the-wait")
        << true << 80 << u"This enquiry could not be checked, and has not been saved."_s;
}

// A typist keys an enquiry and presses Return to save it while another
// program holds the database, and 3 s into the wait keys on the next one
// from paper. Both are stored once when the wait ends in time. Past the
// wait, the box comes at once, as the wait runs out, and says that what was
// typed meanwhile has not been used; nothing is stored, the first enquiry
// is still on the form to be saved again, and the next one was never typed
// in.
void tst_DatabaseWaitAtTheScreen::saveWithTheNextEnquiryTypedAhead()
{
    QFETCH(bool, reader);
    QFETCH(int, releasedAt);
    QFETCH(QString, prompt);
    const bool released = prompt.isEmpty();
    VQ3ScreenFixture fixture;
    auto screen = FirstEnquiryKeyedIn(fixture);
    // A transaction's end waits for readers as long as a lock is waited for.
    fixture.database->SetBusyTimeout(CDataBase::DefaultBusyTimeoutMilliseconds);
    DatabaseHolder holder(
        fixture.fresh.Path(), reader ? DatabaseHolder::Reader : DatabaseHolder::Writer, -1);
    QVERIFY(holder.TakeNow());
    ShortWait wait(*fixture.database);
    wait.At(6, [&] { KeyOnTheNextEnquiry(screen.get()); });
    wait.At(releasedAt, [&] { QVERIFY(holder.ReleaseNow()); });

    KeyThroughWindow(screen.get(), Qt::Key_Return);

    QCOMPARE(wait.pausesWithoutBusyPointer, 0);
    if (released) {
        QCOMPARE(fixture.TakeBoxes(), QStringList());
        QCOMPARE(StoredCount(fixture, u"AB51ABC"_s), 1);
        BackInTheEventLoop();
        QCOMPARE(fixture.TakeBoxes(), QStringList());
        QCOMPARE(StoredCount(fixture, u"AB51ABC"_s), 1);
        QCOMPARE(StoredCount(fixture, u"CD52DEF"_s), 1);
        QCOMPARE(QueryValue(*fixture.database,
                            "SELECT Enquiry_Reference || ' ' || Date_Of_Event FROM VQ3_Enquiries "
                            "WHERE VRM='CD52DEF'")
                     .toString(),
                 u"SECOND 2016-05-02 00:00:00"_s);
        // The next add has begun, blank.
        QCOMPARE(Text(screen.get(), u"txtVRM"_s), QString());
        QVERIFY(screen->isVisible());
        return;
    }
    // One wait, and the box as it ran out, while the other program still
    // held the database.
    QCOMPARE(wait.pauses, CDataBase::MaximumAttempts);
    QVERIFY(wait.pauses < releasedAt);
    const QStringList boxes = fixture.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    CheckWaitRanOutBox(boxes.first(), prompt, true);
    QCOMPARE(StoredCount(fixture, u"AB51ABC"_s), 0);
    QVERIFY(holder.ReleaseNow());
    BackInTheEventLoop();
    FirstStillOnTheFormThenSavedOnce(fixture, screen.get());
}

void tst_DatabaseWaitAtTheScreen::duplicateSearchThatCannotBeMade_data()
{
    QTest::addColumn<QString>("unreadable");
    QTest::addColumn<bool>("heldPastTheWait");
    // The exact search reads the stored enquiry's reference, the near one
    // the whole enquiry, of an earlier day.
    QTest::newRow("exact-unreadable") << u"Enquiry_Reference"_s << false;
    QTest::newRow("near-unreadable") << u"EnquiryCodeDesc"_s << false;
    QTest::newRow("exact-held-past-the-wait") << QString() << true;
}

// An enquiry saved while its duplicates cannot be searched for is not
// stored: the box says why, naming the database, and the enquiry stays on
// the form, to be saved once the database can be read.
void tst_DatabaseWaitAtTheScreen::duplicateSearchThatCannotBeMade()
{
    QFETCH(QString, unreadable);
    QFETCH(bool, heldPastTheWait);
    VQ3ScreenFixture fixture;
    fixture.Stored({.vrm = u"AB51ABC"_s,
                    .enquirerId = u"AB123"_s,
                    .dateOfEvent = unreadable == u"EnquiryCodeDesc"_s ? QDate(2016, 5, 10)
                                                                      : QDate(2016, 5, 20),
                    .reference = u"EARLIER"_s});
    {
        SysParameters parameters;
        parameters.SetDataSource(fixture.database);
        parameters.Load();
        parameters.SetDuplicateNumberOfDays(30);
        parameters.Apply();
    }
    auto screen = fixture.Open();
    Click(screen.get(), u"cmdAdd"_s);
    Type(screen.get(), u"txtVRM"_s, u"AB51ABC"_s);
    Type(screen.get(), u"txtReference"_s, u"NEW"_s);
    std::unique_ptr<DatabaseHolder> holder;
    ShortWait wait(*fixture.database);
    if (heldPastTheWait) {
        holder = std::make_unique<DatabaseHolder>(fixture.fresh.Path(), DatabaseHolder::Writer, -1);
        QVERIFY(holder->TakeNow());
    } else {
        MakeEnquiryColumnUnreadable(*fixture.database, u"AB51ABC"_s, unreadable);
    }

    Click(screen.get(), u"cmdSave"_s);

    const QStringList boxes = fixture.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    const QString prompt = u"This enquiry could not be checked, and has not been saved.\r"_s;
    QVERIFY2(boxes.first().startsWith(prompt), qPrintable(boxes.first()));
    QVERIFY2(boxes.first().contains(u"database "_s + fixture.fresh.Path()),
             qPrintable(boxes.first()));
    if (holder)
        QVERIFY(holder->ReleaseNow());
    const Sql stored = heldPastTheWait ? Sql("SELECT COUNT(*) FROM VQ3_Enquiries")
                                       : Sql("SELECT COUNT(*) FROM VQ3_Enquiries_Readable");
    QCOMPARE(QueryValue(*fixture.database, stored).toInt(), 1);
    BackInTheEventLoop();
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), u"AB51ABC"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
}

void tst_DatabaseWaitAtTheScreen::importWaitShowsOnItsProgressWindow_data()
{
    ReleasedInTimeOrHeldPastTheWait();
}

// Another program takes the database once the IMPORTING window shows: the
// window says that the import waits for the database, with the busy
// pointer, until the import can go on; past the wait one box says why
// nothing was imported, and what to do.
void tst_DatabaseWaitAtTheScreen::importWaitShowsOnItsProgressWindow()
{
    QFETCH(bool, released);
    VQ3ScreenFixture fixture(false);
    fixture.StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, {{u"01PK"_s, true}}, u"+acme"_s);
    fixture.LogOn({u"AB123"_s});
    QTemporaryDir folder;
    const QString file = folder.filePath(u"VQ3X.IMP"_s);
    {
        QFile importFile(file);
        QVERIFY(importFile.open(QIODevice::WriteOnly));
        importFile.write("CD15ABC,20160510,IMP1\r\nCD16ABC,20160511,IMP2\r\n");
    }
    InstallProgressWindow();
    const auto noProgressWindow = qScopeGuard([] { SetProgressWindowFactory({}); });
    auto screen = fixture.Open();
    fixture.fileDialog->answers << file;
    DatabaseHolder holder(fixture.fresh.Path(), DatabaseHolder::Writer, -1);
    ShortWait wait(*fixture.database);
    const TakeWhenProgressShows take(holder, [&] {
        if (released)
            wait.At(wait.pauses + 10, [&] { QVERIFY(holder.ReleaseNow()); });
    });

    Click(screen.get(), u"cmdImport"_s);

    QVERIFY(holder.Held());
    QVERIFY(wait.pauses >= 10);
    QCOMPARE(wait.pausesWithoutBusyPointer, 0);
    QVERIFY(!wait.progressTexts.isEmpty());
    for (const QString &text : std::as_const(wait.progressTexts))
        QCOMPARE(text, u"Waiting for the database, which another program is using..."_s);
    const QStringList boxes = fixture.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    if (released) {
        QVERIFY2(boxes.first().startsWith(u"2 Enquiries imported successfully"_s),
                 qPrintable(boxes.first()));
    } else {
        CheckWaitRanOutBox(boxes.first(), u"Error attempting import."_s, false);
        QVERIFY(holder.ReleaseNow());
        QCOMPARE(QueryValue(*fixture.database, "SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 0);
    }
    BackInTheEventLoop();
    QVERIFY(screen->isVisible());
}

void tst_DatabaseWaitAtTheScreen::importCancelledDuringItsFirstWait_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<int>("heldPauses");
    // The program's own wait, at its own pace: a pause is half a second.
    QTest::newRow("cancel clicked, held 1 s") << false << 1 << 2;
    QTest::newRow("alt+c, held 1 s") << true << 1 << 2;
    QTest::newRow("cancel clicked 3 s in, held 10 s") << false << 6 << 20;
    QTest::newRow("alt+c 3 s in, held 10 s") << true << 6 << 20;
}

// Another program takes the database as the operator confirms the file in
// the Import button's file dialog: the import's first reads wait under
// IMPORTING, which says so, and its Cancel (clicked, or Alt+C) stops the
// import there. Nothing is stored, the file stays in its folder, and the
// enquiry screen stays open.
void tst_DatabaseWaitAtTheScreen::importCancelledDuringItsFirstWait()
{
    QFETCH(bool, byKey);
    QFETCH(int, cancelAt);
    QFETCH(int, heldPauses);
    VQ3ScreenFixture fixture(false);
    fixture.StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, {{u"01PK"_s, true}}, u"+acme"_s);
    fixture.LogOn({u"AB123"_s});
    QTemporaryDir folder;
    const QString file = folder.filePath(u"VQ3X.IMP"_s);
    {
        QFile importFile(file);
        QVERIFY(importFile.open(QIODevice::WriteOnly));
        for (int line = 1; line <= 5000; ++line)
            importFile.write(QStringLiteral("CD%1ABC,20160510,IMP%1\r\n")
                                 .arg(line, 5, 10, QLatin1Char('0'))
                                 .toLatin1());
    }
    InstallProgressWindow();
    const auto noProgressWindow = qScopeGuard([] { SetProgressWindowFactory({}); });
    auto screen = fixture.Open();
    DatabaseHolder holder(fixture.fresh.Path(), DatabaseHolder::Writer, -1);
    ShortWait wait(*fixture.database, CDataBase::RetryPauseMilliseconds);
    fixture.fileDialog->answers << file;
    fixture.fileDialog->onAnswer = [&] {
        QVERIFY(holder.TakeNow());
    };
    wait.At(cancelAt, [&] {
        QWidget *progress = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->objectName() == "frmProgress"_L1 && window->isVisible())
                progress = window;
        QVERIFY(progress);
        if (byKey) {
            progress->activateWindow();
            QTest::keyClick(progress->windowHandle(), Qt::Key_C, Qt::AltModifier);
        } else {
            ClickThroughWindow(progress->findChild<QPushButton *>(u"CancelBtn"_s));
        }
    });
    wait.At(heldPauses, [&] { QVERIFY(holder.ReleaseNow()); });

    Click(screen.get(), u"cmdImport"_s);

    QVERIFY(holder.Held());
    QVERIFY(wait.pauses >= heldPauses);
    QCOMPARE(wait.pausesWithoutBusyPointer, 0);
    QVERIFY(!wait.progressTexts.isEmpty());
    for (const QString &text : std::as_const(wait.progressTexts))
        QCOMPARE(text, u"Waiting for the database, which another program is using..."_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList{u"Import Cancelled"_s});
    QCOMPARE(QueryValue(*fixture.database, "SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 0);
    QVERIFY(QFile::exists(file));
    BackInTheEventLoop();
    QVERIFY(screen->isVisible());
    QCOMPARE(HeldInputCount(), 0);
}

// The operator's crash: Escape 3 s into a search's wait, the box that comes
// past the wait (the real one, with its own event loop), a close of the
// screen asked from the event loop while it shows, then OK. The screen stays
// whole under the search's handler; the close reaches it afterwards, and
// the Escape, which the box said was not used, never does.
void tst_DatabaseWaitAtTheScreen::realBoxPastTheWaitWithACloseWhileItShows()
{
    SearchWhileHeld held;
    QVERIFY(held.holder.Held());
    auto &[fixture, screen, holder, wait] = held;
    wait.At(6, [&] { KeyThroughWindow(screen.get(), Qt::Key_Escape); });
    IMessagePresenter *scripted = InstallMessagePresenter(nullptr);
    const auto scriptedAgain = qScopeGuard([scripted] { InstallMessagePresenter(scripted); });
    QString shown;
    bool visibleUnderTheBox = false;
    WhenModalShown<QMessageBox>([&](QMessageBox *box) {
        shown = box->text() + u"|"_s + box->informativeText();
        QMetaObject::invokeMethod(
            screen.get(),
            [&screen, &visibleUnderTheBox, box] {
                screen->close();
                visibleUnderTheBox = screen->isVisible();
                box->button(QMessageBox::Ok)->click();
            },
            Qt::QueuedConnection);
    });

    KeyThroughWindow(screen.get(), Qt::Key_Return);

    QVERIFY2(shown.contains(WaitRanOutNote + InputNotUsed), qPrintable(shown));
    QVERIFY(visibleUnderTheBox);
    BackInTheEventLoop();
    QVERIFY(!screen->isVisible());
    QCOMPARE(HeldInputCount(), 0);
}

// The log screen opened while another program holds the database past the
// wait: one box says what happened and what to do, and the screen opens
// with empty lists.
void tst_DatabaseWaitAtTheScreen::logScreenTellsOnce()
{
    VQ3ScreenFixture fixture;
    RegisterControlForms();
    DatabaseHolder holder(fixture.fresh.Path(), DatabaseHolder::Writer, -1);
    QVERIFY(holder.TakeNow());
    ShortWait wait(*fixture.database);

    QPointer<QWidget> log = LoadForm(u"frmTransmissionStatus"_s);
    InitialiseLoadedForm(log);

    QVERIFY(log);
    QCOMPARE(wait.pausesWithoutBusyPointer, 0);
    const QStringList boxes = fixture.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    CheckWaitRanOutBox(boxes.first(), u"Error loading logs"_s, false);
    UnloadForm(log);
}

// The history windows the log screen opens, each closed as soon as it shows
// from inside its own event loop, and what stood around it then.
class HistoryWatch : public QObject
{
public:
    HistoryWatch()
    {
        m_poll.setInterval(0);
        connect(&m_poll, &QTimer::timeout, this, [this] { Look(); });
        m_poll.start();
    }

    int shown = 0;
    bool twoAtOnce = false;
    bool logScreenGoneUnderIt = false;
    bool enquiriesOpenedMeanwhile = false;

private:
    void Look()
    {
        QWidget *history = QApplication::activeModalWidget();
        if (!history || history->objectName() != "frmTransmissionHistory"_L1 || history == m_last)
            return;
        m_last = history;
        ++shown;
        int histories = 0;
        for (QWidget *window : QApplication::topLevelWidgets())
            histories += window->objectName() == "frmTransmissionHistory"_L1 && window->isVisible();
        twoAtOnce = twoAtOnce || histories > 1;
        QWidget *log = FindLoadedForm(u"frmTransmissionStatus"_s);
        logScreenGoneUnderIt = logScreenGoneUnderIt || !log || !log->isVisible();
        enquiriesOpenedMeanwhile = enquiriesOpenedMeanwhile || FindLoadedForm(u"frmVQ3"_s);
        Click(history, u"cmdReturn"_s);
    }

    QTimer m_poll;
    QPointer<QWidget> m_last;
};

// The log screen opened from the main menu after a wait for the database
// (the menu's click still runs under it), then History clicked while
// another program holds the database again: during the history's wait the
// operator clicks History a second time and presses Escape on the log
// screen. Each reaches it once the first History has ended, in order: a
// second history window, then the close; and the click on the menu during
// the first wait reaches the menu once the log screen has gone.
void tst_DatabaseWaitAtTheScreen::logScreenFromTheMenuWaitsInItsOwnSteps()
{
    VQ3ScreenFixture fixture;
    RegisterOperatorForms();
    RegisterControlForms();
    QPointer<QWidget> menu = LoadForm(u"frmMenu"_s);
    InitialiseLoadedForm(menu);
    menu->show();
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const auto unload = qScopeGuard([] { UnloadAllForms(); });
    DatabaseHolder opening(fixture.fresh.Path(), DatabaseHolder::Writer, -1);
    QVERIFY(opening.TakeNow());
    ShortWait wait(*fixture.database);
    wait.At(3, [&] { ClickThroughWindow(Control(menu, u"cmdEnq"_s)); });
    wait.At(5, [&] { QVERIFY(opening.ReleaseNow()); });
    DatabaseHolder again(fixture.fresh.Path(), DatabaseHolder::Writer, -1);
    bool visibleAtTheLastPause = false;
    bool takenAgain = false;
    WhenModalShown([&](QWidget *log) {
        if (log->objectName() != "frmTransmissionStatus"_L1)
            return false;
        takenAgain = again.TakeNow();
        const int first = wait.pauses;
        wait.At(first + 3, [&, log] {
            ClickThroughWindow(Control(log, u"cmdHistory"_s));
            KeyThroughWindow(log, Qt::Key_Escape);
        });
        wait.At(first + 5, [&, log] { visibleAtTheLastPause = log->isVisible(); });
        wait.At(first + 6, [&] { QVERIFY(again.ReleaseNow()); });
        ClickThroughWindow(Control(log, u"cmdHistory"_s));
        return true;
    });
    HistoryWatch histories;

    ClickThroughWindow(Control(menu, u"cmdStatus"_s));

    QVERIFY(takenAgain);
    QVERIFY(wait.pauses > 6);
    QCOMPARE(wait.pausesWithoutBusyPointer, 0);
    QVERIFY(visibleAtTheLastPause);
    QCOMPARE(histories.shown, 2);
    QVERIFY(!histories.twoAtOnce);
    QVERIFY(!histories.logScreenGoneUnderIt);
    QVERIFY(!histories.enquiriesOpenedMeanwhile);
    BackInTheEventLoop();
    QVERIFY(!FindLoadedForm(u"frmTransmissionStatus"_s));
    QWidget *enquiries = FindLoadedForm(u"frmVQ3"_s);
    QVERIFY(enquiries && enquiries->isVisible());
    QCOMPARE(histories.shown, 2);
    QCOMPARE(HeldInputCount(), 0);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
}

// A log-on while another program holds the database past the wait checked
// nothing: one box says that the name and password could not be checked,
// who holds the database and what to do, never that they are wrong, and
// the same log-on goes through once the database is free.
void tst_DatabaseWaitAtTheScreen::logonHeldPastTheWaitCouldNotBeChecked()
{
    OperatorScreenFixture program;
    program.SetSetupComplete();
    program.StoredUser(u"CLERK"_s, u"Normal Users"_s, u"Secret1"_s);
    OpenLogonScreen();
    QWidget *logon = FindLoadedForm(u"frmLogon"_s);
    QVERIFY(logon);
    DatabaseHolder holder(program.Database().Source(), DatabaseHolder::Writer, -1);
    QVERIFY(holder.TakeNow());
    ShortWait wait(program.Database());

    logon->findChild<QLineEdit *>(u"txtPartyCode"_s)->setText(u"CLERK"_s);
    logon->findChild<QLineEdit *>(u"txtPassword"_s)->setText(u"Secret1"_s);
    logon->findChild<QPushButton *>(u"cmdOK"_s)->click();

    QCOMPARE(wait.pausesWithoutBusyPointer, 0);
    const QStringList boxes = program.BoxTexts();
    QCOMPARE(boxes.size(), 1);
    CheckWaitRanOutBox(boxes.at(0), u"The User Name and Password could not be checked."_s, false);
    QVERIFY(IsFormLoaded(u"frmLogon"_s));

    QVERIFY(holder.ReleaseNow());
    logon->findChild<QPushButton *>(u"cmdOK"_s)->click();
    QCOMPARE(program.BoxTexts(), boxes);
    QVERIFY(!IsFormLoaded(u"frmLogon"_s));
    QVERIFY(CurrentUser && CurrentUser->UserName() == u"CLERK"_s);
}

QUARN_TEST_MAIN(tst_DatabaseWaitAtTheScreen)
#include "tst_DatabaseWaitAtTheScreen.moc"

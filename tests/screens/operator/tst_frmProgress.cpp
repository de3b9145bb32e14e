/*
 * Checks the progress window alone and in the hands of an import. The first tests build a
 * frmProgress directly, feed it texts and a percentage, and send it clicks, a key and a close
 * event to see what the operator can do to it. The import test installs the window factory and
 * runs ImportVQ3FromFile twice over one file, with a Cancel queued ahead of the first run.
 * CurrentDatabase, the factory and the ApplicationSettings singleton outlive a test, so the tests
 * that change them put most of that back at their end, and the last one leaves the running mode
 * Undecided.
 */
#include "FileContents.h"
#include "FreshDatabase.h"
#include "LoadedForms.h"
#include "TestMain.h"
#include "batch/EnquiryImport.h"
#include "foundation/ApplicationSettings.h"
#include "screens/operator/frmProgress.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The operator presses Cancel as soon as the window is up.
void CancelWhenShown()
{
    // The window does not exist yet when the test first calls this, so the function queues itself
    // again with a zero timer until the form is loaded and visible. It gets its turn whenever the
    // running import lets events be processed.
    QWidget *window = LoadedForm(QStringLiteral("frmProgress"));
    if (!window || !window->isVisible()) {
        QTimer::singleShot(0, qApp, &CancelWhenShown);
        return;
    }
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("CancelBtn")),
                      Qt::LeftButton);
}

} // namespace

class tst_frmProgress : public QObject
{
    Q_OBJECT

private slots:
    void loaded();
    void cancelAsksTheRunToStop();
    void operatorCannotCloseIt();
    void importRunsWithTheWindow();
    void unattendedRunShowsNoWindow();
};

void tst_frmProgress::loaded()
{
    // Before any setter is called the window shows its built-in texts: the label reads its own
    // name, the bar stands at 0 of 100 and the status is empty.
    frmProgress window;
    QCOMPARE(window.windowTitle(), QStringLiteral("PROGRESS"));
    QVERIFY(window.windowFlags().testFlag(Qt::Tool));
    QVERIFY(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("InfoLbl"))->text(),
             QStringLiteral("InfoLbl"));
    const auto *bar = window.findChild<QProgressBar *>(QStringLiteral("StatusPnl"));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    const auto *status = window.findChild<QLabel *>(QStringLiteral("StatusLbl"));
    QVERIFY(status->text().isEmpty());
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("CancelBtn"))->text(),
             QStringLiteral("&Cancel"));

    window.SetCaption(QStringLiteral("Response Export"));
    window.SetInfo(QStringLiteral("Exporting /exports/VQ7.EXP"));
    // The bar holds whole numbers and the percentage is rounded to the nearest: 41.6 shows as 42
    // below, where cutting off the fraction would give 41.
    window.SetProgress(41.6);
    window.ShowModeless();
    QVERIFY(window.isVisible());
    // The run goes on while it shows, but no other window takes input.
    QCOMPARE(window.windowModality(), Qt::ApplicationModal);
    QCOMPARE(QApplication::activeModalWidget(), &window);
    QVERIFY(!status->isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Response Export"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("InfoLbl"))->text(),
             QStringLiteral("Exporting /exports/VQ7.EXP"));
    QCOMPARE(bar->value(), 42);
}

void tst_frmProgress::cancelAsksTheRunToStop()
{
    frmProgress window;
    window.ShowModeless();
    auto *cancel = window.findChild<QPushButton *>(QStringLiteral("CancelBtn"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(window.Status(), QStringLiteral("CANCEL"));
    // A second press changes nothing: the request stays CANCEL and the window stays up, since
    // ending the run and removing the window is left to the code that drives it.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(window.Status(), QStringLiteral("CANCEL"));
    QVERIFY(window.isVisible());
}

void tst_frmProgress::operatorCannotCloseIt()
{
    frmProgress window;
    window.ShowModeless();
    // A Qt event starts out accepted, so finding it not accepted afterwards shows that the window
    // itself refused to close.
    QCloseEvent closeBox;
    QCoreApplication::sendEvent(&window, &closeBox);
    QVERIFY(!closeBox.isAccepted());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isVisible());
    // Neither the close box nor Escape counts as a Cancel: the status stays empty and a run would
    // go on.
    QVERIFY(window.Status().isEmpty());
    // Updates after an attempt to close still reach the window.
    window.SetProgress(100);
    QCOMPARE(window.findChild<QProgressBar *>(QStringLiteral("StatusPnl"))->value(), 100);
}

// The import drives the window: a Cancel pressed during the file cancels it
// and the window goes; the next file gets a fresh window and runs through.
void tst_frmProgress::importRunsWithTheWindow()
{
    FreshDatabase fresh;
    CurrentDatabase = fresh.Connect();
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    // A person watches the automatic run from the unattended-run screen.
    QWidget unattendedScreen;
    unattendedScreen.setObjectName(u"frmAutoExecute"_s);
    unattendedScreen.show();
    InstallProgressWindow();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("VQ3.IMP"));
    WriteFileContents(path, "AB12CDE,20160510,REF1\r\nXY12CDE,20160510,REF2\r\n");
    LogLines log;
    log.BeginLogging(u"TEST"_s, u"Test"_s, u"TESTER"_s);

    TransmissionResults cancelled;
    // Has to be queued before the import starts, because ImportVQ3FromFile returns only once the
    // file is finished or cancelled.
    CancelWhenShown();
    ImportVQ3FromFile(path, MakeProgressWindow(), log, false, cancelled, QString());
    QVERIFY(cancelled.UserCancelled());
    QVERIFY(!LoadedForm(QStringLiteral("frmProgress")));

    TransmissionResults completed;
    // The same path serves again, since the cancelled import left the file in its place.
    ImportVQ3FromFile(path, MakeProgressWindow(), log, false, completed, QString());
    QVERIFY(!completed.UserCancelled());
    QCOMPARE(completed.VQ3FilesImported(), 1);
    QVERIFY(!LoadedForm(QStringLiteral("frmProgress")));

    // An empty factory and no database leave nothing of this test for the next one, and the
    // connection is let go before the FreshDatabase behind it is destroyed.
    SetProgressWindowFactory({});
    CurrentDatabase.reset();
}

// With nobody at the screen (an immediate run, from cron on a desktop
// too) the window keeps off the screen; the run goes on without it.
void tst_frmProgress::unattendedRunShowsNoWindow()
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    settings.SetProgramRunningMode(RunningMode::Automatic);
    // This flag makes the difference: ShowModeless is called as in the other tests, yet the window
    // stays hidden.
    settings.SetIsInAutoExecuteModeImmediateExecute(true);
    frmProgress window;
    window.ShowModeless();
    QVERIFY(!window.isVisible());
    settings.SetIsInAutoExecuteModeImmediateExecute(false);
    settings.SetProgramRunningMode(RunningMode::Undecided);
}

QUARN_TEST_MAIN(tst_frmProgress)
#include "tst_frmProgress.moc"

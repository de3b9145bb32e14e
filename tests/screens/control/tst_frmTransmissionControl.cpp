#include "CloseDuringWork.h"
#include "DatabaseHolder.h"
#include "DatabaseWaitAtTheScreen.h"
#include "FileContents.h"
#include "FreshDatabase.h"
#include "ModalDriver.h"
#include "RecordQueries.h"
#include "ScreenChecks.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TransmissionFixture.h"
#include "app/ProgramRun.h"
#include "batch/ImportAccess.h"
#include "batch/ImportWindows.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/FormRegistry.h"
#include "link/ImportExportSteps.h"
#include "platform/Clock.h"
#include "printing/HHelper.h"
#include "printing/HelpConstants.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "screens/control/ControlForms.h"
#include "screens/control/MiniScheduler.h"
#include "screens/control/ScheduleRows.h"
#include "screens/control/frmSchedulerProps.h"
#include "screens/control/frmTransmissionControl.h"
#include "screens/control/frmTransmissionStatus.h"
#include "screens/operator/frmProgress.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The fixture's clock: Wednesday 20 March 2024, 10:15:30.
const QDateTime Now = TransmissionFixture::Now;

// What a send to a server that is not there leaves in the run's tally.
const QString SendFailure = u"Connection to QUARN service failed (Connection refused)"_s;

// The texts of the lines of every "COMRUN" run in the database, one run a
// list entry, lines joined by "|".
QStringList ComRuns()
{
    QStringList runs =
        QueryColumn(*CurrentDatabase,
                    "SELECT group_concat(Event_Text, '|') FROM (SELECT Run_Number, Event_Text "
                    "FROM Transmission_Log WHERE ProcessCode='COMRUN' ORDER BY LogId) "
                    "GROUP BY Run_Number ORDER BY Run_Number");
    // The run the fixture begins for steps run without a screen.
    runs.removeIf([](const QString &run) { return run.startsWith(u"Send & Receive"_s); });
    return runs;
}

// A schedule switched on: every day, on the hour from 08:00 to 18:00.
void Activate(const QString &scheduleID)
{
    MiniScheduler schedule;
    schedule.SetDataSource(CurrentDatabase);
    schedule.SetScheduleID(scheduleID);
    schedule.Load();
    schedule.SetRunAtID(2);
    schedule.SetDaysToRun(u"1111111"_s);
    schedule.SetEvery60Mins(true);
    schedule.SetFirstTime(u"08:00"_s);
    schedule.SetLastTime(u"18:00"_s);
    schedule.Apply();
}

MiniScheduler Stored(const QString &scheduleID)
{
    MiniScheduler schedule;
    schedule.SetDataSource(CurrentDatabase);
    schedule.SetScheduleID(scheduleID);
    schedule.Load();
    return schedule;
}

// Each plain file of a folder: its name, mode and bytes.
QStringList FolderState(const QString &folder)
{
    QStringList entries;
    for (const QString &name : QDir(folder).entryList(
             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name)) {
        struct stat status
        {};
        ::lstat(QFile::encodeName(folder + u'/' + name).constData(), &status);
        entries << name + u' ' + QString::number(status.st_mode, 8) + u' '
                       + QString::fromLatin1(FileContents(folder + u'/' + name));
    }
    return entries;
}

// Records, at each box, what the screen's echo label showed.
class EchoWatch : public ScriptedMessagePresenter
{
public:
    explicit EchoWatch(QLabel *echo)
        : m_echo(echo)
    {}
    MsgBoxAnswer Present(const MessageBoxRequest &box) override
    {
        echoes.append(m_echo->text());
        return ScriptedMessagePresenter::Present(box);
    }
    QStringList echoes;

private:
    QLabel *m_echo;
};

// The screen over a stand-in main menu, with a logged-on administrator.
class Screen
{
public:
    explicit Screen(TransmissionFixture &fixture)
    {
        CurrentUser = std::make_shared<User>();
        CurrentUser->SetDataSource(CurrentDatabase);
        CurrentUser->LoadByUserName(u"Admin"_s);
        fixture.Link().UseStoredAccount();
        ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Interactive);
        ApplicationSettings::Instance().SetIsInAutoExecuteMode(false);
        RegisterControlForms();
        HHelper::Instance().SetHelpFile(u"Quarn.qch"_s);
        menu.setObjectName(u"frmMenu"_s);
        TrackForm(&menu);
    }
    ~Screen()
    {
        if (form)
            UnloadForm(form);
        frmTransmissionControl::SetSchedulerTestWait({});
        ApplicationSettings::Instance().SetDebugMode(u"NNNNNNNNN"_s);
        HHelper::Instance().SetHelpFile(QString());
    }
    void Open()
    {
        form = qobject_cast<frmTransmissionControl *>(LoadForm(u"frmTransmissionControl"_s, &menu));
        form->InitialiseForm();
        form->show();
        menu.hide();
    }
    template<class T>
    T *Control(const QString &name)
    {
        T *control = form->findChild<T *>(name);
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }
    QCheckBox *Box(int row) { return Control<QCheckBox>(u"chkScheduler(%1)"_s.arg(row)); }
    QLineEdit *LastRan(int row) { return Control<QLineEdit>(u"txtLastRan(%1)"_s.arg(row)); }
    QLineEdit *NextRun(int row) { return Control<QLineEdit>(u"txtNextRun(%1)"_s.arg(row)); }
    QLabel *RetryLabel(int row) { return Control<QLabel>(u"lblSchedulerError(%1)"_s.arg(row)); }
    QPushButton *Button(const QString &name) { return Control<QPushButton>(name); }
    QTimer *Timer() { return form->findChild<QTimer *>(u"tmrCurrentTime"_s); }
    void ChooseScheduled() { Control<QRadioButton>(u"optConnectType(1)"_s)->click(); }
    bool ConnectionControlsEnabled()
    {
        return Button(u"cmdSenRecNow"_s)->isEnabled() && Button(u"cmdRunCommsTest"_s)->isEnabled()
               && Button(u"cmdReturn"_s)->isEnabled()
               && Control<QRadioButton>(u"optConnectType(0)"_s)->isEnabled();
    }

    QWidget menu;
    QPointer<frmTransmissionControl> form;
};

} // namespace

class tst_frmTransmissionControl : public QObject
{
    Q_OBJECT

private slots:
    void opens()
    {
        TransmissionFixture fixture(RunningMode::Interactive);
        Screen screen(fixture);
        screen.Open();
        QCOMPARE(screen.form->windowTitle(), u"QUARN - CONNECTION TO QUARN SERVICE"_s);
        QVERIFY(screen.Control<QRadioButton>(u"optConnectType(0)"_s)->isChecked());
        QVERIFY(screen.Control<QGroupBox>(u"fraComms"_s)->isVisible());
        QVERIFY(!screen.Control<QGroupBox>(u"fraScheduler"_s)->isVisible());
        QVERIFY(screen.Control<QLabel>(u"lblTestMode(0)"_s)->isHidden());
        QVERIFY(screen.Control<QLabel>(u"lblTestMode(1)"_s)->isHidden());
        QCOMPARE(HelpContextId(screen.form), HelpContext::ImmediateConnection);
        QVERIFY(!screen.Timer()->isActive());

        // The shipped schedules are switched off: their boxes cannot be ticked.
        screen.ChooseScheduled();
        QVERIFY(screen.Control<QGroupBox>(u"fraScheduler"_s)->isVisible());
        QVERIFY(!screen.Control<QGroupBox>(u"fraComms"_s)->isVisible());
        for (int row = 0; row < 2; ++row) {
            QVERIFY(!screen.Box(row)->isEnabled() && !screen.Box(row)->isChecked());
            QVERIFY(screen.Button(u"cmdSchSettings(%1)"_s.arg(row))->isEnabled());
            QVERIFY(screen.NextRun(row)->text().isEmpty());
            QVERIFY(screen.RetryLabel(row)->isHidden());
        }
    }

    void testModeLabels()
    {
        TransmissionFixture fixture(RunningMode::Interactive);
        ApplicationSettings::Instance().SetRunInTestMode(true);
        Screen screen(fixture);
        screen.Open();
        ApplicationSettings::Instance().SetRunInTestMode(false);
        QVERIFY(screen.Control<QLabel>(u"lblTestMode(0)"_s)->isVisible());
        QVERIFY(screen.Control<QLabel>(u"lblTestMode(1)"_s)->isVisible());
    }

    void manualRun_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QString>("box");
        QTest::addColumn<MsgBoxStyle>("style");
        QTest::newRow("answered") << true << u"Send and receive ran successfully"_s
                                  << MsgBoxStyle::Information;
        // The failure is named, with the error icon, not only its log.
        QTest::newRow("server-down")
            << false
            << MessageBoxText(u"Errors and warnings were reported while sending and "
                              "receiving."_s,
                              SendFailure + u"\r\nYou should view the log from the Main Menu."_s)
            << MsgBoxStyle::Critical;
    }

    // "Send / Receive Now": one "COMRUN" run, ended after the result box,
    // its lines echoed under the frames while it goes.
    void manualRun()
    {
        QFETCH(bool, serverUp);
        QFETCH(QString, box);
        QFETCH(MsgBoxStyle, style);
        TransmissionFixture fixture(RunningMode::Interactive);
        fixture.Server().State().SetAutoRespond(true);
        fixture.AddWaitingEnquiry(u"AB12CDE"_s, u"REF1"_s);
        if (!serverUp)
            fixture.Server().Stop();
        Screen screen(fixture);
        screen.Open();
        screen.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen.form));
        EchoWatch boxes(screen.Control<QLabel>(u"lblCommsOut"_s));
        QTest::mouseClick(screen.Button(u"cmdSenRecNow"_s), Qt::LeftButton);

        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().text, box);
        QCOMPARE(boxes.Boxes().first().style, style);
        QVERIFY(!boxes.echoes.first().isEmpty());
        QVERIFY(screen.Control<QLabel>(u"lblCommsOut"_s)->text().isEmpty());
        QVERIFY(screen.ConnectionControlsEnabled());
        // The keyboard is back on the button the run was started with, not on
        // Help, which the disabled buttons handed it to: Space runs again.
        QCOMPARE(screen.form->focusWidget(), screen.Button(u"cmdSenRecNow"_s));
        const QStringList runs = ComRuns();
        QCOMPARE(runs.size(), 1);
        QVERIFY2(runs.first().startsWith(u"Immediate mode comms (Manual)|"_s),
                 qPrintable(runs.first()));
        QVERIFY(runs.first().endsWith(u"|Immediate mode comms (Manual)"_s));
        QCOMPARE(fixture.Server().RequestsOf(u"VQ3Enquiry"_s).size(), serverUp ? 1 : 0);
    }

    // With the import automated, Send & Receive imports first. A link at
    // "Archive" to another folder, holding a file of the import file's name
    // and a test file of its own, is not followed: that folder stays byte
    // for byte and mode for mode, the import file stays in its folder,
    // nothing is sent, and the box names the file every run now stops at
    // and the way out.
    void manualRunLeavesALinkedArchiveAlone()
    {
        LinkSettings settings;
        settings.automateImport = true;
        TransmissionFixture fixture(RunningMode::Interactive, settings);
        InstallImportExportSteps();
        fixture.Server().State().SetAutoRespond(true);
        fixture.AddWaitingEnquiry(u"AB12CDE"_s, u"REF1"_s);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString file = folder.filePath(u"VQ3RUN.IMP"_s);
        const QByteArray imported = "CD15ABC,20240315,IMP1\r\n";
        WriteFileContents(file, imported);
        WriteFileContents(elsewhere.filePath(u"VQ3RUN.IMP"_s), "another enquirer's file\r\n");
        WriteFileContents(elsewhere.filePath(u"ZLQTEST.$$$"_s), "its own test file\r\n");
        QCOMPARE(::chmod(QFile::encodeName(elsewhere.filePath(u"VQ3RUN.IMP"_s)).constData(), 0604),
                 0);
        const QString archive = folder.filePath(u"Archive"_s);
        QVERIFY(QFile::link(elsewhere.path(), archive));
        const QStringList before = FolderState(elsewhere.path());
        Screen screen(fixture);
        screen.Open();
        // After the screen has loaded the user afresh.
        fixture.AddImportingEnquirer(u"AB123"_s, u"Acme Parking"_s, folder.path());
        ScriptedMessagePresenter boxes;

        QTest::mouseClick(screen.Button(u"cmdSenRecNow"_s), Qt::LeftButton);

        QCOMPARE(FolderState(elsewhere.path()), before);
        QCOMPARE(FileContents(file), imported);
        QCOMPARE(QFileInfo(archive).symLinkTarget(), elsewhere.path());
        QCOMPARE(fixture.Server().RequestsOf(u"VQ3Enquiry"_s).size(), 0);
        QCOMPARE(boxes.Boxes().size(), 1);
        const QString stuck = u"VQ3RUN.IMP was imported, but every import of its folder stops at "
                              "it until it has gone: make Archive a folder this account can "
                              "write (move away what stands at that name), or move the file out "
                              "of its folder. File: "_s
                              + file;
        QCOMPARE(boxes.Boxes().first().text,
                 MessageBoxText(u"Errors and warnings were reported while sending and "
                                "receiving."_s,
                                archive
                                    + u" is a symbolic link, not a folder; it is not followed or "
                                      "used. "_s
                                    + stuck
                                    + u"\r\nYou should view the log from the Main Menu."_s));
        QVERIFY(screen.ConnectionControlsEnabled());
    }

    void manualRunWhoseImportWasCancelled_data()
    {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<bool>("exportFolder");
        QTest::addColumn<QString>("box");
        QTest::addColumn<MsgBoxStyle>("style");
        QTest::newRow("nothing-else")
            << false << true << true << u"Import Cancelled"_s << MsgBoxStyle::Information;
        // The enquirer has no export folder: the run warns that it exported
        // nothing.
        QTest::newRow("sent-with-a-warning")
            << true << true << false
            << MessageBoxText(u"Errors and warnings were reported while sending and "
                              "receiving."_s,
                              u"Import Cancelled\r\nYou should view the log from the Main Menu."_s)
            << MsgBoxStyle::Information;
        QTest::newRow("send-failed")
            << true << false << true
            << MessageBoxText(u"Errors and warnings were reported while sending and "
                              "receiving."_s,
                              SendFailure
                                  + u"\r\nImport Cancelled\r\nYou should view the log from the "
                                    "Main Menu."_s)
            << MsgBoxStyle::Critical;
    }

    // With the import automated, the operator cancels the import in its
    // IMPORTING window: the file stays unread, and the box says the import
    // was cancelled, as the Import button's does, never that the run went
    // well. The run goes on to send an enquiry keyed in, to a server that
    // cannot be reached: the box names that failure first, with the error
    // icon, and the cancel after it; a warning of a run that went well is
    // not hidden by the cancel either.
    void manualRunWhoseImportWasCancelled()
    {
        QFETCH(bool, keyed);
        QFETCH(bool, serverUp);
        QFETCH(bool, exportFolder);
        QFETCH(QString, box);
        QFETCH(MsgBoxStyle, style);
        LinkSettings settings;
        settings.automateImport = true;
        TransmissionFixture fixture(RunningMode::Interactive, settings);
        InstallImportExportSteps();
        fixture.Server().State().SetAutoRespond(true);
        if (keyed)
            fixture.AddWaitingEnquiry(u"AB12CDE"_s, u"REF1"_s);
        if (!serverUp)
            fixture.Server().Stop();
        QTemporaryDir folder;
        const QString file = folder.filePath(u"VQ3RUN.IMP"_s);
        QByteArray waiting;
        for (int line = 0; line < 30000; ++line)
            waiting += "CD15ABC,20240315,IMP" + QByteArray::number(line) + "\r\n";
        WriteFileContents(file, waiting);
        Screen screen(fixture);
        screen.Open();
        fixture.AddImportingEnquirer(u"AB123"_s, u"Acme Parking"_s, folder.path());
        // The run exports through the logged-on user's enquirers.
        QTemporaryDir exports;
        if (exportFolder) {
            for (const auto &enquirer : *CurrentUser->Enquirers())
                enquirer->SetExportFolder(exports.path());
        }
        ScriptedMessagePresenter boxes;
        InstallProgressWindow();
        const auto noWindow = qScopeGuard([] { SetProgressWindowFactory({}); });
        bool cancelled = false;
        WhenModalShown<frmProgress>([&cancelled](frmProgress *window) {
            window->findChild<QPushButton *>(u"CancelBtn"_s)->click();
            cancelled = true;
        });

        QTest::mouseClick(screen.Button(u"cmdSenRecNow"_s), Qt::LeftButton);

        QVERIFY(cancelled);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().text, box);
        QCOMPARE(boxes.Boxes().first().style, style);
        QCOMPARE(FileContents(file), waiting);
        QCOMPARE(
            QueryValue(*CurrentDatabase, "SELECT COUNT(*) FROM VQ3_Enquiries WHERE VRM='CD15ABC'")
                .toInt(),
            0);
        QCOMPARE(fixture.Server().RequestsOf(u"VQ3Enquiry"_s).size(), keyed && serverUp ? 1 : 0);
        QVERIFY(screen.ConnectionControlsEnabled());
    }

    void manualRunCancelledDuringItsImportsWait_data()
    {
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<int>("heldPauses");
        // The program's own wait, at its own pace: a pause is half a second.
        QTest::newRow("held 1 s") << 1 << 2;
        QTest::newRow("cancel 3 s in, held 10 s") << 6 << 20;
    }

    // Another program takes the database as the run's import begins: the
    // import waits under IMPORTING, whose Cancel, clicked through the window
    // system during the wait, stops it there. The file stays unread and
    // nothing of it is stored; the box says the import was cancelled.
    void manualRunCancelledDuringItsImportsWait()
    {
        QFETCH(int, cancelAt);
        QFETCH(int, heldPauses);
        LinkSettings settings;
        settings.automateImport = true;
        TransmissionFixture fixture(RunningMode::Interactive, settings);
        InstallImportExportSteps();
        fixture.Server().State().SetAutoRespond(true);
        QTemporaryDir folder;
        const QString file = folder.filePath(u"VQ3RUN.IMP"_s);
        QByteArray waiting;
        for (int line = 0; line < 5000; ++line)
            waiting += "CD15ABC,20240315,IMP" + QByteArray::number(line) + "\r\n";
        WriteFileContents(file, waiting);
        Screen screen(fixture);
        screen.Open();
        fixture.AddImportingEnquirer(u"AB123"_s, u"Acme Parking"_s, folder.path());
        QTemporaryDir exports;
        for (const auto &enquirer : *CurrentUser->Enquirers())
            enquirer->SetExportFolder(exports.path());
        ScriptedMessagePresenter boxes;
        InstallProgressWindow();
        const auto noWindow = qScopeGuard([] { SetProgressWindowFactory({}); });
        DatabaseHolder holder(CurrentDatabase->Source(), DatabaseHolder::Writer, -1);
        ShortWait wait(*CurrentDatabase, CDataBase::RetryPauseMilliseconds);
        const TakeWhenProgressShows take(holder, [&] {
            wait.At(wait.pauses + cancelAt, [] {
                for (QWidget *window : QApplication::topLevelWidgets())
                    if (window->objectName() == "frmProgress"_L1 && window->isVisible())
                        ClickThroughWindow(window->findChild<QPushButton *>(u"CancelBtn"_s));
            });
            wait.At(wait.pauses + heldPauses, [&] { QVERIFY(holder.ReleaseNow()); });
        });

        QTest::mouseClick(screen.Button(u"cmdSenRecNow"_s), Qt::LeftButton);

        QVERIFY(holder.Held());
        QVERIFY(!wait.progressTexts.isEmpty());
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().text, u"Import Cancelled"_s);
        QCOMPARE(FileContents(file), waiting);
        QCOMPARE(
            QueryValue(*CurrentDatabase, "SELECT COUNT(*) FROM VQ3_Enquiries WHERE VRM='CD15ABC'")
                .toInt(),
            0);
        QVERIFY(screen.ConnectionControlsEnabled());
    }

    void longestStatusStaysOnScreen_data()
    {
        // The longest lines a run writes: a file or a folder of an import
        // it may not read, deep in the folders of another account.
        const QString deep = u"/srv/enquirers/acme-parking-enforcement-services-limited/"
                             "incoming-enquiries-from-the-car-park-management-system/"
                             "awaiting-transmission-to-the-quarn-service"_s;
        QTest::addColumn<QString>("line");
        QTest::newRow("unreadable-file")
            << u"Could not open "_s + deep
                   + u"/VQ3ACMEPARKING20240320.IMP: Permission denied; "
                     "it is not imported, and every run stops here "
                     "until "_s
                   + FileAccessToGive(deep + u"/VQ3ACMEPARKING20240320.IMP"_s);
        QTest::newRow("unreadable-folder")
            << u"Could not open the folder "_s + deep
                   + u": Permission denied; no file of it is imported, and every run stops "
                     "here until "_s
                   + FolderAccessToGive(deep);
    }

    // The line under the frames shows each line of the run as it comes, on
    // a fixed-size window: the longest of them is cut to the window's width
    // (whole in its tooltip), and the window, with its Close and Help
    // buttons, stays inside a screen of 1024x768.
    void longestStatusStaysOnScreen()
    {
        QFETCH(QString, line);
        const QSize screenSize(1024, 768);
        LinkSettings settings;
        settings.automateImport = true;
        TransmissionFixture fixture(RunningMode::Interactive, settings);
        Screen screen(fixture);
        screen.Open();
        ShowWithin(screen.form, screenSize);
        const QRect room(QPoint(0, 0), RoomOnScreen(screenSize));
        QStringList faults;
        QString tip;
        ImportExportSteps steps;
        steps.RunEnquiryFileImport = [&](LogLines &log, TransmissionResults &results) {
            log.AddToLog(LogLines::ErrorLevel, line);
            results.AppendFatalVQ3ImportErrorMessage(line);
            // The run lets the window system work while it waits.
            for (int round = 0; round < 3; ++round) {
                QApplication::sendPostedEvents();
                QApplication::processEvents();
            }
            faults = ScreenFitFaults(screen.form, screenSize);
            for (const QString &name : {u"cmdReturn"_s, u"cmdHelp"_s}) {
                const QWidget *button = screen.Button(name);
                const QRect onScreen(button->mapTo(screen.form, QPoint(0, 0))
                                         + screen.form->geometry().topLeft(),
                                     button->size());
                if (!room.contains(onScreen))
                    faults << name + u" lies outside the screen"_s;
            }
            tip = screen.Control<QLabel>(u"lblCommsOut"_s)->toolTip();
        };
        ImportExportSteps::Install(steps);
        ScriptedMessagePresenter boxes;

        QTest::mouseClick(screen.Button(u"cmdSenRecNow"_s), Qt::LeftButton);

        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QCOMPARE(tip, line);
        QCOMPARE(boxes.Boxes().size(), 1);
        QVERIFY(screen.ConnectionControlsEnabled());
    }

    // While a run goes on (it waits on the server, window messages
    // running), the operator closes the screen through the window manager
    // and clicks its Close button: the screen stays until the run has ended
    // and said how it went.
    void closingDuringARun()
    {
        TransmissionFixture fixture(RunningMode::Interactive);
        fixture.Server().State().SetAutoRespond(true);
        fixture.AddWaitingEnquiry(u"AB12CDE"_s, u"REF1"_s);
        Screen screen(fixture);
        screen.Open();
        ScriptedMessagePresenter boxes;
        // The run has begun once it has disabled the screen's buttons.
        CloseDuringWork operatorCloses(screen.form, u"cmdReturn"_s, [&screen] {
            return !screen.Button(u"cmdSenRecNow"_s)->isEnabled();
        });

        QTest::mouseClick(screen.Button(u"cmdSenRecNow"_s), Qt::LeftButton);

        QVERIFY(operatorCloses.tried);
        QVERIFY(!operatorCloses.closed);
        QVERIFY(screen.form);
        QVERIFY(screen.form->isVisible());
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().text, u"Send and receive ran successfully"_s);
        QCOMPARE(fixture.Server().RequestsOf(u"VQ3Enquiry"_s).size(), 1);
        QCOMPARE(ComRuns().size(), 1);
        QVERIFY(screen.ConnectionControlsEnabled());
    }

    // In scheduler test mode a run writes one line instead of its work,
    // shows no box and holds the screen for five seconds.
    void manualRunInSchedulerTestMode()
    {
        TransmissionFixture fixture(RunningMode::Interactive);
        Screen screen(fixture);
        ApplicationSettings::Instance().SetDebugMode(u"NNNNNN-NNY"_s);
        QList<quint32> waits;
        frmTransmissionControl::SetSchedulerTestWait([&waits](quint32 ms) { waits.append(ms); });
        screen.Open();
        ScriptedMessagePresenter boxes;
        QTest::mouseClick(screen.Button(u"cmdSenRecNow"_s), Qt::LeftButton);
        QVERIFY(boxes.Boxes().isEmpty());
        QCOMPARE(waits, QList<quint32>{5000});
        QCOMPARE(ComRuns(),
                 QStringList{u"Immediate mode comms (Manual)|SCHEDULER TEST MODE - "
                             "DoImportTransmissionAndExport - send and receive button|Immediate "
                             "mode comms (Manual)"_s});
        QVERIFY(fixture.Server().Requests().isEmpty());
    }

    void commsTest_data()
    {
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<MsgBoxAnswer>("answer");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("logShown");
        QTest::newRow("passed") << true << MsgBoxAnswer::Ok
                                << u"Communication test ran successfully"_s << false;
        const QString failed =
            MessageBoxText(u"Communication test failed."_s, u"Would you like to view the log?"_s);
        QTest::newRow("failed-no-log") << false << MsgBoxAnswer::No << failed << false;
        QTest::newRow("failed-log-shown") << false << MsgBoxAnswer::Yes << failed << true;
    }

    void commsTest()
    {
        QFETCH(bool, serverUp);
        QFETCH(MsgBoxAnswer, answer);
        QFETCH(QString, box);
        QFETCH(bool, logShown);
        TransmissionFixture fixture(RunningMode::Interactive);
        if (!serverUp)
            fixture.Server().Stop();
        Screen screen(fixture);
        screen.Open();
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(answer);
        QString shownTitle;
        if (logShown) {
            WhenModalShown<frmTransmissionStatus>([&shownTitle](frmTransmissionStatus *status) {
                shownTitle = status->findChild<QLabel *>(u"lblLogTitle"_s)->text();
                status->reject();
            });
        }
        QTest::mouseClick(screen.Button(u"cmdRunCommsTest"_s), Qt::LeftButton);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().text, box);
        if (!serverUp)
            QCOMPARE(boxes.Boxes().first().defaultButton, 2);
        QCOMPARE(shownTitle.startsWith(u"Quarn Communication Test"_s), logShown);
        QVERIFY(ComRuns().isEmpty());
        QVERIFY(screen.Control<QLabel>(u"lblCommsOut"_s)->text().isEmpty());
    }

    // A ticked schedule runs when due: its own "COMRUN" run, then its last
    // and next run shown and saved.
    void scheduledRun()
    {
        TransmissionFixture fixture(RunningMode::Interactive);
        fixture.Server().State().SetAutoRespond(true);
        Activate(ScheduleNames::SendReceiveExport);
        Screen screen(fixture);
        screen.Open();
        screen.ChooseScheduled();
        QCOMPARE(HelpContextId(screen.Button(u"cmdHelp"_s)), HelpContext::ScheduledConnection);
        QVERIFY(screen.Box(1)->isEnabled() && !screen.Box(0)->isEnabled());
        QCOMPARE(screen.NextRun(1)->text(), u"20/03/2024  11:00"_s);

        screen.Box(1)->click();
        QVERIFY(screen.Timer()->isActive());
        QVERIFY(!screen.ConnectionControlsEnabled());
        QVERIFY(!screen.Button(u"cmdSchSettings(1)"_s)->isEnabled());

        screen.form->tmrCurrentTime_Timer(); // not due yet
        QVERIFY(ComRuns().isEmpty());

        Clock::SetNow(QDateTime(QDate(2024, 3, 20), QTime(11, 0, 1)));
        screen.form->tmrCurrentTime_Timer();
        QCOMPARE(ComRuns().size(), 1);
        QVERIFY(ComRuns().first().startsWith(u"Immediate mode comms (Scheduled)|"_s));
        QCOMPARE(fixture.Server().RequestsOf(u"VQ7AvailableRequest"_s).size(), 1);
        QCOMPARE(screen.LastRan(1)->text(), u"20/03/2024  11:00"_s);
        QVERIFY(!ShowsFailedRun(screen.LastRan(1)));
        QCOMPARE(screen.NextRun(1)->text(), u"20/03/2024  12:00"_s);
        QVERIFY(screen.RetryLabel(1)->isHidden());
        QVERIFY(screen.Timer()->isActive());
        QVERIFY(screen.Control<QLabel>(u"lblCommsOut"_s)->text().isEmpty());
        const MiniScheduler saved = Stored(ScheduleNames::SendReceiveExport);
        QCOMPARE(saved.LastRunDateTime(), QDateTime(QDate(2024, 3, 20), QTime(11, 0, 1)));
        QCOMPARE(saved.NextRunDateTime(), QDateTime(QDate(2024, 3, 20), QTime(12, 0)));

        // Unticking stops the timer and gives the controls back.
        screen.Box(1)->click();
        QVERIFY(!screen.Timer()->isActive());
        QVERIFY(screen.ConnectionControlsEnabled());
    }

    // A failed run is retried five minutes after its start, with the retry
    // label shown and the last run in red, until a run succeeds.
    void failedRunIsRetried()
    {
        TransmissionFixture fixture(RunningMode::Interactive);
        fixture.Server().State().SetAutoRespond(true);
        fixture.Server().Stop();
        Activate(ScheduleNames::SendReceiveImportAndExport);
        Screen screen(fixture);
        screen.Open();
        screen.ChooseScheduled();
        screen.Box(0)->click();
        Clock::SetNow(QDateTime(QDate(2024, 3, 20), QTime(11, 2)));
        ScriptedMessagePresenter boxes;
        screen.form->tmrCurrentTime_Timer();
        QVERIFY(boxes.Boxes().isEmpty());
        QVERIFY(screen.RetryLabel(0)->isVisible());
        QCOMPARE(screen.RetryLabel(0)->text(),
                 u"The last run reported errors or warnings.  Retrying in 5 mins from the last "
                 "run."_s);
        QVERIFY(ShowsFailedRun(screen.LastRan(0)));
        QCOMPARE(screen.NextRun(0)->text(), u"20/03/2024  11:07"_s);
        QCOMPARE(Stored(ScheduleNames::SendReceiveImportAndExport).NextRunDateTime(),
                 QDateTime(QDate(2024, 3, 20), QTime(11, 7)));

        fixture.Server().Start();
        fixture.Link().Configure({});
        fixture.Link().UseStoredAccount();
        Clock::SetNow(QDateTime(QDate(2024, 3, 20), QTime(11, 7, 1)));
        screen.form->tmrCurrentTime_Timer();
        QVERIFY(screen.RetryLabel(0)->isHidden());
        QVERIFY(!ShowsFailedRun(screen.LastRan(0)));
        QCOMPARE(screen.NextRun(0)->text(), u"20/03/2024  12:00"_s);
        QCOMPARE(ComRuns().size(), 2);
    }

    // Both schedules due in one tick run one after the other, each in its
    // own run; an error saving the first does not keep the second from
    // running.
    void bothDueInOneTick()
    {
        TransmissionFixture fixture(RunningMode::Interactive);
        fixture.Server().State().SetAutoRespond(true);
        Activate(ScheduleNames::SendReceiveImportAndExport);
        Activate(ScheduleNames::SendReceiveExport);
        Screen screen(fixture);
        screen.Open();
        screen.ChooseScheduled();
        screen.Box(0)->click();
        screen.Box(1)->click();
        // Another computer changes the first row behind the screen's back.
        MiniScheduler elsewhere = Stored(ScheduleNames::SendReceiveImportAndExport);
        elsewhere.SetLastTime(u"17:00"_s);
        elsewhere.Apply();

        Clock::SetNow(QDateTime(QDate(2024, 3, 20), QTime(11, 0, 1)));
        ScriptedMessagePresenter boxes;
        screen.form->tmrCurrentTime_Timer();
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().text,
                 MessageBoxText(u"Error reported while running the immediate scheduler:"_s,
                                u"Concurrency prevented update."_s));
        QCOMPARE(ComRuns().size(), 2);
        QCOMPARE(Stored(ScheduleNames::SendReceiveExport).NextRunDateTime(),
                 QDateTime(QDate(2024, 3, 20), QTime(12, 0)));
        QVERIFY(screen.Timer()->isActive());
    }

    // Unticking the boxes while a scheduled run goes leaves the controls
    // disabled until the tick ends, so no second run can start.
    void controlsStayDisabledUntilTheTickEnds()
    {
        TransmissionFixture fixture(RunningMode::Interactive);
        Activate(ScheduleNames::SendReceiveExport);
        Screen screen(fixture);
        ApplicationSettings::Instance().SetDebugMode(u"NNNNNN-NNY"_s);
        bool enabledDuringRun = true;
        frmTransmissionControl::SetSchedulerTestWait([&](quint32) {
            screen.Box(1)->setChecked(false);
            enabledDuringRun = screen.Button(u"cmdSenRecNow"_s)->isEnabled();
        });
        screen.Open();
        screen.ChooseScheduled();
        screen.Box(1)->click();
        Clock::SetNow(QDateTime(QDate(2024, 3, 20), QTime(11, 0, 1)));
        screen.form->tmrCurrentTime_Timer();
        QVERIFY(!enabledDuringRun);
        QVERIFY(screen.ConnectionControlsEnabled());
        QVERIFY(!screen.Timer()->isActive());
        QCOMPARE(ComRuns(),
                 QStringList{u"Immediate mode comms (Scheduled)|SCHEDULER TEST MODE - "
                             "DoTransmissionAndExport|Immediate mode comms (Scheduled)"_s});
    }

    // The settings of a stopped schedule: reloaded, edited, saved; a
    // schedule made active can then be ticked.
    void settingsMakeAScheduleActive()
    {
        TransmissionFixture fixture(RunningMode::Interactive);
        Screen screen(fixture);
        screen.Open();
        screen.ChooseScheduled();
        QVERIFY(!screen.Box(0)->isEnabled());
        WhenModalShown<frmSchedulerProps>([](frmSchedulerProps *props) {
            QCOMPARE(props->findChild<QGroupBox *>(u"fraOptions"_s)->title(),
                     u"Import and Export Scheduler"_s);
            auto *list = props->findChild<QComboBox *>(u"cboSchRunAt"_s);
            list->setCurrentIndex(1);
            emit list->activated(1);
            props->findChild<QPushButton *>(u"cmdOk"_s)->click();
        });
        screen.Button(u"cmdSchSettings(0)"_s)->click();
        QVERIFY(screen.Box(0)->isEnabled());
        QCOMPARE(Stored(ScheduleNames::SendReceiveImportAndExport).RunAtID(), 2);
        // The shipped row: working days at 08:00 and 18:00.
        QCOMPARE(screen.NextRun(0)->text(), u"20/03/2024 18:00"_s);
    }

    // A schedule whose row holds no next run (as the conversion of the
    // predecessor's schedules leaves it) is given one from its rule after
    // its settings, whether they were cancelled or confirmed unchanged, and
    // runs when it is due.
    void settingsGiveAScheduleWithoutNextRunItsNext_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancel") << false;
        QTest::newRow("ok-without-a-change") << true;
    }

    void settingsGiveAScheduleWithoutNextRunItsNext()
    {
        QFETCH(bool, confirm);
        TransmissionFixture fixture(RunningMode::Interactive);
        fixture.Server().State().SetAutoRespond(true);
        Activate(ScheduleNames::SendReceiveExport);
        QVERIFY(!Stored(ScheduleNames::SendReceiveExport).NextRunDateTime().isValid());
        Screen screen(fixture);
        screen.Open();
        screen.ChooseScheduled();
        WhenModalShown<frmSchedulerProps>([confirm](frmSchedulerProps *props) {
            if (!confirm) {
                props->findChild<QPushButton *>(u"cmdCancel"_s)->click();
                return;
            }
            // Choosing the same run mode again is no change, but lets OK close.
            auto *list = props->findChild<QComboBox *>(u"cboSchRunAt"_s);
            emit list->activated(list->currentIndex());
            props->findChild<QPushButton *>(u"cmdOk"_s)->click();
        });
        screen.Button(u"cmdSchSettings(1)"_s)->click();
        QCOMPARE(screen.NextRun(1)->text().simplified(), u"20/03/2024 11:00"_s);

        screen.Box(1)->click();
        Clock::SetNow(QDateTime(QDate(2024, 3, 20), QTime(11, 0)));
        screen.form->tmrCurrentTime_Timer();
        QVERIFY(ComRuns().isEmpty());
        Clock::SetNow(QDateTime(QDate(2024, 3, 20), QTime(11, 0, 1)));
        screen.form->tmrCurrentTime_Timer();
        QCOMPARE(ComRuns().size(), 1);
        QCOMPARE(Stored(ScheduleNames::SendReceiveExport).NextRunDateTime(),
                 QDateTime(QDate(2024, 3, 20), QTime(12, 0)));
    }

    // A schedule without its row is reported and can be neither ticked nor
    // set; nothing is inserted for it.
    void missingSchedule()
    {
        TransmissionFixture fixture(RunningMode::Interactive);
        CurrentDatabase->ExecuteUpdate("DELETE FROM SCHEDULER WHERE ScheduleID='HEXCIM'");
        Screen screen(fixture);
        ScriptedMessagePresenter boxes;
        screen.Open();
        QCOMPARE(boxes.Boxes().size(), 1);
        QVERIFY(boxes.Boxes().first().text.startsWith(
            u"The schedule HEXCIM is missing from the database."_s));
        QVERIFY(!screen.Box(1)->isEnabled());
        QVERIFY(!screen.Button(u"cmdSchSettings(1)"_s)->isEnabled());
        QVERIFY(screen.Box(0)->isHidden() || !screen.Box(0)->isChecked());
        screen.form->tmrCurrentTime_Timer();
        QCOMPARE(TableRows(*CurrentDatabase, "SCHEDULER"), 4);
    }

    void closing()
    {
        TransmissionFixture fixture(RunningMode::Interactive);
        Activate(ScheduleNames::SendReceiveExport);
        Screen screen(fixture);
        screen.Open();
        screen.ChooseScheduled();
        screen.Box(1)->click();
        ScriptedMessagePresenter boxes;
        screen.form->close();
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().text, u"Please stop the scheduler before closing."_s);
        QVERIFY(screen.form->isVisible());
        QTest::keyClick(screen.form, Qt::Key_Escape); // Close is disabled
        QVERIFY(screen.form->isVisible());

        screen.Box(1)->click();
        QTest::keyClick(screen.form, Qt::Key_Escape);
        QVERIFY(!IsFormLoaded(u"frmTransmissionControl"_s));
        QVERIFY(screen.menu.isVisible());
    }
};

QUARN_TEST_MAIN(tst_frmTransmissionControl)
#include "tst_frmTransmissionControl.moc"

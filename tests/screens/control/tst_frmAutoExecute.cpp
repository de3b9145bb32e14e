/*
 * Drives the unattended scheduler screen through its real form against a test database and a test
 * server, then checks the run log, the stored schedules and what the controls show. A test builds
 * a TransmissionFixture, switches schedules on in the database, creates a Screen and opens it, in
 * that order, because the form picks up its schedules and mode while opening. Time passes only by
 * setting Clock, and a tick is made by calling the timer's handler directly, so no test waits for
 * real time. The current user, the application settings, the help file and the message sink are
 * global, so the helper classes set them up on construction and put back most of them on
 * destruction.
 */
#include "FreshDatabase.h"
#include "ModalDriver.h"
#include "RecordQueries.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TransmissionFixture.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/FormRegistry.h"
#include "platform/Clock.h"
#include "printing/HHelper.h"
#include "printing/HelpConstants.h"
#include "reference/User.h"
#include "screens/control/ControlForms.h"
#include "screens/control/MiniScheduler.h"
#include "screens/control/ScheduleRows.h"
#include "screens/control/frmAutoExecute.h"
#include "screens/control/frmCloseAutoExecute.h"
#include "screens/control/frmSchedulerProps.h"
#include "screens/control/frmTransmissionStatus.h"
#include "store/CDataBase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The fixture's clock: Wednesday 20 March 2024, 10:15:30.
const QDateTime Now = TransmissionFixture::Now;

// A time on the fixture's own date, so Today(11, 0, 1) is 20 March 2024, 11:00:01, whatever the
// real date is.
QDateTime Today(int hour, int minute, int second = 0)
{
    return QDateTime(Now.date(), QTime(hour, minute, second));
}

// Every "AUTOEXEC" run in the database, its lines' texts joined by "|".
QStringList AutoExecRuns()
{
    // The inner query sorts by LogId so that the lines are joined in the order they were written.
    // One string comes back per run, so the list's size is the number of runs.
    return QueryColumn(*CurrentDatabase,
                       "SELECT group_concat(Event_Text, '|') FROM (SELECT Run_Number, Event_Text "
                       "FROM Transmission_Log WHERE ProcessCode='AUTOEXEC' ORDER BY LogId) "
                       "GROUP BY Run_Number ORDER BY Run_Number");
}

// The expected form of a run with a single line of its own: the title opens and closes the run, so
// Run("T", "x") gives "T|x|T".
QString Run(const QString &title, const QString &line)
{
    return title + u"|"_s + line + u"|"_s + title;
}

const QString Scheduled = u"Scheduled execution in AutoExecute"_s;

// A schedule switched on: every day, on the hour from 08:00 to 18:00.
void Activate(const QString &scheduleID)
{
    MiniScheduler schedule;
    schedule.SetDataSource(CurrentDatabase);
    schedule.SetScheduleID(scheduleID);
    schedule.Load();
    schedule.SetRunAtID(2);
    schedule.SetDaysToRun(u"1111111"_s);
    // With the clock at 10:15:30 the next hourly slot is 11:00, the due time that the tests built
    // on this helper expect.
    schedule.SetEvery60Mins(true);
    schedule.SetFirstTime(u"08:00"_s);
    schedule.SetLastTime(u"18:00"_s);
    schedule.Apply();
}

// Reads the row afresh, so a check on the result tests what was saved and not what the form holds
// in memory. The copy can also be changed and applied to play a second editor.
MiniScheduler Stored(const QString &scheduleID)
{
    MiniScheduler schedule;
    schedule.SetDataSource(CurrentDatabase);
    schedule.SetScheduleID(scheduleID);
    schedule.Load();
    return schedule;
}

// Keeps the row order, so comparing with an expected list checks the order of the lines as well as
// their text.
QStringList Lines(const QListWidget *list)
{
    QStringList lines;
    for (int row = 0; row < list->count(); ++row)
        lines.append(list->item(row)->text());
    return lines;
}

// The boxes of the automatic running mode, which go to the log.
class LoggedBoxes
{
public:
    // The sink holds a pointer to this object, so create it before the step whose boxes matter and
    // keep it in place until that step is done.
    LoggedBoxes()
    {
        SetMessageLogSink(
            [this](const MessageBoxRequest &box, MsgBoxAnswer) { texts.append(box.text); });
    }
    // Without this the global sink would go on calling into a destroyed object.
    ~LoggedBoxes() { SetMessageLogSink({}); }
    QStringList texts;
};

// The screen as the unattended log-on opens it, for the scheduler user.
class Screen
{
public:
    // Prepares the global state but leaves the form unopened, so a test can still change a
    // setting, such as immediate execution, before calling Open.
    explicit Screen(TransmissionFixture &fixture, bool schedulerTestMode = true)
    {
        CurrentUser = std::make_shared<User>();
        CurrentUser->SetDataSource(CurrentDatabase);
        CurrentUser->LoadByUserName(u"AUTOEXECUTE"_s);
        fixture.Link().UseStoredAccount();
        ApplicationSettings &settings = ApplicationSettings::Instance();
        // The settings are one shared instance that outlives a test, so both flags are cleared
        // here to keep an earlier test's choice out of this one.
        settings.SetIsInAutoExecuteModeImmediateExecute(false);
        settings.SetCameFromAutoExecute(false);
        // With this value a run only writes its "SCHEDULER TEST MODE" line. Tests that pass false
        // get real runs, which try to reach the server.
        if (schedulerTestMode)
            settings.SetDebugMode(u"NNNNNN-NNY"_s);
        RegisterControlForms();
        HHelper::Instance().SetHelpFile(u"Quarn.qch"_s);
    }
    // Closes the form if the test has not already done so, then resets the shared settings and the
    // help file for the next test.
    ~Screen()
    {
        // A test may have shut the screen down itself; the QPointer is null once the form is
        // destroyed, so it is not unloaded twice.
        if (form)
            UnloadForm(form);
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.SetDebugMode(u"NNNNNNNNN"_s);
        settings.SetIsInAutoExecuteModeImmediateExecute(false);
        HHelper::Instance().SetHelpFile(QString());
    }
    void Open()
    {
        form = qobject_cast<frmAutoExecute *>(LoadForm(u"frmAutoExecute"_s));
        // Start-up work happens in this call, including the whole of an immediate run, so anything
        // that affects it must be set beforehand. The form is tested again afterwards because it
        // may be destroyed during the call.
        form->InitialiseForm();
        if (form)
            form->show();
    }
    // Finds a control by its object name, at any depth. A wrong name aborts the whole test program
    // through qFatal, so callers can use the result without a null check.
    template<class T>
    T *Control(const QString &name)
    {
        T *control = form->findChild<T *>(name);
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }
    // Rows follow the order of the schedules: 0 is ImportAndExport, 1 is Export and 2 is
    // Maintenance. The other row helpers use the same numbers.
    QCheckBox *Box(int row) { return Control<QCheckBox>(u"chkScheduler(%1)"_s.arg(row)); }
    QPushButton *Settings(int row)
    {
        return Control<QPushButton>(u"cmdSchSettings(%1)"_s.arg(row));
    }
    QLineEdit *LastRan(int row) { return Control<QLineEdit>(u"txtLastRan(%1)"_s.arg(row)); }
    QLineEdit *NextRun(int row) { return Control<QLineEdit>(u"txtNextRun(%1)"_s.arg(row)); }
    QStringList ExecutionList() { return Lines(Control<QListWidget>(u"lstExecutionLog"_s)); }
    QTimer *Timer() { return form->findChild<QTimer *>(u"tmrCurrentTime"_s); }

    QPointer<frmAutoExecute> form;
};

} // namespace

// Qt Test runs the private slots as separate tests, and exitChoices_data supplies the rows for
// exitChoices. Tests that need a database or a form build their own fixture, so they do not depend
// on each other's order.
class tst_frmAutoExecute : public QObject
{
    Q_OBJECT

private slots:
    void executionListTimes()
    {
        const QDateTime time(QDate(2024, 3, 20), QTime(9, 5, 7));
        const QString line = ExecutionLogLine(time, u"Sending"_s);
        QCOMPARE(line, u"20/03/24 09:05:07 Sending"_s);
        // The line has to be readable back into the same time, to the second, since the age of an
        // entry can only be told from its text.
        QCOMPARE(ExecutionLogLineTime(line), time);
        QVERIFY(!ExecutionLogLineTime(u"Log cleared"_s).isValid());
    }

    // The shipped schedules are off: unticked boxes that can be ticked and
    // settings that can be opened; the timer polls from the start.
    void opens()
    {
        TransmissionFixture fixture;
        Screen screen(fixture);
        screen.Open();
        QCOMPARE(screen.form->windowTitle(), u"QUARN - AUTOEXECUTION"_s);
        QVERIFY(screen.form->windowState() & Qt::WindowMinimized);
        QCOMPARE(screen.Control<QLabel>(u"lblScheduledConnections"_s)->text(),
                 u"Scheduled Connections (AUTOEXECUTE)"_s);
        QVERIFY(screen.Control<QLabel>(u"lblTestMode"_s)->isHidden());
        QCOMPARE(HelpContextId(screen.form), HelpContext::AutoExecution);
        QVERIFY(screen.Timer()->isActive());
        for (int row = 0; row < 3; ++row) {
            QVERIFY(!screen.Box(row)->isChecked() && screen.Box(row)->isEnabled());
            QVERIFY(screen.Settings(row)->isEnabled());
            QVERIFY(screen.NextRun(row)->text().isEmpty());
        }
        QCOMPARE(screen.Box(0)->text(),
                 u"Import and send enquiries,receive and export outstanding responses and "
                 "debits"_s);
        // A tick with every schedule off must leave the log without a run.
        screen.form->tmrCurrentTime_Timer();
        QVERIFY(AutoExecRuns().isEmpty());
    }

    // Due schedules run in their order, each in its own run, and what the
    // runs report reaches the execution list; the next runs are saved.
    void dueSchedulesRunInOrder()
    {
        TransmissionFixture fixture;
        for (const QString &name :
             {ScheduleNames::ImportAndExport, ScheduleNames::Export, ScheduleNames::Maintenance})
            Activate(name);
        Screen screen(fixture);
        screen.Open();
        // A ticked schedule has its settings locked; they open up again once the box is unticked.
        for (int row = 0; row < 3; ++row) {
            QVERIFY(screen.Box(row)->isChecked());
            QVERIFY(!screen.Settings(row)->isEnabled());
            QCOMPARE(screen.NextRun(row)->text(), u"20/03/2024  11:00"_s);
        }
        // One second past the slot, because a schedule is not yet due at the exact time of its
        // next run.
        Clock::SetNow(Today(11, 0, 1));
        screen.form->tmrCurrentTime_Timer();
        QCOMPARE(
            AutoExecRuns(),
            (QStringList{Run(Scheduled, u"SCHEDULER TEST MODE - DoImportTransmissionAndExport"_s),
                         Run(Scheduled, u"SCHEDULER TEST MODE - DoTransmissionAndExport"_s),
                         Run(Scheduled, u"SCHEDULER TEST MODE - TableMaintenance"_s)}));
        QCOMPARE(
            screen.ExecutionList(),
            (QStringList{u"20/03/24 11:00:01 SCHEDULER TEST MODE - DoImportTransmissionAndExport"_s,
                         u"20/03/24 11:00:01 SCHEDULER TEST MODE - DoTransmissionAndExport"_s,
                         u"20/03/24 11:00:01 SCHEDULER TEST MODE - TableMaintenance"_s}));
        for (int row = 0; row < 3; ++row) {
            // The screen shows whole minutes, so a run at 11:00:01 reads 11:00. The stored value
            // checked below keeps the seconds.
            QCOMPARE(screen.LastRan(row)->text(), u"20/03/2024  11:00"_s);
            QCOMPARE(screen.NextRun(row)->text(), u"20/03/2024  12:00"_s);
            QVERIFY(!ShowsFailedRun(screen.LastRan(row)));
        }
        QCOMPARE(Stored(ScheduleNames::Maintenance).NextRunDateTime(), Today(12, 0));
        QCOMPARE(Stored(ScheduleNames::Maintenance).LastRunDateTime(), Today(11, 0, 1));
        QVERIFY(screen.Timer()->isActive());
        QVERIFY(screen.Control<QPushButton>(u"cmdExit"_s)->isEnabled());

        // An unticked schedule is stopped.
        screen.Box(2)->click();
        QVERIFY(screen.Settings(2)->isEnabled());
        Clock::SetNow(Today(12, 0, 1));
        screen.form->tmrCurrentTime_Timer();
        // Three runs from 11:00 plus two from 12:00; the stopped maintenance adds none.
        QCOMPARE(AutoExecRuns().size(), 5);
    }

    // A run with a fatal error is retried five minutes after its start,
    // without a box, and the schedules after it still run; maintenance
    // always counts as a success.
    void failedRunIsRetried()
    {
        TransmissionFixture fixture;
        // With the server stopped and test mode off, the import run fails on a real connection
        // attempt, while maintenance still succeeds.
        fixture.Server().Stop();
        Activate(ScheduleNames::ImportAndExport);
        Activate(ScheduleNames::Maintenance);
        Screen screen(fixture, false);
        screen.Open();
        // Two minutes late on purpose, to tell the start of the run from the time it was due: the
        // retry falls at 11:02 + 5 = 11:07, not at 11:05.
        Clock::SetNow(Today(11, 2));
        LoggedBoxes boxes;
        screen.form->tmrCurrentTime_Timer();
        QCOMPARE(boxes.texts.size(), 0);
        const QStringList runs = AutoExecRuns();
        QCOMPARE(runs.size(), 2);
        QVERIFY(ShowsFailedRun(screen.LastRan(0)));
        QCOMPARE(screen.NextRun(0)->text(), u"20/03/2024  11:07"_s);
        QCOMPARE(Stored(ScheduleNames::ImportAndExport).NextRunDateTime(), Today(11, 7));
        QVERIFY(!ShowsFailedRun(screen.LastRan(2)));
        // A successful run goes back to the hourly slots, even though it started at 11:02.
        QCOMPARE(screen.NextRun(2)->text(), u"20/03/2024  12:00"_s);
        // Information, warning and error lines reach the execution list; the
        // start, end and detail lines do not.
        const QStringList listed = screen.ExecutionList();
        QVERIFY(listed.contains(
            u"20/03/24 11:02:00 OX001:Connection to QUARN service failed (Connection refused)"_s));
        QVERIFY(listed.contains(u"20/03/24 11:02:00 0 Log lines removed"_s));
        QVERIFY(!listed.join(u"\n"_s).contains(Scheduled));

        // Not before the retry time; at it, again.
        Clock::SetNow(Today(11, 7));
        screen.form->tmrCurrentTime_Timer();
        QCOMPARE(AutoExecRuns().size(), 2);
        Clock::SetNow(Today(11, 7, 1));
        screen.form->tmrCurrentTime_Timer();
        // The third run is the retry alone, as maintenance is not due until 12:00.
        QCOMPARE(AutoExecRuns().size(), 3);
    }

    // An error handling a schedule is reported and ends the tick: the
    // schedule stays due, later schedules wait for the next tick.
    void errorEndsTheTick()
    {
        TransmissionFixture fixture;
        Activate(ScheduleNames::ImportAndExport);
        Activate(ScheduleNames::Export);
        Screen screen(fixture);
        screen.Open();
        // Changes the row behind the open screen's back. The screen still holds the older copy, so
        // its own save after the run is refused as a concurrent update.
        MiniScheduler elsewhere = Stored(ScheduleNames::ImportAndExport);
        elsewhere.SetLastTime(u"17:00"_s);
        elsewhere.Apply();
        Clock::SetNow(Today(11, 0, 1));
        LoggedBoxes boxes;
        screen.form->tmrCurrentTime_Timer();
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.texts.first(),
                 MessageBoxText(u"Error reported while running the scheduler:"_s,
                                u"Concurrency prevented update."_s));
        // The run itself took place and was logged; it was saving the schedule afterwards that
        // failed. Export, next in order, was never reached.
        QCOMPARE(AutoExecRuns().size(), 1);
        QVERIFY(Stored(ScheduleNames::Export).LastRunDateTime().isNull());
        QVERIFY(screen.Timer()->isActive());
    }

    // Lines older than a day go after the next run, not before.
    void executionListIsPruned()
    {
        TransmissionFixture fixture;
        Activate(ScheduleNames::Export);
        Screen screen(fixture);
        screen.Open();
        Clock::SetNow(Today(11, 0, 1));
        screen.form->tmrCurrentTime_Timer();
        QCOMPARE(screen.ExecutionList().size(), 1);
        // Stopped, the schedule runs nothing, so nothing is pruned.
        screen.Box(1)->click();
        // The listed line dates from 11:00:01 the day before, so it is now just over 25 hours old
        // and past the one-day limit.
        Clock::SetNow(QDateTime(Now.date().addDays(1), QTime(12, 0, 5)));
        screen.form->tmrCurrentTime_Timer();
        QCOMPARE(screen.ExecutionList().size(), 1);
        // Ticked again, the schedule is due on the next tick. That run adds its own line and
        // yesterday's goes, so the list again holds one.
        screen.Box(1)->click();
        screen.form->tmrCurrentTime_Timer();
        QCOMPARE(screen.ExecutionList(),
                 QStringList{u"21/03/24 12:00:05 SCHEDULER TEST MODE - DoTransmissionAndExport"_s});
    }

    // Immediate execution: one run inside InitialiseForm, no timer.
    void immediateRunInSchedulerTestMode()
    {
        TransmissionFixture fixture;
        Activate(ScheduleNames::ImportAndExport);
        Screen screen(fixture);
        // Has to stand between the constructor, which clears the flag, and Open, which acts on it.
        ApplicationSettings::Instance().SetIsInAutoExecuteModeImmediateExecute(true);
        screen.Open();
        // The schedule that is switched on gets no run of its own; the immediate run is the only
        // one logged.
        QCOMPARE(AutoExecRuns(),
                 QStringList{Run(u"Immediate execution in AutoExecute"_s,
                                 u"SCHEDULER TEST MODE - Immediate Execution"_s)});
        QVERIFY(!screen.Timer()->isActive());
        QCOMPARE(LastImmediateRunOutcome(), ImmediateRunOutcome::Succeeded);
    }

    // A failed immediate run leaves the maintenance out and counts as failed.
    void failedImmediateRun()
    {
        TransmissionFixture fixture;
        fixture.Server().Stop();
        Screen screen(fixture, false);
        ApplicationSettings::Instance().SetIsInAutoExecuteModeImmediateExecute(true);
        screen.Open();
        const QStringList runs = AutoExecRuns();
        QCOMPARE(runs.size(), 1);
        // The log lines are joined in the order written, so the title that opens the run comes
        // first.
        QVERIFY(runs.first().startsWith(u"Immediate execution in AutoExecute|"_s));
        QVERIFY(!runs.first().contains(u"Table Maintenance"_s));
        QCOMPARE(LastImmediateRunOutcome(), ImmediateRunOutcome::Failed);
    }

    // The number is the index of the optClose button that the test picks in the closing dialog.
    void exitChoices_data()
    {
        QTest::addColumn<int>("option");
        QTest::newRow("shut-down") << 0;
        QTest::newRow("manual-mode") << 1;
        QTest::newRow("cancel") << 2;
    }

    void exitChoices()
    {
        QFETCH(int, option);
        TransmissionFixture fixture;
        Screen screen(fixture);
        screen.Open();
        // The dialog is modal and blocks the key press below until it closes, so the code that
        // answers it must be set up first.
        WhenModalShown<frmCloseAutoExecute>([option](frmCloseAutoExecute *dialog) {
            dialog->findChild<QRadioButton *>(u"optClose(%1)"_s.arg(option))->click();
            dialog->findChild<QPushButton *>(u"cmdClose"_s)->click();
        });
        QTest::keyClick(screen.form, Qt::Key_Escape);
        QCOMPARE(IsFormLoaded(u"frmAutoExecute"_s), option == 2);
        QCOMPARE(IsFormLoaded(u"frmLogon"_s), option == 1);
        const ApplicationSettings &settings = ApplicationSettings::Instance();
        QCOMPARE(settings.CameFromAutoExecute(), option == 1);
        QCOMPARE(settings.IsInAutoExecuteMode(), option != 1);
        // Switching to manual mode is logged as a run with nothing between its opening and closing
        // line, so the same text appears twice. The other two choices log nothing.
        QCOMPARE(AutoExecRuns(),
                 option == 1 ? QStringList{u"Autoexecute user switched to INTERACTIVE mode|"
                                           "Autoexecute user switched to INTERACTIVE mode"_s}
                             : QStringList());
        // Only after a cancel is there still a form to ask for its timer.
        if (option == 2)
            QVERIFY(screen.Timer()->isActive());
        // Manual mode leaves the log-on form open, and it would otherwise still be loaded when the
        // next test starts.
        UnloadForm(FindLoadedForm(u"frmLogon"_s));
    }

    // The window's close control asks as Exit does; closed by its own
    // close control the dialog means "go on".
    void closeControlAsksToo()
    {
        TransmissionFixture fixture;
        Screen screen(fixture);
        screen.Open();
        WhenModalShown<frmCloseAutoExecute>([](frmCloseAutoExecute *dialog) {
            // Shut-down is selected but never confirmed with the dialog's button, so closing the
            // dialog must not carry it out.
            dialog->findChild<QRadioButton *>(u"optClose(0)"_s)->click();
            dialog->close();
        });
        screen.form->close();
        QVERIFY(IsFormLoaded(u"frmAutoExecute"_s));
        QVERIFY(screen.Timer()->isActive());
    }

    // Confirming the settings dialog writes the schedule to the database straight away and
    // refreshes the row's next run, without switching the schedule on.
    void settingsAreSavedAtOnce()
    {
        TransmissionFixture fixture;
        Screen screen(fixture);
        screen.Open();
        WhenModalShown<frmSchedulerProps>([](frmSchedulerProps *props) {
            QCOMPARE(props->findChild<QGroupBox *>(u"fraOptions"_s)->title(),
                     u"Maintenance Scheduler"_s);
            auto *list = props->findChild<QComboBox *>(u"cboSchRunAt"_s);
            list->setCurrentIndex(1);
            // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex,
            // so the signal is sent by hand to make the form react.
            emit list->activated(1);
            props->findChild<QPushButton *>(u"cmdOk"_s)->click();
        });
        screen.Settings(2)->click();
        // The second entry, index 1, is stored as 2.
        QCOMPARE(Stored(ScheduleNames::Maintenance).RunAtID(), 2);
        // The shipped maintenance time: every night at 02:00.
        QCOMPARE(screen.NextRun(2)->text(), u"21/03/2024 02:00"_s);
        QVERIFY(screen.Box(2)->isEnabled() && !screen.Box(2)->isChecked());
    }

    void missingSchedule()
    {
        TransmissionFixture fixture;
        // Must come before the screen opens, since the missing row is noticed and reported during
        // opening. For the same reason the box recorder is created ahead of Open.
        CurrentDatabase->ExecuteUpdate("DELETE FROM SCHEDULER WHERE ScheduleID='HMAINT'");
        Screen screen(fixture);
        LoggedBoxes boxes;
        screen.Open();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(
            boxes.texts.first().startsWith(u"The schedule HMAINT is missing from the database."_s));
        // The row stays on the screen but can be neither ticked nor configured, as there is no
        // schedule behind it.
        QVERIFY(!screen.Box(2)->isEnabled() && !screen.Box(2)->isChecked());
        QVERIFY(!screen.Settings(2)->isEnabled());
        QCOMPARE(TableRows(*CurrentDatabase, "SCHEDULER"), 4);
    }

    void logButtonShowsTheMostRecentRun()
    {
        TransmissionFixture fixture;
        Activate(ScheduleNames::Export);
        Screen screen(fixture);
        screen.Open();
        Clock::SetNow(Today(11, 0, 1));
        screen.form->tmrCurrentTime_Timer();
        QString title;
        // The title is copied out while the dialog is up, and reject then ends it; without that
        // the click on the log button would not return.
        WhenModalShown<frmTransmissionStatus>([&title](frmTransmissionStatus *status) {
            title = status->findChild<QLabel *>(u"lblLogTitle"_s)->text();
            status->reject();
        });
        screen.Control<QPushButton>(u"cmdShowLog"_s)->click();
        // The heading joins the run's title with its start time, here to the second.
        QCOMPARE(title, Scheduled + u" 20/03/2024 11:00:01"_s);
        QVERIFY(!IsFormLoaded(u"frmTransmissionStatus"_s));
    }
};

// Supplies the program's entry point for the test class. Since the class with Q_OBJECT is declared
// in a .cpp, its moc output has to be included after it.
QUARN_TEST_MAIN(tst_frmAutoExecute)
#include "tst_frmAutoExecute.moc"

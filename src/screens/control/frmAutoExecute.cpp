/*
 * Runs three schedules unattended from one window, or does a single whole run at start, and logs
 * what it does. InitialiseForm fills the schedule rows and creates the run log, then either does
 * the immediate run or starts the timer. A tick asks the schedules whether one is due and passes
 * due ones through RunScheduleIfDue to ExecuteTask, which works inside a log run; the log's signal
 * brings its lines back to the list on screen. One row number picks the schedule, its controls and
 * its task. The Exit button is disabled during a run, and the closing paths test that state.
 */
#include "screens/control/frmAutoExecute.h"

#include "batch/DatabaseRoutines.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/CrashTestStop.h"
#include "foundation/PreservePointer.h"
#include "foundation/Utils.h"
#include "link/QuarnTransport.h"
#include "link/TransmissionRun.h"
#include "platform/Clock.h"
#include "printing/HHelper.h"
#include "printing/HelpConstants.h"
#include "reference/User.h"
#include "screens/control/ControlArrays.h"
#include "screens/control/MiniScheduler.h"
#include "screens/control/ScheduleRows.h"
#include "screens/control/frmCloseAutoExecute.h"
#include "screens/control/frmSchedulerProps.h"
#include "screens/operator/frmLogon.h"
#include "screens/operator/frmMenu.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/RunErrorEcho.h"
#include "store/TransmissionResults.h"
#include "ui_frmAutoExecute.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include <new>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// The timer is stopped during a tick and started anew after it, so this is the pause between ticks
// and not a fixed beat.
constexpr int TickMilliseconds = 1000;
// The length of "dd/MM/yy HH:mm:ss": 8 for the date, 1 for the space and 8 for the time. It must
// change together with the format in ExecutionLogLine.
constexpr qsizetype ExecutionLogTimeLength = 17;

const QString ProcessCode = u"AUTOEXEC"_s;

struct ScheduleRow
{
    QString scheduleID;
    QString settingsCaption;
};

// The order is tied to the other uses of a row number: row 0 is also Task::ImportAndExport and the
// controls ending in _0, row 2 is Task::Maintenance. Reordering the entries alone would run one
// schedule's work under another's settings.
const std::array<ScheduleRow, 3> &ScheduleRowsOfScreen()
{
    static const std::array<ScheduleRow, 3> rows{
        ScheduleRow{ScheduleNames::ImportAndExport, u"Import and Export Scheduler"_s},
        ScheduleRow{ScheduleNames::Export, u"Export Scheduler"_s},
        ScheduleRow{ScheduleNames::Maintenance, u"Maintenance Scheduler"_s}};
    return rows;
}

// Handed out by reference so that InitialiseForm can write it. The value is static, so it outlives
// the screen and can be read once the window is gone.
ImmediateRunOutcome &ImmediateOutcome()
{
    static ImmediateRunOutcome outcome = ImmediateRunOutcome::NotRun;
    return outcome;
}

QString RunFailedText(const TransmissionResults &results)
{
    const QStringList failures = RunFailures(results);
    // Tells only the first failure; with an empty list the text ends after the colon.
    return u"The run failed: "_s + (failures.isEmpty() ? QString() : failures.first());
}

// What a run whose work is done stored, sent and exported, for the line
// that tells of it should its log not be saved.
QString WorkDoneText(const TransmissionResults &results, bool transmitted, bool maintained)
{
    // A transmission adds three parts and a maintenance one, so an immediate run that did both
    // gives four, joined by "; ". With 2 sent, the first part ends in "imported and stored, 2
    // sent".
    QStringList done;
    if (transmitted)
        done << CountText(u"Vehicle Enquiry"_s, results.VQ3sImported())
                    + u" imported and stored, "_s + QString::number(results.VQ3sSent()) + u" sent"_s
             << CountText(u"Vehicle Response"_s, results.VQ7sReceived())
                    + u" received and stored, "_s + QString::number(results.VQ7sExported())
                    + u" exported"_s
             << CountText(u"Debit Statement"_s, results.DebsReceived())
                    + u" received and stored, "_s + QString::number(results.DebsExported())
                    + u" exported"_s;
    if (maintained)
        done << u"the table maintenance done"_s;
    return done.join(u"; "_s);
}

// What a scheduled run that could not be recorded in its schedule's row
// means for the next one: the row keeps what it held before the run, and a
// start reads the row afresh. dueAsStored: the row itself held the next run
// time that fell due, rather than one reckoned at the start.
QString NotRecordedText(const QString &settingsCaption, bool dueAsStored)
{
    const QString schedule = u"The schedule \""_s + settingsCaption
                             + u"\" keeps the last and next run times it had before this run, "_s;
    if (dueAsStored)
        return schedule
               + u"so Quarn, started again with /autostart, runs it again at once; that run "
                 "does only what this one left, so nothing this run stored, sent or exported "
                 "is done twice."_s;
    return schedule
           + u"which had no next run time, so Quarn, started again with /autostart, reckons "
             "its next run from its days and times, as this start did."_s;
}

QString UserName()
{
    // Gives an empty name while CurrentUser is null.
    return CurrentUser ? CurrentUser->UserName() : QString();
}

} // namespace

QString ExecutionLogLine(const QDateTime &time, const QString &text)
{
    return time.toString(u"dd/MM/yy HH:mm:ss"_s) + QLatin1Char(' ') + text;
}

QDateTime ExecutionLogLineTime(const QString &line)
{
    // Qt reads a two-digit year as 19yy, so "05/03/24" comes back as 1924 and the added century
    // makes it 2024. A line without a readable time at its start gives an invalid value, which
    // PruneExecutionLog passes over.
    const QDateTime read =
        QDateTime::fromString(line.left(ExecutionLogTimeLength), u"dd/MM/yy HH:mm:ss"_s);
    // Two-digit years are of this century, as the lines were written.
    return read.isValid() ? read.addYears(100) : QDateTime();
}

ImmediateRunOutcome LastImmediateRunOutcome()
{
    return ImmediateOutcome();
}

frmAutoExecute::frmAutoExecute(QWidget *owner)
    : QDialog(owner,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                  | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::frmAutoExecute>())
    , m_tmrCurrentTime(new QTimer(this))
{
    ui->setupUi(this);
    // These lists must stay in row order, since the class reaches their controls by row index.
    m_chkScheduler = {ui->chkScheduler_0, ui->chkScheduler_1, ui->chkScheduler_2};
    m_cmdSchSettings = {ui->cmdSchSettings_0, ui->cmdSchSettings_1, ui->cmdSchSettings_2};
    m_txtLastRan = {ui->txtLastRan_0, ui->txtLastRan_1, ui->txtLastRan_2};
    m_txtNextRun = {ui->txtNextRun_0, ui->txtNextRun_1, ui->txtNextRun_2};
    NameControlArrays(this);
    setObjectName(u"frmAutoExecute"_s);
    setWindowIcon(MainWindowIcon());
    // Nobody needs to look at it: it opens minimised.
    setWindowState(Qt::WindowMinimized);
    ui->lblTestMode->setVisible(ApplicationSettings::Instance().RunInTestMode());

    m_tmrCurrentTime->setObjectName(u"tmrCurrentTime"_s);
    m_tmrCurrentTime->setInterval(TickMilliseconds);
    connect(m_tmrCurrentTime, &QTimer::timeout, this, &frmAutoExecute::tmrCurrentTime_Timer);
    for (int row = 0; row < ScheduleRows; ++row) {
        // The row is captured by value, because the loop variable is gone when the signal comes.
        connect(m_chkScheduler[row], &QCheckBox::toggled, this, [this, row] {
            chkScheduler_Click(row);
        });
        connect(m_cmdSchSettings[row], &QPushButton::clicked, this, [this, row] {
            cmdSchSettings_Click(row);
        });
    }
    connect(ui->cmdShowLog, &QPushButton::clicked, this, &frmAutoExecute::cmdShowLog_Click);
    connect(ui->cmdExit, &QPushButton::clicked, this, &frmAutoExecute::cmdExit_Click);
}

frmAutoExecute::~frmAutoExecute()
{
    // Covers a screen destroyed without UnloadScreen; after UnloadScreen this call returns at
    // once.
    ReleaseOnUnload();
}

void frmAutoExecute::InitialiseForm()
{
    PreservePointer pointer;
    pointer.SetGlobalHourGlass();
    for (int row = 0; row < ScheduleRows; ++row) {
        // The schedule is put in its slot before its row is filled, because ticking the box there
        // calls chkScheduler_Click, which passes the state on through m_schedules.
        m_schedules[row] = std::make_unique<MiniScheduler>();
        InitialiseSchedule(*m_schedules[row], row);
    }
    mobjLogger = std::make_shared<LogLines>();
    mobjLogger->SetDataSource(CurrentDatabase);
    // Connected before any run begins, so the immediate run below already shows its lines in the
    // list.
    connect(
        mobjLogger.get(), &LogLines::LogLineAdded, this, &frmAutoExecute::mobjLogger_LogLineAdded);
    ui->lblScheduledConnections->setText(u"Scheduled Connections ("_s + UserName() + u")"_s);

    if (ApplicationSettings::Instance().IsInAutoExecuteModeImmediateExecute()) {
        ui->cmdExit->setEnabled(false);
        // Failed is set first, so a run that throws out of this method leaves that outcome behind;
        // only a run without fatal errors turns it into Succeeded.
        ImmediateOutcome() = ImmediateRunOutcome::Failed;
        if (ExecuteTask(Task::Immediate))
            ImmediateOutcome() = ImmediateRunOutcome::Succeeded;
        ui->cmdExit->setEnabled(true);
    } else {
        m_tmrCurrentTime->start();
    }
    SetFormHelpContext(this, HelpContext::AutoExecution);
}

ScheduleRowWidgets frmAutoExecute::RowWidgets(int row) const
{
    return {m_chkScheduler[row], m_cmdSchSettings[row], m_txtLastRan[row], m_txtNextRun[row]};
}

void frmAutoExecute::InitialiseSchedule(MiniScheduler &schedule, int row)
{
    // A row that could not be set up is remembered as missing: its box is not ticked here, and
    // chkScheduler_Click keeps its settings button disabled.
    m_missing[row] =
        !InitialiseScheduleRow(schedule, ScheduleRowsOfScreen()[row].scheduleID, RowWidgets(row));
    if (m_missing[row])
        return;
    // An active schedule starts running at once.
    m_chkScheduler[row]->setChecked(schedule.IsActive());
}

void frmAutoExecute::chkScheduler_Click(int row)
{
    // A ticked box means the schedule is running. The settings button is enabled only while it is
    // stopped, so the settings are not edited under a schedule the timer may start.
    const bool ticked = m_chkScheduler[row]->isChecked();
    if (m_schedules[row])
        m_schedules[row]->SetIsStopped(!ticked);
    m_cmdSchSettings[row]->setEnabled(!ticked && !m_missing[row]);
}

void frmAutoExecute::cmdSchSettings_Click(int row)
{
    MiniScheduler &schedule = *m_schedules[row];
    try {
        EditScheduleSettings(this, schedule, ScheduleRowsOfScreen()[row].settingsCaption);
        // The dialog reports no result, so the row is refreshed after a cancel as well as after a
        // save; an exception skips this.
        AfterScheduleSettings(schedule, RowWidgets(row));
    } catch (...) {
        TellUserError(u"Could not save the schedule settings:"_s, CurrentAppError().Description());
    }
}

void frmAutoExecute::tmrCurrentTime_Timer()
{
    // Stopped for the whole tick: a message box or LetMessagesRun lets events through, and a
    // second tick could then start inside the first.
    m_tmrCurrentTime->stop();
    try {
        bool due = false;
        // A first pass only looks, so the user is reloaded and the pointer changed just when
        // something is due. Once one schedule is due, the others are not asked.
        for (const auto &schedule : m_schedules)
            due = due || (schedule && schedule->ShouldRunNow());
        if (due) {
            CurrentUser->Load();
            ui->cmdExit->setEnabled(false);
            PreservePointer pointer;
            pointer.SetGlobalHourGlass();
            // A schedule whose handling reported an error ends the tick.
            for (int row = 0; row < ScheduleRows; ++row) {
                // A row is checked again at its turn, so a schedule that falls due while an
                // earlier one runs is taken in the same tick. After a break the later rows wait
                // for the next tick.
                if (!m_schedules[row] || !RunScheduleIfDue(*m_schedules[row], row))
                    break;
            }
            ui->cmdExit->setEnabled(true);
            // Waiting messages are handled after Exit is enabled again and before the timer
            // restarts.
            LetMessagesRun();
        }
    } catch (...) {
        ui->cmdExit->setEnabled(true);
        TellUserWarning(u"Error reported while running the scheduler:"_s,
                        CurrentAppError().Description());
    }
    if (!m_released)
        m_tmrCurrentTime->start();
}

// Returns false only when an exception was reported. A schedule that is not due and a run that
// ended with fatal errors both give true, so the rows after it still get their turn.
bool frmAutoExecute::RunScheduleIfDue(MiniScheduler &schedule, int row)
{
    try {
        // Taken before the run, as the record is given the start and not the end.
        const QDateTime started = Clock::Now();
        if (!schedule.ShouldRunNow())
            return true;
        // Read before the run, because recording the run may change the schedule's state.
        const bool dueAsStored = !schedule.IsDirty();
        // The callback holds started and schedule by reference, so it must not be called after
        // this method has returned.
        ExecuteTask(
            static_cast<Task>(row),
            [this, &schedule, &started, row](bool succeeded) {
                RecordScheduledRun(schedule, started, succeeded, RowWidgets(row));
            },
            NotRecordedText(ScheduleRowsOfScreen()[row].settingsCaption, dueAsStored));
        return true;
    } catch (...) {
        TellUserWarning(u"Error reported while running the scheduler:"_s,
                        CurrentAppError().Description());
        return false;
    }
}

// Opens a log run, does the work, adds the tally, registers the recording step and closes the run,
// in that order. An exception from the work closes the log run and is thrown on, so false is
// returned only for fatal errors held in the results.
bool frmAutoExecute::ExecuteTask(Task task,
                                 const std::function<void(bool succeeded)> &record,
                                 const QString &notRecorded)
{
    // Indexed by the value of Task, so the lines must keep the order of that enum.
    static const QString testLines[] = {u"SCHEDULER TEST MODE - DoImportTransmissionAndExport"_s,
                                        u"SCHEDULER TEST MODE - DoTransmissionAndExport"_s,
                                        u"SCHEDULER TEST MODE - TableMaintenance"_s,
                                        u"SCHEDULER TEST MODE - Immediate Execution"_s};
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    mobjLogger->BeginLogging(ProcessCode,
                             settings.IsInAutoExecuteModeImmediateExecute()
                                 ? u"Immediate execution in AutoExecute"_s
                                 : u"Scheduled execution in AutoExecute"_s,
                             UserName());
    TransmissionResults results;
    try {
        const auto maintain = [this] {
            // A local copy of the shared pointer is passed, so the member stays as it is whatever
            // the routine does with its argument.
            std::shared_ptr<LogLines> run = mobjLogger;
            RunTableMaintenance(MaintenanceRetention(), run, false);
        };
        if (settings.SchedulerTestMode()) {
            // In test mode this line stands in for the work; the log run is still opened and
            // closed, and a scheduled run still gets its recording step.
            mobjLogger->AddToLog(LogLines::InformationLevel, testLines[static_cast<int>(task)]);
        } else {
            switch (task) {
            case Task::ImportAndExport:
                DoImportTransmissionAndExport(*mobjLogger, results);
                break;
            case Task::Export:
                DoTransmissionAndExport(*mobjLogger, results);
                break;
            case Task::Maintenance:
                maintain();
                break;
            case Task::Immediate:
                DoImportTransmissionAndExport(*mobjLogger, results);
                if (!results.HaveFatalErrors())
                    maintain();
                break;
            }
        }
        // A maintenance run does not fill the transmission results, so there is no tally of it to
        // echo.
        const bool filledTally = !settings.SchedulerTestMode() && task != Task::Maintenance;
        // A run that failed says so at the fatal level, so that its count of
        // fatal errors agrees with its outcome (and an immediate run's exit
        // status), also when the failure was logged as an error.
        if (results.HaveFatalErrors() && mobjLogger->FatalCount() == 0)
            mobjLogger->AddToLog(LogLines::FatalLevel, RunFailedText(results));
        if (filledTally && mobjLogger->GetLogHeader())
            EchoRunResults(*mobjLogger->GetLogHeader(), results);
        PruneExecutionLog();
    } catch (...) {
        // The run is ended all the same, so its lines are kept.
        const AppError error = CurrentAppError();
        // The error was copied first, because a failure of EndLogging must not take its place.
        try {
            mobjLogger->EndLogging();
        } catch (...) {
            // The first error is the one to report.
        }
        throw error;
    }
    const bool transmitted = !settings.SchedulerTestMode() && task != Task::Maintenance;
    // An immediate run counts as maintained only without fatal errors, the same test that let the
    // maintenance start above.
    const bool maintained =
        !settings.SchedulerTestMode()
        && (task == Task::Maintenance || (task == Task::Immediate && !results.HaveFatalErrors()));
    if (!results.HaveFatalErrors() && (transmitted || maintained))
        mobjLogger->SetWorkDone(WorkDoneText(results, transmitted, maintained));
    if (record) {
        // Recorded before the summary, which then tells of a record that was
        // not made.
        const bool succeeded = !results.HaveFatalErrors();
        // The step is only registered here and runs later, so it keeps its own copies of record
        // and succeeded.
        mobjLogger->SetLastStep(
            [record, succeeded] {
                StopOrPauseAtStep("run-schedule-recording");
                record(succeeded);
            },
            notRecorded);
    }
    StopOrPauseAtStep("run-log-saving");
    // Comes last, because the work done and the last step have to be set before the run is ended.
    mobjLogger->EndLogging();
    return !results.HaveFatalErrors();
}

// Stamps the line with the time it reaches the list. A problem ends in a warning here, so it does
// not break off the run whose line is being shown.
void frmAutoExecute::AddToExecutionLog(const QString &text)
{
    const QString line = ExecutionLogLine(Clock::Now(), text);
    try {
        try {
            ui->lstExecutionLog->addItem(line);
        } catch (const std::bad_alloc &) {
            // When memory runs out, the list is emptied and the line is tried once more. The note
            // gets a time of its own, so PruneExecutionLog can remove it later.
            ui->lstExecutionLog->clear();
            ui->lstExecutionLog->addItem(ExecutionLogLine(Clock::Now(), QString())
                                         + u"Log cleared to free memory"_s);
            ui->lstExecutionLog->addItem(line);
        }
    } catch (...) {
        TellUserWarning(u"Error while writing to execution log"_s, CurrentAppError().Description());
    }
}

void frmAutoExecute::PruneExecutionLog()
{
    const QDateTime cutOff = Clock::Now().addDays(-1);
    // Goes from the last row up, since removing a row shifts those after it. takeItem hands the
    // item over to the caller, so it is deleted here.
    for (int row = ui->lstExecutionLog->count() - 1; row >= 0; --row) {
        const QDateTime time = ExecutionLogLineTime(ui->lstExecutionLog->item(row)->text());
        if (time.isValid() && time < cutOff)
            delete ui->lstExecutionLog->takeItem(row);
    }
}

void frmAutoExecute::mobjLogger_LogLineAdded(const std::shared_ptr<LogLine> &line,
                                             int /*addedWhen*/)
{
    switch (line->EventCode()) {
    case LogLines::InformationLevel:
    case LogLines::WarningLevel:
    case LogLines::ErrorLevel:
    case LogLines::FatalLevel:
        AddToExecutionLog(line->EventText());
        break;
    default:
        break;
    }
}

void frmAutoExecute::cmdShowLog_Click()
{
    // Declared outside the try, so that the form is unloaded after a failure too; the pointer
    // turns null if the form has already gone.
    QPointer<QWidget> log;
    try {
        log = LoadForm(u"frmTransmissionStatus"_s, this);
        InitialiseLoadedForm(log);
        if (log)
            ShowFormModal(log);
    } catch (...) {
        TellUserError(u"Could not load log form:"_s, CurrentAppError().Description());
    }
    if (log)
        UnloadForm(log);
}

void frmAutoExecute::cmdExit_Click()
{
    try {
        // No scheduled run may start behind the dialog; of the three choices only Cancel starts
        // the timer again.
        m_tmrCurrentTime->stop();
        QPointer<QWidget> form = LoadForm(u"frmCloseAutoExecute"_s, this);
        auto *dialog = qobject_cast<frmCloseAutoExecute *>(form.data());
        if (!dialog)
            throw AppError(AppErrorBase, u"Could not load frmCloseAutoExecute"_s);
        ShowFormModal(dialog);
        // A dialog destroyed while it was shown counts as Cancel. The choice is read before
        // UnloadForm takes the dialog away.
        const CloseAutoExecuteAction action =
            form ? dialog->CloseAction() : CloseAutoExecuteAction::Cancel;
        UnloadForm(form);

        switch (action) {
        case CloseAutoExecuteAction::ShutDown:
            ReleaseHelp();
            UnloadScreen();
            break;
        case CloseAutoExecuteAction::ManualMode: {
            // The switch is logged before UnloadScreen, which gives up mobjLogger.
            mobjLogger->BeginLogging(
                ProcessCode, u"Autoexecute user switched to INTERACTIVE mode"_s, UserName());
            mobjLogger->EndLogging();
            ApplicationSettings &settings = ApplicationSettings::Instance();
            settings.SetIsInAutoExecuteMode(false);
            settings.SetIsInAutoExecuteModeImmediateExecute(false);
            settings.SetCameFromAutoExecute(true);
            UnloadScreen();
            OpenLogonScreen(true);
            break;
        }
        case CloseAutoExecuteAction::Cancel:
            m_tmrCurrentTime->start();
            break;
        }
    } catch (...) {
        TellUserError(u"Could not close properly because:"_s, CurrentAppError().Description());
        UnloadScreen();
    }
}

void frmAutoExecute::reject()
{
    // Esc is the Exit button's key.
    if (ui->cmdExit->isEnabled())
        cmdExit_Click();
}

void frmAutoExecute::closeEvent(QCloseEvent *event)
{
    // The close dialog decides; nothing closes the screen during a run.
    event->ignore();
    if (ui->cmdExit->isEnabled())
        cmdExit_Click();
}

void frmAutoExecute::UnloadScreen()
{
    ReleaseOnUnload();
    UnloadForm(this);
}

void frmAutoExecute::ReleaseOnUnload()
{
    if (m_released)
        return;
    // Set before the rest, so that a second call does nothing and a tick in progress does not
    // restart the timer.
    m_released = true;
    m_tmrCurrentTime->stop();
    // Disconnected as well as reset, because another holder of the shared pointer could keep the
    // log alive and its signals coming.
    if (mobjLogger)
        disconnect(mobjLogger.get(), nullptr, this, nullptr);
    mobjLogger.reset();
    try {
        UnloadHttpComms();
        UnloadMainMenu();
    } catch (...) {
        // The screen goes either way.
    }
}

} // namespace Quarn

/*
 * Runs the exchange with the server on request or on schedule, and keeps the two from overlapping.
 * Both ways end in RunConnection, which opens a log run, does the work and closes the log again
 * even after an error. Ticking a schedule's box starts a one-second timer; each tick asks the
 * schedules whether they are due and runs those that are. m_runInProgress and the ticked boxes
 * together decide whether the connection controls are enabled and whether the timer may start.
 * InitialiseForm must come before any run, since it creates the schedules and the logger.
 */
#include "screens/control/frmTransmissionControl.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/CStopWatch.h"
#include "foundation/PreservePointer.h"
#include "foundation/ScreenAtWork.h"
#include "link/QuarnCommsTest.h"
#include "link/TransmissionRun.h"
#include "platform/Clock.h"
#include "printing/HelpConstants.h"
#include "reference/User.h"
#include "screens/control/ControlArrays.h"
#include "screens/control/MiniScheduler.h"
#include "screens/control/ScheduleRows.h"
#include "screens/control/SendReceiveReport.h"
#include "screens/control/StatusLine.h"
#include "screens/control/frmSchedulerProps.h"
#include "screens/control/frmTransmissionStatus.h"
#include "screens/operator/frmMenu.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"
#include "ui_frmTransmissionControl.h"

#include <QCloseEvent>
#include <QTimer>

#include <algorithm>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr int TickMilliseconds = 1000;
constexpr quint32 SchedulerTestPause = 5000;

struct ScheduleRow
{
    QString scheduleID;
    QString settingsCaption;
};

// The position in this array is the schedule row, and RunScheduleIfDue casts that row to a
// RunKind. Row 0 must therefore stay the schedule with import and row 1 the one without.
const std::array<ScheduleRow, 2> &ScheduleRowsOfScreen()
{
    static const std::array<ScheduleRow, 2> rows{
        ScheduleRow{ScheduleNames::SendReceiveImportAndExport, u"Import and Export Scheduler"_s},
        ScheduleRow{ScheduleNames::SendReceiveExport, u"Export Scheduler"_s}};
    return rows;
}

// One function shared by every instance of the screen; while it is empty, the stopwatch loop does
// the waiting.
std::function<void(quint32)> &SchedulerTestWait()
{
    static std::function<void(quint32)> wait;
    return wait;
}

// The screen shows nothing and handles no event while it waits.
void WaitWithoutEvents(quint32 milliseconds)
{
    if (SchedulerTestWait()) {
        SchedulerTestWait()(milliseconds);
        return;
    }
    const CStopWatch stopWatch;
    // Sleeps in steps of at most 50 ms, the last one cut to what is left: with 4980 of 5000 ms
    // gone it sleeps 20. The elapsed time is read again for the subtraction, and should it have
    // passed the limit by then, the unsigned result wraps to a huge number that the 50 ms cap
    // absorbs.
    while (stopWatch.Elapsed() < milliseconds)
        stopWatch.SleepFor(std::min<quint32>(50, milliseconds - stopWatch.Elapsed()));
}

} // namespace

frmTransmissionControl::frmTransmissionControl(QWidget *owner)
    : QDialog(owner,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::frmTransmissionControl>())
    , m_tmrCurrentTime(new QTimer(this))
{
    ui->setupUi(this);
    // In each of these lists the index is the schedule row, the same one that m_schedules and
    // m_missing use.
    m_chkScheduler = {ui->chkScheduler_0, ui->chkScheduler_1};
    m_cmdSchSettings = {ui->cmdSchSettings_0, ui->cmdSchSettings_1};
    m_txtLastRan = {ui->txtLastRan_0, ui->txtLastRan_1};
    m_txtNextRun = {ui->txtNextRun_0, ui->txtNextRun_1};
    m_lblSchedulerError = {ui->lblSchedulerError_0, ui->lblSchedulerError_1};
    NameControlArrays(this);
    setObjectName(u"frmTransmissionControl"_s);
    setWindowIcon(MainWindowIcon());

    m_tmrCurrentTime->setObjectName(u"tmrCurrentTime"_s);
    m_tmrCurrentTime->setInterval(TickMilliseconds);
    connect(
        m_tmrCurrentTime, &QTimer::timeout, this, &frmTransmissionControl::tmrCurrentTime_Timer);

    for (QLabel *error : std::as_const(m_lblSchedulerError))
        error->hide();
    ui->stkConnection->setCurrentWidget(ui->pageComms);
    connect(
        ui->optConnectType_0, &QRadioButton::clicked, this, [this] { optConnectType_Click(0); });
    connect(
        ui->optConnectType_1, &QRadioButton::clicked, this, [this] { optConnectType_Click(1); });
    for (int row = 0; row < ScheduleRows; ++row) {
        // Connected to toggled, not clicked, so a box changed by code also reaches
        // chkScheduler_Click.
        connect(m_chkScheduler[row], &QCheckBox::toggled, this, [this, row] {
            chkScheduler_Click(row);
        });
        connect(m_cmdSchSettings[row], &QPushButton::clicked, this, [this, row] {
            cmdSchSettings_Click(row);
        });
    }
    connect(
        ui->cmdSenRecNow, &QPushButton::clicked, this, &frmTransmissionControl::cmdSenRecNow_Click);
    connect(ui->cmdRunCommsTest,
            &QPushButton::clicked,
            this,
            &frmTransmissionControl::cmdRunCommsTest_Click);
    connect(ui->cmdReturn, &QPushButton::clicked, this, &frmTransmissionControl::cmdReturn_Click);
}

frmTransmissionControl::~frmTransmissionControl() = default;

void frmTransmissionControl::SetSchedulerTestWait(std::function<void(quint32)> wait)
{
    SchedulerTestWait() = std::move(wait);
}

// Builds new schedules and a new logger on each call, so nothing carries over from an earlier
// showing. The schedules come first because clearing a ticked box below calls chkScheduler_Click,
// which marks the row's schedule as stopped.
void frmTransmissionControl::InitialiseForm()
{
    CurrentUser->Load();
    for (int row = 0; row < ScheduleRows; ++row) {
        m_schedules[row] = std::make_unique<MiniScheduler>();
        InitialiseSchedule(*m_schedules[row], row);
    }
    m_tmrCurrentTime->stop();
    for (QCheckBox *box : std::as_const(m_chkScheduler))
        box->setChecked(false);

    mobjLogger = std::make_shared<LogLines>();
    connect(mobjLogger.get(),
            &LogLines::LogLineAdded,
            this,
            &frmTransmissionControl::mobjLogger_LogLineAdded);

    ui->lblCommsOut->Clear();
    ui->lblCommsOut->show();
    const bool testMode = ApplicationSettings::Instance().RunInTestMode();
    ui->lblTestMode_0->setVisible(testMode);
    ui->lblTestMode_1->setVisible(testMode);
    SetFormHelpContext(this, HelpContext::ImmediateConnection);
}

ScheduleRowWidgets frmTransmissionControl::RowWidgets(int row) const
{
    return {m_chkScheduler[row], m_cmdSchSettings[row], m_txtLastRan[row], m_txtNextRun[row]};
}

// A row whose schedule could not be found is remembered in m_missing, which keeps its settings
// button disabled in chkScheduler_Click. For a schedule that was found, the box can be ticked only
// if the schedule is active.
void frmTransmissionControl::InitialiseSchedule(MiniScheduler &schedule, int row)
{
    m_missing[row] =
        !InitialiseScheduleRow(schedule, ScheduleRowsOfScreen()[row].scheduleID, RowWidgets(row));
    if (m_missing[row])
        return;
    m_chkScheduler[row]->setEnabled(schedule.IsActive());
}

void frmTransmissionControl::optConnectType_Click(int index)
{
    ui->stkConnection->setCurrentWidget(index == 0 ? ui->pageComms : ui->pageScheduler);
    m_tmrCurrentTime->stop();
    SetHelpContextId(ui->cmdHelp,
                     index == 0 ? HelpContext::ImmediateConnection
                                : HelpContext::ScheduledConnection);
}

// Ticking lets the schedule run and locks its settings; clearing the box stops it and unlocks
// them, unless the row is missing. The timer serves both rows, so it stops only when the last
// ticked box is cleared.
void frmTransmissionControl::chkScheduler_Click(int row)
{
    const bool ticked = m_chkScheduler[row]->isChecked();
    if (m_schedules[row])
        m_schedules[row]->SetIsStopped(!ticked);
    m_cmdSchSettings[row]->setEnabled(!ticked && !m_missing[row]);
    EnableConnectionControlsWhenIdle();
    // A tick in progress restarts the timer itself when it ends.
    if (m_runInProgress)
        return;
    if (AnyScheduleTicked())
        m_tmrCurrentTime->start();
    else
        m_tmrCurrentTime->stop();
}

// The settings button is enabled only while the row's box is clear, so marking the reloaded
// schedule as stopped agrees with what the screen shows. An error from loading, editing or the
// work after the dialog ends in the same message.
void frmTransmissionControl::cmdSchSettings_Click(int row)
{
    MiniScheduler &schedule = *m_schedules[row];
    try {
        schedule.Load();
        schedule.SetIsStopped(true);
        EditScheduleSettings(this, schedule, ScheduleRowsOfScreen()[row].settingsCaption);
        AfterScheduleSettings(schedule, RowWidgets(row));
    } catch (...) {
        TellUserError(u"Could not save the schedule settings:"_s, CurrentAppError().Description());
    }
}

// The timer is stopped for the length of the tick because a run lets window messages through, and
// a further timeout would start a second run inside the first. An error that reaches this level
// leaves the timer stopped although a box is still ticked; toggling a box starts it again.
void frmTransmissionControl::tmrCurrentTime_Timer()
{
    PreservePointer pointer;
    pointer.SetGlobalHourGlass();
    m_tmrCurrentTime->stop();
    m_runInProgress = true;
    bool restart = true;
    try {
        // This first check keeps an idle tick cheap: the user is reloaded and the status line
        // cleared only when at least one schedule is due.
        bool due = false;
        for (const auto &schedule : m_schedules)
            due = due || (schedule && schedule->ShouldRunNow());
        if (due) {
            CurrentUser->Load();
            for (int row = 0; row < ScheduleRows; ++row)
                RunScheduleIfDue(*m_schedules[row], row);
            ui->lblCommsOut->Clear();
        }
    } catch (...) {
        TellUserWarning(u"Could not run immediate scheduler."_s, CurrentAppError().Description());
        restart = false;
    }
    m_runInProgress = false;
    if (restart && AnyScheduleTicked())
        m_tmrCurrentTime->start();
    EnableConnectionControlsWhenIdle();
}

// Asks again whether this row is due, since the caller knows only that some row is. Errors are
// caught here, per row, so a failure in row 0 does not keep row 1 from its turn.
void frmTransmissionControl::RunScheduleIfDue(MiniScheduler &schedule, int row)
{
    try {
        // Taken before the run, so the time recorded is that of the start however long the run
        // lasts.
        const QDateTime started = Clock::Now();
        if (!schedule.ShouldRunNow())
            return;
        const bool succeeded = RunConnection(static_cast<RunKind>(row));
        m_lblSchedulerError[row]->setVisible(!succeeded);
        RecordScheduledRun(schedule, started, succeeded, RowWidgets(row));
    } catch (...) {
        TellUserWarning(u"Error reported while running the immediate scheduler:"_s,
                        CurrentAppError().Description());
    }
}

// Returns false when the run finished with fatal errors, and throws when it broke off. The
// scheduled caller uses the result for its error label; the manual one ignores it, because the
// report box has already told the user.
bool frmTransmissionControl::RunConnection(RunKind kind)
{
    // Indexed by the value of RunKind, so the order must follow the enum: Manual is 2 and takes
    // the third line.
    static const QString testLines[] = {
        u"SCHEDULER TEST MODE - DoImportTransmissionAndExport"_s,
        u"SCHEDULER TEST MODE - DoTransmissionAndExport"_s,
        u"SCHEDULER TEST MODE - DoImportTransmissionAndExport - send and receive button"_s};
    const bool manual = kind == RunKind::Manual;
    const bool schedulerTestMode = ApplicationSettings::Instance().SchedulerTestMode();
    // The run waits on the server with window messages running.
    const ScreenAtWork atWork(this);

    mobjLogger->SetDataSource(CurrentDatabase);
    mobjLogger->BeginLogging(u"COMRUN"_s,
                             u"Immediate mode comms ("_s + (manual ? u"Manual"_s : u"Scheduled"_s)
                                 + u")"_s,
                             CurrentUser->UserName());
    TransmissionResults results;
    try {
        if (schedulerTestMode) {
            mobjLogger->AddToLog(LogLines::InformationLevel, testLines[static_cast<int>(kind)]);
        } else if (kind == RunKind::ScheduledWithoutImport) {
            DoTransmissionAndExport(*mobjLogger, results);
        } else {
            DoImportTransmissionAndExport(*mobjLogger, results);
        }
        // Only a manual run opens a report box. A scheduled run must not wait for an answer, as
        // the timer stays stopped until it returns.
        if (manual && !schedulerTestMode) {
            const SendReceiveReport report = ReportOfSendReceive(results);
            TellUser(report.prompt, report.detail, report.style);
        }
        if (schedulerTestMode)
            WaitWithoutEvents(SchedulerTestPause);
    } catch (...) {
        // The run is ended all the same, so its lines are kept.
        const AppError error = CurrentAppError();
        // A failure to close the log is swallowed here so that it cannot replace the error being
        // reported, which is thrown on once the log has been dealt with.
        try {
            mobjLogger->EndLogging();
        } catch (...) {
            // The first error is the one to report.
        }
        throw error;
    }
    mobjLogger->EndLogging();
    return !results.HaveFatalErrors();
}

// m_runInProgress is set before the controls are disabled, so that a box toggled during the run
// neither starts the timer nor enables the controls early. The flag is cleared again whether or
// not the run failed.
void frmTransmissionControl::cmdSenRecNow_Click()
{
    PreservePointer pointer;
    pointer.SetGlobalHourGlass();
    m_runInProgress = true;
    try {
        EnableConnectionControls(false);
        RunConnection(RunKind::Manual);
    } catch (...) {
        TellUserWarning(u"Error reported when doing send and receive"_s,
                        CurrentAppError().Description());
    }
    m_runInProgress = false;
    EnableConnectionControls(true);
    ui->lblCommsOut->Clear();
    LetMessagesRun();
}

void frmTransmissionControl::cmdRunCommsTest_Click()
{
    const ScreenAtWork atWork(this);
    try {
        // The test writes to a log of its own, so its lines are not echoed in the status line as
        // those of a run are.
        auto testLog = std::make_shared<LogLines>();
        bool succeeded = false;
        {
            // The inner block ends the hourglass before any message box opens.
            PreservePointer pointer;
            pointer.SetGlobalHourGlass();
            succeeded = RunQuarnCommsTest(*testLog);
        }
        if (succeeded) {
            TellUser(u"Communication test ran successfully"_s, QString(), MsgBoxStyle::Information);
        } else if (AskUser(u"Communication test failed."_s,
                           u"Would you like to view the log?"_s,
                           MsgBoxStyle::YesNo,
                           MsgBoxAnswer::No)
                   == MsgBoxAnswer::Yes) {
            ShowTransmissionLog(testLog, this);
        }
    } catch (...) {
        TellUserWarning(u"Error reported when testing communications"_s,
                        CurrentAppError().Description());
    }
}

// Disabling twice is harmless to the remembered focus: by the second call the keyboard is no
// longer on one of these controls, so the first one noted is kept.
void frmTransmissionControl::EnableConnectionControls(bool enabled)
{
    const std::initializer_list<QWidget *> controls{ui->optConnectType_0,
                                                    ui->optConnectType_1,
                                                    ui->cmdReturn,
                                                    ui->cmdSenRecNow,
                                                    ui->cmdRunCommsTest};
    // A control that loses the keyboard as it is disabled hands it on, to
    // Help: Space after the run's box would open the help.
    if (!enabled && std::find(controls.begin(), controls.end(), focusWidget()) != controls.end())
        m_focusBeforeRun = focusWidget();
    for (QWidget *control : controls)
        control->setEnabled(enabled);
    // The control may be hidden by now, on the other page for instance, and then gets no focus. It
    // is forgotten either way, so a later enabling does not pull the keyboard back to it.
    if (enabled && m_focusBeforeRun) {
        if (m_focusBeforeRun->isVisible())
            m_focusBeforeRun->setFocus();
        m_focusBeforeRun.clear();
    }
}

void frmTransmissionControl::EnableConnectionControlsWhenIdle()
{
    EnableConnectionControls(!AnyScheduleTicked() && !m_runInProgress);
}

bool frmTransmissionControl::AnyScheduleTicked() const
{
    return std::any_of(m_chkScheduler.cbegin(), m_chkScheduler.cend(), [](const QCheckBox *box) {
        return box->isChecked();
    });
}

void frmTransmissionControl::mobjLogger_LogLineAdded(const std::shared_ptr<LogLine> &line,
                                                     int /*addedWhen*/)
{
    ui->lblCommsOut->Show(line->EventText());
    // Paints at once, because the run holds this thread and an ordinary update would wait until
    // events are handled again.
    ui->lblCommsOut->repaint();
}

void frmTransmissionControl::cmdReturn_Click()
{
    CloseScreen();
}

void frmTransmissionControl::CloseScreen()
{
    m_tmrCurrentTime->stop();
    ShowMainMenu();
    UnloadForm(this);
}

void frmTransmissionControl::reject()
{
    // Esc is the Close button's key: nothing while Close is disabled.
    if (ui->cmdReturn->isEnabled())
        cmdReturn_Click();
}

// Two cases refuse to close. A ticked box gets a message, since the user can clear it; a disabled
// Close button with no box ticked means a manual run is under way, and the request is dropped
// silently.
void frmTransmissionControl::closeEvent(QCloseEvent *event)
{
    if (AnyScheduleTicked()) {
        event->ignore();
        TellUser(
            u"Please stop the scheduler before closing."_s, QString(), MsgBoxStyle::Information);
        return;
    }
    if (!ui->cmdReturn->isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    m_tmrCurrentTime->stop();
    ShowMainMenu();
}

} // namespace Quarn

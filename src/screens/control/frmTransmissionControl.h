#pragma once

#include "foundation/FormRegistry.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace Ui {
class frmTransmissionControl;
}

namespace Quarn {

class LogLine;
class LogLines;
class MiniScheduler;
struct ScheduleRowWidgets;

// Send & Receive: the interactive operator's connection to the server.
// Immediately, "Send / Receive Now" runs one import, send, receive and
// export and reports how it went, and "Test Communications " tests the
// link. Scheduled, while their boxes are ticked, the schedules "HCOMIM"
// (with import) and "HEXCIM" (without) are polled once a second and run
// when due; a failed run is retried five minutes after its start. Every run
// is one "COMRUN" run of the transmission log, whose lines the screen echoes
// as they come.
//
// Control arrays: "optConnectType(0)", "optConnectType(1)",
// "lblTestMode(0)", "lblTestMode(1)", and by schedule row "chkScheduler(n)",
// "cmdSchSettings(n)", "txtLastRan(n)", "txtNextRun(n)",
// "lblSchedulerError(n)".
class frmTransmissionControl : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    explicit frmTransmissionControl(QWidget *owner = nullptr);
    ~frmTransmissionControl() override;

    void InitialiseForm() override;

    // One tick of the timer tmrCurrentTime (every second while a box is
    // ticked); tests call it in place of the timer.
    void tmrCurrentTime_Timer();

    // The pause of a run in scheduler test mode, during which no window
    // event is handled: five seconds on a stopwatch. Tests put their own in
    // place; an empty function puts the stopwatch back.
    static void SetSchedulerTestWait(std::function<void(quint32 milliseconds)> wait);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class RunKind { ScheduledWithImport = 0, ScheduledWithoutImport = 1, Manual = 2 };
    static constexpr int ScheduleRows = 2;

    ScheduleRowWidgets RowWidgets(int row) const;
    void InitialiseSchedule(MiniScheduler &schedule, int row);
    void RunScheduleIfDue(MiniScheduler &schedule, int row);
    bool RunConnection(RunKind kind);
    void EnableConnectionControls(bool enabled);
    void optConnectType_Click(int index);
    void chkScheduler_Click(int row);
    void cmdSchSettings_Click(int row);
    void cmdSenRecNow_Click();
    void cmdRunCommsTest_Click();
    void cmdReturn_Click();
    void mobjLogger_LogLineAdded(const std::shared_ptr<LogLine> &line, int addedWhen);
    bool AnyScheduleTicked() const;
    // Controls are enabled again only once no run is in progress.
    void EnableConnectionControlsWhenIdle();
    void ShowRunTimes(int row, bool twoBlanks);
    void CloseScreen();

    std::unique_ptr<Ui::frmTransmissionControl> ui;
    std::array<std::unique_ptr<MiniScheduler>, ScheduleRows> m_schedules;
    // A schedule whose row is missing from the database never runs.
    std::array<bool, ScheduleRows> m_missing{};
    QList<QCheckBox *> m_chkScheduler;
    QList<QPushButton *> m_cmdSchSettings;
    QList<QLineEdit *> m_txtLastRan;
    QList<QLineEdit *> m_txtNextRun;
    QList<QLabel *> m_lblSchedulerError;
    QTimer *m_tmrCurrentTime;
    std::shared_ptr<LogLines> mobjLogger;
    bool m_runInProgress = false;
    // The control that had the keyboard while the connection controls were
    // disabled for a run: it has it again afterwards.
    QPointer<QWidget> m_focusBeforeRun;
};

} // namespace Quarn

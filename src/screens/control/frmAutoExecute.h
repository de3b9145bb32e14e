#pragma once

#include "foundation/FormRegistry.h"

#include <QDateTime>
#include <QDialog>
#include <QList>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace Ui {
class frmAutoExecute;
}

namespace Quarn {

class LogLine;
class LogLines;
class MiniScheduler;
struct ScheduleRowWidgets;

// The screen of the automatic running mode. It holds the schedules
// "HCOMMS" (import, send, receive, export), "HEXCOM" (the same without the
// import) and "HMAINT" (table maintenance), polls them once a second in
// that order and runs each due one inside an "AUTOEXEC" run of the
// transmission log; a run that ends with a fatal error is retried five
// minutes after its start. The execution list shows what the runs report,
// for about a day. With immediate execution, InitialiseForm performs one
// whole run (import, send, receive, export, then the maintenance when
// nothing was fatal) and the log-on screen then unloads the screen, which
// ends the program.
//
// Control arrays by schedule row: "chkScheduler(n)", "cmdSchSettings(n)",
// "txtLastRan(n)", "txtNextRun(n)".
class frmAutoExecute : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    explicit frmAutoExecute(QWidget *owner = nullptr);
    ~frmAutoExecute() override;

    // Errors reach the caller.
    void InitialiseForm() override;

    // One tick of the timer tmrCurrentTime (every second while the screen
    // waits); tests call it in place of the timer.
    void tmrCurrentTime_Timer();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Task { ImportAndExport = 0, Export = 1, Maintenance = 2, Immediate = 3 };
    static constexpr int ScheduleRows = 3;

    ScheduleRowWidgets RowWidgets(int row) const;
    void InitialiseSchedule(MiniScheduler &schedule, int row);
    bool RunScheduleIfDue(MiniScheduler &schedule, int row);
    // record, for a run its schedule started, records it in the schedule's
    // row once its log is saved and before its summary; notRecorded says
    // what it means for the next run should that record not be made.
    bool ExecuteTask(Task task,
                     const std::function<void(bool succeeded)> &record = {},
                     const QString &notRecorded = {});
    void AddToExecutionLog(const QString &text);
    void PruneExecutionLog();
    void chkScheduler_Click(int row);
    void cmdSchSettings_Click(int row);
    void cmdShowLog_Click();
    void cmdExit_Click();
    void mobjLogger_LogLineAdded(const std::shared_ptr<LogLine> &line, int addedWhen);
    // The unloading of the screen: the timer, the run log, the hidden HTTP
    // window and the main menu go with it.
    void UnloadScreen();
    void ReleaseOnUnload();

    std::unique_ptr<Ui::frmAutoExecute> ui;
    std::array<std::unique_ptr<MiniScheduler>, ScheduleRows> m_schedules;
    std::array<bool, ScheduleRows> m_missing{};
    QList<QCheckBox *> m_chkScheduler;
    QList<QPushButton *> m_cmdSchSettings;
    QList<QLineEdit *> m_txtLastRan;
    QList<QLineEdit *> m_txtNextRun;
    QTimer *m_tmrCurrentTime;
    std::shared_ptr<LogLines> mobjLogger;
    bool m_released = false;
};

// The time of a line of the execution list, read back from the
// "dd/mm/yy hh:nn:ss" at its start; invalid when it has none.
QDateTime ExecutionLogLineTime(const QString &line);
QString ExecutionLogLine(const QDateTime &time, const QString &text);

// How the immediate run of this start of the program went, for its exit
// status.
enum class ImmediateRunOutcome { NotRun, Succeeded, Failed };
ImmediateRunOutcome LastImmediateRunOutcome();

} // namespace Quarn

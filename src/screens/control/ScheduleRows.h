#pragma once

#include <QDateTime>
#include <QString>

class QAbstractButton;
class QLineEdit;

namespace Quarn {

class MiniScheduler;

// What the screens that run schedules share about a schedule's row.

// The time in the box, "dd/MM/yyyy hh:mm" or with two blanks before the
// time; empty for none.
void ShowScheduleTime(QLineEdit *box, const QDateTime &value, bool twoBlanks);
// The last-run box in black after a run without a fatal error, red after
// one with.
void ShowRunOutcome(QLineEdit *box, bool succeeded);
bool ShowsFailedRun(const QLineEdit *box);

// Binds the schedule to the program's database and loads the row of that
// name, stopped. False, after a warning, when the row is missing: such a
// schedule is never run nor saved.
bool LoadStoppedSchedule(MiniScheduler &schedule, const QString &scheduleID);

// A schedule row's widgets: its box, its settings button and its times.
struct ScheduleRowWidgets
{
    QAbstractButton *box = nullptr;
    QAbstractButton *settings = nullptr;
    QLineEdit *lastRan = nullptr;
    QLineEdit *nextRun = nullptr;
};

// Loads the row's schedule stopped and shows its times, giving a schedule
// without one its next time. False, with the box and the button disabled,
// when the row is missing; what the box does with an active schedule is the
// screen's own.
bool InitialiseScheduleRow(MiniScheduler &schedule,
                           const QString &scheduleID,
                           const ScheduleRowWidgets &row);

// After the schedule's settings dialog has closed, by OK or by Cancel. A
// schedule left without a next run (a row that never had one, as the
// conversion of the predecessor's schedules leaves it, and which Cancel
// takes back to) is given one from its rule, as at the screen's start, so
// that it falls due. A schedule the dialog changed is saved, its box
// enabled exactly when it is active, and its next run shown as the dialog
// leaves it; an unchanged one is shown as at the start and not saved.
void AfterScheduleSettings(MiniScheduler &schedule, const ScheduleRowWidgets &row);

// After a due run that began at started: the next run is the schedule's next
// time, or five minutes after the start when the run failed; the row shows
// the times and the outcome and the schedule is saved.
void RecordScheduledRun(MiniScheduler &schedule,
                        const QDateTime &started,
                        bool succeeded,
                        const ScheduleRowWidgets &row);

} // namespace Quarn

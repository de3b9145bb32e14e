#pragma once

#include <QDateTime>
#include <QString>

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

} // namespace Quarn

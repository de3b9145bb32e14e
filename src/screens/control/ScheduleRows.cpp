/*
 * Carries a schedule between its stored row and the widgets that show it. A schedule is loaded
 * stopped, and one without a next run gets it from its rule before the times are shown. After a
 * run, the start time and the next run are set on the schedule first, and the boxes are filled
 * from it.
 */
#include "screens/control/ScheduleRows.h"

#include "foundation/AskTellUser.h"
#include "screens/control/MiniScheduler.h"
#include "store/CDataBase.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 RetrySeconds = 5 * 60;

} // namespace

void ShowScheduleTime(QLineEdit *box, const QDateTime &value, bool twoBlanks)
{
    box->setText(ScheduleTimeText(value, twoBlanks));
}

void ShowRunOutcome(QLineEdit *box, bool succeeded)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, succeeded ? Qt::black : Qt::red);
    box->setPalette(palette);
}

bool ShowsFailedRun(const QLineEdit *box)
{
    // The outcome is kept in the box's text colour alone, so this must test the same red that
    // ShowRunOutcome sets.
    return box->palette().color(QPalette::Text) == QColor(Qt::red);
}

bool LoadStoppedSchedule(MiniScheduler &schedule, const QString &scheduleID)
{
    schedule.SetDataSource(CurrentDatabase);
    schedule.SetScheduleID(scheduleID);
    schedule.Load();
    schedule.SetIsStopped(true);
    if (!schedule.IsNew())
        return true;
    TellUserWarning(u"The schedule "_s + scheduleID + u" is missing from the database."_s,
                    u"It cannot be started or changed until the database holds it again."_s);
    return false;
}

bool InitialiseScheduleRow(MiniScheduler &schedule,
                           const QString &scheduleID,
                           const ScheduleRowWidgets &row)
{
    if (!LoadStoppedSchedule(schedule, scheduleID)) {
        row.box->setEnabled(false);
        row.settings->setEnabled(false);
        return false;
    }
    ShowScheduleTime(row.lastRan, schedule.LastRunDateTime(), false);
    if (!schedule.NextRunDateTime().isValid())
        schedule.SetNextRunDate(std::nullopt, false);
    ShowScheduleTime(row.nextRun, schedule.NextRunDateTime(), true);
    return true;
}

void AfterScheduleSettings(MiniScheduler &schedule, const ScheduleRowWidgets &row)
{
    // Read before a missing next run is filled in, since that changes the record too and would
    // make an untouched schedule look edited.
    const bool changed = schedule.IsDirty();
    if (!schedule.NextRunDateTime().isValid())
        schedule.SetNextRunDate(std::nullopt, false);
    if (!changed) {
        ShowScheduleTime(row.nextRun, schedule.NextRunDateTime(), true);
        return;
    }
    row.box->setEnabled(schedule.IsActive());
    schedule.Apply();
    ShowScheduleTime(row.nextRun, schedule.NextRunDateTime(), false);
}

void RecordScheduledRun(MiniScheduler &schedule,
                        const QDateTime &started,
                        bool succeeded,
                        const ScheduleRowWidgets &row)
{
    // Must come before SetNextRunDate, which reads the stored last run for later days: with
    // 15-minute runs from 00:00 on consecutive run days, a start at 23:58 moves the next run to
    // 00:15.
    schedule.SetLastRunDateTime(started);
    // A retry ignores the rule's days and times: a failed 10:00 start gives 10:05.
    if (succeeded)
        schedule.SetNextRunDate(std::nullopt, false);
    else
        schedule.SetNextRunDateTime(started.addSecs(RetrySeconds));
    ShowScheduleTime(row.lastRan, schedule.LastRunDateTime(), true);
    ShowRunOutcome(row.lastRan, succeeded);
    ShowScheduleTime(row.nextRun, schedule.NextRunDateTime(), true);
    schedule.Apply();
}

} // namespace Quarn

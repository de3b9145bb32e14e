#pragma once

#include "store/StoredRecord.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace Quarn {

// The names of the five schedules that ship with the database.
namespace ScheduleNames {
inline const QString ImportAndExport = QStringLiteral("HCOMMS");
inline const QString Export = QStringLiteral("HEXCOM");
inline const QString Maintenance = QStringLiteral("HMAINT");
inline const QString SendReceiveImportAndExport = QStringLiteral("HCOMIM");
inline const QString SendReceiveExport = QStringLiteral("HEXCIM");
} // namespace ScheduleNames

// What RunAtID holds.
enum class ScheduleRunMode : qint32 {
    NeverSet = 0,
    Never = 1,
    OnDaysAtTimes = 2,
};

// A time of day as schedules keep it: empty, or "HH:MM" with the hour 00-23
// and the minute 00-59, in the digits 0 to 9 only. Blanks around the text
// play no part.
bool IsValidTime(const QString &text);

// One schedule: a row of SCHEDULER saying on which weekdays and at which
// times of day a task is due, when it last ran and when it runs next. The
// screens that own schedules ask ShouldRunNow once a second, run what is due,
// and let the schedule work out its next run.
//
// The rows ship with the database and the program never adds one: a
// schedule loaded under a name without a row stays new, and saving it
// raises rather than inventing a row under a generated name.
class MiniScheduler : public StoredRecord
{
public:
    enum Column {
        ScheduleIDColumn,
        NextRunDateTimeColumn,
        LastRunDateTimeColumn,
        RunAtIDColumn,
        DaysToRunColumn,
        Every15MinsColumn,
        Every30MinsColumn,
        Every60MinsColumn,
        FirstTimeColumn,
        LastTimeColumn,
        // The two runs' moments in UTC (ISO 8601) beside their wall-clock
        // readings, so
        // that a reading in an hour the clocks repeat comes back as the
        // showing it was; empty where another program wrote the reading.
        NextRunUTCColumn,
        LastRunUTCColumn,
        ColumnCount,
    };

    static const RecordDefinition &Definition();

    MiniScheduler();

    QString ScheduleID() const { return TextField(ScheduleIDColumn); }
    void SetScheduleID(const QString &value) { SetField(ScheduleIDColumn, value); }
    // Invalid while none is planned or the schedule never ran. A reading
    // stored with its moment in UTC comes back as that moment; one stored
    // without (by an older program) as the clock shows it.
    QDateTime NextRunDateTime() const;
    void SetNextRunDateTime(const QDateTime &value);
    QDateTime LastRunDateTime() const;
    void SetLastRunDateTime(const QDateTime &value);
    qint32 RunAtID() const { return Int32Field(RunAtIDColumn); }
    void SetRunAtID(qint32 value) { SetField(RunAtIDColumn, value); }
    // One character a weekday, Monday first: "1" marks a run day.
    QString DaysToRun() const { return TextField(DaysToRunColumn); }
    void SetDaysToRun(const QString &value) { SetField(DaysToRunColumn, value); }
    bool Every15Mins() const { return FlagField(Every15MinsColumn); }
    void SetEvery15Mins(bool value) { SetField(Every15MinsColumn, value); }
    bool Every30Mins() const { return FlagField(Every30MinsColumn); }
    void SetEvery30Mins(bool value) { SetField(Every30MinsColumn, value); }
    bool Every60Mins() const { return FlagField(Every60MinsColumn); }
    void SetEvery60Mins(bool value) { SetField(Every60MinsColumn, value); }
    // The setters trim the text and ignore one that is no valid time.
    QString FirstTime() const { return TextField(FirstTimeColumn); }
    void SetFirstTime(const QString &value);
    QString LastTime() const { return TextField(LastTimeColumn); }
    void SetLastTime(const QString &value);

    // Minutes between runs of a run day: the shortest interval ticked, or 0.
    int IntervalMinutes() const;
    bool IsActive() const
    {
        return RunAtID() == static_cast<qint32>(ScheduleRunMode::OnDaysAtTimes);
    }

    // Run-time state, never stored, never touched by loading or saving.
    QDateTime PauseUntil() const { return m_pauseUntil; }
    void SetPauseUntil(const QDateTime &value) { m_pauseUntil = value; }
    bool IsPaused() const { return m_pauseUntil.isValid(); }
    void ClearPause() { m_pauseUntil = QDateTime(); }
    void SetPause(qint16 minutes);
    bool IsRunning() const { return m_isRunning; }
    void SetIsRunning(bool value) { m_isRunning = value; }
    // A stopped schedule is never due.
    bool IsStopped() const { return m_isStopped; }
    void SetIsStopped(bool value) { m_isStopped = value; }
    // Whether the settings may be changed: not while the schedule is
    // running on its own (active, neither stopped nor paused).
    bool AllowUpdates() const { return !IsActive() || IsStopped() || IsPaused(); }

    // Works out NextRunDateTime from the rule, the clock and, for the days
    // after today, the last run. A run that would come within five minutes
    // of the reference time (lastRun, else now) or of the stored last run is
    // put one interval later, unless reset: the settings dialog resets, so
    // that the next run it shows is the rule's own.
    //
    // The rule's times are readings of the wall clock, and so are the
    // interval runs of a day (the first time and every interval after it).
    // When summer time starts, a reading the clocks skip runs at the moment
    // they jump, and several skipped readings that meet there run once: in
    // London on 29 March 2026 a 01:30 run runs at 02:00 summer time, and
    // hourly runs from 01:00 to 05:00 run at 02:00, 03:00, 04:00 and 05:00.
    // When it ends, a reading the clocks show twice runs at its first
    // showing only: the runs of 01:00 to 01:59 on 25 October 2026 happen in
    // summer time, and the next after them is 02:00 winter time.
    void SetNextRunDate(const std::optional<QDateTime> &lastRun, bool reset);
    // The moment after which the schedule is due: its next run, taken at
    // the first showing of its wall-clock reading when the clocks repeat
    // that hour and the schedule has not run since. Invalid without a next
    // run.
    QDateTime DueAfter() const;
    // Whether NextRunDateTime is the very moment it was set to, not a
    // wall-clock reading alone.
    bool NextRunIsExact() const;
    // True when the schedule is running on its rule (not stopped, run mode
    // "on these days at these times") and DueAfter has passed. A schedule
    // that was never set is never due. The pause plays no part.
    bool ShouldRunNow() const;

    using StoredRecord::SetIsDeleted;

    // Reads the row of the current ScheduleID; without one the schedule is
    // left new with an empty ScheduleID.
    void Load();
    // The saved copy takes the current one; nothing is written.
    void VirtualApply();
    // Writes the changes under the row's time stamp. Raises "Concurrency
    // prevented update." when another computer changed the row since it was
    // read, and an error when the schedule has no row to write to.
    void Apply() override;
    // Apply, except that a schedule of one of the program's own names whose
    // row is missing (a damaged database) is given its row back. The
    // conversion of the predecessor's schedules writes all five.
    void ApplyRestoringRow();

private:
    std::optional<QDateTime> ExactMoment(Column reading, Column utc) const;
    QDateTime StoredMoment(Column reading, Column utc) const;
    void SetStoredMoment(Column reading, Column utc, const QDateTime &value);

    QDateTime m_pauseUntil;
    bool m_isRunning = false;
    bool m_isStopped = false;
};

// "dd/MM/yyyy hh:mm" (the one blank of the screens' first display and of
// the settings' last run), or with two blanks before the time; empty for an
// invalid value.
QString ScheduleTimeText(const QDateTime &value, bool twoBlanks = false);

} // namespace Quarn

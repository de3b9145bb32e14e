#pragma once

#include <QString>

namespace Quarn {

// The repetition an interval text of the predecessor's asks for: each flag
// is set when the text holds ":15", ":30" or ":00" (exactly so).
struct IntervalRepetition
{
    bool Every15Mins = false;
    bool Every30Mins = false;
    bool Every60Mins = false;
};
IntervalRepetition RepetitionOfInterval(const QString &intervalText);

// The end of the take-over, when set-up finishes: on an installation that
// waits for it (V2UpgradeResult 2) the predecessor's schedule settings in
// [V2] become the five schedule rows and the predecessor's blocks of [V2]
// are removed. Any other installation is left untouched. The upgrade stays
// waiting, with its backups, until set-up has been saved complete
// (MarkPredecessorUpgradeSettled, then DeletePredecessorUpgradeBackups), so
// that a set-up that fails to finish can still go back or try again; rows
// already written are updated in place by the next attempt. True when set-up
// may complete; false after the failure was shown ("Cannot complete setup
// because:").
bool ConvertPredecessorSettings();

// Records in memory (the caller saves the settings) that a waiting take-over
// is settled: V2UpgradeResult 2 becomes 1. False, and nothing changed, when
// none was waiting.
bool MarkPredecessorUpgradeSettled();

// Deletes the backups the take-over made of this installation's settings
// file and database (".V3BAK"); one that cannot be deleted is left.
void DeletePredecessorUpgradeBackups();

// Writes one schedule row from the predecessor's settings: on the days
// given ("1111100" Monday to Friday), at the first time, up to the last,
// repeated as the interval text asks; running on its days and times. A time
// that is not "HH:MM" leaves the row's time as it was, and a repetition
// already set stays set. Raises.
void CreateScheduleFromSettings(const QString &scheduleId,
                                const QString &firstTime,
                                const QString &lastTime,
                                const QString &intervalText,
                                const QString &days);

} // namespace Quarn

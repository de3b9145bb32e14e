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
// [V2] become the five schedule rows, the predecessor's blocks of [V2] are
// removed, V2UpgradeResult becomes 1 in memory (the caller saves the
// settings) and the upgrade's backups are deleted. Any other installation is
// left untouched. True when set-up may complete; false after the failure was
// shown ("Cannot complete setup because:"), with V2UpgradeResult still 2.
bool ConvertPredecessorSettings();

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

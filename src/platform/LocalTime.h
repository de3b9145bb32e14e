#pragma once

#include <QtGlobal>

namespace Quarn {

// A calendar date and time of day split into its fields, as the time
// conversions exchange it. Fields left unset are 0.
struct SystemTime
{
    quint16 year = 0;
    quint16 month = 0;
    quint16 dayOfWeek = 0; // 0 Sunday to 6 Saturday
    quint16 day = 0;
    quint16 hour = 0;
    quint16 minute = 0;
    quint16 second = 0;
    quint16 milliseconds = 0;
};

// The conversions between the computer's local time and UTC, from the time
// zone database. Each applies the offset in force at the moment converted,
// summer time included. A local time that the clocks skip or repeat when
// summer time starts or ends is read with the offset in force before the
// change. Both return false, leaving the result untouched, when the record
// is no valid date and time.
[[nodiscard]] bool LocalSystemTimeToUtc(const SystemTime &local, SystemTime &utc);
[[nodiscard]] bool UtcSystemTimeToLocal(const SystemTime &utc, SystemTime &local);

// Has the C library read the computer's time zone once for the whole run
// rather than look at the zone file again at every conversion between local
// time and UTC, which every local date the program makes asks for: when TZ
// is not set, it becomes ":/etc/localtime", the same zone by another name.
// A change of the computer's time zone then takes effect at the next start.
// Call first thing, before anything reads a time.
void ReadSystemTimeZoneOnce();

} // namespace Quarn

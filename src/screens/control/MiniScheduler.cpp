#include "screens/control/MiniScheduler.h"

#include "foundation/AppError.h"
#include "platform/Clock.h"

#include <QTime>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr int DaysInWeek = 7;
constexpr int DaysSearched = 10;
constexpr int MinutesInDay = 24 * 60;
constexpr qint64 TooCloseSeconds = 5 * 60;
constexpr qint64 SecondsInDay = 24 * 60 * 60;
// The longest run of wall-clock readings the clocks can skip: a whole day
// (a zone that moved across the date line) and a little more. A gap longer
// than that is no time zone's, and the search for its end gives up rather
// than spin.
constexpr int LongestGapMinutes = 2 * MinutesInDay;

const QString Source = u"MiniScheduler"_s;

// A time of day of the rule as minutes after midnight; an empty time is
// midnight.
int MinuteOfDay(const QString &timeOfDay)
{
    const QTime time = timeOfDay.isEmpty() ? QTime(0, 0) : QTime::fromString(timeOfDay, u"HH:mm"_s);
    return time.isValid() ? time.hour() * 60 + time.minute() : 0;
}

// The moment the clock on the wall first reads the minute on that date. The
// schedule's times are wall-clock times: a reading the clocks skip when
// summer time starts falls due when they jump past it (01:30 on the spring
// Sunday in London runs at 02:00 summer time, once, however many of the
// skipped readings map there); a reading the clocks show twice when it ends
// falls due at its first showing only.
QDateTime WallClockMoment(const QDate &givenDate, int givenMinute)
{
    // A minute past the end of the day is one of a later day.
    const QDate date = givenDate.addDays(givenMinute / MinutesInDay);
    const int minuteOfDay = givenMinute % MinutesInDay;
    const QDateTime moment(date, QTime(minuteOfDay / 60, minuteOfDay % 60));
    if (moment.isValid()) {
        // Of two showings Qt may take either: look for an earlier one, an
        // offset change before it.
        const int shift = moment.addSecs(-SecondsInDay).offsetFromUtc() - moment.offsetFromUtc();
        if (shift > 0) {
            const QDateTime earlier = moment.addSecs(-shift);
            if (earlier.date() == moment.date() && earlier.time() == moment.time())
                return earlier;
        }
        return moment;
    }
    // Skipped: the first reading after it that the clock shows.
    for (int later = 1; later <= LongestGapMinutes; ++later) {
        const int minute = minuteOfDay + later;
        const QDateTime jump(date.addDays(minute / MinutesInDay),
                             QTime(minute % MinutesInDay / 60, minute % 60));
        if (jump.isValid())
            return jump;
    }
    throw AppError(AppErrorBase,
                   u"The local time "_s + date.toString(u"dd/MM/yyyy"_s) + u" "_s
                       + QTime(minuteOfDay / 60, minuteOfDay % 60).toString(u"HH:mm"_s)
                       + u" does not exist and no time after it does."_s,
                   Source);
}

QDateTime WallClockMoment(const QDate &date, const QString &timeOfDay)
{
    return WallClockMoment(date, MinuteOfDay(timeOfDay));
}

bool IsRunDay(const QString &days, int weekday)
{
    return days.size() >= weekday && days.at(weekday - 1) == QLatin1Char('1');
}

// Seconds and milliseconds dropped from the moment itself, so that a moment
// in an hour the clocks repeat stays in its own showing of that hour.
QDateTime ToTheMinute(const QDateTime &value)
{
    return value.addMSecs(-(value.time().second() * 1000 + value.time().msec()));
}

bool IsAsciiDigit(QChar character)
{
    return character >= QLatin1Char('0') && character <= QLatin1Char('9');
}

} // namespace

bool IsValidTime(const QString &text)
{
    const QString time = text.trimmed();
    if (time.size() != 5)
        return time.isEmpty();
    // Only 0 to 9: a digit of another script reads as no number.
    const auto digit = [&time](int index) {
        return IsAsciiDigit(time.at(index));
    };
    if (time.at(2) != QLatin1Char(':') || !digit(0) || !digit(1) || !digit(3) || !digit(4))
        return false;
    const int hour = time.left(2).toInt();
    const int minute = time.right(2).toInt();
    return hour <= 23 && minute <= 59;
}

const RecordDefinition &MiniScheduler::Definition()
{
    static const RecordDefinition definition{
        "SCHEDULER",
        ScheduleIDColumn,
        KeyRule::Given,
        ColumnsOf<ColumnCount>({
            {.Name = "ScheduleID", .Compare = Comparison::NoCase, .Use = ColumnUse::InsertOnly},
            {.Name = "NextRunDateTime", .Type = FieldType::DateTime},
            {.Name = "LastRunDateTime", .Type = FieldType::DateTime},
            {.Name = "RunAtID", .Type = FieldType::Int32},
            {.Name = "DaysToRun", .Compare = Comparison::NoCase, .Default = u"0000000"_s},
            {.Name = "Every15Mins", .Type = FieldType::Flag},
            {.Name = "Every30Mins", .Type = FieldType::Flag},
            {.Name = "Every60Mins", .Type = FieldType::Flag},
            {.Name = "FirstTime", .Compare = Comparison::NoCase, .Default = u"00:00"_s},
            {.Name = "LastTime", .Compare = Comparison::NoCase},
            {.Name = "NextRunUTC"},
            {.Name = "LastRunUTC"},
        })};
    return definition;
}

MiniScheduler::MiniScheduler()
    : StoredRecord(Definition())
{}

std::optional<QDateTime> MiniScheduler::ExactMoment(Column reading, Column utc) const
{
    const QDateTime wallClock = Field(reading).toDateTime();
    const QDateTime stored = QDateTime::fromString(TextField(utc), Qt::ISODate);
    if (!wallClock.isValid() || !stored.isValid())
        return std::nullopt;
    const QDateTime moment = stored.toLocalTime();
    // A moment that no longer matches its reading was left by a program that
    // changed the reading alone: the reading counts.
    if (moment.date() != wallClock.date() || moment.time() != wallClock.time())
        return std::nullopt;
    return moment;
}

QDateTime MiniScheduler::StoredMoment(Column reading, Column utc) const
{
    return ExactMoment(reading, utc).value_or(Field(reading).toDateTime());
}

void MiniScheduler::SetStoredMoment(Column reading, Column utc, const QDateTime &value)
{
    SetField(reading, value.isValid() ? QVariant(value) : QVariant());
    SetField(utc, value.isValid() ? value.toUTC().toString(Qt::ISODate) : QString());
}

QDateTime MiniScheduler::NextRunDateTime() const
{
    return StoredMoment(NextRunDateTimeColumn, NextRunUTCColumn);
}

void MiniScheduler::SetNextRunDateTime(const QDateTime &value)
{
    SetStoredMoment(NextRunDateTimeColumn, NextRunUTCColumn, value);
}

QDateTime MiniScheduler::LastRunDateTime() const
{
    return StoredMoment(LastRunDateTimeColumn, LastRunUTCColumn);
}

void MiniScheduler::SetLastRunDateTime(const QDateTime &value)
{
    SetStoredMoment(LastRunDateTimeColumn, LastRunUTCColumn, value);
}

bool MiniScheduler::NextRunIsExact() const
{
    return ExactMoment(NextRunDateTimeColumn, NextRunUTCColumn).has_value();
}

void MiniScheduler::SetFirstTime(const QString &value)
{
    if (IsValidTime(value))
        SetField(FirstTimeColumn, value.trimmed());
}

void MiniScheduler::SetLastTime(const QString &value)
{
    if (IsValidTime(value))
        SetField(LastTimeColumn, value.trimmed());
}

int MiniScheduler::IntervalMinutes() const
{
    if (Every15Mins())
        return 15;
    if (Every30Mins())
        return 30;
    if (Every60Mins())
        return 60;
    return 0;
}

void MiniScheduler::SetPause(qint16 minutes)
{
    m_pauseUntil = Clock::Now().addSecs(qint64(minutes) * 60);
}

void MiniScheduler::SetNextRunDate(const std::optional<QDateTime> &lastRun, bool reset)
{
    if (!IsActive()) {
        SetNextRunDateTime(QDateTime());
        return;
    }
    const QDateTime now = Clock::Now();
    const QDate today = now.date();
    const QDateTime reference = lastRun.value_or(now);
    const int interval = IntervalMinutes();
    const QString days = DaysToRun();
    const int firstMinute = MinuteOfDay(FirstTime());
    int weekday = reference.date().dayOfWeek();
    QDateTime next;

    if (IsRunDay(days, weekday)) {
        const QDateTime first = WallClockMoment(today, firstMinute);
        if (interval > 0) {
            // The runs of a day are wall-clock readings, the first time and
            // every interval after it: counted on the clock's face, not in
            // elapsed minutes, so that the day a clock changes keeps them.
            int slot = firstMinute;
            while (slot < MinutesInDay && WallClockMoment(today, slot) <= now)
                slot += interval;
            if (!reset && slot < MinutesInDay
                && WallClockMoment(today, slot).addSecs(-TooCloseSeconds) < reference)
                slot += interval;
            // An empty last time closes the window at midnight: no interval
            // run is left today.
            if (slot < MinutesInDay && slot <= MinuteOfDay(LastTime()))
                next = std::max(WallClockMoment(today, slot), first);
        } else if (first > now) {
            next = first;
        } else if (!LastTime().isEmpty() && WallClockMoment(today, LastTime()) > now) {
            next = WallClockMoment(today, LastTime());
        }
    }

    const QDateTime lastRunStored = LastRunDateTime();
    for (int ahead = 1; !next.isValid() && ahead <= DaysSearched; ++ahead) {
        weekday = weekday % DaysInWeek + 1;
        if (!IsRunDay(days, weekday))
            continue;
        const QDate day = today.addDays(ahead);
        int slot = firstMinute;
        if (lastRunStored.isValid() && !reset
            && ToTheMinute(lastRunStored).secsTo(WallClockMoment(day, slot)) <= TooCloseSeconds)
            slot += interval;
        next = WallClockMoment(day, slot);
    }
    SetNextRunDateTime(next);
}

QDateTime MiniScheduler::DueAfter() const
{
    const QDateTime next = NextRunDateTime();
    if (!next.isValid() || NextRunIsExact())
        return next;
    // The database keeps the wall-clock reading alone, which may come back
    // as either showing of an hour the clocks repeat. The schedule meant the
    // first, unless it last ran after that (a retry five minutes after a run
    // in the second showing means the second).
    const QDateTime first =
        WallClockMoment(next.date(), next.time().hour() * 60 + next.time().minute())
            .addSecs(next.time().second());
    const QDateTime lastRun = LastRunDateTime();
    if (first < next && (!lastRun.isValid() || lastRun < first))
        return first;
    return next;
}

bool MiniScheduler::ShouldRunNow() const
{
    if (IsStopped() || !IsActive())
        return false;
    const QDateTime due = DueAfter();
    return due.isValid() && Clock::Now() > due;
}

void MiniScheduler::Load()
{
    LoadFirstRow("SELECT * FROM SCHEDULER WHERE ScheduleID=" + Sql::Text(ScheduleID()));
}

void MiniScheduler::VirtualApply()
{
    const bool applied = BeenApplied();
    EndEdit();
    SetBeenApplied(applied);
}

void MiniScheduler::Apply()
{
    if (!IsDirty())
        return;
    if (IsNew() && !IsDeleted())
        throw AppError(
            AppErrorOffset::General,
            (ScheduleID().isEmpty() ? u"This schedule"_s : u"The schedule "_s + ScheduleID())
                + u" is not in the database, so its settings cannot be saved."_s,
            Source);
    try {
        StoredRecord::Apply();
    } catch (const AppError &error) {
        if (error.Number() != AppErrorNumber(AppErrorOffset::Concurrency))
            throw;
        throw AppError(error.Number(), error.Description(), Source, error.Where());
    }
}

void MiniScheduler::ApplyRestoringRow()
{
    const QStringList ownNames{ScheduleNames::ImportAndExport,
                               ScheduleNames::Export,
                               ScheduleNames::Maintenance,
                               ScheduleNames::SendReceiveImportAndExport,
                               ScheduleNames::SendReceiveExport};
    if (IsNew() && !IsDeleted() && ownNames.contains(ScheduleID(), Qt::CaseInsensitive)) {
        StoredRecord::Apply();
        return;
    }
    Apply();
}

QString ScheduleTimeText(const QDateTime &value, bool twoBlanks)
{
    if (!value.isValid())
        return QString();
    return value.toString(twoBlanks ? u"dd/MM/yyyy  HH:mm"_s : u"dd/MM/yyyy HH:mm"_s);
}

} // namespace Quarn

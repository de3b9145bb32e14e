#include "screens/control/MiniScheduler.h"

#include "foundation/AppError.h"
#include "platform/Clock.h"

#include <QTime>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr int DaysInWeek = 7;
constexpr int DaysSearched = 10;
constexpr qint64 TooCloseSeconds = 5 * 60;

const QString Source = u"MiniScheduler"_s;

// A time of day of the rule on a given date; an empty time is midnight.
QDateTime At(const QDate &date, const QString &timeOfDay)
{
    const QTime time = timeOfDay.isEmpty() ? QTime(0, 0) : QTime::fromString(timeOfDay, u"HH:mm"_s);
    return QDateTime(date, time.isValid() ? time : QTime(0, 0));
}

bool IsRunDay(const QString &days, int weekday)
{
    return days.size() >= weekday && days.at(weekday - 1) == QLatin1Char('1');
}

QDateTime ToTheMinute(const QDateTime &value)
{
    const QTime time = value.time();
    return QDateTime(value.date(), QTime(time.hour(), time.minute()));
}

} // namespace

bool IsValidTime(const QString &text)
{
    const QString time = text.trimmed();
    if (time.size() != 5)
        return time.isEmpty();
    const auto digit = [&time](int index) {
        return time.at(index).isDigit();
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
        })};
    return definition;
}

MiniScheduler::MiniScheduler()
    : StoredRecord(Definition())
{}

QDateTime MiniScheduler::NextRunDateTime() const
{
    return Field(NextRunDateTimeColumn).toDateTime();
}

void MiniScheduler::SetNextRunDateTime(const QDateTime &value)
{
    SetField(NextRunDateTimeColumn, value.isValid() ? QVariant(value) : QVariant());
}

QDateTime MiniScheduler::LastRunDateTime() const
{
    return Field(LastRunDateTimeColumn).toDateTime();
}

void MiniScheduler::SetLastRunDateTime(const QDateTime &value)
{
    SetField(LastRunDateTimeColumn, value.isValid() ? QVariant(value) : QVariant());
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
    const qint64 interval = qint64(IntervalMinutes()) * 60;
    const QString days = DaysToRun();
    int weekday = reference.date().dayOfWeek();
    QDateTime next;

    if (IsRunDay(days, weekday)) {
        const QDateTime first = At(today, FirstTime());
        if (interval > 0) {
            QDateTime candidate = first;
            while (candidate <= now)
                candidate = candidate.addSecs(interval);
            if (!reset && candidate.addSecs(-TooCloseSeconds) < reference)
                candidate = candidate.addSecs(interval);
            // An empty last time closes the window at midnight: no interval
            // run is left today.
            if (candidate <= At(today, LastTime()))
                next = std::max(candidate, first);
        } else if (first > now) {
            next = first;
        } else if (!LastTime().isEmpty() && At(today, LastTime()) > now) {
            next = At(today, LastTime());
        }
    }

    for (int ahead = 1; !next.isValid() && ahead <= DaysSearched; ++ahead) {
        weekday = weekday % DaysInWeek + 1;
        if (!IsRunDay(days, weekday))
            continue;
        QDateTime candidate = At(today.addDays(ahead), FirstTime());
        const QDateTime lastRunStored = LastRunDateTime();
        if (lastRunStored.isValid() && !reset
            && ToTheMinute(lastRunStored).secsTo(ToTheMinute(candidate)) <= TooCloseSeconds)
            candidate = candidate.addSecs(interval);
        next = candidate;
    }
    SetNextRunDateTime(next);
}

bool MiniScheduler::ShouldRunNow() const
{
    if (IsStopped() || !IsActive())
        return false;
    const QDateTime next = NextRunDateTime();
    return next.isValid() && Clock::Now() > next;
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

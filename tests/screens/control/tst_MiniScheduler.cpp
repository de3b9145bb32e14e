#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "RecordQueries.h"
#include "TestMain.h"
#include "foundation/AppError.h"
#include "platform/Clock.h"
#include "screens/control/MiniScheduler.h"
#include "store/CDataBase.h"
#include "store/Sql.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// 12 June 2024 is a Wednesday.
QDateTime Wednesday(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 6, 12), QTime(hour, minute, second));
}

QDateTime On(int day, int hour, int minute)
{
    return QDateTime(QDate(2024, 6, day), QTime(hour, minute));
}

// A moment in London given on the clock of the season: BST is UTC+1, GMT
// UTC. The tests run with TZ=Europe/London.
QDateTime Bst(int month, int day, int hour, int minute, int second = 0, int year = 2026)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::OffsetFromUTC, 3600)
        .toLocalTime();
}

QDateTime Gmt(int month, int day, int hour, int minute, int second = 0, int year = 2026)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC).toLocalTime();
}

QDate LastSunday(int year, int month)
{
    const QDate last(year, month, QDate(year, month, 1).daysInMonth());
    return last.addDays(-(last.dayOfWeek() % 7));
}

// The moment a wall-clock reading of a London day stands for, worked out
// from the rules of the zone rather than from the program's own: summer
// time runs from 01:00 UTC on the last Sunday of March to 01:00 UTC on the
// last Sunday of October; a skipped reading stands for the jump, a repeated
// one for its first showing.
QDateTime LondonMoment(const QDate &day, int minuteOfDay)
{
    const QDate spring = LastSunday(day.year(), 3);
    const QDate autumn = LastSunday(day.year(), 10);
    if (day == spring && minuteOfDay >= 60 && minuteOfDay < 120)
        return QDateTime(day, QTime(1, 0), Qt::UTC).toLocalTime();
    bool summer = day > spring && day < autumn;
    if (day == spring)
        summer = minuteOfDay >= 120;
    else if (day == autumn)
        summer = minuteOfDay < 120;
    return QDateTime(day, QTime(minuteOfDay / 60, minuteOfDay % 60), Qt::UTC)
        .addSecs(summer ? -3600 : 0)
        .toLocalTime();
}

int Minutes(const QString &time)
{
    return time.left(2).toInt() * 60 + time.right(2).toInt();
}

// The moments at which a rule means to run on a day: the first time, and
// with an interval every interval after it up to the last time; without
// one, the last time as a second run when it comes later. Readings that
// stand for the same moment are one run.
QList<QDateTime> IntendedRuns(
    const QString &days, int interval, const QString &first, const QString &last, const QDate &day)
{
    QList<QDateTime> runs;
    if (days.at(day.dayOfWeek() - 1) != QLatin1Char('1'))
        return runs;
    QList<int> readings{Minutes(first)};
    if (interval > 0 && !last.isEmpty()) {
        for (int reading = Minutes(first) + interval; reading <= Minutes(last); reading += interval)
            readings << reading;
    } else if (interval == 0 && !last.isEmpty() && Minutes(last) > Minutes(first)) {
        readings << Minutes(last);
    }
    for (int reading : std::as_const(readings)) {
        const QDateTime moment = LondonMoment(day, reading);
        if (runs.isEmpty() || runs.last() != moment)
            runs << moment;
    }
    return runs;
}

std::shared_ptr<MiniScheduler> Loaded(const std::shared_ptr<CDataBase> &database,
                                      const QString &name)
{
    auto schedule = std::make_shared<MiniScheduler>();
    schedule->SetDataSource(database);
    schedule->SetScheduleID(name);
    schedule->Load();
    return schedule;
}

// How a schedule comes back from its row.
enum class ReadBack {
    None,           // not at all: the object as the runner left it
    AsStored,       // as a start reads the row this program wrote
    WallClockAlone, // a row whose UTC moments are gone (an older program
                    // or the predecessor's conversion wrote the readings)
};

// The schedule saved in the database's HCOMMS row and read back as a start
// reads it.
MiniScheduler ReadBackFrom(const std::shared_ptr<CDataBase> &database,
                           const MiniScheduler &schedule,
                           ReadBack how)
{
    const auto row = Loaded(database, ScheduleNames::ImportAndExport);
    row->SetRunAtID(schedule.RunAtID());
    row->SetDaysToRun(schedule.DaysToRun());
    row->SetEvery15Mins(schedule.Every15Mins());
    row->SetEvery30Mins(schedule.Every30Mins());
    row->SetEvery60Mins(schedule.Every60Mins());
    row->SetFirstTime(schedule.FirstTime());
    row->SetLastTime(schedule.LastTime());
    row->SetNextRunDateTime(schedule.NextRunDateTime());
    row->SetLastRunDateTime(schedule.LastRunDateTime());
    row->Apply();
    if (how == ReadBack::WallClockAlone)
        database->ExecuteUpdate("UPDATE SCHEDULER SET NextRunUTC=NULL, LastRunUTC=NULL");
    return *Loaded(database, ScheduleNames::ImportAndExport);
}

// Ends the test program with a failure, instead of letting it hang, when a
// case does not finish within a bound far beyond its need: the next-run
// algorithm once spun for ever on the day the clocks go forward.
class HangGuard
{
public:
    explicit HangGuard(const QByteArray &what)
        : m_watch([this, what] {
            std::unique_lock lock(m_mutex);
            if (!m_finishedSignal.wait_for(
                    lock, std::chrono::minutes(1), [this] { return m_finished; })) {
                std::fprintf(stderr, "FAIL!  : %s did not finish: it hangs\n", what.constData());
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
        })
    {}
    ~HangGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_finishedSignal.notify_one();
        m_watch.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finishedSignal;
    bool m_finished = false;
    std::thread m_watch;
};

MiniScheduler Rule(const QString &days, int interval, const QString &first, const QString &last)
{
    MiniScheduler schedule;
    schedule.SetRunAtID(2);
    schedule.SetDaysToRun(days);
    schedule.SetEvery15Mins(interval == 15);
    schedule.SetEvery30Mins(interval == 30);
    schedule.SetEvery60Mins(interval == 60);
    schedule.SetFirstTime(first);
    schedule.SetLastTime(last);
    return schedule;
}

} // namespace

class tst_MiniScheduler : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Clock::Reset(); }

    void nextRun_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("lastRun");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QDateTime>("expected");

        const QString weekdays = u"1111100"_s;
        const QDateTime never;
        QTest::newRow("15-min-next-quarter")
            << weekdays << 15 << u"08:00"_s << u"18:00"_s << Wednesday(10, 7, 20) << never << false
            << Wednesday(10, 15);
        QTest::newRow("15-min-too-close")
            << weekdays << 15 << u"08:00"_s << u"18:00"_s << Wednesday(10, 11) << never << false
            << Wednesday(10, 30);
        QTest::newRow("15-min-too-close-reset")
            << weekdays << 15 << u"08:00"_s << u"18:00"_s << Wednesday(10, 11) << never << true
            << Wednesday(10, 15);
        QTest::newRow("15-min-window-closing")
            << weekdays << 15 << u"08:00"_s << u"18:00"_s << Wednesday(17, 58) << never << false
            << On(13, 8, 0);
        QTest::newRow("15-min-before-window")
            << weekdays << 15 << u"08:00"_s << u"18:00"_s << Wednesday(7, 0) << never << false
            << Wednesday(8, 0);
        QTest::newRow("30-min-no-last-time") << weekdays << 30 << u"08:00"_s << QString()
                                             << Wednesday(7, 0) << never << false << On(13, 8, 0);
        QTest::newRow("30-min-window-ends-before-start")
            << weekdays << 30 << u"20:00"_s << u"06:00"_s << Wednesday(7, 0) << never << false
            << On(13, 20, 0);
        QTest::newRow("sunday-only-from-saturday")
            << u"0000001"_s << 0 << u"09:00"_s << QString()
            << QDateTime(QDate(2024, 6, 15), QTime(10, 0)) << never << false << On(16, 9, 0);
        QTest::newRow("two-times-before-first")
            << weekdays << 0 << u"08:00"_s << u"15:00"_s << Wednesday(7, 0) << never << false
            << Wednesday(8, 0);
        QTest::newRow("two-times-between") << weekdays << 0 << u"08:00"_s << u"15:00"_s
                                           << Wednesday(9, 0) << never << false << Wednesday(15, 0);
        QTest::newRow("two-times-after-both") << weekdays << 0 << u"08:00"_s << u"15:00"_s
                                              << Wednesday(16, 0) << never << false << On(13, 8, 0);
        QTest::newRow("second-time-earlier-than-first")
            << weekdays << 0 << u"15:00"_s << u"08:00"_s << Wednesday(7, 0) << never << false
            << Wednesday(15, 0);
        QTest::newRow("monday-only-a-week-later")
            << u"1000000"_s << 0 << u"08:00"_s << QString()
            << QDateTime(QDate(2024, 6, 10), QTime(8, 2)) << never << false << On(17, 8, 0);
        QTest::newRow("no-day-at-all") << u"0000000"_s << 0 << u"08:00"_s << QString()
                                       << Wednesday(7, 0) << never << false << QDateTime();
        QTest::newRow("short-days-text") << u"11"_s << 0 << u"08:00"_s << QString()
                                         << Wednesday(7, 0) << never << false << On(17, 8, 0);
        QTest::newRow("hourly-after-midnight-run")
            << weekdays << 60 << u"00:00"_s << u"06:00"_s << Wednesday(23, 58) << Wednesday(23, 57)
            << false << On(13, 1, 0);
        QTest::newRow("hourly-after-midnight-run-reset")
            << weekdays << 60 << u"00:00"_s << u"06:00"_s << Wednesday(23, 58) << Wednesday(23, 57)
            << true << On(13, 0, 0);
        QTest::newRow("next-day-far-from-last-run")
            << weekdays << 60 << u"00:00"_s << u"06:00"_s << Wednesday(23, 58) << Wednesday(23, 50)
            << false << On(13, 0, 0);

        // The clocks change in London on 29 March and 25 October 2026.
        const QString daily = u"1111111"_s;
        QTest::newRow("spring-skipped-time-runs-at-the-jump")
            << daily << 0 << u"01:30"_s << QString() << Gmt(3, 28, 12, 0) << never << false
            << Bst(3, 29, 2, 0);
        QTest::newRow("spring-skipped-time-same-day")
            << daily << 0 << u"01:30"_s << QString() << Gmt(3, 29, 0, 10) << never << false
            << Bst(3, 29, 2, 0);
        QTest::newRow("spring-after-the-run-at-the-jump")
            << daily << 0 << u"01:30"_s << QString() << Bst(3, 29, 2, 0, 31) << Bst(3, 29, 2, 0, 1)
            << false << Bst(3, 30, 1, 30);
        QTest::newRow("spring-both-times-skipped-run-once")
            << daily << 0 << u"01:15"_s << u"01:45"_s << Bst(3, 29, 2, 0, 31) << Bst(3, 29, 2, 0, 1)
            << false << Bst(3, 30, 1, 15);
        QTest::newRow("spring-hourly-first-slot-skipped")
            << daily << 60 << u"01:00"_s << u"05:00"_s << Gmt(3, 29, 0, 10) << never << false
            << Bst(3, 29, 2, 0);
        QTest::newRow("spring-hourly-skipped-slot-runs-once")
            << daily << 60 << u"01:00"_s << u"05:00"_s << Bst(3, 29, 2, 0, 31)
            << Bst(3, 29, 2, 0, 1) << false << Bst(3, 29, 3, 0);
        QTest::newRow("spring-hourly-from-the-day-before")
            << daily << 60 << u"01:00"_s << u"05:00"_s << Gmt(3, 28, 5, 0, 31)
            << Gmt(3, 28, 5, 0, 1) << false << Bst(3, 29, 2, 0);
        QTest::newRow("spring-quarter-hourly-across-the-jump")
            << daily << 15 << u"00:00"_s << u"03:00"_s << Gmt(3, 29, 0, 45, 31)
            << Gmt(3, 29, 0, 45, 1) << false << Bst(3, 29, 2, 0);
        QTest::newRow("autumn-repeated-time-first-showing")
            << daily << 0 << u"01:30"_s << QString() << Bst(10, 24, 1, 30, 31)
            << Bst(10, 24, 1, 30, 1) << false << Bst(10, 25, 1, 30);
        QTest::newRow("autumn-no-second-run-an-hour-later")
            << daily << 0 << u"01:30"_s << QString() << Bst(10, 25, 1, 30, 31)
            << Bst(10, 25, 1, 30, 1) << false << Gmt(10, 26, 1, 30);
        QTest::newRow("autumn-started-in-the-second-showing")
            << daily << 0 << u"01:30"_s << QString() << Gmt(10, 25, 1, 10) << never << false
            << Gmt(10, 26, 1, 30);
        QTest::newRow("autumn-quarter-hourly-within-the-first-showing")
            << daily << 15 << u"00:00"_s << u"03:00"_s << Bst(10, 25, 1, 0, 31)
            << Bst(10, 25, 1, 0, 1) << false << Bst(10, 25, 1, 15);
        QTest::newRow("autumn-quarter-hourly-leaves-the-repeated-hour")
            << daily << 15 << u"00:00"_s << u"03:00"_s << Bst(10, 25, 1, 45, 31)
            << Bst(10, 25, 1, 45, 1) << false << Gmt(10, 25, 2, 0);
    }

    // SetNextRunDate as the runners call it (no reference time) against a
    // fixed clock.
    void nextRun()
    {
        QFETCH(QString, days);
        QFETCH(int, interval);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, lastRun);
        QFETCH(bool, reset);
        QFETCH(QDateTime, expected);

        Clock::SetNow(now);
        MiniScheduler schedule = Rule(days, interval, first, last);
        schedule.SetLastRunDateTime(lastRun);
        schedule.SetNextRunDate(std::nullopt, reset);
        QCOMPARE(schedule.NextRunDateTime(), expected);
    }

    // The five-minute rule of a run day measures from the reference time
    // given, the end of the run that just finished.
    void nextRunFromAGivenReference()
    {
        Clock::SetNow(Wednesday(10, 7));
        MiniScheduler schedule = Rule(u"1111100"_s, 15, u"08:00"_s, u"18:00"_s);
        schedule.SetNextRunDate(Wednesday(10, 12), false);
        QCOMPARE(schedule.NextRunDateTime(), Wednesday(10, 30));
    }

    void runModes_data()
    {
        QTest::addColumn<int>("runMode");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QDateTime>("next");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("due");

        const QDateTime next = Wednesday(10, 15);
        QTest::newRow("at-the-next-run") << 2 << false << next << Wednesday(10, 15) << false;
        QTest::newRow("a-second-after") << 2 << false << next << Wednesday(10, 15, 1) << true;
        QTest::newRow("stopped") << 2 << true << next << Wednesday(11, 0) << false;
        QTest::newRow("no-next-run") << 2 << false << QDateTime() << Wednesday(11, 0) << false;
        QTest::newRow("never") << 1 << false << next << Wednesday(11, 0) << false;
        // A schedule that was never set is never due, whatever it holds.
        QTest::newRow("never-set") << 0 << false << next << Wednesday(11, 0) << false;
        QTest::newRow("never-set-no-next")
            << 0 << false << QDateTime() << Wednesday(11, 0) << false;
    }

    // A next run in the hour the clocks repeat, read back from the database
    // as its wall-clock reading, falls due at the first showing unless the
    // schedule ran since; a retry five minutes after a run in the second
    // showing waits for the second.
    void dueInTheRepeatedHour_data()
    {
        QTest::addColumn<QDateTime>("lastRun");
        QTest::addColumn<QDateTime>("next");
        QTest::addColumn<QDateTime>("notYet");
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<bool>("wallClockAlone");

        QTest::newRow("read-back-daily-run")
            << Bst(10, 24, 1, 30, 1) << QDateTime(QDate(2026, 10, 25), QTime(1, 30))
            << Bst(10, 25, 1, 30) << Bst(10, 25, 1, 30, 1) << true;
        QTest::newRow("read-back-never-ran")
            << QDateTime() << QDateTime(QDate(2026, 10, 25), QTime(1, 30)) << Bst(10, 25, 1, 30)
            << Bst(10, 25, 1, 30, 1) << true;
        QTest::newRow("retry-after-a-run-in-the-second-showing")
            << Gmt(10, 25, 1, 28) << Gmt(10, 25, 1, 33) << Gmt(10, 25, 1, 33)
            << Gmt(10, 25, 1, 33, 1) << false;
        QTest::newRow("retry-from-the-first-into-the-second-showing")
            << Bst(10, 25, 1, 58) << Gmt(10, 25, 1, 3) << Gmt(10, 25, 1, 3) << Gmt(10, 25, 1, 3, 1)
            << false;
    }

    void dueInTheRepeatedHour()
    {
        QFETCH(QDateTime, lastRun);
        QFETCH(QDateTime, next);
        QFETCH(QDateTime, notYet);
        QFETCH(QDateTime, due);
        QFETCH(bool, wallClockAlone);

        MiniScheduler schedule = Rule(u"1111111"_s, 15, u"00:00"_s, u"03:00"_s);
        schedule.SetLastRunDateTime(lastRun);
        schedule.SetNextRunDateTime(next);
        // A row without its moments in UTC gives back the readings alone.
        if (wallClockAlone) {
            FreshDatabase fresh;
            schedule = ReadBackFrom(fresh.Connect(), schedule, ReadBack::WallClockAlone);
        }
        Clock::SetNow(notYet);
        QVERIFY(!schedule.ShouldRunNow());
        Clock::SetNow(due);
        QVERIFY(schedule.ShouldRunNow());
    }

    // The program started again at every check through the night the clocks
    // go back, in both showings of the repeated hour: the schedule comes
    // from the database each time, as a start (or Send & Receive's
    // Settings) reads it. Each slot runs once, at its own moment; a retry
    // waits for its own five minutes in its own showing.
    void restartsInTheRepeatedHour_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QDateTime>("failedRun");
        QTest::addColumn<QList<QDateTime>>("runs");

        const QList<QDateTime> quarterHours{Bst(10, 25, 0, 45, 30),
                                            Bst(10, 25, 1, 0, 30),
                                            Bst(10, 25, 1, 15, 30),
                                            Bst(10, 25, 1, 30, 30),
                                            Bst(10, 25, 1, 45, 30),
                                            Gmt(10, 25, 2, 0, 30),
                                            Gmt(10, 25, 2, 15, 30)};
        QTest::newRow("every 15 minutes") << 15 << QDateTime() << quarterHours;
        QTest::newRow("retry in the first showing")
            << 0 << Bst(10, 25, 1, 28) << QList<QDateTime>{Bst(10, 25, 1, 33, 30)};
        QTest::newRow("retry in the second showing")
            << 0 << Gmt(10, 25, 1, 28) << QList<QDateTime>{Gmt(10, 25, 1, 33, 30)};
        QTest::newRow("retry from the first showing into the second")
            << 0 << Bst(10, 25, 1, 58) << QList<QDateTime>{Gmt(10, 25, 1, 3, 30)};
    }

    void restartsInTheRepeatedHour()
    {
        QFETCH(int, interval);
        QFETCH(QDateTime, failedRun);
        QFETCH(QList<QDateTime>, runs);

        FreshDatabase fresh;
        auto database = fresh.Connect();
        {
            // A once-a-day rule far from the night leaves the retry alone.
            auto schedule = Loaded(database, ScheduleNames::ImportAndExport);
            schedule->SetRunAtID(2);
            schedule->SetDaysToRun(u"1111111"_s);
            schedule->SetEvery15Mins(interval == 15);
            schedule->SetFirstTime(interval == 15 ? u"00:00"_s : u"12:00"_s);
            schedule->SetLastTime(interval == 15 ? u"03:00"_s : QString());
            Clock::SetNow(failedRun.isValid() ? failedRun : Bst(10, 25, 0, 40));
            schedule->SetNextRunDate(std::nullopt, true);
            if (failedRun.isValid()) {
                schedule->SetLastRunDateTime(failedRun);
                schedule->SetNextRunDateTime(failedRun.addSecs(5 * 60));
            }
            schedule->Apply();
        }

        QList<QDateTime> ran;
        const QDateTime end = Gmt(10, 25, 2, 20);
        for (QDateTime now = Clock::Now().addSecs(30); now < end; now = now.addSecs(30)) {
            Clock::SetNow(now);
            const auto schedule = Loaded(database, ScheduleNames::ImportAndExport);
            if (!schedule->ShouldRunNow())
                continue;
            ran << now;
            schedule->SetLastRunDateTime(now);
            schedule->SetNextRunDate(std::nullopt, false);
            schedule->Apply();
        }
        QCOMPARE(ran, runs);
    }

    // Every day of 2026 and 2027 in London, as a runner meets it: each run
    // falls due one second after its moment and not before, and the next run
    // is worked out at the end of the run. Every intended run happens once,
    // the skipped readings at the jump, the repeated ones at their first
    // showing. With read-back, the schedule goes through its row before the
    // first run of each day of the weeks the clocks change, as when the
    // program starts again: as this program stores it, and as a row that
    // holds the wall-clock readings alone.
    void twoYearsInLondon_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");

        const QString daily = u"1111111"_s;
        QTest::newRow("daily-in-the-changing-hour") << daily << 0 << u"01:30"_s << QString();
        QTest::newRow("daily-at-the-changing-hour") << daily << 0 << u"01:00"_s << QString();
        QTest::newRow("daily-after-the-changing-hour") << daily << 0 << u"02:00"_s << QString();
        QTest::newRow("daily-just-before-it") << daily << 0 << u"00:59"_s << QString();
        QTest::newRow("two-times-in-the-changing-hour") << daily << 0 << u"01:15"_s << u"01:45"_s;
        QTest::newRow("two-times-across-the-jump") << daily << 0 << u"01:30"_s << u"02:00"_s;
        QTest::newRow("sundays-in-the-changing-hour")
            << u"0000001"_s << 0 << u"01:30"_s << QString();
        QTest::newRow("hourly-night") << daily << 60 << u"01:00"_s << u"05:00"_s;
        QTest::newRow("hourly-whole-day") << daily << 60 << u"00:00"_s << u"23:00"_s;
        QTest::newRow("half-hourly-across-both") << u"1111101"_s << 30 << u"00:30"_s << u"02:30"_s;
        QTest::newRow("quarter-hourly-night") << daily << 15 << u"00:00"_s << u"03:00"_s;
        QTest::newRow("quarter-hourly-inside-the-hour")
            << u"0000011"_s << 15 << u"01:10"_s << u"01:55"_s;
    }

    void twoYearsInLondon()
    {
        QFETCH(QString, days);
        QFETCH(int, interval);
        QFETCH(QString, first);
        QFETCH(QString, last);

        constexpr qint64 RunSeconds = 30;
        const QDate firstDay(2026, 1, 1);
        const QDate lastDay(2027, 12, 31);
        FreshDatabase fresh;
        const auto database = fresh.Connect();
        for (const ReadBack readBack :
             {ReadBack::None, ReadBack::AsStored, ReadBack::WallClockAlone}) {
            const QString readBackName = readBack == ReadBack::None       ? QString()
                                         : readBack == ReadBack::AsStored ? u" read back"_s
                                                                          : u" wall clock alone"_s;
            const HangGuard guard(QTest::currentDataTag() + readBackName.toUtf8());
            MiniScheduler schedule = Rule(days, interval, first, last);
            Clock::SetNow(Gmt(12, 31, 23, 58, 0, 2025));
            schedule.SetNextRunDate(std::nullopt, false);
            qsizetype runs = 0;
            for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
                const QList<QDateTime> intended = IntendedRuns(days, interval, first, last, day);
                for (qsizetype index = 0; index < intended.size(); ++index) {
                    const QDateTime moment = intended.at(index);
                    const QByteArray where = (moment.toString(Qt::ISODate) + readBackName).toUtf8();
                    // Read back in the weeks the clocks change, where a
                    // reading can be ambiguous; elsewhere it names one moment.
                    const bool changingWeek =
                        (day.month() == 3 || day.month() == 10) && day.day() >= 24;
                    if (readBack != ReadBack::None && index == 0 && changingWeek)
                        schedule = ReadBackFrom(database, schedule, readBack);
                    Clock::SetNow(moment);
                    QVERIFY2(!schedule.ShouldRunNow(), ("due early before " + where).constData());
                    Clock::SetNow(moment.addSecs(1));
                    QVERIFY2(schedule.ShouldRunNow(), ("not due after " + where).constData());
                    schedule.SetLastRunDateTime(moment.addSecs(1));
                    Clock::SetNow(moment.addSecs(RunSeconds));
                    schedule.SetNextRunDate(std::nullopt, false);
                    ++runs;
                }
            }
            Clock::SetNow(QDateTime(lastDay.addDays(1), QTime(0, 0)));
            QVERIFY2(!schedule.ShouldRunNow(), "a run due that was never meant");
            QVERIFY(runs > 0);
        }
    }

    void runModes()
    {
        QFETCH(int, runMode);
        QFETCH(bool, stopped);
        QFETCH(QDateTime, next);
        QFETCH(QDateTime, now);
        QFETCH(bool, due);

        Clock::SetNow(now);
        MiniScheduler schedule;
        schedule.SetRunAtID(runMode);
        schedule.SetNextRunDateTime(next);
        schedule.SetIsStopped(stopped);
        QCOMPARE(schedule.ShouldRunNow(), due);
        schedule.SetPause(10);
        QCOMPARE(schedule.ShouldRunNow(), due);
        if (runMode != 2) {
            schedule.SetNextRunDate(std::nullopt, false);
            QVERIFY(!schedule.NextRunDateTime().isValid());
        }
    }

    void allowUpdates()
    {
        Clock::SetNow(Wednesday(9, 0));
        MiniScheduler schedule;
        schedule.SetRunAtID(2);
        QVERIFY(!schedule.AllowUpdates());
        schedule.SetPause(5);
        QVERIFY(schedule.IsPaused());
        QCOMPARE(schedule.PauseUntil(), Wednesday(9, 5));
        QVERIFY(schedule.AllowUpdates());
        schedule.ClearPause();
        schedule.SetIsStopped(true);
        QVERIFY(schedule.AllowUpdates());
        schedule.SetIsStopped(false);
        schedule.SetRunAtID(1);
        QVERIFY(schedule.AllowUpdates());
        QVERIFY(!MiniScheduler().IsDirty()); // the pause never marks a change
    }

    void times_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("held");
        QTest::newRow("one-digit-hour") << u"8:30"_s << u"07:15"_s;
        QTest::newRow("hour-24") << u"24:00"_s << u"07:15"_s;
        QTest::newRow("minute-60") << u"12:60"_s << u"07:15"_s;
        QTest::newRow("letters") << u"ab:cd"_s << u"07:15"_s;
        QTest::newRow("no-colon") << u"08.30"_s << u"07:15"_s;
        QTest::newRow("blanks-around") << u" 08:30 "_s << u"08:30"_s;
        QTest::newRow("last-minute") << u"23:59"_s << u"23:59"_s;
        // Digits of other scripts read as no number.
        QTest::newRow("full-width-digits") << u"\uFF10\uFF18:\uFF13\uFF10"_s << u"07:15"_s;
        QTest::newRow("arabic-indic-digits") << u"\u0660\u0668:\u0663\u0660"_s << u"07:15"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void times()
    {
        QFETCH(QString, given);
        QFETCH(QString, held);
        MiniScheduler schedule;
        schedule.SetFirstTime(u"07:15"_s);
        schedule.SetLastTime(u"07:15"_s);
        schedule.SetFirstTime(given);
        schedule.SetLastTime(given);
        QCOMPARE(schedule.FirstTime(), held);
        QCOMPARE(schedule.LastTime(), held);
    }

    // The rows ship with the database, switched off, and none is ever due.
    void shippedRows()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        QCOMPARE(QueryColumn(*database, "SELECT ScheduleID FROM SCHEDULER ORDER BY ScheduleID"),
                 (QStringList{u"HCOMIM"_s, u"HCOMMS"_s, u"HEXCIM"_s, u"HEXCOM"_s, u"HMAINT"_s}));
        Clock::SetNow(Wednesday(12, 0));
        for (const QString &name : {ScheduleNames::ImportAndExport,
                                    ScheduleNames::Export,
                                    ScheduleNames::Maintenance,
                                    ScheduleNames::SendReceiveImportAndExport,
                                    ScheduleNames::SendReceiveExport}) {
            const auto schedule = Loaded(database, name);
            QVERIFY(!schedule->IsNew());
            QCOMPARE(schedule->ScheduleID(), name);
            QCOMPARE(schedule->RunAtID(), 1);
            QCOMPARE(schedule->DaysToRun().size(), 7);
            QVERIFY(IsValidTime(schedule->FirstTime()) && !schedule->FirstTime().isEmpty());
            QVERIFY(!schedule->ShouldRunNow());
        }
    }

    void savedAndReadBack()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto schedule = Loaded(database, u"hcomms"_s);
        QVERIFY(!schedule->IsDirty());
        schedule->SetScheduleID(u"hcomms"_s);
        QVERIFY(!schedule->IsDirty()); // letter case alone is no change
        schedule->SetRunAtID(2);
        schedule->SetEvery30Mins(true);
        schedule->SetFirstTime(QString());
        schedule->SetLastTime(u"06:00"_s);
        schedule->SetDaysToRun(u"1010101"_s);
        schedule->SetLastRunDateTime(Wednesday(9, 1, 30));
        schedule->SetNextRunDateTime(Wednesday(9, 30));
        schedule->Apply();
        QVERIFY(schedule->BeenApplied() && !schedule->IsDirty() && !schedule->IsNew());

        QCOMPARE(ColumnText(*database, "SCHEDULER", "ScheduleID", "FirstTime", u"HCOMMS"_s),
                 QString());
        QCOMPARE(QueryValue(*database, "SELECT FirstTime FROM SCHEDULER WHERE ScheduleID='HCOMMS'"),
                 QVariant());
        const auto again = Loaded(database, ScheduleNames::ImportAndExport);
        QCOMPARE(again->FirstTime(), u"00:00"_s);
        QCOMPARE(again->LastTime(), u"06:00"_s);
        QCOMPARE(again->RunAtID(), 2);
        QCOMPARE(again->DaysToRun(), u"1010101"_s);
        QVERIFY(again->Every30Mins() && !again->Every15Mins() && !again->Every60Mins());
        QCOMPARE(again->LastRunDateTime(), Wednesday(9, 1, 30));
        QCOMPARE(again->NextRunDateTime(), Wednesday(9, 30));
        QCOMPARE(again->OldTimeStamp(), schedule->OldTimeStamp());

        // Another change of the same object saves under its new stamp.
        schedule->SetNextRunDateTime(QDateTime());
        schedule->Apply();
        QVERIFY(!Loaded(database, ScheduleNames::ImportAndExport)->NextRunDateTime().isValid());
    }

    void unchangedWritesNothing()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto schedule = Loaded(database, ScheduleNames::Export);
        const QVariant stamp = schedule->OldTimeStamp();
        schedule->SetRunAtID(2);
        schedule->SetRunAtID(1);
        schedule->CancelEdit();
        schedule->Apply();
        QVERIFY(!schedule->BeenApplied());
        QCOMPARE(QueryValue(*database, "SELECT TmStamp FROM SCHEDULER WHERE ScheduleID='HEXCOM'"),
                 stamp);
    }

    // A schedule without its row is never saved under another name: the
    // save is refused and no row is added.
    void missingRowIsNeverInserted()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto schedule = Loaded(database, u"HNOSUCH"_s);
        QVERIFY(schedule->IsNew());
        QCOMPARE(schedule->ScheduleID(), QString());
        QCOMPARE(schedule->RunAtID(), 0);
        QCOMPARE(schedule->DaysToRun(), u"0000000"_s);
        QCOMPARE(schedule->FirstTime(), u"00:00"_s);
        QCOMPARE(schedule->LastTime(), QString());
        schedule->SetScheduleID(u"HNOSUCH"_s);
        schedule->SetRunAtID(2);
        QVERIFY(schedule->IsDirty());
        ExpectAppError([&] { schedule->Apply(); },
                       AppErrorBase,
                       u"MiniScheduler"_s,
                       u"The schedule HNOSUCH is not in the database, so its settings cannot be "
                       "saved."_s);
        QVERIFY(schedule->IsDirty());
        QCOMPARE(TableRows(*database, "SCHEDULER"), 5);

        // Marked deleted before it was ever saved: nothing to write.
        schedule->SetIsDeleted(true);
        schedule->Apply();
        QVERIFY(!schedule->IsDirty());
        QCOMPARE(TableRows(*database, "SCHEDULER"), 5);
    }

    void deletedRowGoes()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto schedule = Loaded(database, ScheduleNames::Maintenance);
        schedule->SetIsDeleted(true);
        schedule->Apply();
        QCOMPARE(TableRows(*database, "SCHEDULER"), 4);
    }

    // Two computers save the same row: the second save is refused and its
    // schedule keeps its changes.
    void concurrentSaveIsRefused()
    {
        FreshDatabase fresh;
        auto first = Loaded(fresh.Connect(), ScheduleNames::SendReceiveExport);
        auto second = Loaded(fresh.Connect(), ScheduleNames::SendReceiveExport);
        first->SetRunAtID(2);
        first->Apply();
        second->SetFirstTime(u"13:00"_s);
        ExpectAppError([&] { second->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       u"MiniScheduler"_s,
                       u"Concurrency prevented update."_s);
        QVERIFY(second->IsDirty());
        QCOMPARE(second->FirstTime(), u"13:00"_s);
    }

    void virtualApplyAndCancel()
    {
        MiniScheduler schedule;
        schedule.SetRunAtID(2);
        schedule.VirtualApply();
        QVERIFY(schedule.IsDirty());
        schedule.SetRunAtID(1);
        schedule.CancelEdit();
        QCOMPARE(schedule.RunAtID(), 2);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_MiniScheduler)
#include "tst_MiniScheduler.moc"

#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "RecordQueries.h"
#include "TestMain.h"
#include "foundation/AppError.h"
#include "platform/Clock.h"
#include "screens/control/MiniScheduler.h"
#include "store/CDataBase.h"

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

std::shared_ptr<MiniScheduler> Loaded(const std::shared_ptr<CDataBase> &database,
                                      const QString &name)
{
    auto schedule = std::make_shared<MiniScheduler>();
    schedule->SetDataSource(database);
    schedule->SetScheduleID(name);
    schedule->Load();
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

#include "DatabaseHolder.h"
#include "ProcessStopped.h"
#include "ProgramCopy.h"
#include "SentOnce.h"
#include "TestMain.h"
#include "foundation/Utils.h"
#include "store/CommsLock.h"

#include <csignal>
#include <memory>
#include <vector>

using namespace Quarn;

Q_DECLARE_METATYPE(Quarn::DatabaseHolder::Kind)
using namespace Qt::StringLiterals;

namespace {

// Every moment of a run's start and of the run itself, as cron starts it
// here: a run takes about a second, a few on a loaded machine.
constexpr int LatestOffsetMilliseconds = 3000;
constexpr int OffsetStepMilliseconds = 50;
// The offsets of one row, whose runs go side by side.
constexpr int OffsetsPerRow = 8;
// As long as a report or a backup may read, or another client compact.
constexpr int HeldMilliseconds = 5000;
// Past the program's whole wait for its database (30 seconds).
constexpr int PastTheWaitMilliseconds = 40000;

// An installation run as cron starts it, with a service of its own.
struct ScheduledRun
{
    ScheduledRun()
    {
        StartAnswering(server);
        installation = std::make_unique<Installation>(server.Address());
    }
    QuarnServerDouble server;
    std::unique_ptr<Installation> installation;
};

QString KindName(DatabaseHolder::Kind kind)
{
    return kind == DatabaseHolder::Writer ? u"writer"_s : u"reader"_s;
}

// The one line a run ends with when the database is still held after the
// whole wait: it names the program that holds it.
QString HeldPastTheWaitLine(const QString &database, qint64 holder)
{
    return u" Quarn: Quarn ends: the database "_s + database
           + u" is in use by another program (sqlite3 (process "_s + QString::number(holder)
           + u") of the account root) and still was after the 30 seconds Quarn waits for it."_s;
}

} // namespace

class tst_BusyDatabaseInARun : public QObject
{
    Q_OBJECT

private slots:
    // Another program takes the database at any moment of a run as cron
    // starts it, from its first step to its last (every 50 ms of its first
    // three seconds), and holds it five seconds: a writer in a write
    // transaction, or a reader in a read transaction (a report, a backup).
    // Every run waits for it, whatever step it is at, and ends with status 0
    // and no line, its enquiries stored and sent once: no timer, screen or
    // box of the start begins while another step waits.
    void heldForAWhileAtAnyMoment_data()
    {
        QTest::addColumn<DatabaseHolder::Kind>("kind");
        QTest::addColumn<int>("firstOffset");
        for (const DatabaseHolder::Kind kind : {DatabaseHolder::Writer, DatabaseHolder::Reader}) {
            for (int first = 0; first <= LatestOffsetMilliseconds;
                 first += OffsetsPerRow * OffsetStepMilliseconds) {
                const int last = std::min(first + (OffsetsPerRow - 1) * OffsetStepMilliseconds,
                                          LatestOffsetMilliseconds);
                QTest::addRow("%s from %d to %d ms", qPrintable(KindName(kind)), first, last)
                    << kind << first;
            }
        }
    }
    void heldForAWhileAtAnyMoment()
    {
        QFETCH(DatabaseHolder::Kind, kind);
        QFETCH(int, firstOffset);
        std::vector<std::unique_ptr<ScheduledRun>> runs;
        std::vector<std::unique_ptr<DatabaseHolder>> holders;
        std::vector<std::unique_ptr<ProgramCopy>> copies;
        std::vector<int> offsets;
        for (int offset = firstOffset;
             offset <= LatestOffsetMilliseconds
             && offset < firstOffset + OffsetsPerRow * OffsetStepMilliseconds;
             offset += OffsetStepMilliseconds) {
            runs.push_back(std::make_unique<ScheduledRun>());
            holders.push_back(std::make_unique<DatabaseHolder>(
                runs.back()->installation->folder.DatabasePath(), kind, HeldMilliseconds));
            offsets.push_back(offset);
        }
        for (std::size_t run = 0; run < runs.size(); ++run) {
            copies.push_back(std::make_unique<ProgramCopy>(ProgramCopy::AsCron{},
                                                           runs[run]->installation->folder.Path(),
                                                           QStringList{u"/immediate"_s}));
            holders[run]->TakeAfter(offsets[run]);
        }
        for (std::size_t run = 0; run < runs.size(); ++run) {
            Outputs outputs;
            const int status = copies[run]->WaitForEnd(outputs);
            const QString which =
                KindName(kind) + u" at "_s + QString::number(offsets[run]) + u" ms: "_s;
            // Its summary alone: nothing went wrong.
            const QStringList lines = outputs.errors.split(u'\n', Qt::SkipEmptyParts);
            QVERIFY2(status == 0 && lines.size() == 2
                         && lines.last().endsWith(u"No warnings, No errors, No fatal errors"_s),
                     qPrintable(which + QString::number(status) + u"\n"_s + outputs.errors));
            QVERIFY2(holders[run]->WaitUntilDone(EndWithinMilliseconds),
                     qPrintable(which + holders[run]->Errors()));
            VerifySentOnce(*runs[run]->installation, runs[run]->server);
        }
    }

    // Held past the whole wait (40 seconds), as the run starts or while the
    // service answers its enquiries: the run ends with status 1 after the
    // program's one wait, with one line that names the program holding the
    // database. Nothing was sent twice, and once it is free the next run
    // goes on.
    void heldPastTheWholeWait_data()
    {
        QTest::addColumn<DatabaseHolder::Kind>("kind");
        QTest::addColumn<bool>("whileAnswering");
        for (const DatabaseHolder::Kind kind : {DatabaseHolder::Writer, DatabaseHolder::Reader}) {
            QTest::addRow("%s as the run starts", qPrintable(KindName(kind))) << kind << false;
            QTest::addRow("%s while the service answers", qPrintable(KindName(kind)))
                << kind << true;
        }
    }
    void heldPastTheWholeWait()
    {
        QFETCH(DatabaseHolder::Kind, kind);
        QFETCH(bool, whileAnswering);
        ScheduledRun run;
        const QString database = run.installation->folder.DatabasePath();
        DatabaseHolder holder(database, kind, -1);
        if (whileAnswering)
            run.server.Script(ScriptedAnswer::Hold(), u"VQ3Enquiry"_s);
        else
            holder.Take();
        QTRY_VERIFY_WITH_TIMEOUT(whileAnswering || holder.Held(), EndWithinMilliseconds);

        ProgramCopy copy(ProgramCopy::AsCron{}, run.installation->folder.Path(), {u"/immediate"_s});
        if (whileAnswering) {
            QTRY_VERIFY_WITH_TIMEOUT(run.server.HeldCount() == 1, EndWithinMilliseconds);
            holder.Take();
            QTRY_VERIFY_WITH_TIMEOUT(holder.Held(), EndWithinMilliseconds);
            run.server.ClearScripts();
            run.server.ReleaseHeld();
        }
        Outputs outputs;
        QCOMPARE(copy.WaitForEnd(outputs), 1);
        const QStringList lines = outputs.errors.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 1
                     && lines.first().contains(HeldPastTheWaitLine(database, holder.ProcessId())),
                 qPrintable(outputs.errors));

        holder.Release();
        QVERIFY(holder.WaitUntilDone(EndWithinMilliseconds));
        Outputs next;
        QVERIFY2(RunFromCron(*run.installation, next) == 0, qPrintable(next.errors));
        VerifySentOnce(*run.installation, run.server);
    }

    // Another program takes the database as the run's work is done, at the
    // compaction of the maintenance that ends it, and holds it past the
    // whole wait (40 seconds): a reader (a nightly backup) or a writer. The
    // compaction is passed over with one line that names the holder, the
    // run ends with status 0, its enquiries stored and sent once; the next
    // run compacts the database.
    void heldPastTheWaitAtTheEndOfTheRun_data()
    {
        QTest::addColumn<DatabaseHolder::Kind>("kind");
        for (const DatabaseHolder::Kind kind : {DatabaseHolder::Reader, DatabaseHolder::Writer})
            QTest::addRow("%s", qPrintable(KindName(kind))) << kind;
    }
    void heldPastTheWaitAtTheEndOfTheRun()
    {
        QFETCH(DatabaseHolder::Kind, kind);
        ScheduledRun run;
        const QString database = run.installation->folder.DatabasePath();
        const Sql compacted("SELECT COUNT(*) FROM Transmission_Log WHERE "
                            "Event_Text='Compacting done'");
        const int compactedBefore = run.installation->Stored(compacted).toInt();
        DatabaseHolder holder(database, kind, PastTheWaitMilliseconds);
        QProcessEnvironment paused;
        paused.insert(u"QUARN_PAUSE_AT"_s, u"maintenance-compacting"_s);
        ProgramCopy copy(
            ProgramCopy::AsCron{}, run.installation->folder.Path(), {u"/immediate"_s}, paused);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessStopped(copy.ProcessId()), EndWithinMilliseconds);
        holder.Take();
        QTRY_VERIFY_WITH_TIMEOUT(holder.Held(), EndWithinMilliseconds);
        // Asked while it runs: it ends once it lets go.
        const QString holderWords =
            u"(sqlite3 (process "_s + QString::number(holder.ProcessId()) + u") of the account "_s;
        QCOMPARE(::kill(static_cast<pid_t>(copy.ProcessId()), SIGCONT), 0);

        Outputs outputs;
        const int status = copy.WaitForEnd(outputs);
        const QStringList lines = outputs.errors.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(status == 0 && lines.size() == 3 && lines.filter(holderWords).size() == 1
                     && lines.first().contains(u" W: The database has not been compacted, as "
                                               "another program held it; nothing is lost, and "
                                               "the next maintenance compacts it. The database "_s
                                               + database)
                     && lines.last().endsWith(u"1 warning, No errors, No fatal errors"_s),
                 qPrintable(QString::number(status) + u"\n"_s + outputs.errors));
        QVERIFY(holder.WaitUntilDone(EndWithinMilliseconds));
        VerifySentOnce(*run.installation, run.server);
        QCOMPARE(run.installation->Stored(compacted).toInt(), compactedBefore);

        Outputs next;
        QVERIFY2(RunFromCron(*run.installation, next) == 0, qPrintable(next.errors));
        QCOMPARE(run.installation->Stored(compacted).toInt(), compactedBefore + 1);
        VerifySentOnce(*run.installation, run.server);
    }

    // Another program (a backup) reads the database past the whole wait as a
    // run whose work is done saves its log, its last step: the run ends with
    // status 1, and its lines say what it stored, sent and exported, that
    // only its log was not saved and who held the database, never that work
    // was put back; its summary comes last and counts that line, and no line
    // says the run had no fatal errors. Nothing is sent again by the next
    // run.
    void heldPastTheWaitAsTheRunSavesItsLog()
    {
        ScheduledRun run;
        const QString database = run.installation->folder.DatabasePath();
        DatabaseHolder holder(database, DatabaseHolder::Reader, -1);
        QProcessEnvironment paused;
        paused.insert(u"QUARN_PAUSE_AT"_s, u"run-log-saving"_s);
        ProgramCopy copy(
            ProgramCopy::AsCron{}, run.installation->folder.Path(), {u"/immediate"_s}, paused);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessStopped(copy.ProcessId()), EndWithinMilliseconds);
        holder.Take();
        QTRY_VERIFY_WITH_TIMEOUT(holder.Held(), EndWithinMilliseconds);
        QCOMPARE(::kill(static_cast<pid_t>(copy.ProcessId()), SIGCONT), 0);

        Outputs outputs;
        QCOMPARE(copy.WaitForEnd(outputs), 1);
        const QStringList lines = outputs.errors.split(u'\n', Qt::SkipEmptyParts);
        const QString notSaved =
            u" F: This run's work was done (3 Vehicle Enquiries imported and stored, 3 sent; 3 "
            "Vehicle Responses received and stored, 3 exported; No Debit Statements received and "
            "stored, 0 exported; the table maintenance done), but its log was not saved: the "
            "database "_s
            + database + u" is in use by another program (sqlite3 (process "_s
            + QString::number(holder.ProcessId())
            + u") of the account root) and still was after the 30 seconds Quarn waits for it. "
              "Nothing else is lost and nothing needs to be done again: only this run's lines "
              "are missing from the transmission log (its warnings and errors are the lines "
              "above), and the next run goes on as usual."_s;
        QVERIFY2(lines.size() == 3 && lines.at(0).contains(u" results: 3 Vehicle Enquiries sent"_s)
                     && lines.at(1).endsWith(notSaved)
                     && lines.at(2).endsWith(u": No warnings, No errors, 1 fatal error"_s)
                     && lines.filter(u"No fatal errors"_s).isEmpty()
                     && lines.filter(u"put back"_s).isEmpty(),
                 qPrintable(outputs.errors));

        holder.Release();
        QVERIFY(holder.WaitUntilDone(EndWithinMilliseconds));
        VerifySentOnce(*run.installation, run.server);
        const qsizetype sent = run.server.RequestsOf(u"VQ3Enquiry"_s).size();
        Outputs next;
        QVERIFY2(RunFromCron(*run.installation, next) == 0, qPrintable(next.errors));
        QCOMPARE(run.server.RequestsOf(u"VQ3Enquiry"_s).size(), sent);
        VerifySentOnce(*run.installation, run.server);
    }

    // Quarn started with /autostart, as cron starts it, runs its due Import
    // and Export schedule; another program (a backup) then reads the
    // database past the whole wait as the run saves its log, or, the log
    // saved, as the run is recorded in the schedule's row, its last step. The
    // copy ends with status 1, and its lines say what the run stored, sent
    // and exported, what of it was not saved, that the schedule keeps its
    // times and what that means for the next start; its summary comes last
    // and counts that line, and no line says the run had no fatal errors. As
    // it says, the next start with /autostart runs the schedule at once, and
    // nothing is sent twice.
    void heldPastTheWaitAsAScheduledRunEnds_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("whatWasNotSaved");
        QTest::newRow("as its log is saved")
            << u"run-log-saving"_s
            << u"), but its log was not saved: %1 Nothing else is lost and nothing needs to be "
               "done again: only this run's lines are missing from the transmission log (its "
               "warnings and errors are the lines above), and the run is not recorded in its "
               "schedule either: "_s;
        QTest::newRow("as it is recorded in its schedule")
            << u"run-schedule-recording"_s
            << u") and its log was saved, but the run was not recorded in its schedule: %1 "_s;
    }
    void heldPastTheWaitAsAScheduledRunEnds()
    {
        QFETCH(QString, step);
        QFETCH(QString, whatWasNotSaved);
        ScheduledRun run;
        const QString database = run.installation->folder.DatabasePath();
        const Sql recorded("SELECT COUNT(*) FROM SCHEDULER WHERE ScheduleID='HCOMMS' AND "
                           "LastRunDateTime IS NOT NULL");
        run.installation->folder.Connect()->Execute(
            Sql("UPDATE SCHEDULER SET RunAtID=2, DaysToRun='1111111', FirstTime='00:00', "
                "LastTime=NULL, NextRunUTC=NULL, NextRunDateTime=")
            + Sql::DateTime(QDateTime::currentDateTime().addSecs(-3600))
            + Sql(" WHERE ScheduleID='HCOMMS'"));
        DatabaseHolder holder(database, DatabaseHolder::Reader, -1);
        QProcessEnvironment paused;
        paused.insert(u"QUARN_PAUSE_AT"_s, step);
        ProgramCopy copy(
            ProgramCopy::AsCron{}, run.installation->folder.Path(), {u"/autostart"_s}, paused);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessStopped(copy.ProcessId()), EndWithinMilliseconds);
        holder.Take();
        QTRY_VERIFY_WITH_TIMEOUT(holder.Held(), EndWithinMilliseconds);
        QCOMPARE(::kill(static_cast<pid_t>(copy.ProcessId()), SIGCONT), 0);

        Outputs outputs;
        QCOMPARE(copy.WaitForEnd(outputs), 1);
        const QStringList lines = outputs.errors.split(u'\n', Qt::SkipEmptyParts);
        const QString inUse = u"the database "_s + database
                              + u" is in use by another program (sqlite3 (process "_s
                              + QString::number(holder.ProcessId())
                              + u") of the account root) and still was after the 30 seconds "
                                "Quarn waits for it."_s;
        const QString notRecorded =
            u" F: This run's work was done (3 Vehicle Enquiries imported and stored, 3 sent; 3 "
            "Vehicle Responses received and stored, 3 exported; No Debit Statements received and "
            "stored, 0 exported"_s
            + whatWasNotSaved.arg(inUse)
            + u"The schedule \"Import and Export Scheduler\" keeps the last and next run times "
              "it had before this run, so Quarn, started again with /autostart, runs it again "
              "at once; that run does only what this one left, so nothing this run stored, sent "
              "or exported is done twice."_s;
        QVERIFY2(lines.size() == 3 && lines.at(0).contains(u" results: 3 Vehicle Enquiries sent"_s)
                     && lines.at(1).endsWith(notRecorded)
                     && lines.at(2).endsWith(u"ended (Scheduled execution in AutoExecute): No "
                                             "warnings, No errors, 1 fatal error"_s)
                     && lines.filter(u"No fatal errors"_s).isEmpty()
                     && lines.filter(u"put back"_s).isEmpty(),
                 qPrintable(outputs.errors));

        holder.Release();
        QVERIFY(holder.WaitUntilDone(EndWithinMilliseconds));
        VerifySentOnce(*run.installation, run.server);
        QCOMPARE(run.installation->Stored(recorded).toInt(), 0);
        const qsizetype sent = run.server.RequestsOf(u"VQ3Enquiry"_s).size();
        {
            // Its summary follows the record; then it waits for the next
            // time, and is ended.
            ProgramCopy again(
                ProgramCopy::AsCron{}, run.installation->folder.Path(), {u"/autostart"_s});
            const QString ran = u" ended (Scheduled execution in AutoExecute): "_s;
            QTRY_VERIFY_WITH_TIMEOUT(again.ErrorsSoFar().contains(ran), EndWithinMilliseconds);
            again.Kill();
            Outputs ended;
            again.WaitForEnd(ended);
            const QStringList summaries = ended.errors.split(u'\n', Qt::SkipEmptyParts).filter(ran);
            QVERIFY2(
                summaries.size() == 1
                    && summaries.first().endsWith(u"No warnings, No errors, No fatal errors"_s),
                qPrintable(ended.errors));
        }
        QCOMPARE(run.installation->Stored(recorded).toInt(), 1);
        Outputs next;
        QVERIFY2(RunFromCron(*run.installation, next) == 0, qPrintable(next.errors));
        QCOMPARE(run.server.RequestsOf(u"VQ3Enquiry"_s).size(), sent);
        VerifySentOnce(*run.installation, run.server);
    }

    // "/unlockadmin" beside a running copy cannot clear the lock: status 1
    // and a line that says it was not cleared and why. The lock stays.
    void unlockBesideARunningCopy()
    {
        ScheduledRun run;
        {
            CommsLock lock;
            lock.SetDataSource(run.installation->folder.Connect());
            lock.AquireAdminLock(u"ADMIN"_s);
        }
        run.server.Script(ScriptedAnswer::Hold(), u"VQ3Enquiry"_s);
        ProgramCopy running(
            ProgramCopy::AsCron{}, run.installation->folder.Path(), {u"/immediate"_s});
        QTRY_VERIFY_WITH_TIMEOUT(run.server.HeldCount() == 1, EndWithinMilliseconds);

        Outputs outputs;
        ProgramCopy unlock(
            ProgramCopy::AsCron{}, run.installation->folder.Path(), {u"/unlockadmin"_s});
        QCOMPARE(unlock.WaitForEnd(outputs), 1);
        const QStringList lines = outputs.errors.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 1
                     && lines.first().endsWith(
                         u" Quarn: Quarn is already running. The administration lock was not "
                         "cleared: /unlockadmin clears it only in a start that runs, and another "
                         "copy of Quarn runs on "_s
                         + run.installation->folder.Path()
                         + u". Start Quarn with /unlockadmin again once that copy has ended."_s),
                 qPrintable(outputs.errors));

        run.server.ClearScripts();
        run.server.ReleaseHeld();
        Outputs first;
        QCOMPARE(running.WaitForEnd(first), 0);
        QCOMPARE(
            run.installation->Stored("SELECT LockedBy FROM COMMSLOCK WHERE LockType=2").toString(),
            u"ADMIN"_s);
    }

    // "quarn /unlockadmin" on a server without a display, as the README
    // gives it (no QT_QPA_PLATFORM, no DISPLAY): it clears the lock and ends
    // with status 0 and the line that says whose lock it cleared.
    void unlockWithoutADisplay()
    {
        ScheduledRun run;
        {
            CommsLock lock;
            lock.SetDataSource(run.installation->folder.Connect());
            lock.AquireAdminLock(u"ADMIN"_s);
        }
        // Cron's environment, without the platform it names.
        Outputs outputs;
        ProgramCopy unlock(run.installation->folder.Path(),
                           {u"-u"_s,
                            u"QT_QPA_PLATFORM"_s,
                            u"-u"_s,
                            u"DISPLAY"_s,
                            QStringLiteral(QUARN_EXECUTABLE),
                            u"/unlockadmin"_s},
                           {},
                           u"/usr/bin/env"_s,
                           {},
                           {},
                           StartedBy::Cron);
        QCOMPARE(unlock.WaitForEnd(outputs), 0);
        const QStringList lines = outputs.errors.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 1
                     && lines.first().endsWith(
                         u" Quarn: Quarn ends: The administration lock held by ADMIN on "_s
                         + ComputerName() + u" was cleared with /unlockadmin on the computer "_s
                         + ComputerName()
                         + u". The log-on screen is not opened: nobody can see it here."_s),
                 qPrintable(outputs.errors));
        QCOMPARE(
            run.installation->Stored("SELECT LockedBy FROM COMMSLOCK WHERE LockType=2").toString(),
            QString());
    }
};

QUARN_TEST_MAIN(tst_BusyDatabaseInARun)
#include "tst_BusyDatabaseInARun.moc"

/*
 * Runs the database start-up against throwaway program folders and checks what it leaves behind:
 * schema id, columns, upgrade log, message boxes, compaction date and settings. A typical test
 * builds a folder through ProgramFolderFixture, hands Initialise a StartupServices whose callbacks
 * write into a Calls record, then reads the database back with Stored or HasColumn. The clock, the
 * upgrade marker, CurrentDatabase and the ApplicationSettings instance are shared by the whole
 * process, so init() pins the first two and tests reload or reset the others where they matter. A
 * settings file written with special values must be loaded into ApplicationSettings::Instance()
 * before the start-up runs.
 */
#include "DatabaseHolder.h"
#include "ExpectAppError.h"
#include "FileContents.h"
#include "FreshDatabase.h"
#include "ProgramFolderFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/TextLogFile.h"
#include "foundation/WorkInProgress.h"
#include "platform/Clock.h"
#include "store/CDataBase.h"
#include "store/DatabaseInUse.h"
#include "store/DatabaseInitialisation.h"
#include "store/DatabaseSchema.h"
#include "store/LogLines.h"
#include "store/StartUp.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>

#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The superuser reads whatever the permissions say: while this lives, a
// test run by it acts as the account "nobody" of Debian systems.
class OrdinaryAccount
{
public:
    // Does nothing unless the effective user is root, so an ordinary developer's run keeps its own
    // account. Only the effective id changes; the real id stays root, which is what lets the
    // destructor switch back. A failed switch leaves m_switched false, and the destructor then
    // restores nothing.
    OrdinaryAccount()
        : m_own(::geteuid())
        , m_switched(m_own == 0 && ::seteuid(NobodyAccount) == 0)
    {}
    ~OrdinaryAccount()
    {
        if (m_switched)
            (void)::seteuid(m_own);
    }
    // A copy would switch the account back when the first of the two objects died, while the other
    // still counted on being unprivileged.
    OrdinaryAccount(const OrdinaryAccount &) = delete;
    OrdinaryAccount &operator=(const OrdinaryAccount &) = delete;

private:
    static constexpr uid_t NobodyAccount = 65534;
    // Must stay declared before m_switched: members are initialised in declaration order, and
    // m_switched reads m_own.
    const uid_t m_own;
    const bool m_switched;
};

} // namespace

namespace {

// Every test runs at this moment. The upgrade log's file name ends in 160520 and the expected
// compaction dates read 2016-05-20, so changing the day means changing those texts too.
const QDateTime Today(QDate(2016, 5, 20), QTime(9, 30, 0));

// What the start-up asked of the layers above, in order.
struct Calls
{
    // Holds the names the callbacks append: "download", "unload", "maintenance" and, in one test,
    // "adjust". Compaction has no callback and is seen through LastAutoCompactDate instead.
    QStringList made;
    // The acting user when each call was made.
    QStringList users;
    // The name last given to SetCurrentUser. Tests expect it empty after the start, which shows
    // that the acting user was put back.
    QString currentUser;
};

// Builds callbacks that record and do no work. They hold calls by reference, so the Calls object
// must outlive the services. The download reports failure and the maintenance success; a test
// wanting another result replaces that one callback afterwards. The steps for a take-over and for
// new enquirers are not set here.
StartupServices Recording(Calls &calls)
{
    StartupServices services;
    services.SetCurrentUser = [&calls](const QString &name) {
        calls.currentUser = name;
    };
    services.RunQuarnEnquirerRequest = [&calls](LogLines &) {
        calls.made << QStringLiteral("download");
        calls.users << calls.currentUser;
        return false;
    };
    // Records no user, so users can be shorter than made: a download followed by an unload gives
    // two calls but one user.
    services.UnloadHttpComms = [&calls] {
        calls.made << QStringLiteral("unload");
    };
    services.RunTableMaintenance = [&calls] {
        calls.made << QStringLiteral("maintenance");
        calls.users << calls.currentUser;
        return true;
    };
    return services;
}

// Returns the log's messages without what stands before the first tab of each line. A line
// "x\tUpgrade complete" gives "Upgrade complete"; a line with no tab would give an empty text.
// Skipping empty parts drops the piece after the final line break, which would otherwise be an
// extra entry in the comparisons.
QStringList UpgradeLogTexts(const ProgramFolderFixture &folder)
{
    const QByteArray bytes =
        FileContents(folder.FilePath(QStringLiteral("QuarnUpgradeLog1.27160520.LOG")));
    QStringList texts;
    for (const QString &line :
         QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        texts << line.section(QLatin1Char('\t'), 1);
    return texts;
}

// Reads through a connection taken from the fixture, not through CurrentDatabase, so the tests see
// what the start-up committed rather than what its own transaction still holds.
QVariant Stored(const ProgramFolderFixture &folder, const Sql &query)
{
    auto database = folder.Connect();
    return QueryValue(*database, query);
}

bool HasColumn(const ProgramFolderFixture &folder, const QString &table, const QString &column)
{
    return Stored(folder,
                  "SELECT count(*) FROM pragma_table_info(" + Sql::Text(table)
                      + ") WHERE name=" + Sql::Text(column))
               .toInt()
           == 1;
}

// Runs the initialisation as start-up does, the upgrade log released after.
void Initialise(const StartupServices &services)
{
    // A destructor does the release so that it also happens when the initialisation throws. The
    // failing test reads the log right after catching the error.
    struct Release
    {
        ~Release() { ReleaseUpgradeLog(); }
    } release;
    InitialiseDatabaseAndDoAnyChanges(services);
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. init() and cleanup() surround every single row, not just every slot.
class tst_DatabaseInitialisation : public QObject
{
    Q_OBJECT

private slots:
    // The marker is cleared because it outlives a test: one left by a schema upgrade would make
    // the later checks for an empty marker fail.
    void init()
    {
        Clock::SetNow(Today);
        SetUpgradeMarker(QString());
    }
    // Runs after a failed test too, so the pinned time never leaks out of the test that used it.
    void cleanup() { Clock::Reset(); }

    // The steps add up: an old file passes through each step above its own id, and the log must
    // show them in order. The enquirer refresh belongs to the V1.10 step but is logged after the
    // completion line, since it runs once the schema is committed.
    void schemaSteps_data()
    {
        QTest::addColumn<QString>("oldId");
        QTest::addColumn<QStringList>("lines");
        const QStringList v110{
            u"Upgrading schema to V1.10"_s, u"Adding DateOfEventCutOff "_s, u"Upgrade complete"_s};
        const QStringList v120{
            u"Upgrading schema to V1.20 - BatchSize added to System_Parameters"_s,
            u"Upgrading schema to V1.20 - TrimAsterisk added to System_Parameters"_s,
            u"Upgrade complete"_s};
        const QStringList v121{u"Upgrading schema to V1.21 - length of EnquirerName field in "
                               u"Debit_Statements table  increased from 35 to 255"_s,
                               u"Upgrade complete"_s};
        const QString updating = u"Updating schema to 1.21"_s;
        const QString completed = u"Upgrade to schema version 1.21 completed"_s;
        const QStringList refreshed{u"Refreshing Enquiriers - logged to transmission log"_s,
                                    u"Refreshed Enquiriers - result of OK is False"_s,
                                    u"User notified of not being able to connect"_s};
        // An empty id counts as 0, so this file takes every step, just like 1.00.
        QTest::newRow("empty-id") << QString()
                                  << QStringList{updating} + v110 + v120 + v121
                                         + QStringList{completed} + refreshed;
        QTest::newRow("1.00") << "1.00"
                              << QStringList{updating} + v110 + v120 + v121 + QStringList{completed}
                                     + refreshed;
        QTest::newRow("1.20") << "1.20" << QStringList{updating} + v121 + QStringList{completed};
        // Ids compare as decimal numbers, not as dotted versions: 1.3 is above 1.21, so no step
        // applies. The id still differs from the current one, so it is rewritten to 1.21 and the
        // two framing lines are logged.
        QTest::newRow("1.3-no-step") << "1.3" << QStringList{updating, completed};
    }
    void schemaSteps()
    {
        QFETCH(QString, oldId);
        QFETCH(QStringList, lines);
        ProgramFolderFixture folder;
        folder.CreateDatabase(oldId);
        folder.WriteSettings();
        ScriptedMessagePresenter boxes;
        Calls calls;
        StartupServices services = Recording(calls);
        // The download as the server link does it on a failure: it ends
        // every open transaction level. It must find the schema committed.
        bool inTransaction = true;
        // Stays invalid until the download runs, just as inTransaction starts out true. If the
        // download were never called, the checks further down would fail instead of passing on
        // default values.
        QVariant schemaSeen;
        services.RunQuarnEnquirerRequest = [&](LogLines &) {
            calls.made << QStringLiteral("download");
            calls.users << calls.currentUser;
            inTransaction = CurrentDatabase->IsInTransaction();
            schemaSeen = Stored(folder, "SELECT SCHEMAID FROM DBVERSION");
            // Had the schema changes still been uncommitted here, this would discard them, and the
            // checks on the id and the columns after the start would fail.
            CurrentDatabase->RollbackAll();
            return false;
        };

        Initialise(services);

        QCOMPARE(Stored(folder, "SELECT SCHEMAID FROM DBVERSION").toString(),
                 QStringLiteral("1.21"));
        QVERIFY(HasColumn(folder, u"ENQUIRY_REASON"_s, u"DateOfEventCutOff"_s));
        QVERIFY(HasColumn(folder, u"System_Parameters"_s, u"TrimAsterisk"_s));
        QCOMPARE(UpgradeLogTexts(folder), lines);
        // The marker keeps the id the file had before the upgrade, for instance "DBS-1.20"; for an
        // empty id it is just "DBS-".
        QCOMPARE(UpgradeMarker(), QStringLiteral("DBS-") + oldId);
        // The schema changed: the file is compacted and the date recorded.
        QCOMPARE(Stored(folder, "SELECT LastAutoCompactDate FROM System_Parameters").toString(),
                 QStringLiteral("2016-05-20 00:00:00"));
        // True for the rows that pass the V1.10 step: the empty id gives 0 and "1.00" gives 1. The
        // other two, 1.2 and 1.3, skip that step and so need neither download nor message box.
        if (SchemaIdValue(oldId) < 1.1) {
            QCOMPARE(calls.made, (QStringList{u"download"_s, u"unload"_s}));
            // One entry for two calls, because the unload records no user. The download must act
            // as AUTOEXECUTE, and the check at the end of the test shows that this user does not
            // remain.
            QCOMPARE(calls.users, QStringList{u"AUTOEXECUTE"_s});
            QVERIFY(!inTransaction);
            QCOMPARE(schemaSeen.toString(), QStringLiteral("1.21"));
            QCOMPARE(boxes.Boxes().size(), 1);
            QCOMPARE(boxes.Boxes().at(0).text,
                     QStringLiteral("Could not update Enquiries while upgrading to V1.10 of the "
                                    "database.\rIf you are not installing, please refresh the "
                                    "Enquiriers manually from the Admin functions."));
            QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Information);
        } else {
            QVERIFY(calls.made.isEmpty());
            QVERIFY(boxes.Boxes().isEmpty());
        }
        QCOMPARE(calls.currentUser, QString());
    }

    // The counterpart of schemaSteps: with the id already current, the start must leave no trace
    // at all, not even an empty log file.
    void currentSchemaIsLeftAlone()
    {
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        folder.WriteSettings();
        Calls calls;
        Initialise(Recording(calls));
        QVERIFY(calls.made.isEmpty());
        QVERIFY(UpgradeMarker().isEmpty());
        QVERIFY(!QFile::exists(folder.FilePath(u"QuarnUpgradeLog1.27160520.LOG"_s)));
        // Neither a schema change nor a start-up option: no compaction.
        QVERIFY(Stored(folder, "SELECT LastAutoCompactDate FROM System_Parameters").isNull());
    }

    // A file of the current schema id made before the account kept a
    // pending password, the communications lock recorded its holder's
    // processes, exports recorded their pending files and the enquiry list
    // had its order indexes gets the columns, the table and the indexes at
    // start-up, and nothing else changes.
    void currentSchemaGetsWhatItLacks()
    {
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        folder.WriteSettings();
        folder.Connect()->Execute("ALTER TABLE QUARN_PARAMETERS DROP COLUMN PendingQPassword");
        folder.Connect()->Execute("ALTER TABLE COMMSLOCK DROP COLUMN HolderProcesses");
        folder.Connect()->Execute("DROP TABLE PENDING_EXPORT_FILES");
        // Just one of the five list indexes is removed; the count below then shows that it came
        // back and that the other four were kept.
        folder.Connect()->Execute("DROP INDEX VQ3_Enquiries_ListByVrmDesc");
        Calls calls;
        Initialise(Recording(calls));
        QVERIFY(HasColumn(folder, u"QUARN_PARAMETERS"_s, u"PendingQPassword"_s));
        QVERIFY(HasColumn(folder, u"COMMSLOCK"_s, u"HolderProcesses"_s));
        QVERIFY(HasColumn(folder, u"PENDING_EXPORT_FILES"_s, u"Ready"_s));
        QCOMPARE(Stored(folder,
                        "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name IN "
                        "('VQ3_Enquiries_ListByDate','VQ3_Enquiries_ListByDateDesc',"
                        "'VQ3_Enquiries_ListByVrm','VQ3_Enquiries_ListByVrmDesc',"
                        "'VQ3_Enquiries_ListOwners')")
                     .toInt(),
                 5);
        QVERIFY(UpgradeMarker().isEmpty());
        QCOMPARE(Stored(folder, "SELECT SCHEMAID FROM DBVERSION").toString(),
                 QStringLiteral("1.21"));

        // A second start finds everything in place. Adding the missing parts must therefore check
        // first, as adding a column that exists is an error in SQLite.
        Initialise(Recording(calls));
        QVERIFY(HasColumn(folder, u"QUARN_PARAMETERS"_s, u"PendingQPassword"_s));

        // Pending export files recorded before they said which rows they
        // hold and how to know the file after a restart.
        const auto database = folder.Connect();
        database->Execute("DROP TABLE PENDING_EXPORT_ROWS");
        database->Execute("DROP TABLE PENDING_EXPORT_FILES");
        // The older form has the table but not all its columns, so a check for the table alone
        // would not be enough; the start must look at the columns too.
        database->Execute("CREATE TABLE PENDING_EXPORT_FILES (FilePath TEXT PRIMARY KEY NOT NULL, "
                          "Ready INTEGER NOT NULL DEFAULT 0)");
        Initialise(Recording(calls));
        for (const QString &column : {u"RowsTable"_s, u"Digest"_s, u"Stage"_s})
            QVERIFY(HasColumn(folder, u"PENDING_EXPORT_FILES"_s, column));
        QVERIFY(HasColumn(folder, u"PENDING_EXPORT_ROWS"_s, u"RowKey"_s));
        QVERIFY(HasColumn(folder, u"PENDING_EXPORT_ROWS"_s, u"RowStamp"_s));

        // Sightings of import files recorded by the time of day, without the
        // computer and boot that saw them: they prove nothing, and go.
        database->Execute("DROP TABLE IMPORT_FILE_SIGHTINGS");
        // The older form lacks SeenOn, which is how the start can tell it from the present one.
        database->Execute("CREATE TABLE IMPORT_FILE_SIGHTINGS (FilePath TEXT PRIMARY KEY NOT "
                          "NULL, FileSize INTEGER NOT NULL, ModifiedNs INTEGER NOT NULL, "
                          "ChangedNs INTEGER NOT NULL, SeenSinceMs INTEGER NOT NULL)");
        // The row is there so that the count of 0 below means something: an empty table would pass
        // even if old sightings were carried over.
        database->Execute("INSERT INTO IMPORT_FILE_SIGHTINGS VALUES ('/srv/Import/VQ3A.IMP', 10, "
                          "1, 1, 1765000000000)");
        Initialise(Recording(calls));
        QVERIFY(HasColumn(folder, u"IMPORT_FILE_SIGHTINGS"_s, u"SeenOn"_s));
        QCOMPARE(Stored(folder, "SELECT COUNT(*) FROM IMPORT_FILE_SIGHTINGS").toInt(), 0);
    }

    // Starts from 1.00 because the V1.10 step is what triggers the download.
    void successfulDownloadAdjustsTheEnquirers()
    {
        ProgramFolderFixture folder;
        folder.CreateDatabase(u"1.00"_s);
        folder.WriteSettings();
        ScriptedMessagePresenter boxes;
        Calls calls;
        StartupServices services = Recording(calls);
        // Replaces the recording version without noting the call, which is why "download" is
        // absent from the expected list below.
        services.RunQuarnEnquirerRequest = [](LogLines &) {
            return true;
        };
        // Writes into the log it is given, which shows that the upgrade log is still open at this
        // point. The adjustment runs only after the unload, and only because the download
        // succeeded.
        services.AdjustForNewEnquirers = [&calls](TextLogFile &log) {
            calls.made << QStringLiteral("adjust");
            log.WriteToLog(QStringLiteral("Adjusting For New Enquirers"));
        };
        Initialise(services);
        QCOMPARE(calls.made, (QStringList{u"unload"_s, u"adjust"_s}));
        QVERIFY(boxes.Boxes().isEmpty());
        // Only the last two lines are compared, as schemaSteps already covers those before them.
        QCOMPARE(UpgradeLogTexts(folder).mid(UpgradeLogTexts(folder).size() - 2),
                 (QStringList{u"Refreshed Enquiriers - result of OK is True"_s,
                              u"Adjusting For New Enquirers"_s}));
    }

    // The V1.10 and V1.20 steps succeed and the V1.21 step then fails, so the test shows that all
    // steps share one transaction: what the earlier ones added must be gone as well.
    void failedStepLeavesTheOldSchema()
    {
        ProgramFolderFixture folder;
        folder.CreateDatabase(u"1.00"_s);
        folder.WriteSettings();
        // The V1.21 step lengthens EnquirerName in this table, so without the table that step, the
        // last one, throws.
        folder.Connect()->DropTable(u"Debit_Statements"_s);
        ScriptedMessagePresenter boxes;
        Calls calls;
        try {
            Initialise(Recording(calls));
            // Reached only when nothing was thrown; QFAIL then ends the test here.
            QFAIL("the initialisation should fail");
        } catch (const AppError &error) {
            QCOMPARE(error.Source(), QStringLiteral("InitialiseDatabaseAndDoAnyChanges"));
            QVERIFY(error.Description().contains(u"EnquirerName"_s));
        }
        QCOMPARE(Stored(folder, "SELECT SCHEMAID FROM DBVERSION").toString(),
                 QStringLiteral("1.00"));
        // These two columns come from the V1.10 and V1.20 steps, which had already run when the
        // failure came.
        QVERIFY(!HasColumn(folder, u"ENQUIRY_REASON"_s, u"DateOfEventCutOff"_s));
        QVERIFY(!HasColumn(folder, u"System_Parameters"_s, u"BatchSize"_s));
        // The download waits for the commit, so a failed upgrade must not have contacted anything.
        QVERIFY(calls.made.isEmpty());
        QVERIFY(UpgradeLogTexts(folder).constLast().startsWith(
            u"Unable to complete database initialisation because:"_s));
        QCOMPARE(boxes.Boxes().size(), 1);
        QVERIFY(boxes.Boxes().at(0).text.startsWith(
            u"Unable to complete database initialisation because:\r"_s));
        // An open transaction level left behind would make later work on this connection part of
        // the failed upgrade.
        QVERIFY(!CurrentDatabase->IsInTransaction());
    }

    // Work is due when its option is on and the recorded date is not today. Maintenance that runs
    // brings a compaction with it, even with automatic compaction switched off.
    void dailyStartUpWork_data()
    {
        QTest::addColumn<bool>("autoCompact");
        QTest::addColumn<bool>("autoMaintenance");
        QTest::addColumn<QVariant>("lastCompacted");
        QTest::addColumn<bool>("maintenance");
        QTest::addColumn<bool>("compaction");
        // An invalid QVariant, stored as a null date: the file has never been compacted, so the
        // work counts as due.
        const QVariant never;
        const QVariant yesterday = QDate(2016, 5, 19);
        const QVariant today = QDate(2016, 5, 20);
        QTest::newRow("both-off") << false << false << yesterday << false << false;
        QTest::newRow("compact-only-yesterday") << true << false << yesterday << false << true;
        QTest::newRow("maintenance-never-compacted") << false << true << never << true << true;
        QTest::newRow("both-today") << true << true << today << false << false;
        // Same day and month as Today but another year, so a comparison that ignored the year
        // would wrongly find the work done.
        QTest::newRow("both-last-year")
            << true << true << QVariant(QDate(2015, 5, 20)) << true << true;
    }
    void dailyStartUpWork()
    {
        QFETCH(bool, autoCompact);
        QFETCH(bool, autoMaintenance);
        QFETCH(QVariant, lastCompacted);
        QFETCH(bool, maintenance);
        QFETCH(bool, compaction);
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        folder.WriteSettings();
        folder.Connect()->Execute("UPDATE System_Parameters SET AutoCompactAtStartUp="
                                  + Sql::Flag(autoCompact)
                                  + ", AutoMaintenanceAtStartUp=" + Sql::Flag(autoMaintenance)
                                  + ", LastAutoCompactDate=" + Sql::Date(lastCompacted));
        Calls calls;
        Initialise(Recording(calls));
        QCOMPARE(calls.made.contains(u"maintenance"_s), maintenance);
        if (maintenance)
            QCOMPARE(calls.users, QStringList{u"AUTOEXECUTE"_s});
        QCOMPARE(calls.currentUser, QString());
        // Without a compaction the stored date must be the one the row began with: "both-off"
        // keeps 2016-05-19. An invalid date formats to an empty text, which stands for a column
        // that is still null.
        const QString expected =
            compaction ? QStringLiteral("2016-05-20")
                       : lastCompacted.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(Stored(folder, "SELECT LastAutoCompactDate FROM System_Parameters").toString(),
                 expected.isEmpty() ? QString() : expected + QStringLiteral(" 00:00:00"));

        // A second start on the same day does neither.
        calls.made.clear();
        // Dropping the connection makes the next call open the database anew, as a real second
        // start would.
        CurrentDatabase.reset();
        Initialise(Recording(calls));
        QVERIFY(calls.made.isEmpty());
    }

    // Another program begins to read the database during the start's
    // maintenance (a report, a backup) and reads on past the program's whole
    // wait. The start goes on without compacting, says so once with the
    // holder's name, and never ends for it, whoever started it (where nobody
    // can be asked, the wait running out ends the start otherwise). The date
    // stays; the next start once the reader has gone compacts the file.
    void compactionHeldByAnotherProgram()
    {
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        folder.WriteSettings();
        // Both options on and yesterday's date make maintenance and compaction due. The
        // maintenance callback is needed as the moment at which the reader steps in.
        folder.Connect()->Execute("UPDATE System_Parameters SET AutoCompactAtStartUp=1, "
                                  "AutoMaintenanceAtStartUp=1, LastAutoCompactDate="
                                  + Sql::Date(QDate(2016, 5, 19)));
        DatabaseHolder reader(folder.DatabasePath(), DatabaseHolder::Reader, -1);
        QStringList waitsRanOut;
        // Collects any wait that runs out in the way that would end the start. The list must stay
        // empty, because the compaction has to handle its own wait.
        SetDatabaseWaitRanOut([&waitsRanOut](const QString &inUse) { waitsRanOut << inUse; });
        // The handler refers to a local list, so it must be removed before the list goes, also
        // when a check ends the test early. Being declared later, the guard is destroyed first.
        const auto noHandler = qScopeGuard([] { SetDatabaseWaitRanOut({}); });
        ScriptedMessagePresenter boxes;
        Calls calls;
        StartupServices services = Recording(calls);
        // The reader starts only now, after the start has opened the database, so it is the
        // compaction that meets the lock and not the opening.
        services.RunTableMaintenance = [&reader] {
            reader.Take();
            // Waits until the other process really holds the database; going on earlier could let
            // the compaction finish before the reader is there. The limit keeps a reader that
            // never starts from hanging the test.
            QDeadlineTimer deadline(60000);
            while (!reader.Held() && !deadline.hasExpired())
                QTest::qWait(20);
            return true;
        };

        Initialise(services);

        // Shows that the start went on while the reader was still there, not because it had left
        // in the meantime.
        QVERIFY(reader.Held());
        QVERIFY2(waitsRanOut.isEmpty(), qPrintable(waitsRanOut.join(u'\n')));
        QCOMPARE(boxes.Boxes().size(), 1);
        const QString text = boxes.Boxes().first().text;
        QVERIFY2(text.startsWith(u"The database has not been compacted; Quarn goes on without "
                                 "it.\rThe database "_s
                                 + folder.DatabasePath() + u" is in use by another program ("_s),
                 qPrintable(text));
        QVERIFY2(text.contains(u"(process "_s + QString::number(reader.ProcessId()) + u')'),
                 qPrintable(text));
        // Only the end of the sentence is compared, so the length of the wait may change without
        // breaking the test.
        QVERIFY2(text.endsWith(u" seconds Quarn waits for it. A later start compacts it."_s),
                 qPrintable(text));
        QCOMPARE(boxes.Boxes().first().style, MsgBoxStyle::Information);

        reader.Release();
        // The reading process must have finished before the next start, or that start could meet
        // the same lock again.
        QVERIFY2(reader.WaitUntilDone(60000), qPrintable(reader.Errors()));
        QCOMPARE(Stored(folder, "SELECT LastAutoCompactDate FROM System_Parameters").toString(),
                 u"2016-05-19 00:00:00"_s);
        boxes.Clear();
        CurrentDatabase.reset();
        // Uses fresh recording services, whose maintenance does not call the reader. The date is
        // still yesterday's, so the compaction is due again and now succeeds.
        Initialise(Recording(calls));
        QVERIFY(boxes.Boxes().isEmpty());
        QVERIFY(waitsRanOut.isEmpty());
        QCOMPARE(Stored(folder, "SELECT LastAutoCompactDate FROM System_Parameters").toString(),
                 u"2016-05-20 00:00:00"_s);
    }

    void forcedRepair_data()
    {
        QTest::addColumn<InstallMode>("mode");
        QTest::addColumn<bool>("repaired");
        QTest::newRow("standalone") << InstallMode::Standalone << true;
        QTest::newRow("server") << InstallMode::Server << true;
        QTest::newRow("client-does-nothing") << InstallMode::Client << false;
    }
    void forcedRepair()
    {
        QFETCH(InstallMode, mode);
        QFETCH(bool, repaired);
        ProgramFolderFixture folder;
        folder.CreateDatabase(u"1.20"_s);
        // The callback changes the settings before they are written to the folder's file. The
        // Load() that follows brings them into the shared instance that the start-up uses.
        folder.WriteSettings([mode](ApplicationSettings &settings) {
            settings.SetProgramInstallMode(mode);
            settings.SetForceRepair(true);
        });
        ApplicationSettings::Instance().Load();
        Calls calls;
        Initialise(Recording(calls));
        QCOMPARE(CurrentDatabase->Source(), folder.DatabasePath());
        // Only a standalone installation opens the database for itself alone; a server shares it
        // with its clients.
        QCOMPARE(CurrentDatabase->IsSingleUserConnection(), mode == InstallMode::Standalone);
        // A separate object reads the file again, so the check concerns what was saved and not
        // what the shared instance holds in memory. The request is cleared once the repair is
        // done; a client leaves it set.
        ApplicationSettings reread;
        reread.Load();
        QCOMPARE(reread.ForceRepair(), !repaired);
        // A client leaves the shared file as it is, old schema included.
        QCOMPARE(Stored(folder, "SELECT SCHEMAID FROM DBVERSION").toString(),
                 repaired ? QStringLiteral("1.21") : QStringLiteral("1.20"));
    }

    void workingCopyIsMigratedThenRemoved()
    {
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        // The working copy of a take-over that recorded its result.
        folder.WriteSettings([](ApplicationSettings &settings) {
            // A server normally gets a shared connection, as forcedRepair shows. The single-user
            // checks below therefore prove that the migration asked for it, which a standalone
            // setup could not show.
            settings.SetProgramInstallMode(InstallMode::Server);
            settings.SetV2UpgradeResult(2);
        });
        ApplicationSettings::Instance().Load();
        // Lower case here and upper case in the following tests: the working copy must be found
        // whatever the case of its name.
        WriteFileContents(folder.FilePath(u"oxa2.mdb"_s), "an Oxa database");
        StartupServices services;
        QStringList migrated;
        // A failed QVERIFY in here leaves only this callback, not the test, but still marks the
        // test as failed. The recorded count shows both that the callback ran once and that one
        // piece of work was in progress.
        services.DoAnyChangesV3 = [&migrated](TextLogFile &log, WorkInProgress &progress) {
            migrated << QString::number(progress.Count());
            QVERIFY(log.IsOpen());
            QVERIFY(CurrentDatabase->IsSingleUserConnection());
        };
        Initialise(services);
        QCOMPARE(migrated, QStringList{u"1"_s});
        QVERIFY(!QFile::exists(folder.FilePath(u"oxa2.mdb"_s)));
        QVERIFY(CurrentDatabase->IsSingleUserConnection());
        QCOMPARE(UpgradeLogTexts(folder),
                 (QStringList{u"Upgrade of OXA database started"_s,
                              u"V2 working copy database removed"_s}));
    }

    void workingCopyWithoutMigrationIsKept()
    {
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        folder.WriteSettings([](ApplicationSettings &settings) { settings.SetV2UpgradeResult(2); });
        ApplicationSettings::Instance().Load();
        WriteFileContents(folder.FilePath(u"OXA2.MDB"_s), "an Oxa database");
        ScriptedMessagePresenter boxes;
        // The default services carry no migration callback, so the start must fail instead of
        // going on without the data.
        QVERIFY_THROWS_EXCEPTION(AppError, Initialise(StartupServices()));
        // Compares the content, not just the file's presence: a migration that could not run must
        // not have touched the copy.
        QCOMPARE(FileContents(folder.FilePath(u"OXA2.MDB"_s)), QByteArray("an Oxa database"));
        QCOMPARE(boxes.Boxes().size(), 1);
    }

    // Only a take-over that recorded its result migrates: a working copy
    // beside a result not yet decided or settled without the predecessor
    // belongs to an attempt that did not go on, and is never migrated.
    void workingCopyOfNoRecordedTakeOverIsNotMigrated_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("not decided") << 0;
        QTest::newRow("settled without the predecessor") << 1;
    }
    // The results 0 and 1 stand against the 2 used in the two tests above. The start must finish
    // quietly, without migrating and without a message box.
    void workingCopyOfNoRecordedTakeOverIsNotMigrated()
    {
        QFETCH(int, result);
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        folder.WriteSettings([result](ApplicationSettings &settings) {
            settings.SetV2UpgradeResult(static_cast<std::int16_t>(result));
        });
        ApplicationSettings::Instance().Load();
        WriteFileContents(folder.FilePath(u"OXA2.MDB"_s), "an Oxa database");
        StartupServices services;
        bool migrated = false;
        services.DoAnyChangesV3 = [&migrated](TextLogFile &, WorkInProgress &) {
            migrated = true;
        };
        ScriptedMessagePresenter boxes;
        Initialise(services);
        QVERIFY(!migrated);
        QCOMPARE(boxes.Boxes().size(), 0);
    }

    // A null setting counts as test mode, so a database that never stored the choice does not go
    // live by accident.
    void initialTestMode_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("testMode");
        QTest::newRow("null-is-test") << QVariant() << true;
        QTest::newRow("off") << QVariant(0) << false;
        QTest::newRow("on") << QVariant(1) << true;
    }
    void initialTestMode()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, testMode);
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        folder.Connect()->Execute("UPDATE System_Parameters SET RunningInTestMode="
                                  + Sql::Value(stored));
        // Starts from the opposite of the expected value, so the check cannot pass on a value left
        // in the shared instance.
        ApplicationSettings::Instance().SetRunInTestMode(!testMode);
        GetInitialTestMode();
        QCOMPARE(ApplicationSettings::Instance().RunInTestMode(), testMode);
        // Reading the mode must not leave a connection behind, since the initialisation opens its
        // own later.
        QVERIFY(!CurrentDatabase);
    }

    void missingDatabase()
    {
        ProgramFolderFixture folder;
        folder.WriteSettings([](ApplicationSettings &settings) {
            // The leading "+" stands for the program folder: the message below expects
            // "data/Quarn.MDB" within that folder. No database is created, so the path leads
            // nowhere.
            settings.SetDatabase(QStringLiteral("+data/Quarn.MDB"));
        });
        ApplicationSettings::Instance().Load();
        ScriptedMessagePresenter boxes;
        ExpectAppError([] { GetInitialTestMode(); },
                       AppErrorBase,
                       QStringLiteral("GetInitialTestMode"),
                       QStringLiteral("Could not find database"));
        // One box of its own; the start's box says the rest.
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).text,
                 QStringLiteral("Could not find the database:\r")
                     + folder.FilePath(u"data/Quarn.MDB"_s));
        QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Critical);
    }

    // A database the start's account may not read (the scheduler's, when
    // another account owns the folder) is reported as refused, with the path
    // and the system's reason, not as missing.
    void databaseThatMayNotBeRead()
    {
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        ApplicationSettings::Instance().Load();
        const QString path = folder.DatabasePath();
        // Done before the account changes, because only a file's owner or root may alter its
        // permissions. Without any permission bits even the owner is refused, so the test also
        // works when not run by root.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        ScriptedMessagePresenter boxes;
        {
            // Lives only for this block, so the checks and the fixture's clean-up run under the
            // original account again.
            const OrdinaryAccount account;
            ExpectAppError([] { GetInitialTestMode(); },
                           AppErrorBase,
                           QStringLiteral("GetInitialTestMode"),
                           QStringLiteral("Could not open database: Permission denied"));
        }
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).text,
                 QStringLiteral("Could not open the database:\r") + path
                     + u" (Permission denied)"_s);
    }

    // The path must come back spelled as on disk. On a case-sensitive file system, a path with the
    // configured spelling would not open this file.
    void databaseFoundWithoutRegardToCase()
    {
        ProgramFolderFixture folder;
        DatabaseSchema::CreateDatabase(folder.FilePath(u"QUARN.mdb"_s));
        QCOMPARE(DatabasePath(), folder.FilePath(u"QUARN.mdb"_s));
    }

    // The value is the number at the start of the id, with the rest ignored: "1.3b" gives 1.3, and
    // text without a leading number gives 0, which the upgrade treats as older than every step.
    void schemaIdValue_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("current") << "1.21" << 1.21;
        QTest::newRow("trailing-text") << "1.3b" << 1.3;
        QTest::newRow("text") << "abc" << 0.0;
        QTest::newRow("whole") << "2" << 2.0;
    }
    void schemaIdValue()
    {
        QFETCH(QString, id);
        QFETCH(double, value);
        QCOMPARE(SchemaIdValue(id), value);
    }
};

// The .moc include below must stay: the class with Q_OBJECT is defined in this .cpp, and its
// generated code reaches the program only that way.
QUARN_TEST_GUILESS_MAIN(tst_DatabaseInitialisation)
#include "tst_DatabaseInitialisation.moc"

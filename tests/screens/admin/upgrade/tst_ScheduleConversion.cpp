/*
 * Tests the conversion of the predecessor's settings into rows of the SCHEDULER table. Each Site
 * lays out a program folder with a settings file, a database and two backup files, then loads the
 * settings and connects. ConvertPredecessorSettings works on that shared state,
 * ApplicationSettings and CurrentDatabase, so a Site must exist before it is called. The tests
 * then read back the rows, the settings file and the backups. Settling the upgrade and deleting
 * the backups are separate later calls.
 */
#include "FileContents.h"
#include "FreshDatabase.h"
#include "ProgramFolderFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "UpgradeFixture.h"
#include "foundation/IProperty.h"
#include "screens/admin/upgrade/ScheduleConversion.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The settings file after stage 1 of an upgrade: the predecessor's blocks in
// [V2], waiting for the end of set-up.
const QByteArray UpgradedSettings = "[QuarnClient]\n"
                                    "V2UpgradeResult=2\n"
                                    "[V2]\n"
                                    "ImportData=C:\\OXA\\IMPORT\n"
                                    "DuplicateNumberOfDays=5\n"
                                    "FastPrint=No\n"
                                    "AutoSize=Yes\n"
                                    "SendFromTime=08:00\n"
                                    "SendToTime=17:30\n"
                                    "SendInterval=00:15\n"
                                    "ReceiveFromTime=09:00\n"
                                    "ReceiveToTime=18:00\n"
                                    "ReceiveInterval=01:00\n"
                                    "MaintenanceTime=02:30\n"
                                    "Schedule0Time=07:45\n"
                                    "Kept=1\n";

// Holds the folder for as long as a test runs and puts the shared settings and database connection
// into a known state.
class Site
{
public:
    explicit Site(const QByteArray &settings = UpgradedSettings)
    {
        folder.CreateDatabase();
        // The settings must be on disk before Load, or the shared ApplicationSettings would not
        // hold them. The backups get dummy contents, as only their presence is tested.
        WriteFileContents(ProgramSettingsFile(), settings);
        WriteFileContents(ProgramSettingsFile() + u".V3BAK"_s, "settings backup");
        WriteFileContents(folder.FilePath(u"Quarn.MDB.V3BAK"_s), "database backup");
        ApplicationSettings::Instance().Load();
        CurrentDatabase = folder.Connect();
    }
    // Writes each schedule as one line of text: ID, run kind, days, the three repetition flags as
    // 15, 30 and 60 minutes, then first and last time.
    QStringList Schedules()
    {
        // In SQL, joining text to a null gives null, so ifnull puts a dash for an absent time and
        // keeps the line. Sorting by ID gives each schedule a fixed index, which the tests rely
        // on.
        return QueryColumn(*CurrentDatabase,
                           "SELECT ScheduleID || ' ' || RunAtID || ' ' || DaysToRun || ' ' || "
                           "Every15Mins || Every30Mins || Every60Mins || ' ' || "
                           "ifnull(FirstTime, '-') || ' ' || ifnull(LastTime, '-') FROM SCHEDULER "
                           "ORDER BY ScheduleID");
    }
    ProgramFolderFixture folder;
};

} // namespace

class tst_ScheduleConversion : public QObject
{
    Q_OBJECT

private slots:
    // The expected flags are digits in the order 15, 30, 60 minutes.
    void repetition_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("flags");
        QTest::newRow("quarter") << u"00:15"_s << u"100"_s;
        QTest::newRow("half") << u"00:30"_s << u"010"_s;
        QTest::newRow("hour") << u"01:00"_s << u"001"_s;
        // An interval with no flag of its own sets none; it is not rounded to a near one.
        QTest::newRow("three-quarters") << u"00:45"_s << u"000"_s;
        QTest::newRow("empty") << QString() << u"000"_s;
        // The flags do not exclude each other: this text sets both the 15 and the 30 minute flag.
        QTest::newRow("each-stands-alone") << u"00:15:30"_s << u"110"_s;
    }
    void repetition()
    {
        QFETCH(QString, interval);
        QFETCH(QString, flags);
        const IntervalRepetition repetition = RepetitionOfInterval(interval);
        QCOMPARE(QString::number(repetition.Every15Mins) + QString::number(repetition.Every30Mins)
                     + QString::number(repetition.Every60Mins),
                 flags);
    }

    // The five schedules from the predecessor's settings and its blocks gone
    // from [V2]; the upgrade is still waiting, with its backups, until set-up
    // has been saved and settles it.
    void convertsFiveSchedules()
    {
        Site site;
        ScriptedMessagePresenter boxes;
        // The Send keys go to HCOMMS: 08:00 to 17:30, with 00:15 giving the flags 100. The Receive
        // keys go to HEXCOM, where 01:00 gives 001. MaintenanceTime sets HMAINT and Schedule0Time
        // sets HCOMIM; no setting holds the 15:00 of HEXCIM.
        QVERIFY(ConvertPredecessorSettings());
        QVERIFY(boxes.Boxes().isEmpty());
        // The shipped rows had no repetition; an empty last time is a time.
        QCOMPARE(site.Schedules(),
                 (QStringList{u"HCOMIM 2 1111100 000 07:45 -"_s,
                              u"HCOMMS 2 1111100 100 08:00 17:30"_s,
                              u"HEXCIM 2 1111100 000 15:00 -"_s,
                              u"HEXCOM 2 1111100 001 09:00 18:00"_s,
                              u"HMAINT 2 1000000 000 02:30 -"_s}));
        QCOMPARE(ApplicationSettings::Instance().V2UpgradeResult(), 2);
        QVERIFY(QFile::exists(ProgramSettingsFile() + u".V3BAK"_s));
        QVERIFY(QFile::exists(site.folder.FilePath(u"Quarn.MDB.V3BAK"_s)));
        // Read back from disk, so the removal is proved in the saved file and not just in memory.
        const QString file = QString::fromUtf8(FileContents(ProgramSettingsFile()));
        for (const char *key : {"ImportData",
                                "DuplicateNumberOfDays",
                                "FastPrint",
                                "AutoSize",
                                "SendFromTime",
                                "ReceiveInterval",
                                "MaintenanceTime",
                                "Schedule0Time"})
            QVERIFY2(!file.contains(QString::fromLatin1(key)), key);
        // Only the converted keys go; another key in the same section stays.
        QVERIFY(file.contains(u"Kept=1"_s));

        // Moves the value from 2 to 1 and returns true; the second call below finds nothing
        // waiting and returns false. The backups are still there until the next step deletes them.
        QVERIFY(MarkPredecessorUpgradeSettled());
        QCOMPARE(ApplicationSettings::Instance().V2UpgradeResult(), 1);
        DeletePredecessorUpgradeBackups();
        QVERIFY(!QFile::exists(ProgramSettingsFile() + u".V3BAK"_s));
        QVERIFY(!QFile::exists(site.folder.FilePath(u"Quarn.MDB.V3BAK"_s)));
        QVERIFY(!MarkPredecessorUpgradeSettled());
    }

    // An installation that was not upgraded finishes set-up untouched.
    void notUpgraded()
    {
        QByteArray settings = UpgradedSettings;
        // The replaced text has to match the constant exactly, since replace does nothing when it
        // finds no match.
        settings.replace("V2UpgradeResult=2", "V2UpgradeResult=1");
        Site site(settings);
        // Taken before the conversion, so that any change to the database shows up as a
        // difference. The conversion still returns true, because having nothing to do is no
        // failure.
        const QStringList rows = DatabaseDump(*CurrentDatabase);
        QVERIFY(ConvertPredecessorSettings());
        QCOMPARE(DatabaseDump(*CurrentDatabase), rows);
        QCOMPARE(FileContents(ProgramSettingsFile()), settings);
        QVERIFY(QFile::exists(ProgramSettingsFile() + u".V3BAK"_s));
        QVERIFY(QFile::exists(site.folder.FilePath(u"Quarn.MDB.V3BAK"_s)));
    }

    // A repetition already set stays set, a time that is no time leaves
    // the row's own, and a missing row comes back.
    void keepsRowValuesAndRestoresMissingRow()
    {
        QByteArray settings = UpgradedSettings;
        // 8am is not accepted as a time, so the 06:00 put into the row below must survive.
        settings.replace("SendFromTime=08:00", "SendFromTime=8am");
        Site site(settings);
        CurrentDatabase->Execute("UPDATE SCHEDULER SET Every60Mins = 1, FirstTime = '06:00' WHERE "
                                 "ScheduleID = 'HCOMMS'");
        CurrentDatabase->Execute("DELETE FROM SCHEDULER WHERE ScheduleID = 'HEXCIM'");
        QVERIFY(ConvertPredecessorSettings());
        // The flags 101 join the 15 minutes from SendInterval to the 60 already set in the row.
        // The last time still comes from the settings, so one bad value does not stop the others.
        QCOMPARE(site.Schedules().at(1), u"HCOMMS 2 1111100 101 06:00 17:30"_s);
        QCOMPARE(site.Schedules().at(2), u"HEXCIM 2 1111100 000 15:00 -"_s);
    }

    // A failure is shown; set-up does not complete and converts again next time.
    void failureIsShown()
    {
        Site site;
        // Without its table the conversion cannot write the schedules and has to fail.
        CurrentDatabase->Execute("DROP TABLE SCHEDULER");
        // Created before the conversion, so that it receives the message box to be examined.
        ScriptedMessagePresenter boxes;
        QVERIFY(!ConvertPredecessorSettings());
        QCOMPARE(boxes.Boxes().size(), 1);
        QVERIFY(boxes.Boxes().at(0).text.startsWith(u"Cannot complete setup because:\r"_s));
        // Still 2, the waiting state, and the settings backup is kept, so a later attempt starts
        // from the same place.
        QCOMPARE(ApplicationSettings::Instance().V2UpgradeResult(), 2);
        QVERIFY(QFile::exists(ProgramSettingsFile() + u".V3BAK"_s));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_ScheduleConversion)
#include "tst_ScheduleConversion.moc"

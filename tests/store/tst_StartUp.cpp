/*
 * Runs the program's start-up, Main, against a program folder made for each test, and checks what
 * it leaves behind: the outcome, the message boxes, the calls to the services above it, and the
 * files and log rows in the folder. Program stands in for those services and records their calls
 * in order, while ScriptedMessagePresenter answers and collects the boxes. A test first prepares
 * the folder, then creates the presenter if it looks at boxes, then starts. Settings, the current
 * database and the clock are shared by the process, so the tests run one after another. The
 * executable also serves as its own child process, to be killed halfway through leaving test mode.
 */
#include "FileContents.h"
#include "FreshDatabase.h"
#include "ProgramFolderFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/IProperty.h"
#include "foundation/Utils.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "platform/RunningCopyLock.h"
#include "store/CDataBase.h"
#include "store/StartUp.h"
#include "store/TestModeSnapshot.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The splash and the services of the layers above, as start-up drives them.
struct Program
{
    QStringList events;
    // What the client dialog returns; NotChosen stands for a dialog left without a choice.
    InstallMode clientChoice = InstallMode::NotChosen;
    QStringList helpFiles;

    // The lambdas capture this, so the Program has to outlive the services and must not be moved
    // while they are in use. UpgradeFromPreviousVersion is not set here; the test that needs an
    // upgrade adds it to the returned object.
    StartupServices Services()
    {
        StartupServices services;
        services.ShowSplash = [this] {
            events << QStringLiteral("splash");
        };
        services.SplashGoAway = [this](bool hasError) {
            events << (hasError ? QStringLiteral("go-away-with-error") : QStringLiteral("go-away"));
        };
        services.AskClientInstallMode = [this](bool clientOnly) {
            events << QStringLiteral("client-dialog:%1").arg(clientOnly);
            return clientChoice;
        };
        services.SetHelpFile = [this](const QString &file) {
            helpFiles << file;
        };
        services.ReinstatePreviousVersion = [this](const QString &reason) {
            events << QStringLiteral("reinstate:") + reason;
        };
        return services;
    }

    // Makes new services for each start but goes on adding to the same events. The outcome carries
    // the running-copy lock, so a test that wants the copy to count as running has to keep the
    // returned object.
    StartOutcome Start(const QStringList &arguments = {}) { return Main(Services(), arguments); }
};

// A folder as a standalone installation without a predecessor leaves it.
void Installed(ProgramFolderFixture &folder,
               const QString &schemaId = QStringLiteral("1.21"),
               const std::function<void(ApplicationSettings &)> &more = {})
{
    // The upgrade result 1 marks the question of a predecessor as settled, which also keeps
    // start-up from taking a test-mode snapshot. The callback runs last, so a test can replace any
    // of these settings, the install mode included.
    folder.CreateDatabase(schemaId);
    folder.WriteSettings([&more](ApplicationSettings &settings) {
        settings.SetV2UpgradeResult(1);
        settings.SetProgramInstallMode(InstallMode::Standalone);
        if (more)
            more(settings);
    });
}

QStringList BoxTexts(const ScriptedMessagePresenter &boxes)
{
    QStringList texts;
    for (const auto &box : boxes.Boxes())
        texts << box.text;
    return texts;
}

// A process of its own (this program, started again with the variable set)
// leaves test mode, killed where QUARN_STOP_AT says.
const char *LeaveTestModeChild = "QUARN_LEAVE_TEST_MODE_CHILD";

// The child's exit code, or -1 when it was killed.
int LeaveTestModeInChild(const QString &stopAt)
{
    QProcess child;
    // The child gets a copy of this process's environment as it is now, so what the test has set
    // there reaches it too; the two variables are added to the copy only.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(LeaveTestModeChild), u"1"_s);
    environment.insert(u"QUARN_STOP_AT"_s, stopAt);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    // With -1 there is no time limit: the caller goes on only when the child has ended and its
    // files are at rest.
    child.waitForFinished(-1);
    // An exit code has a meaning only after a normal exit, so a killed child is told apart by its
    // exit status first.
    return child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode();
}

// Compared character by character, so the order of the line break, \n before \r, matters as much
// as the words.
const QString InstallQuestion =
    QStringLiteral("Is this the first installation of QUARN on your network?\n\rYES: This is the "
                   "first installation\nNO:  I have already installed a Server");

} // namespace

class tst_StartUp : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the date for code that puts it into names or rows; upgradeLogNamed relies on it for
    // the name of the log file.
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(9, 30))); }
    void cleanup() { Clock::Reset(); }

    void startsAndHandsOverToTheSplash()
    {
        ProgramFolderFixture folder;
        Installed(folder);
        ScriptedMessagePresenter boxes;
        Program program;
        const StartOutcome outcome = program.Start();
        QVERIFY(outcome.HandedToSplash && !outcome.Failed);
        QVERIFY(outcome.RunningCopy && outcome.RunningCopy->IsHeld());
        QCOMPARE(program.events, (QStringList{u"splash"_s, u"go-away"_s}));
        QVERIFY(boxes.Boxes().isEmpty());
        // 1.27 is the program's version, and 1.21 is the schema that Installed gave the database.
        QCOMPARE(ClientVersionText(), QStringLiteral("Quarn v1.27 DB v1.21"));
        QVERIFY(CurrentDatabase && CurrentDatabase->IsSingleUserConnection());
        // Test mode is what the shipped database says.
        QVERIFY(ApplicationSettings::Instance().RunInTestMode());
    }

    void missingSettingsFileStopsTheStart()
    {
        ProgramFolderFixture folder;
        // Only the database is made and WriteSettings is left out. The start then fails before the
        // splash is shown, so no service is called at all.
        folder.CreateDatabase();
        ScriptedMessagePresenter boxes;
        Program program;
        const StartOutcome outcome = program.Start();
        QVERIFY(outcome.Failed && !outcome.HandedToSplash);
        QVERIFY(program.events.isEmpty());
        // The file it looked for: a mistyped folder shows in its path.
        QCOMPARE(BoxTexts(boxes),
                 QStringList{u"Unable to load the INI file for the program\r"_s
                             + ProgramSettingsFile()
                             + u" does not exist: put the program's settings file there, or name "
                               "the folder that holds it in QUARN_PROGRAM_FOLDER (now \""_s
                             + folder.Path() + u"\")."_s});
        QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Critical);
    }

    void secondCopyIsRefused_data()
    {
        QTest::addColumn<QString>("debugMode");
        QTest::addColumn<bool>("refused");
        // Without a debug mode the second start is refused. A refusal is an outcome of its own:
        // neither handed to the splash nor failed.
        QTest::newRow("one-copy") << QString() << true;
        QTest::newRow("several-copies-allowed") << "NNNNNN-NNNY" << false;
    }
    void secondCopyIsRefused()
    {
        QFETCH(QString, debugMode);
        QFETCH(bool, refused);
        ProgramFolderFixture folder;
        Installed(folder, QStringLiteral("1.21"), [&debugMode](ApplicationSettings &settings) {
            if (!debugMode.isEmpty())
                settings.SetDebugMode(debugMode);
        });
        Program first;
        // The outcome stays in a variable until the end of the test because it holds the lock; the
        // second start below must meet a copy that is still running.
        const StartOutcome running = first.Start();
        QVERIFY(running.HandedToSplash);

        ScriptedMessagePresenter boxes;
        Program second;
        const StartOutcome outcome = second.Start();
        QCOMPARE(outcome.HandedToSplash, !refused);
        QVERIFY(!outcome.Failed);
        if (refused) {
            QVERIFY(second.events.isEmpty());
            QCOMPARE(BoxTexts(boxes), QStringList{u"Quarn is already running."_s});
            QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Exclamation);
        } else {
            QVERIFY(boxes.Boxes().isEmpty());
        }
    }

    // A lock file alone must not block the start; what counts is whether the process it names
    // still runs. The file gives a process id, a program name and this computer's host name, since
    // a process id says nothing about another machine.
    void lockLeftByAnEndedCopyIsTakenOver()
    {
        ProgramFolderFixture folder;
        Installed(folder);
        // The lock file of a copy that died: its process is gone.
        WriteFileContents(folder.FilePath(u"Quarn.lock"_s),
                          "2147483646\nquarn\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        ScriptedMessagePresenter boxes;
        Program program;
        QVERIFY(program.Start().HandedToSplash);
        QVERIFY(boxes.Boxes().isEmpty());
    }

    // Switches are found in any case and even inside a longer word: x/autostarty contains
    // /autostart. Either switch bypasses the logon, but /immediate alone doesn't turn on
    // auto-execute mode.
    void switches_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("autoExecute");
        QTest::addColumn<bool>("immediate");
        QTest::addColumn<bool>("bypass");
        QTest::newRow("none") << QStringList{} << false << false << false;
        QTest::newRow("autostart-any-case")
            << QStringList{u"/AutoStart"_s} << true << false << true;
        QTest::newRow("immediate-alone") << QStringList{u"/IMMEDIATE"_s} << false << true << true;
        QTest::newRow("both-inside-other-words")
            << QStringList{u"x/autostarty"_s, u"--/immediate"_s} << true << true << true;
    }
    void switches()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, autoExecute);
        QFETCH(bool, immediate);
        QFETCH(bool, bypass);
        ProgramFolderFixture folder;
        Installed(folder);
        Program program;
        QVERIFY(program.Start(arguments).HandedToSplash);
        // Read after the start, since Main is what puts the switches into the shared settings.
        const ApplicationSettings &settings = ApplicationSettings::Instance();
        QCOMPARE(settings.IsInAutoExecuteMode(), autoExecute);
        QCOMPARE(settings.IsInAutoExecuteModeImmediateExecute(), immediate);
        QCOMPARE(settings.BypassLogonSecurity(), bypass);
        // An unattended start's boxes go to the log from the database work on.
        QCOMPARE(settings.ProgramRunningMode(),
                 autoExecute || immediate ? RunningMode::Automatic : RunningMode::Undecided);
    }

    void unlockAdminIsLogged()
    {
        ProgramFolderFixture folder;
        Installed(folder);
        // The lock belongs to another computer, PC7, so the test shows that the switch clears a
        // lock this machine doesn't hold.
        folder.Connect()->Execute(
            "INSERT INTO COMMSLOCK (Id, ComputerName, LockedBy, LockedOn, LockType) VALUES "
            "('CL00000001', 'PC7', 'Bob', '2016-05-20 08:00:00', 2)");
        Program program;
        QVERIFY(program.Start({QStringLiteral("/UnlockAdmin")}).HandedToSplash);

        auto database = folder.Connect();
        QCOMPARE(QueryValue(*database, "SELECT LockedBy FROM COMMSLOCK WHERE LockType=2"),
                 QVariant());
        const QString computer = ComputerName();
        // The three columns are joined with a bar because QueryColumn reads a single one. The log
        // entry is three rows: a heading, the detail naming the former holder, and the heading
        // again to close it.
        QCOMPARE(QueryColumn(*database,
                             "SELECT ProcessCode || '|' || ComputerName || '|' || Event_Text "
                             "FROM Transmission_Log ORDER BY LogId"),
                 (QStringList{u"UNLOCK|"_s + computer + u"|Administration lock cleared"_s,
                              u"UNLOCK|"_s + computer
                                  + u"|The administration lock held by Bob on PC7 was cleared with "
                                    u"/unlockadmin on the computer "_s
                                  + computer,
                              u"UNLOCK|"_s + computer + u"|Administration lock cleared"_s}));
    }

    // Yes settles the question without a dialog. No opens the client dialog, and leaving that
    // without a choice fails the start. With /setclient the question comes again although a mode
    // is already stored.
    void installQuestion_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<MsgBoxAnswer>("answer");
        QTest::addColumn<InstallMode>("chosen");
        QTest::addColumn<bool>("failed");
        QTest::newRow("first-installation")
            << QStringList{} << MsgBoxAnswer::Yes << InstallMode::NotChosen << false;
        QTest::newRow("client-chosen")
            << QStringList{} << MsgBoxAnswer::No << InstallMode::Client << false;
        QTest::newRow("dialog-left")
            << QStringList{} << MsgBoxAnswer::No << InstallMode::NotChosen << true;
        QTest::newRow("setclient-asks-again")
            << QStringList{u"/setclient"_s} << MsgBoxAnswer::Yes << InstallMode::NotChosen << false;
    }
    void installQuestion()
    {
        QFETCH(QStringList, arguments);
        QFETCH(MsgBoxAnswer, answer);
        QFETCH(InstallMode, chosen);
        QFETCH(bool, failed);
        ProgramFolderFixture folder;
        // Without /setclient the install mode is not chosen yet.
        const InstallMode stored =
            arguments.isEmpty() ? InstallMode::NotChosen : InstallMode::Client;
        // Runs after Installed has set Standalone and replaces it, as that mode would settle the
        // question before it is asked.
        Installed(folder, QStringLiteral("1.21"), [stored](ApplicationSettings &settings) {
            settings.SetProgramInstallMode(stored);
        });
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(answer);
        Program program;
        program.clientChoice = chosen;
        const StartOutcome outcome = program.Start(arguments);
        QCOMPARE(outcome.Failed, failed);
        QCOMPARE(BoxTexts(boxes).value(0), InstallQuestion);
        QCOMPARE(boxes.Boxes().at(0).defaultButton, 1);
        QCOMPARE(program.events.contains(u"client-dialog:1"_s), answer == MsgBoxAnswer::No);
        if (failed) {
            QCOMPARE(BoxTexts(boxes).value(1),
                     QStringLiteral("Quarn could not start.\r"
                                    "Initialisation cancelled - no install mode selected."));
            // The splash goes away with an error, but nothing is reinstated: no upgrade ran in
            // this start, so there is no previous version to return to.
            QCOMPARE(program.events.constLast(), QStringLiteral("go-away-with-error"));
            QVERIFY(!program.events.join(u' ').contains(u"reinstate"_s));
        }
        // A new object loaded from the file shows what was saved, not what the running program
        // holds in memory. Each row expects NotChosen there, also the one that had Client stored
        // before /setclient.
        ApplicationSettings reread;
        reread.Load();
        QCOMPARE(reread.ProgramInstallMode(), InstallMode::NotChosen);
    }

    // The snapshot is taken only when three things hold: the database says test mode, the
    // installation isn't a client, and the upgrade result is still 0. Each of the other rows
    // changes one of them to show that it alone prevents the copy.
    void testModeSnapshot_data()
    {
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<InstallMode>("mode");
        QTest::addColumn<int>("upgradeResult");
        QTest::addColumn<bool>("taken");
        QTest::newRow("test-mode-first-start") << true << InstallMode::Standalone << 0 << true;
        QTest::newRow("live") << false << InstallMode::Standalone << 0 << false;
        QTest::newRow("client") << true << InstallMode::Client << 0 << false;
        QTest::newRow("predecessor-settled") << true << InstallMode::Server << 1 << false;
    }
    void testModeSnapshot()
    {
        QFETCH(bool, testMode);
        QFETCH(InstallMode, mode);
        QFETCH(int, upgradeResult);
        QFETCH(bool, taken);
        ProgramFolderFixture folder;
        Installed(folder, QStringLiteral("1.21"), [&](ApplicationSettings &settings) {
            settings.SetProgramInstallMode(mode);
            settings.SetV2UpgradeResult(static_cast<qint16>(upgradeResult));
        });
        // Test mode is read from the database, so the flag has to be stored there before the
        // start.
        folder.Connect()->Execute("UPDATE System_Parameters SET RunningInTestMode="
                                  + Sql::Flag(testMode));
        WriteFileContents(folder.FilePath(u"Quarn.ini"_s), "[System]\r\n");
        ScriptedMessagePresenter boxes;
        Program program;
        QVERIFY(program.Start().HandedToSplash);
        QCOMPARE(QFile::exists(folder.FilePath(u"QUARN.MDB.vg.MDB"_s)), taken);
        // Where no snapshot is taken, empty contents are expected from a file that doesn't exist.
        QCOMPARE(FileContents(folder.FilePath(u"QUARN.INI.vg"_s)),
                 taken ? QByteArray("[System]\r\n") : QByteArray());
        if (!taken)
            return;
        // A later start finds the snapshot and leaves it as it was.
        WriteFileContents(folder.FilePath(u"Quarn.ini"_s), "[System]\r\nchanged\r\n");
        Program later;
        QVERIFY(later.Start().HandedToSplash);
        QCOMPARE(FileContents(folder.FilePath(u"QUARN.INI.vg"_s)), QByteArray("[System]\r\n"));
    }

    // An attended start that wrote to the upgrade log says where the log
    // is, asking nothing; an unattended one (by its settings or a switch)
    // leaves it in the program folder without a box. The settings' Options
    // count only once set-up is complete: before, the start is attended.
    void upgradeLogNamed_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("setUp");
        QTest::addColumn<bool>("told");
        QTest::newRow("attended") << QString() << QStringList{} << true << true;
        QTest::newRow("unattended-by-settings") << "AutoExecute" << QStringList{} << true << false;
        QTest::newRow("settings-before-set-up") << "AutoExecute" << QStringList{} << false << true;
        QTest::newRow("unattended-by-switch")
            << QString() << QStringList{u"/autostart"_s} << false << false;
    }
    void upgradeLogNamed()
    {
        QFETCH(QString, options);
        QFETCH(QStringList, arguments);
        QFETCH(bool, setUp);
        QFETCH(bool, told);
        ProgramFolderFixture folder;
        // Schema 1.20 is one step behind 1.21, so the start has to upgrade the database and write
        // the log.
        Installed(folder, QStringLiteral("1.20"), [&options](ApplicationSettings &settings) {
            settings.SetRunOptions(options);
        });
        folder.Connect()->Execute(setUp ? "UPDATE System_Parameters SET SetupComplete = 1"
                                        : "UPDATE System_Parameters SET SetupComplete = 0");
        ScriptedMessagePresenter boxes;
        Program program;
        QVERIFY(program.Start(arguments).HandedToSplash);
        // The name is made of the program version and the date of the fixed clock: 1.27 followed
        // by 160520 for 20 May 2016.
        const QString log = folder.FilePath(u"QuarnUpgradeLog1.27160520.LOG"_s);
        QCOMPARE(BoxTexts(boxes),
                 told ? QStringList{u"This start has written to the upgrade log.\rThe upgrade "
                                    "log is "_s
                                    + log}
                      : QStringList{});
        // Tests for the Information bits within the style, which may carry others, such as those
        // for the buttons.
        if (told)
            QVERIFY(StyleCode(boxes.Boxes().constFirst().style)
                    & StyleCode(MsgBoxStyle::Information));
        // Checked for each row, since an unattended start writes the log as well and only leaves
        // out the box.
        QVERIFY(FileContents(log).contains("Upgrade to schema version 1.21 completed"));
    }

    // A help file is found whatever its case and handed over under its own spelling. If both kinds
    // are there, the .HLP file wins.
    void helpFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("compiled-any-case") << QStringList{u"QUARN.QCH"_s} << "QUARN.QCH";
        QTest::newRow("winhelp-preferred")
            << QStringList{u"Quarn.qch"_s, ProgramName() + u".HLP"_s} << ProgramName() + u".HLP"_s;
    }
    void helpFile()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, chosen);
        ProgramFolderFixture folder;
        Installed(folder);
        for (const QString &file : files)
            WriteFileContents(folder.FilePath(file), "help");
        Program program;
        QVERIFY(program.Start().HandedToSplash);
        // Comparing the whole list also shows that SetHelpFile is called exactly once, with an
        // empty name when there is no file.
        QCOMPARE(program.helpFiles,
                 QStringList{chosen.isEmpty() ? QString() : folder.FilePath(chosen)});
    }

    // Leaving test mode puts back the database and the settings file as one
    // unit: a process killed between the two replacements leaves the live
    // database beside the test-use settings file, and the next start
    // finishes the switch before it reads the settings, and logs it.
    void interruptedLeaveOfTestModeIsFinished_data()
    {
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<bool>("finishedByStart");
        QTest::newRow("between-replacements") << u"test-mode-between-replacements"_s << true;
        QTest::newRow("not-stopped") << QString() << false;
    }
    void interruptedLeaveOfTestModeIsFinished()
    {
        QFETCH(QString, stopAt);
        QFETCH(bool, finishedByStart);
        ProgramFolderFixture folder;
        Installed(folder);
        // The installation before test use, as start-up kept it, and marked
        // live as the switch marks it before it puts the files back.
        folder.Connect()->Execute(
            "UPDATE System_Parameters SET Party_Name='Live', RunningInTestMode=0");
        // The copy has to come between the two updates: the snapshot then holds the party name
        // Live with test mode off, while the database in use goes on to In test with test mode on.
        QVERIFY(QFile::copy(folder.DatabasePath(), folder.FilePath(u"QUARN.MDB.vg.MDB"_s)));
        WriteFileContents(folder.FilePath(u"QUARN.INI.vg"_s), "[System]\r\nSetting=live\r\n");
        WriteFileContents(folder.FilePath(u"QUARN.INI"_s), "[System]\r\nSetting=test\r\n");
        folder.Connect()->Execute(
            "UPDATE System_Parameters SET Party_Name='In test', RunningInTestMode=1");

        QCOMPARE(LeaveTestModeInChild(stopAt), finishedByStart ? -1 : 0);
        // Opens a new connection at each call, because the database file is replaced between the
        // calls.
        const auto partyName = [&folder] {
            return QueryValue(*folder.Connect(), "SELECT Party_Name FROM System_Parameters");
        };
        // The state halfway: the database is live again, the settings file is still the one from
        // test use, and QUARN.vg.leaving is there to tell the next start that work remains.
        if (finishedByStart) {
            QCOMPARE(partyName(), QVariant(u"Live"_s));
            QCOMPARE(FileContents(folder.FilePath(u"QUARN.INI"_s)), "[System]\r\nSetting=test\r\n");
            QVERIFY(QFile::exists(folder.FilePath(u"QUARN.vg.leaving"_s)));
        }

        ScriptedMessagePresenter boxes;
        Program program;
        const StartOutcome outcome = program.Start();
        QVERIFY(outcome.HandedToSplash && !outcome.Failed);
        QCOMPARE(BoxTexts(boxes), QStringList());
        QVERIFY(!ApplicationSettings::Instance().RunInTestMode());
        QCOMPARE(partyName(), QVariant(u"Live"_s));
        QCOMPARE(FileContents(folder.FilePath(u"QUARN.INI"_s)), "[System]\r\nSetting=live\r\n");
        // The pattern covers both snapshots and the marker QUARN.vg.leaving, so nothing may remain
        // that would set off the switch again.
        QCOMPARE(QDir(folder.Path()).entryList({u"*.vg*"_s}, QDir::Files), QStringList());
        const QStringList logged = QueryColumn(
            *folder.Connect(),
            "SELECT Event_Text FROM Transmission_Log WHERE ProcessCode='TESTMODE' ORDER BY LogId");
        // The child finished the whole switch here, so the start finds no marker and has nothing
        // to log.
        if (!finishedByStart) {
            QCOMPARE(logged, QStringList());
            return;
        }
        // The rows name both replacements, although the database was already live when this start
        // began, and then the two deletions. The snapshots go last, as they are the only source
        // for putting the files back.
        QCOMPARE(
            logged,
            (QStringList{
                u"Test mode switch finished"_s,
                u"The switch out of test mode, interrupted before it was complete, "
                "has been finished"_s,
                u"The database was put back from "_s + folder.FilePath(u"QUARN.MDB.vg.MDB"_s),
                u"The settings file was put back from "_s + folder.FilePath(u"QUARN.INI.vg"_s),
                u"The snapshot "_s + folder.FilePath(u"QUARN.MDB.vg.MDB"_s) + u" was deleted"_s,
                u"The snapshot "_s + folder.FilePath(u"QUARN.INI.vg"_s) + u" was deleted"_s,
                u"Test mode switch finished"_s}));
    }

    void failureAfterAnOxaUpgradeReinstatesIt()
    {
        ProgramFolderFixture folder;
        // Installed isn't used, so no install mode or upgrade result is stored, and only the
        // upgrade below can settle the install question.
        folder.CreateDatabase();
        folder.WriteSettings();
        ScriptedMessagePresenter boxes;
        Program program;
        // Main is called directly further down, as Program::Start would make services of its own
        // without the upgrade added here.
        StartupServices services = program.Services();
        // An upgrade that took the database away: the start fails after it.
        services.UpgradeFromPreviousVersion = [&folder] {
            SetUpgradeMarker(QStringLiteral("2.x"));
            QFile::remove(folder.DatabasePath());
        };
        const StartOutcome outcome = Main(services, {});
        // Both flags are true together: the failure comes after the splash has been shown, unlike
        // a missing settings file, which stops the start before it.
        QVERIFY(outcome.Failed && outcome.HandedToSplash);
        // The reinstatement is told why, to settle the take-over with it.
        const QString failure = BoxTexts(boxes).constLast().section(u'\r', 1, 1);
        // The failure is the second part of the last box, split at \r: "Could not find database".
        // The reinstatement gets the same text, and it comes before the splash goes away.
        QCOMPARE(program.events,
                 (QStringList{u"splash"_s, u"reinstate:"_s + failure, u"go-away-with-error"_s}));
        // The upgrade settled the install question.
        QVERIFY(!BoxTexts(boxes).contains(InstallQuestion));
        QCOMPARE(BoxTexts(boxes).constLast(),
                 QStringLiteral("Quarn could not start.\rCould not find database"));
    }
};

// Written out instead of using the test macro, because the same executable has to act as the child
// of LeaveTestModeInChild. That choice comes before any test object exists; otherwise the child
// would run the whole suite and start children itself.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QUARN_TEST_SETUP();
    // The child does nothing but put the snapshot back. An empty result becomes exit code 0, which
    // the parent expects when the child wasn't stopped.
    if (qEnvironmentVariableIsSet(LeaveTestModeChild))
        return PutTestModeSnapshotBack().isEmpty() ? 0 : 1;
    tst_StartUp test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_StartUp.moc"

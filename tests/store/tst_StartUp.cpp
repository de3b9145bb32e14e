#include "FileContents.h"
#include "FreshDatabase.h"
#include "ProgramFolderFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/IProperty.h"
#include "foundation/Utils.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "store/CDataBase.h"
#include "store/StartUp.h"

#include <QFile>
#include <QLockFile>
#include <QSysInfo>

using namespace Quarn;

namespace {

// The splash and the services of the layers above, as start-up drives them.
struct Program
{
    QStringList events;
    InstallMode clientChoice = InstallMode::NotChosen;
    QString viewFailure;
    QStringList viewed;
    QStringList helpFiles;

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
        services.ViewTextFile = [this](const QString &path) {
            viewed << path;
            return viewFailure;
        };
        services.ReinstatePreviousVersion = [this] {
            events << QStringLiteral("reinstate");
        };
        return services;
    }

    StartOutcome Start(const QStringList &arguments = {}) { return Main(Services(), arguments); }
};

// A folder as a standalone installation without a predecessor leaves it.
void Installed(ProgramFolderFixture &folder,
               const QString &schemaId = QStringLiteral("1.21"),
               const std::function<void(ApplicationSettings &)> &more = {})
{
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

const QString InstallQuestion =
    QStringLiteral("Is this the first installation of QUARN on your network?\n\rYES: This is the "
                   "first installation\nNO:  I have already installed a Server");

} // namespace

class tst_StartUp : public QObject
{
    Q_OBJECT

private slots:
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
        QVERIFY(outcome.RunningCopy && outcome.RunningCopy->isLocked());
        QCOMPARE(program.events, (QStringList{"splash", "go-away"}));
        QVERIFY(boxes.Boxes().isEmpty());
        QCOMPARE(ClientVersionText(), QStringLiteral("Quarn v1.27 DB v1.21"));
        QVERIFY(CurrentDatabase && CurrentDatabase->IsSingleUserConnection());
        // Test mode is what the shipped database says.
        QVERIFY(ApplicationSettings::Instance().RunInTestMode());
    }

    void missingSettingsFileStopsTheStart()
    {
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        ScriptedMessagePresenter boxes;
        Program program;
        const StartOutcome outcome = program.Start();
        QVERIFY(outcome.Failed && !outcome.HandedToSplash);
        QVERIFY(program.events.isEmpty());
        QCOMPARE(BoxTexts(boxes), QStringList{"Unable to load the INI file for the program"});
        QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Critical);
    }

    void secondCopyIsRefused_data()
    {
        QTest::addColumn<QString>("debugMode");
        QTest::addColumn<bool>("refused");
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
        const StartOutcome running = first.Start();
        QVERIFY(running.HandedToSplash);

        ScriptedMessagePresenter boxes;
        Program second;
        const StartOutcome outcome = second.Start();
        QCOMPARE(outcome.HandedToSplash, !refused);
        QVERIFY(!outcome.Failed);
        if (refused) {
            QVERIFY(second.events.isEmpty());
            QCOMPARE(BoxTexts(boxes), QStringList{"Quarn is already running."});
            QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Exclamation);
        } else {
            QVERIFY(boxes.Boxes().isEmpty());
        }
    }

    void lockLeftByAnEndedCopyIsTakenOver()
    {
        ProgramFolderFixture folder;
        Installed(folder);
        // The lock file of a copy that died: its process is gone.
        WriteFileContents(folder.FilePath("Quarn.lock"),
                          "2147483646\nquarn\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        ScriptedMessagePresenter boxes;
        Program program;
        QVERIFY(program.Start().HandedToSplash);
        QVERIFY(boxes.Boxes().isEmpty());
    }

    void switches_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("autoExecute");
        QTest::addColumn<bool>("immediate");
        QTest::addColumn<bool>("bypass");
        QTest::newRow("none") << QStringList{} << false << false << false;
        QTest::newRow("autostart-any-case") << QStringList{"/AutoStart"} << true << false << true;
        QTest::newRow("immediate-alone") << QStringList{"/IMMEDIATE"} << false << true << true;
        QTest::newRow("both-inside-other-words")
            << QStringList{"x/autostarty", "--/immediate"} << true << true << true;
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
        folder.Connect()->Execute(
            "INSERT INTO COMMSLOCK (Id, ComputerName, LockedBy, LockedOn, LockType) VALUES "
            "('CL00000001', 'PC7', 'Bob', '2016-05-20 08:00:00', 2)");
        Program program;
        QVERIFY(program.Start({QStringLiteral("/UnlockAdmin")}).HandedToSplash);

        auto database = folder.Connect();
        QCOMPARE(QueryValue(*database, "SELECT LockedBy FROM COMMSLOCK WHERE LockType=2"),
                 QVariant());
        const QString computer = ComputerName();
        QCOMPARE(QueryColumn(*database,
                             "SELECT ProcessCode || '|' || ComputerName || '|' || Event_Text "
                             "FROM Transmission_Log ORDER BY LogId"),
                 (QStringList{"UNLOCK|" + computer + "|Administration lock cleared",
                              "UNLOCK|" + computer
                                  + "|The administration lock held by Bob on PC7, was cleared with "
                                    "/unlockadmin on the computer "
                                  + computer,
                              "UNLOCK|" + computer + "|Administration lock cleared"}));
    }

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
            << QStringList{"/setclient"} << MsgBoxAnswer::Yes << InstallMode::NotChosen << false;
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
        QCOMPARE(program.events.contains("client-dialog:1"), answer == MsgBoxAnswer::No);
        if (failed) {
            QCOMPARE(BoxTexts(boxes).value(1),
                     QStringLiteral("Initialisation cancelled - no install mode selected.\r"
                                    "Initialise Application"));
            QCOMPARE(program.events.constLast(), QStringLiteral("go-away-with-error"));
            QVERIFY(!program.events.contains("reinstate"));
        }
        ApplicationSettings reread;
        reread.Load();
        QCOMPARE(reread.ProgramInstallMode(), InstallMode::NotChosen);
    }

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
        folder.Connect()->Execute("UPDATE System_Parameters SET RunningInTestMode="
                                  + Sql::Flag(testMode));
        WriteFileContents(folder.FilePath("Quarn.ini"), "[System]\r\n");
        ScriptedMessagePresenter boxes;
        Program program;
        QVERIFY(program.Start().HandedToSplash);
        QCOMPARE(QFile::exists(folder.FilePath("QUARN.MDB.vg.MDB")), taken);
        QCOMPARE(FileContents(folder.FilePath("QUARN.INI.vg")),
                 taken ? QByteArray("[System]\r\n") : QByteArray());
        if (!taken)
            return;
        // A later start finds the snapshot and leaves it as it was.
        WriteFileContents(folder.FilePath("Quarn.ini"), "[System]\r\nchanged\r\n");
        Program later;
        QVERIFY(later.Start().HandedToSplash);
        QCOMPARE(FileContents(folder.FilePath("QUARN.INI.vg")), QByteArray("[System]\r\n"));
    }

    void upgradeLogOffer_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<MsgBoxAnswer>("answer");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("texts");
        const QString question = "\rDo you want to view the upgrade log?";
        QTest::newRow("viewed") << QString() << QStringList{} << MsgBoxAnswer::Yes << QString()
                                << QStringList{question};
        QTest::newRow("declined") << QString() << QStringList{} << MsgBoxAnswer::No << QString()
                                  << QStringList{question};
        QTest::newRow("viewer-failed")
            << QString() << QStringList{} << MsgBoxAnswer::Yes << "no viewer"
            << QStringList{question, "Could not view log in Notepad because:\rno viewer"};
        QTest::newRow("unattended-not-asked")
            << "AutoExecute" << QStringList{} << MsgBoxAnswer::Yes << QString() << QStringList{};
        // A start by switch is unattended too: nobody is there to answer.
        QTest::newRow("switch-not-asked") << QString() << QStringList{"/autostart"}
                                          << MsgBoxAnswer::Yes << QString() << QStringList{};
    }
    void upgradeLogOffer()
    {
        QFETCH(QString, options);
        QFETCH(QStringList, arguments);
        QFETCH(MsgBoxAnswer, answer);
        QFETCH(QString, failure);
        QFETCH(QStringList, texts);
        ProgramFolderFixture folder;
        Installed(folder, QStringLiteral("1.20"), [&options](ApplicationSettings &settings) {
            settings.SetRunOptions(options);
        });
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(answer);
        Program program;
        program.viewFailure = failure;
        QVERIFY(program.Start(arguments).HandedToSplash);
        QCOMPARE(BoxTexts(boxes), texts);
        const bool viewed = options.isEmpty() && arguments.isEmpty() && answer == MsgBoxAnswer::Yes;
        QCOMPARE(program.viewed,
                 viewed ? QStringList{folder.FilePath("QuarnUpgradeLog1.27160520.LOG")}
                        : QStringList{});
        QVERIFY(FileContents(folder.FilePath("QuarnUpgradeLog1.27160520.LOG"))
                    .contains("Upgrade to schema version 1.21 completed"));
    }

    void helpFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("compiled-any-case") << QStringList{"QUARN.QCH"} << "QUARN.QCH";
        QTest::newRow("winhelp-preferred")
            << QStringList{"Quarn.qch", ProgramName() + ".HLP"} << ProgramName() + ".HLP";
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
        QCOMPARE(program.helpFiles,
                 QStringList{chosen.isEmpty() ? QString() : folder.FilePath(chosen)});
    }

    void failureAfterAnOxaUpgradeReinstatesIt()
    {
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        folder.WriteSettings();
        ScriptedMessagePresenter boxes;
        Program program;
        StartupServices services = program.Services();
        // An upgrade that took the database away: the start fails after it.
        services.UpgradeFromPreviousVersion = [&folder] {
            SetUpgradeMarker(QStringLiteral("2.x"));
            QFile::remove(folder.DatabasePath());
        };
        const StartOutcome outcome = Main(services, {});
        QVERIFY(outcome.Failed && outcome.HandedToSplash);
        QCOMPARE(program.events, (QStringList{"splash", "reinstate", "go-away-with-error"}));
        // The upgrade settled the install question.
        QVERIFY(!BoxTexts(boxes).contains(InstallQuestion));
        QCOMPARE(BoxTexts(boxes).constLast(),
                 QStringLiteral("Could not find database\rInitialise Application"));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_StartUp)
#include "tst_StartUp.moc"

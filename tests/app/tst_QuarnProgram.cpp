#include "FileContents.h"
#include "FreshDatabase.h"
#include "ProgramFolderFixture.h"
#include "QuarnServerDouble.h"
#include "TestMain.h"
#include "platform/RunningCopyLock.h"
#include "reference/User.h"
#include "store/CDataBase.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <sys/resource.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The executable run to its end in a program folder: its message boxes come
// to standard output and take their answers from the input given, so no box
// ever waits for a person.
struct Run
{
    int exitCode = -1;
    QString output;
    QString errors;
};

// What a person does at the log-on screen when a test gives nothing else:
// Cancel, which ends the program.
const QByteArray CancelLogon = "frmLogon.cmdCancel\n";

// The input script is what the keyboard and mouse do.
void Prepare(QProcess &process,
             const ProgramFolderFixture &folder,
             const QByteArray &input = CancelLogon)
{
    const QString script = folder.FilePath(QStringLiteral("input.script"));
    WriteFileContents(script, input);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUARN_PROGRAM_FOLDER"), folder.Path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUARN_MESSAGE_BOXES"), QStringLiteral("console"));
    environment.insert(QStringLiteral("QUARN_INPUT_SCRIPT"), script);
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral(QUARN_EXECUTABLE));
}

// With serving set, this test's event loop runs while the program does, so
// that a server double of this test answers it.
Run RunProgram(const ProgramFolderFixture &folder,
               const QByteArray &answers = {},
               bool serving = false,
               const QByteArray &input = CancelLogon,
               const QStringList &arguments = {})
{
    QProcess process;
    Prepare(process, folder, input);
    process.setArguments(arguments);
    process.start();
    Run run;
    if (!process.waitForStarted())
        return run;
    process.write(answers);
    process.closeWriteChannel();
    if (serving) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec();
    }
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        // Where it stood shows in what it had written.
        qWarning().noquote() << "The program did not end:\n"
                             << QString::fromUtf8(process.readAllStandardOutput())
                             << QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A standalone installation without a predecessor, as `make run` prepares it.
void Install(ProgramFolderFixture &folder,
             const QString &schemaId = QStringLiteral("1.21"),
             InstallMode mode = InstallMode::Standalone)
{
    folder.CreateDatabase(schemaId);
    folder.WriteSettings(
        [mode](ApplicationSettings &settings) {
            settings.SetV2UpgradeResult(1);
            settings.SetProgramInstallMode(mode);
        },
        QStringLiteral("quarn.INI"));
}

QStringList BoxLines(const QString &output)
{
    QStringList boxes;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("MessageBox ")))
            boxes << line.section(QStringLiteral(": "), 1);
    }
    return boxes;
}

// The box line of an attended start that wrote to its upgrade log.
QString UpgradeLogNamed(const QString &log)
{
    return QStringLiteral("This start has written to the upgrade log.\\rThe upgrade log is ") + log;
}

// The steps of the input script, in the order the program took them.
QStringList InputLines(const QString &output)
{
    QStringList steps;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Input: ")))
            steps << line.mid(7);
    }
    return steps;
}

// The administrator logs on with the password, goes to the menu and leaves:
// the script, and the steps the program takes when nothing else comes
// between.
QByteArray LogOnAndLeave(const QByteArray &password)
{
    return "frmLogon.txtPartyCode=Admin\n"
           "frmLogon.txtPassword="
           + password
           + "\n"
             "frmLogon.cmdOK\n"
             "frmMenu.cmdExit\n"
             "frmShutDownMode.cmdOk\n";
}
const QStringList LogOnAndLeaveSteps{QStringLiteral("frmLogon.txtPartyCode"),
                                     QStringLiteral("frmLogon.txtPassword"),
                                     QStringLiteral("frmLogon.cmdOK"),
                                     QStringLiteral("frmMenu.cmdExit"),
                                     QStringLiteral("frmShutDownMode.cmdOk")};

// Starts the prepared program on an installation without an install mode:
// true once it asks the install question, where it waits for an answer.
bool StartAndWaitForInstallQuestion(QProcess &program)
{
    program.start();
    if (!program.waitForStarted())
        return false;
    QByteArray output;
    while (!output.contains("first installation of QUARN")) {
        if (!program.waitForReadyRead(180000))
            return false;
        output += program.readAllStandardOutput();
    }
    return true;
}

QVariant Stored(const ProgramFolderFixture &folder, const Sql &query)
{
    return QueryValue(*folder.Connect(), query);
}

// The password the unattended-run user was shipped with, which anyone can
// read.
const QString ShippedSchedulerPassword = u"QuarnAuto1"_s;

// The unattended-run password as the settings file holds it: deciphered,
// and whether the file shows it in clear anywhere.
QString SchedulerPasswordInSettings(const ProgramFolderFixture &folder, bool &inClear)
{
    const QString path = folder.FilePath(u"quarn.INI"_s);
    ApplicationSettings settings;
    settings.SetV2IniLocation(path);
    settings.Load();
    const QString password = settings.AutoExecutePassword();
    inClear = !password.isEmpty() && FileContents(path).contains(password.toUtf8());
    return password;
}

// Whether the unattended-run user's stored password is this one.
bool SchedulerHasPassword(const ProgramFolderFixture &folder, const QString &password)
{
    User scheduler;
    scheduler.SetDataSource(folder.Connect());
    scheduler.LoadByUserName(u"AUTOEXECUTE"_s);
    return scheduler.CheckPassword(password);
}

// The unattended-run user's new password: 15 characters, held by the user
// and, never in clear, by the settings file; the shipped one opens nothing.
void TakeSchedulerPassword(const ProgramFolderFixture &folder, QString &password)
{
    bool inClear = true;
    password = SchedulerPasswordInSettings(folder, inClear);
    QCOMPARE(password.size(), 15);
    QVERIFY(!inClear);
    QVERIFY(SchedulerHasPassword(folder, password));
    QVERIFY(!SchedulerHasPassword(folder, ShippedSchedulerPassword));
}

// Runs the program with /immediate, the scheduler test mode keeping the run
// from the network: its lines in the log show the run took place.
int RunImmediateInSchedulerTestMode(const ProgramFolderFixture &folder)
{
    ApplicationSettings settings;
    settings.SetV2IniLocation(folder.FilePath(u"quarn.INI"_s));
    settings.Load();
    settings.SetDebugMode(u"NNNNNN-NNY"_s);
    settings.Apply();
    return RunProgram(folder, {}, false, {}, {u"/immediate"_s}).exitCode;
}

const Sql ImmediateRunLines("SELECT group_concat(Event_Text, '|') FROM Transmission_Log WHERE "
                            "ProcessCode='AUTOEXEC'");
const QString ImmediateRunDone = u"Immediate execution in AutoExecute|SCHEDULER TEST MODE - "
                                 "Immediate Execution|Immediate execution in AutoExecute"_s;

// Whether the running-copy lock is free for the next start. Its file stays
// (removing it would let a copy that opened it just before lock a name
// that another copy makes anew); the lock goes with the copy that held it.
bool LockLetGo(const ProgramFolderFixture &folder)
{
    RunningCopyLock next(folder.FilePath(u"Quarn.lock"_s));
    return next.Take() == RunningCopyLock::Outcome::Held;
}

} // namespace

class tst_QuarnProgram : public QObject
{
    Q_OBJECT

private slots:
    void startsAndEndsCleanly()
    {
        ProgramFolderFixture folder;
        Install(folder);
        const Run run = RunProgram(folder);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(BoxLines(run.output), QStringList());
        QCOMPARE(InputLines(run.output), QStringList{u"frmLogon.cmdCancel"_s});
        QVERIFY(LockLetGo(folder));
    }

    // The shipped administrator logs on and leaves through the menu.
    void logsOnAsTheSeedAdministrator()
    {
        ProgramFolderFixture folder;
        Install(folder);
        folder.Connect()->Execute("UPDATE System_Parameters SET SetupComplete=1");
        const Run run = RunProgram(folder, {}, false, LogOnAndLeave("QuarnAdmin1"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(BoxLines(run.output), QStringList());
        QCOMPARE(InputLines(run.output), LogOnAndLeaveSteps);
        QVERIFY(LockLetGo(folder));
    }

    // The whole first run on the shipped database: the log-on asks for the
    // administrator's password and opens the set-up wizard; the server
    // refuses a wrong party password and nothing goes on; the right one
    // downloads the enquirer; a user is added; Finish is refused while the
    // administrator has the shipped password and succeeds with a new one,
    // opening the menu. The next start goes to the log-on and the menu
    // without the wizard.
    void wholeFirstRun()
    {
        QuarnServerDouble server;
        server.Start();
        server.State().SetAccount(u"QUARN-PARTY"_s, u"Secret2016"_s);
        server.State().AddEnquirer(ServerEnquirer::Make(
            u"AB123"_s, u"Acme Parking"_s, {ServerEnquiryReason::Make(u"01PK"_s, u"Parking"_s)}));
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        folder.WriteSettings(
            [&server](ApplicationSettings &settings) {
                settings.SetV2UpgradeResult(1);
                settings.SetProgramInstallMode(InstallMode::Standalone);
                settings.SetQuarnHost(server.Address());
            },
            QStringLiteral("quarn.INI"));
        const QByteArray folders = folder.FilePath(u"Acme"_s).toUtf8();

        const Run first = RunProgram(folder,
                                     {},
                                     true,
                                     "frmLogon.txtPassword=QuarnAdmin1\n"
                                     "frmLogon.cmdOK\n"
                                     "frmSetup.cmdNextFinsh\n"
                                     "frmSetup.txtIEUserID=QUARN-PARTY\n"
                                     "frmSetup.txtIEPassword=Wrong2016\n"
                                     "frmSetup.cmdNextFinsh\n"
                                     "frmSetup.cmdShowLog\n"
                                     "frmTransmissionStatus.cmdReturn\n"
                                     "frmSetup.txtIEPassword=Secret2016\n"
                                     "frmSetup.cmdNextFinsh\n"
                                     "frmSetup.txtEnqFolder(0)="
                                         + folders
                                         + "/in\n"
                                           "frmSetup.txtEnqFolder(1)="
                                         + folders
                                         + "/out\n"
                                           "frmSetup.cmdNextFinsh\n"
                                           "frmSetup.cmdAddUser\n"
                                           "frmEditUser.txtUserName=CLERK\n"
                                           "frmEditUser.txtPassword=Clerk2016\n"
                                           "frmEditUser.txtConfirmPassword=Clerk2016\n"
                                           "frmEditUser.txtDescription=Counter\n"
                                           "frmEditUser.lstEnquirers=Acme Parking (AB123)\n"
                                           "frmEditUser.cmdOk\n"
                                           "frmSetup.cmdNextFinsh\n"
                                           "frmSetup.cmdNextFinsh\n"
                                           "frmSetup.txtAdminPassword=Admin2016\n"
                                           "frmSetup.txtAdminConfirmPassword=Admin2016\n"
                                           "frmSetup.cmdNextFinsh\n"
                                           "frmSetup.cmdNextFinsh\n"
                                           "frmMenu.cmdExit\n"
                                           "frmShutDownMode.cmdOk\n");
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(BoxLines(first.output),
                 (QStringList{u"Unable connect to or log-on to, the QUARN service.\\rQS050:Log-on "
                              "refused: unknown user name or wrong password\\nYou can view "
                              "the full log by clicking the Show Log button."_s,
                              u"The user Admin still has the password this program was shipped "
                              "with.\\rGive it a new password in the Add Users step before you "
                              "finish the setup."_s}));
        QCOMPARE(InputLines(first.output).constLast(), u"frmShutDownMode.cmdOk"_s);
        QVERIFY(!first.output.contains(u"Wrong2016"_s));
        QVERIFY(!first.output.contains(u"Secret2016"_s));
        QStringList sent;
        for (const auto &request : server.Requests())
            sent.append(request.messageType);
        QCOMPARE(sent,
                 (QStringList{u"CommsTest"_s,
                              u"CommsTest"_s,
                              u"SeedVQ7CtrlRef"_s,
                              u"SeedDebCtrlRef"_s,
                              u"EnquirerRequest"_s}));
        QCOMPARE(Stored(folder, "SELECT SetupComplete FROM System_Parameters").toInt(), 1);
        QCOMPARE(Stored(folder, "SELECT Party_Name FROM System_Parameters").toString(),
                 u"Acme Parking"_s);
        QCOMPARE(Stored(folder, "SELECT count(*) FROM USERS WHERE UserName='CLERK'").toInt(), 1);
        QCOMPARE(Stored(folder, "SELECT ImportFolder FROM ENQUIRER").toString(),
                 QString::fromUtf8(folders) + u"/in"_s);
        QVERIFY(!Stored(folder, "SELECT group_concat(Event_Text, '|') FROM Transmission_Log")
                     .toString()
                     .contains(u"Wrong2016"_s));

        const Run next = RunProgram(folder, {}, false, LogOnAndLeave("Admin2016"));
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(BoxLines(next.output), QStringList());
        QCOMPARE(InputLines(next.output), LogOnAndLeaveSteps);

        // The unattended-run user has a password nobody was told.
        QString schedulerPassword;
        TakeSchedulerPassword(folder, schedulerPassword);
        QVERIFY(!first.output.contains(schedulerPassword));
        const Run refused = RunProgram(folder,
                                       {},
                                       false,
                                       "frmLogon.txtPartyCode=AUTOEXECUTE\n"
                                       "frmLogon.txtPassword=QuarnAuto1\n"
                                       "frmLogon.cmdOK\n"
                                       "frmLogon.cmdCancel\n");
        QCOMPARE(refused.exitCode, 0);
        QCOMPARE(BoxLines(refused.output),
                 QStringList{u"The User Name or Password you entered is incorrect."_s});
        QCOMPARE(RunImmediateInSchedulerTestMode(folder), 0);
        QCOMPARE(Stored(folder, ImmediateRunLines).toString(), ImmediateRunDone);
    }

    // An installation set up while the unattended-run user had the shipped
    // password gets a new one at its next start, once and logged; the
    // unattended start logs on with it.
    void shippedSchedulerPasswordIsReplacedAtStart()
    {
        ProgramFolderFixture folder;
        Install(folder);
        folder.Connect()->Execute("UPDATE System_Parameters SET SetupComplete=1");
        folder.WriteSettings(
            [](ApplicationSettings &settings) {
                settings.SaveAutoExecutePassword(ShippedSchedulerPassword);
            },
            u"quarn.INI"_s);
        const Sql replacements("SELECT count(*) FROM Transmission_Log WHERE ProcessCode='AUTOPW' "
                               "AND Event_Code=32");

        const Run run = RunProgram(folder);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(BoxLines(run.output), QStringList());
        QString password;
        TakeSchedulerPassword(folder, password);
        QCOMPARE(Stored(folder, replacements).toInt(), 1);

        QCOMPARE(RunImmediateInSchedulerTestMode(folder), 0);
        QCOMPARE(Stored(folder, ImmediateRunLines).toString(), ImmediateRunDone);
        bool inClear = true;
        QCOMPARE(SchedulerPasswordInSettings(folder, inClear), password);
        QCOMPARE(Stored(folder, replacements).toInt(), 1);
    }

    // A start by /immediate waits for nobody: the scheduler user logs on by
    // itself, the unattended-run screen does its run and the program ends.
    // The scheduler test mode keeps the run from the network: it writes its
    // line in place of the work.
    void immediateStartEndsByItself()
    {
        ProgramFolderFixture folder;
        Install(folder);
        {
            auto database = folder.Connect();
            database->Execute("UPDATE System_Parameters SET SetupComplete=1");
        }
        ApplicationSettings settings;
        settings.SetV2IniLocation(folder.FilePath(u"quarn.INI"_s));
        settings.Load();
        settings.SetDebugMode(u"NNNNNN-NNY"_s);
        settings.Apply();
        settings.SaveAutoExecutePassword(QStringLiteral("QuarnAuto1"));
        const Run run = RunProgram(folder, {}, false, {}, {QStringLiteral("/immediate")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(BoxLines(run.output), QStringList());
        QCOMPARE(Stored(folder,
                        "SELECT group_concat(Event_Text, '|') FROM Transmission_Log WHERE "
                        "ProcessCode='AUTOEXEC'")
                     .toString(),
                 u"Immediate execution in AutoExecute|SCHEDULER TEST MODE - Immediate "
                 "Execution|Immediate execution in AutoExecute"_s);
    }

    // A core dump would hold the passwords the program keeps in memory: the
    // program allows none, whatever limit it was started with.
    void coreDumpsAreOff()
    {
        ProgramFolderFixture folder;
        Install(folder, QStringLiteral("1.21"), InstallMode::NotChosen);
        QProcess program;
        Prepare(program, folder);
        program.setChildProcessModifier([] {
            rlimit allowed{};
            ::getrlimit(RLIMIT_CORE, &allowed);
            allowed.rlim_cur = allowed.rlim_max;
            ::setrlimit(RLIMIT_CORE, &allowed);
        });
        // It waits on the install question, well past its start.
        QVERIFY(StartAndWaitForInstallQuestion(program));
        const QString limits = QString::fromUtf8(
            FileContents(u"/proc/"_s + QString::number(program.processId()) + u"/limits"_s));
        const QStringList core = limits.split(u'\n').filter(u"Max core file size"_s);
        QCOMPARE(core.size(), 1);
        QCOMPARE(core.first().simplified(), u"Max core file size 0 0 bytes"_s);

        program.write("Yes\n");
        program.closeWriteChannel();
        QVERIFY(program.waitForFinished(180000));
        QCOMPARE(program.exitCode(), 0);
    }

    void secondCopyIsRefused()
    {
        ProgramFolderFixture folder;
        Install(folder, QStringLiteral("1.21"), InstallMode::NotChosen);
        // The first copy waits on the install question.
        QProcess first;
        Prepare(first, folder);
        QVERIFY2(StartAndWaitForInstallQuestion(first), "the first copy did not ask");

        const Run second = RunProgram(folder);
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(BoxLines(second.output), QStringList{u"Quarn is already running."_s});
        QVERIFY(!second.errors.contains(u"stops here"_s));

        first.write("Yes\n");
        first.closeWriteChannel();
        QVERIFY(first.waitForFinished(180000));
        QCOMPARE(first.exitCode(), 0);
    }

    // "No" to the first-installation question opens the client dialog; the
    // server's database chosen there is the one the program then works on:
    // set-up is complete there (not in the program folder's own), so the
    // log-on leads to the menu.
    void aClientWorksOnTheServersDatabase()
    {
        ProgramFolderFixture folder;
        Install(folder, QStringLiteral("1.21"), InstallMode::NotChosen);
        FreshDatabase server;
        server.Connect()->Execute("UPDATE System_Parameters SET SetupComplete=1");
        const Run run = RunProgram(folder,
                                   "No\n",
                                   false,
                                   "frmOxaClient.txtDatabaseLocation=" + server.Path().toUtf8()
                                       + "\n"
                                         "frmOxaClient.cmdOk\n"
                                         "frmLogon.txtPartyCode=Admin\n"
                                         "frmLogon.txtPassword=QuarnAdmin1\n"
                                         "frmLogon.cmdOK\n"
                                         "frmMenu.cmdExit\n"
                                         "frmShutDownMode.cmdOk\n");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(BoxLines(run.output).size(), 1);
        QVERIFY(BoxLines(run.output)
                    .constFirst()
                    .startsWith(u"Is this the first installation of QUARN on your network?"_s));
        QCOMPARE(InputLines(run.output).mid(0, 2),
                 (QStringList{u"frmOxaClient.txtDatabaseLocation"_s, u"frmOxaClient.cmdOk"_s}));
        QCOMPARE(InputLines(run.output).constLast(), u"frmShutDownMode.cmdOk"_s);
        ApplicationSettings settings;
        settings.SetV2IniLocation(folder.FilePath(u"quarn.INI"_s));
        settings.Load();
        QCOMPARE(settings.ProgramInstallMode(), InstallMode::Client);
        QCOMPARE(settings.Database(), server.Path());
    }

    void missingSettingsFileStops()
    {
        ProgramFolderFixture folder;
        folder.CreateDatabase();
        const Run run = RunProgram(folder);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(BoxLines(run.output),
                 QStringList{u"Unable to load the INI file for the program\\r"_s + folder.Path()
                             + u"/quarn.INI does not exist: put the program's settings file "
                               "there, or name the folder that holds it in QUARN_PROGRAM_FOLDER "
                               "(now \""_s
                             + folder.Path() + u"\")."_s});
        QVERIFY(!run.errors.contains(u"stops here"_s));
    }

    void upgradesAnOlderSchema()
    {
        ProgramFolderFixture folder;
        Install(folder, QStringLiteral("1.00"));
        // The enquirer download cannot reach a server; then where the
        // upgrade log is.
        const Run run = RunProgram(folder);
        QCOMPARE(run.exitCode, 0);
        const QStringList logs = QDir(folder.Path()).entryList({u"QuarnUpgradeLog1.27*.LOG"_s});
        QCOMPARE(logs.size(), 1);
        QCOMPARE(BoxLines(run.output),
                 (QStringList{u"Could not update Enquiries while upgrading to V1.10 of the "
                              u"database.\\rIf you are not installing, please refresh the "
                              u"Enquiriers manually from the Admin functions."_s,
                              UpgradeLogNamed(folder.FilePath(logs.at(0)))}));
        QCOMPARE(Stored(folder, "SELECT SCHEMAID FROM DBVERSION").toString(),
                 QStringLiteral("1.21"));
        QCOMPARE(Stored(folder,
                        "SELECT count(*) FROM pragma_table_info('ENQUIRY_REASON') WHERE "
                        "name='DateOfEventCutOff'")
                     .toInt(),
                 1);
        QCOMPARE(Stored(folder,
                        "SELECT count(*) FROM Transmission_Log WHERE ProcessCode='QPARAMS' AND "
                        "Event_Code=8 AND UserName='AUTOEXECUTE'")
                     .toInt(),
                 1);

        QStringList texts;
        const QStringList lines = QString::fromUtf8(FileContents(folder.FilePath(logs.at(0))))
                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (const QString &line : lines)
            texts << line.section(QLatin1Char('\t'), 1);
        QCOMPARE(
            texts,
            (QStringList{u"Updating schema to 1.21"_s,
                         u"Upgrading schema to V1.10"_s,
                         u"Adding DateOfEventCutOff "_s,
                         u"Upgrade complete"_s,
                         u"Upgrading schema to V1.20 - BatchSize added to System_Parameters"_s,
                         u"Upgrading schema to V1.20 - TrimAsterisk added to System_Parameters"_s,
                         u"Upgrade complete"_s,
                         u"Upgrading schema to V1.21 - length of EnquirerName field in "
                         u"Debit_Statements table  increased from 35 to 255"_s,
                         u"Upgrade complete"_s,
                         u"Upgrade to schema version 1.21 completed"_s,
                         u"Refreshing Enquiriers - logged to transmission log"_s,
                         u"Refreshed Enquiriers - result of OK is False"_s,
                         u"User notified of not being able to connect"_s}));
    }

    // The refresh of the step to 1.10 downloads the enquirers, whose reasons
    // now carry their date-of-event cut-off.
    void upgradeRefreshesTheEnquirersFromTheServer()
    {
        QuarnServerDouble server;
        server.Start();
        server.State().AddEnquirer(ServerEnquirer::Make(
            QStringLiteral("ENQ01"),
            QStringLiteral("Acme"),
            {ServerEnquiryReason::Make(QStringLiteral("A"), QStringLiteral("Parking"), 30, true)}));
        ProgramFolderFixture folder;
        folder.CreateDatabase(QStringLiteral("1.00"));
        folder.WriteSettings(
            [&server](ApplicationSettings &settings) {
                settings.SetV2UpgradeResult(1);
                settings.SetProgramInstallMode(InstallMode::Standalone);
                settings.SetQuarnHost(server.Address());
            },
            QStringLiteral("quarn.INI"));

        const Run run = RunProgram(folder, {}, true);

        QCOMPARE(run.exitCode, 0);
        const QStringList logs = QDir(folder.Path()).entryList({u"QuarnUpgradeLog1.27*.LOG"_s});
        QCOMPARE(logs.size(), 1);
        QCOMPARE(BoxLines(run.output), QStringList{UpgradeLogNamed(folder.FilePath(logs.at(0)))});
        QCOMPARE(server.RequestsOf(QStringLiteral("EnquirerRequest")).size(), 1);
        QCOMPARE(Stored(folder, "SELECT EnquirerId || '|' || EnqName FROM ENQUIRER").toString(),
                 QStringLiteral("ENQ01|Acme"));
        QCOMPARE(
            Stored(folder, "SELECT EnquiryCode || '|' || DateOfEventCutOff FROM ENQUIRY_REASON")
                .toString(),
            QStringLiteral("A|30"));
        QCOMPARE(Stored(folder,
                        "SELECT count(*) FROM Transmission_Log WHERE ProcessCode='QPARAMS' AND "
                        "Event_Code=256")
                     .toInt(),
                 0);
    }

    void dailyMaintenanceRunsOnceADay()
    {
        ProgramFolderFixture folder;
        Install(folder);
        const QDate today = QDate::currentDate();
        folder.Connect()->Execute("UPDATE System_Parameters SET AutoCompactAtStartUp=1, "
                                  "AutoMaintenanceAtStartUp=1, LastAutoCompactDate="
                                  + Sql::Date(today.addDays(-1)));
        const Sql maintenanceRuns("SELECT count(*) FROM Transmission_Log WHERE "
                                  "ProcessCode='TBLMAINT' AND Event_Code=8 AND "
                                  "UserName='AUTOEXECUTE'");
        // Rows of two years ago outlive every stored retention; those of
        // today stay. The shipped database runs in test mode.
        {
            auto database = folder.Connect();
            const QDateTime old = QDateTime::currentDateTime().addYears(-2);
            const QDateTime now = QDateTime::currentDateTime();
            for (const auto &[key, when] : {std::pair{"OLD", old}, std::pair{"NEW", now}}) {
                const Sql id = Sql::Text(QString::fromLatin1(key));
                database->Execute("INSERT INTO VQ3_Enquiries (VQ3ID, When_Sent, "
                                  "Response_Received, OxaMsgReference, IsTest) VALUES ("
                                  + id + ", " + Sql::DateTime(when) + ", 1, " + id + ", 1)");
                database->Execute("INSERT INTO OXA_MSG_ERROR (ID, OxaMsgReference) VALUES (" + id
                                  + ", " + id + ")");
                database->Execute("INSERT INTO VQ7_Responses (VQ7ID, When_Received, IsTest) "
                                  "VALUES ("
                                  + id + ", " + Sql::DateTime(when) + ", 1)");
                database->Execute("INSERT INTO Debit_Statements (DebId, When_Received, IsTest) "
                                  "VALUES ("
                                  + id + ", " + Sql::DateTime(when) + ", 1)");
                database->Execute("INSERT INTO Transmission_Log (LogId, Time_Of_Event) VALUES ("
                                  + id + ", " + Sql::DateTime(when) + ")");
            }
        }

        QCOMPARE(RunProgram(folder).exitCode, 0);
        QCOMPARE(Stored(folder, maintenanceRuns).toInt(), 1);
        for (const char *table :
             {"VQ3_Enquiries", "OXA_MSG_ERROR", "VQ7_Responses", "Debit_Statements"})
            QCOMPARE(QueryColumn(*folder.Connect(),
                                 "SELECT * FROM " + Sql::Name(QLatin1StringView(table))),
                     QStringList(QStringLiteral("NEW")));
        QCOMPARE(Stored(folder, "SELECT count(*) FROM Transmission_Log WHERE LogId='OLD'").toInt(),
                 0);
        QCOMPARE(Stored(folder, "SELECT count(*) FROM Transmission_Log WHERE LogId='NEW'").toInt(),
                 1);
        QCOMPARE(Stored(folder, "SELECT LastAutoCompactDate FROM System_Parameters").toString(),
                 today.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));

        QCOMPARE(RunProgram(folder).exitCode, 0);
        QCOMPARE(Stored(folder, maintenanceRuns).toInt(), 1);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_QuarnProgram)
#include "tst_QuarnProgram.moc"

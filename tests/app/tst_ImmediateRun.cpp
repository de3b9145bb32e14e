#include "FileContents.h"
#include "FreshDatabase.h"
#include "ProgramFolderFixture.h"
#include "QuarnServerDouble.h"
#include "TestMain.h"
#include "link/QuarnParameters.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReason.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"
#include "reference/UserGroup.h"
#include "store/CDataBase.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUrl>

#include <functional>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

const QString AutoExecutePassword = u"Sch3duled-Run"_s;
const QString ServerUser = u"QUARNPARTY"_s;
const QString ServerPassword = u"s3rver&pass"_s;
const QString ClerkName = u"CLERK"_s;
const QString ClerkPassword = u"Clerk2026"_s;

// An installation whose set-up is complete (unless told), with one enquirer whose import
// folder holds a file of three enquiries of the last few days, as the
// operating system's scheduler finds it.
class Installation
{
public:
    explicit Installation(const QString &serverAddress, bool setUp = true)
    {
        folder.CreateDatabase();
        importFolder = folder.FilePath(u"Acme/Import"_s);
        exportFolder = folder.FilePath(u"Acme/Export"_s);
        QDir().mkpath(importFolder);
        QDir().mkpath(exportFolder);
        folder.WriteSettings(
            [&serverAddress](ApplicationSettings &settings) {
                settings.SetV2UpgradeResult(1);
                settings.SetProgramInstallMode(InstallMode::Standalone);
                settings.SetQuarnHost(serverAddress);
                settings.SaveAutoExecutePassword(AutoExecutePassword);
            },
            u"quarn.INI"_s);

        auto database = folder.Connect();
        if (setUp)
            database->ExecuteUpdate("UPDATE System_Parameters SET SetupComplete=1");
        Enquirer enquirer;
        enquirer.SetDataSource(database);
        enquirer.SetEnquirerId(u"AB123"_s);
        enquirer.SetName(u"Acme Parking"_s);
        enquirer.SetImportFolder(u"+Acme/Import"_s);
        enquirer.SetExportFolder(u"+Acme/Export"_s);
        enquirer.SetIsEnabled(true);
        auto reason = std::make_shared<EnquiryReason>();
        reason->SetID(u"AB123001"_s);
        reason->SetEnquirerId(u"AB123"_s);
        reason->SetEnquiryCode(u"01PK"_s);
        reason->SetDescription(u"Parking contravention"_s);
        reason->SetDateOfEventCutOff(180);
        reason->SetIsDefault(true);
        reason->SetIsEnabled(true);
        enquirer.EnquiryReasons()->Add(reason);
        enquirer.Apply();

        User scheduler;
        scheduler.SetDataSource(database);
        scheduler.LoadByUserName(u"AUTOEXECUTE"_s);
        auto permitted = std::make_shared<Enquirers>();
        permitted->SetDataSource(database);
        permitted->Load();
        scheduler.ReplaceEnquirers(permitted);
        scheduler.SetPassword(AutoExecutePassword);
        scheduler.Apply();
        User clerk;
        clerk.SetDataSource(database);
        clerk.SetUserName(ClerkName);
        clerk.SetPassword(ClerkPassword);
        clerk.SetEnabled(true);
        clerk.ReplaceEnquirers(permitted);
        clerk.Apply();
        UserGroup normalUsers;
        normalUsers.SetDataSource(database);
        normalUsers.LoadByName(u"Normal Users"_s);
        normalUsers.AddUser(clerk);
        QuarnParameters account;
        account.SetDataSource(database);
        account.Load();
        account.SetUserName(ServerUser);
        account.SetPassword(ServerPassword);
        account.Apply();

        QFile file(importFolder + u"/VQ3ACME.IMP"_s);
        file.open(QIODevice::WriteOnly);
        const QDate today = QDate::currentDate();
        for (const auto &[vrm, daysAgo] :
             {std::pair{"AB12CDE", 3}, std::pair{"XY51ZZZ", 4}, std::pair{"GH03JKL", 5}})
            file.write(QByteArray(vrm) + ','
                       + today.addDays(-daysAgo).toString(u"yyyyMMdd"_s).toLatin1() + ",PCN"
                       + QByteArray(vrm).left(4) + "\r\n");
    }

    QStringList Files(const QString &path) const
    {
        return QDir(path).entryList(QDir::Files, QDir::Name);
    }
    QVariant Stored(const Sql &query) const { return QueryValue(*folder.Connect(), query); }

    ProgramFolderFixture folder;
    QString importFolder;
    QString exportFolder;
};

// The server double started, knowing the installations' account and
// answering each enquiry it receives.
void StartAnswering(QuarnServerDouble &server)
{
    server.Start();
    server.State().SetAccount(ServerUser, ServerPassword);
    server.State().SetAutoRespond(true);
}

// What the executable wrote: its message boxes on standard output, the
// errors of its runs on standard error.
struct Outputs
{
    QString output;
    QString errors;
};

// The message boxes the executable showed, in order.
QStringList Boxes(const Outputs &outputs)
{
    QStringList boxes;
    const QStringList lines = outputs.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(u"MessageBox "_s))
            boxes << line.section(u": "_s, 1);
    }
    return boxes;
}

// The executable, or a program that runs it (strace), run to its end with
// the arguments, while this test's event loop serves the server double; with
// a script, its keyboard and mouse are scripted, and the questions it asks
// take the answers given, one a line. -1 when it did not end.
int RunUnder(const Installation &installation,
             Outputs &outputs,
             const QString &program,
             const QStringList &arguments,
             const QByteArray &script = {},
             const QByteArray &answers = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUARN_PROGRAM_FOLDER"_s, installation.folder.Path());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
    if (!script.isEmpty()) {
        const QString scriptFile = installation.folder.FilePath(u"input.script"_s);
        WriteFileContents(scriptFile, script);
        environment.insert(u"QUARN_INPUT_SCRIPT"_s, scriptFile);
    }
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted())
        return -1;
    process.write(answers);
    process.closeWriteChannel();
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    outputs.output = QString::fromUtf8(process.readAllStandardOutput());
    outputs.errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The executable run to its end with its switches. Its boxes, in the
// automatic running mode, go to its log and standard error; none waits for a
// person.
int RunImmediate(const Installation &installation,
                 Outputs &outputs,
                 const QStringList &arguments = {u"/immediate"_s})
{
    return RunUnder(installation, outputs, QStringLiteral(QUARN_EXECUTABLE), arguments);
}

} // namespace

class tst_ImmediateRun : public QObject
{
    Q_OBJECT

private slots:
    // A start by /immediate imports, sends, collects and exports in one
    // "AUTOEXEC" run, then maintains the tables, and ends with status 0.
    void immediateRunEndsWithSuccess()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());

        Outputs outputs;
        QCOMPARE(RunImmediate(installation, outputs), 0);
        QVERIFY2(server.Violations().isEmpty(),
                 qPrintable(server.Violations().join(QLatin1Char('\n'))));
        QCOMPARE(server.RequestsOf(u"VQ3Enquiry"_s).size(), 1);
        QCOMPARE(installation.Files(installation.importFolder), QStringList());
        const QStringList exported = installation.Files(installation.exportFolder);
        QCOMPARE(exported.size(), 1);
        QVERIFY2(exported.first().startsWith(u"VQ7"_s), qPrintable(exported.first()));
        QCOMPARE(installation
                     .Stored("SELECT COUNT(*) FROM VQ3_Enquiries WHERE When_Sent IS NOT NULL "
                             "AND Response_Received<>0")
                     .toInt(),
                 3);
        QCOMPARE(installation
                     .Stored("SELECT COUNT(*) FROM VQ7_Responses WHERE OxaExportedDate IS NOT NULL")
                     .toInt(),
                 3);
        // One run from start to end, the maintenance inside it.
        QCOMPARE(installation
                     .Stored("SELECT Event_Text FROM Transmission_Log WHERE "
                             "ProcessCode='AUTOEXEC' AND Event_Code=8")
                     .toString(),
                 u"Immediate execution in AutoExecute"_s);
        QCOMPARE(installation
                     .Stored("SELECT COUNT(DISTINCT Run_Number) FROM Transmission_Log WHERE "
                             "ProcessCode='AUTOEXEC'")
                     .toInt(),
                 1);
        QVERIFY(installation
                    .Stored("SELECT COUNT(*) FROM Transmission_Log WHERE Event_Code=16 AND "
                            "Run_Number=(SELECT Run_Number FROM Transmission_Log WHERE "
                            "ProcessCode='AUTOEXEC' AND Event_Code=8)")
                    .toInt()
                == 1);
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM Transmission_Log WHERE Event_Code=512")
                     .toInt(),
                 0);
        QCOMPARE(installation
                     .Stored("SELECT COUNT(*) FROM Transmission_Log WHERE ProcessCode='AUTOEXEC' "
                             "AND Event_Text LIKE '% Log lines removed'")
                     .toInt(),
                 1);
    }

    // An operator imports the waiting file by hand, deletes one of its
    // enquiries and corrects another; the next unattended run sends them as
    // the operator left them, once: the file went into the folder's archive,
    // where no run imports it again. Before that, the unattended runs' user
    // is refused at the log-on screen, its right password notwithstanding,
    // and still logs on by itself.
    void manualImportGoesOutOnceAsLeft()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        const QString file = installation.importFolder + u"/VQ3ACME.IMP"_s;

        Outputs byHand;
        const int status = RunUnder(installation,
                                    byHand,
                                    QStringLiteral(QUARN_EXECUTABLE),
                                    {},
                                    "frmLogon.txtPartyCode=AUTOEXECUTE\n"
                                    "frmLogon.txtPassword="
                                        + AutoExecutePassword.toUtf8()
                                        + "\n"
                                          "frmLogon.cmdOK\n"
                                          "frmLogon.txtPartyCode="
                                        + ClerkName.toUtf8()
                                        + "\n"
                                          "frmLogon.txtPassword="
                                        + ClerkPassword.toUtf8()
                                        + "\n"
                                          "frmLogon.cmdOK\n"
                                          "frmMenu.cmdEnq\n"
                                          "frmVQ3.cmdImport\n"
                                          "QFileDialog.fileNameEdit="
                                        + file.toUtf8()
                                        + "\n"
                                          "QFileDialog.buttonBox\n"
                                          // Enabled once the import has listed its enquiries.
                                          "frmVQ3.cmdDelete\n"
                                          "frmVQ3.cmdEdit\n"
                                          "frmVQ3.txtReference=PCNFIXED\n"
                                          "frmVQ3.cmdSave\n"
                                          // Enabled once the save is done.
                                          "frmVQ3.txtVRMSearch=\n"
                                          "frmVQ3.cmdReturn\n"
                                          "frmMenu.cmdExit\n"
                                          "frmShutDownMode.cmdOk\n",
                                    "Yes\n");
        QVERIFY2(status == 0, qPrintable(byHand.output + byHand.errors));
        const QString archived = installation.importFolder + u"/Archive/VQ3ACME.IMP"_s;
        QCOMPARE(Boxes(byHand),
                 QStringList({u"The User Name or Password you entered is incorrect."_s,
                              u"3 Enquiries imported successfully\\r"
                              "The file has been moved to "_s
                                  + archived,
                              u"Delete this Enquiry?"_s}));
        QCOMPARE(installation.Files(installation.importFolder), QStringList());
        QVERIFY(QFile::exists(archived));
        const QStringList left =
            installation
                .Stored("SELECT group_concat(VRM || ':' || Enquiry_Reference, '|') FROM (SELECT "
                        "VRM, Enquiry_Reference FROM VQ3_Enquiries ORDER BY VRM)")
                .toString()
                .split(u'|');
        QCOMPARE(left.size(), 2);
        const QStringList edited = left.filter(u":PCNFIXED"_s);
        QCOMPARE(edited.size(), 1);
        QStringList deleted{u"AB12CDE"_s, u"GH03JKL"_s, u"XY51ZZZ"_s};
        for (const QString &kept : left)
            deleted.removeAll(kept.section(u':', 0, 0));
        QCOMPARE(deleted.size(), 1);

        Outputs unattended;
        QCOMPARE(RunImmediate(installation, unattended), 0);
        QStringList sent;
        for (const ReceivedEnquiry &enquiry : server.State().EnquiriesReceived())
            sent << enquiry.vrm + u':' + enquiry.enquiryReference;
        sent.sort();
        QCOMPARE(sent, left);
        QCOMPARE(installation.Files(installation.importFolder), QStringList());
        QCOMPARE(installation.Files(installation.importFolder + u"/Archive"_s),
                 QStringList{u"VQ3ACME.IMP"_s});
        QCOMPARE(installation
                     .Stored("SELECT COUNT(*) FROM Transmission_Log WHERE ProcessCode='AUTOEXEC' "
                             "AND Event_Text LIKE '0 import files using %'")
                     .toInt(),
                 1);
    }

    // The unattended run deletes each file it imported and writes the
    // folder's entry to the disk before it sends the first request: a power
    // cut in between cannot bring the file back to be imported and sent
    // again.
    void deletedImportFileIsOnTheDiskBeforeTheFirstRequest()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        const QString trace = installation.folder.FilePath(u"strace.out"_s);
        Outputs outputs;
        QCOMPARE(RunUnder(installation,
                          outputs,
                          u"strace"_s,
                          {u"-f"_s,
                           u"-qq"_s,
                           u"-y"_s,
                           u"-e"_s,
                           u"trace=unlink,unlinkat,fsync,fdatasync,connect"_s,
                           u"-o"_s,
                           trace,
                           QStringLiteral(QUARN_EXECUTABLE),
                           u"/immediate"_s}),
                 0);
        QCOMPARE(server.RequestsOf(u"VQ3Enquiry"_s).size(), 1);
        const QStringList calls = QString::fromUtf8(FileContents(trace)).split(u'\n');
        const QString folder = QFileInfo(installation.importFolder).canonicalFilePath();
        const QString port = u"htons("_s + QString::number(QUrl(server.Address()).port()) + u')';
        const auto first = [&calls](const std::function<bool(const QString &)> &matches,
                                    qsizetype from) {
            for (qsizetype index = from; index < calls.size(); ++index) {
                if (matches(calls.at(index)))
                    return index;
            }
            return qsizetype{-1};
        };
        const qsizetype deletion = first(
            [](const QString &call) {
                return call.contains(u"unlink"_s) && call.contains(u"/VQ3ACME.IMP\""_s);
            },
            0);
        QVERIFY2(deletion >= 0, qPrintable(calls.join(u'\n')));
        const qsizetype flushed = first(
            [&folder](const QString &call) {
                return call.contains(u"fsync("_s) && call.contains(u'<' + folder + u'>');
            },
            deletion);
        QVERIFY2(flushed > deletion, qPrintable(calls.join(u'\n')));
        const qsizetype request = first(
            [&port](const QString &call) {
                return call.contains(u"connect("_s) && call.contains(port);
            },
            0);
        QVERIFY2(request > flushed, qPrintable(calls.join(u'\n')));
    }

    // With the server gone, the run fails: status 1, the enquiries kept
    // waiting to be sent, nothing exported and the failure in the log. The
    // scheduler's output file learns why from standard error, without a
    // password.
    void failedRunEndsWithStatusOne()
    {
        QuarnServerDouble server;
        server.Start();
        const QString address = server.Address();
        server.Stop();
        Installation installation(address);

        Outputs outputs;
        QCOMPARE(RunImmediate(installation, outputs), 1);
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries WHERE When_Sent IS NULL")
                     .toInt(),
                 3);
        QCOMPARE(installation.Files(installation.exportFolder), QStringList());
        QVERIFY(installation
                    .Stored("SELECT COUNT(*) FROM Transmission_Log WHERE Event_Code IN (256, 512) "
                            "AND Run_Number=(SELECT Run_Number FROM Transmission_Log WHERE "
                            "ProcessCode='AUTOEXEC' AND Event_Code=8)")
                    .toInt()
                > 0);
        const QStringList errorLines = outputs.errors.split(QLatin1Char('\n'));
        const QStringList refused =
            errorLines.filter(u"Connection to QUARN service failed (Connection refused)"_s);
        QVERIFY2(refused.size() == 1 && refused.first().contains(u"AUTOEXEC run "_s)
                     && refused.first().contains(u" E: OX001:"_s),
                 qPrintable(outputs.errors));
        QCOMPARE(errorLines.filter(u"ended (Immediate execution in AutoExecute)"_s).size(), 1);
        for (const QString &secret : {ServerPassword, AutoExecutePassword})
            QVERIFY2(!outputs.errors.contains(secret), qPrintable(outputs.errors));
    }

    // An unattended start on an installation whose set-up is not complete
    // cannot wait for the set-up wizard: it ends at once with status 1 and
    // says why on standard error and in the log, leaving the files alone.
    void unattendedStartBeforeSetupEnds_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("processText");
        QTest::newRow("immediate") << u"/immediate"_s << u"Immediate execution in AutoExecute"_s;
        QTest::newRow("autostart") << u"/autostart"_s << u"Scheduled execution in AutoExecute"_s;
    }

    void unattendedStartBeforeSetupEnds()
    {
        QFETCH(QString, argument);
        QFETCH(QString, processText);
        QuarnServerDouble server;
        server.Start();
        Installation installation(server.Address(), false);

        Outputs outputs;
        QCOMPARE(RunImmediate(installation, outputs, {argument}), 1);
        const QStringList fatal = outputs.errors.split(QLatin1Char('\n')).filter(u" F: "_s);
        QCOMPARE(fatal.size(), 1);
        QVERIFY2(fatal.first().contains(u"AUTOEXEC run "_s)
                     && fatal.first().endsWith(
                         u"F: Set-up is not complete: an unattended run cannot start until an "
                         "administrator has finished the set-up of this installation."_s),
                 qPrintable(outputs.errors));
        QVERIFY(server.Requests().isEmpty());
        QCOMPARE(installation.Files(installation.importFolder), QStringList{u"VQ3ACME.IMP"_s});
        QCOMPARE(installation
                     .Stored("SELECT group_concat(Event_Text, '|') FROM Transmission_Log WHERE "
                             "ProcessCode='AUTOEXEC'")
                     .toString(),
                 processText
                     + u"|Set-up is not complete: an unattended run cannot start until an "
                       "administrator has finished the set-up of this installation.|"_s
                     + processText);
    }
};

QUARN_TEST_MAIN(tst_ImmediateRun)
#include "tst_ImmediateRun.moc"

#include "FileContents.h"
#include "FreshDatabase.h"
#include "LineProducer.h"
#include "NumberedVrm.h"
#include "PredecessorDatabase.h"
#include "ProgramCopy.h"
#include "ProgramFolderFixture.h"
#include "QuarnServerDouble.h"
#include "ScheduledInstallation.h"
#include "TestMain.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/Clock.h"
#include "platform/FolderEntries.h"
#include "platform/OwnFiles.h"
#include "platform/PrivateProfile.h"
#include "records/VQ3Enquiries.h"
#include "records/clsDuplicates.h"
#include "screens/admin/AdminChecks.h"
#include "screens/admin/RecordFiles.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/StartUp.h"
#include "store/SysParameters.h"
#include "store/TestModeSnapshot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

const ScheduledAccounts Accounts;
const QString AutoExecutePassword = Accounts.autoExecutePassword;
const QString ServerUser = Accounts.serverUser;
const QString ServerPassword = Accounts.serverPassword;
const QString ClerkName = Accounts.clerkName;
const QString ClerkPassword = Accounts.clerkPassword;

// The lines of a start that never came to a run.
const QString AlreadyRunningLine = u"Quarn: Quarn is already running."_s;
const QString NoSettingsLine = u"Quarn: Unable to load the INI file for the program"_s;

// The executable, or a program that runs it (strace), run to its end with
// the arguments, while this test's event loop serves the server double, its
// boxes on standard output; with a script, its keyboard and mouse are
// scripted, and the questions it asks take the answers given, one a line.
// -1 when it did not end.
int RunUnder(const Installation &installation,
             Outputs &outputs,
             const QString &program,
             const QStringList &arguments,
             const QByteArray &script = {},
             const QByteArray &answers = {})
{
    ProgramCopy copy(
        installation.folder.Path(), arguments, ByHand(installation, script), program, answers);
    return copy.WaitForEnd(outputs);
}

// A file and a folder outside every folder the program is given, each with
// known contents and a mode that no step of the program would set, for a
// link left by another account to point at.
class LinkTargets
{
public:
    LinkTargets()
    {
        WriteFileContents(File(), "another account's file\n");
        ::chmod(QFile::encodeName(File()).constData(), 0666);
        QDir().mkpath(Folder() + u"/below"_s);
        WriteFileContents(Folder() + u"/inside"_s, "another account's folder\n");
        ::chmod(QFile::encodeName(Folder()).constData(), 01777);
    }
    QString File() const { return m_outside.filePath(u"file"_s); }
    QString Folder() const { return m_outside.filePath(u"folder"_s); }

    // Each entry below the outside folder with its mode and contents.
    QStringList State() const
    {
        QStringList state;
        QDirIterator entries(m_outside.path(),
                             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            struct stat status
            {};
            ::lstat(QFile::encodeName(path).constData(), &status);
            state << path + u" "_s + QString::number(status.st_mode & 07777, 8) + u" "_s
                         + QString::fromUtf8(FileContents(path).toHex());
        }
        state.sort();
        return state;
    }

private:
    QTemporaryDir m_outside;
};

// The name the Jet reader's copy of an ended process of this computer has.
QString AbandonedReaderCopyName()
{
    QString computer = QSysInfo::machineHostName();
    for (QChar &c : computer) {
        if (!c.isLetterOrNumber() && c != u'-')
            c = u'_';
    }
    if (computer.isEmpty())
        computer = u"computer"_s;
    QProcess ended;
    ended.start(u"true"_s, QStringList());
    ended.waitForStarted();
    const qint64 process = ended.processId();
    ended.waitForFinished();
    return u"JetCopy."_s + computer + u"."_s + QString::number(process) + u".abcdef"_s;
}

// A predecessor's folder with a database that can be taken over.
void WritePredecessor(const QString &oxa)
{
    QDir().mkpath(oxa);
    PredecessorDatabase::WriteSettingsFile(oxa);
    PredecessorDatabase database;
    database.AddParty();
    database.WriteSqlite(oxa + u"/OXA.MDB"_s);
}

// What a take-over leaves until its put-back ends, as a start killed in the
// put-back leaves it: both installations' files beside their backups, the
// predecessor's (in oxa) renamed out of use, and the marker that a put-back
// is pending.
void LeaveUnfinishedPutBack(const ProgramFolderFixture &folder, const QString &oxa)
{
    const QString settingsFile = folder.FilePath(u"quarn.INI"_s);
    const QString database = folder.DatabasePath();
    QVERIFY(QFile::copy(settingsFile, settingsFile + u".V3BAK"_s));
    QVERIFY(QFile::copy(database, database + u".V3BAK"_s));
    QVERIFY(QFile::copy(oxa + u"/OXA.MDB"_s, folder.FilePath(u"OXA2.MDB"_s)));
    QString merged = SettingsText(folder.Path());
    QVERIFY(merged.contains(u"V2UpgradeResult=0"_s));
    merged.replace(u"V2UpgradeResult=0"_s, u"V2UpgradeResult=2\nV2InstallPath="_s + oxa);
    WriteFileContents(settingsFile, merged.toUtf8());
    for (const QString &name : {u"OXA.MDB"_s, u"oxa.ini"_s})
        QVERIFY(QFile::rename(oxa + u"/"_s + name, oxa + u"/"_s + name + u".ugbak"_s));
    WriteFileContents(folder.FilePath(u"QuarnPutBack.pending"_s),
                      (oxa + u"\nthe set-up was stopped\n"_s).toUtf8());
}

// An installation whose set-up is complete, left as a take-over of Oxa (in
// a folder of its own) leaves it until its put-back ends.
struct UnfinishedPutBack
{
    explicit UnfinishedPutBack(const QString &serverAddress)
        : installation(serverAddress, true, 0)
    {
        WritePredecessor(oxa);
        predecessorBefore = FolderFiles(oxa);
        LeaveUnfinishedPutBack(installation.folder, oxa);
    }

    Installation installation;
    QTemporaryDir predecessorRoot;
    const QString oxa = predecessorRoot.filePath(u"TORV_OXA_2007"_s);
    // Oxa's files as they were before the take-over.
    std::map<QString, QByteArray> predecessorBefore;
};

// For the child: no file beyond the size given, as on a full disk (a write
// across the limit fails instead of ending the process).
std::function<void()> FileSizeLimitInChild(rlim_t bytes)
{
    return [bytes] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    };
}

// A display number no X server of this computer uses.
QString UnusedDisplay()
{
    for (int number = 79;; ++number) {
        const QString name = QString::number(number);
        if (!QFileInfo::exists(u"/tmp/.X"_s + name + u"-lock"_s)
            && !QFileInfo::exists(u"/tmp/.X11-unix/X"_s + name))
            return u":"_s + name;
    }
}

// An X server that lets in only the holders of its cookie: a program given
// none is refused, as an account is that has no grant (xhost) to a screen.
class RefusingScreen
{
public:
    RefusingScreen()
        : m_secret(
            QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0')
            + QString::number(QRandomGenerator::global()->generate64(), 16)
                  .rightJustified(16, u'0'))
    {
        const QString cookie = m_folder.filePath(u"cookie"_s);
        AddCookie(cookie, u":0"_s);
        // The server writes its display number once it accepts connections.
        m_server.start(u"Xvfb"_s,
                       {u"-displayfd"_s, u"1"_s, u"-auth"_s, cookie, u"-nolisten"_s, u"tcp"_s});
        while (!m_said.contains(u'\n') && m_server.waitForReadyRead(EndWithinMilliseconds))
            m_said += QString::fromUtf8(m_server.readAllStandardOutput());
    }
    ~RefusingScreen() { End(); }
    bool Ready() const { return m_said.contains(u'\n'); }
    QString Said() { return m_said + QString::fromUtf8(m_server.readAllStandardError()); }
    QString Display() const { return u":"_s + m_said.trimmed(); }
    // A file of the cookie for this display, for XAUTHORITY: its holder is let in.
    QString Grant()
    {
        const QString granted = m_folder.filePath(u"granted"_s);
        AddCookie(granted, Display());
        return granted;
    }
    // The X server goes away, as when its session ends.
    void End()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

private:
    void AddCookie(const QString &file, const QString &display) const
    {
        QProcess xauth;
        xauth.setStandardErrorFile(QProcess::nullDevice()); // "file does not exist" yet
        xauth.start(u"xauth"_s, {u"-q"_s, u"-f"_s, file, u"add"_s, display, u"."_s, m_secret});
        xauth.waitForFinished(EndWithinMilliseconds);
    }

    QTemporaryDir m_folder;
    QString m_secret;
    QProcess m_server;
    QString m_said;
};

} // namespace

class tst_ImmediateRun : public QObject
{
    Q_OBJECT

private slots:
    // Another account that can write a folder the program writes in leaves a
    // symbolic link at a name the program is about to write, append to,
    // remove or change, pointing at a file or a folder of its choosing. The
    // step that meets it does its work beside the link or refuses with the
    // reason in the log, and what the link points at stays byte for byte and
    // mode for mode as it was.
    void noLinkIsFollowed_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("toFolder");
        // "replaced": the program's file stands at the name; "gone": nothing
        // does (a name the program writes only for a while); "left": the link
        // stands, passed over; otherwise the link stands and the log says
        // this.
        QTest::addColumn<QString>("outcome");

        const QString refused = u"A symbolic link stands at "_s;
        QTest::newRow("abandoned-reader-copy-first-start")
            << u"first-start"_s << u"{jetcopy}"_s << true << u"left"_s;
        QTest::newRow("upgrade-log-take-over")
            << u"take-over"_s << u"QuarnUpgradeLog{version}{yymmdd}.LOG"_s << false << refused;
        for (const bool toFolder : {false, true}) {
            const char *to = toFolder ? "folder" : "file";
            QTest::addRow("response-export-part-to-a-%s", to)
                << u"immediate"_s << u"Acme/Export/VQ7{ddMM}000.EXP.part"_s << toFolder
                << u"gone"_s;
            QTest::addRow("statement-export-part-to-a-%s", to)
                << u"immediate"_s << u"Acme/Export/DEB{ddMM}000.EXP.part"_s << toFolder
                << u"gone"_s;
            QTest::addRow("response-export-to-a-%s", to)
                << u"immediate"_s << u"Acme/Export/VQ7{ddMM}000.EXP"_s << toFolder << u"left"_s;
            QTest::addRow("folder-access-test-file-to-a-%s", to)
                << u"folder-access"_s << u"Acme/Import/Archive/ZLQTEST.$$$"_s << toFolder
                << u"gone"_s;
            QTest::addRow("request-debug-copy-to-a-%s", to)
                << u"debug-copies"_s << u"VQ3.XML"_s << toFolder << refused;
            QTest::addRow("marker-file-to-a-%s", to)
                << u"marker"_s << u"Acme/Import/MARKER.$$$"_s << toFolder << u"replaced"_s;
            QTest::addRow("duplicate-report-to-a-%s", to)
                << u"duplicates"_s << u"Duplicate_20160520-134512.csv"_s << toFolder << u"left"_s;
            QTest::addRow("test-mode-intent-to-a-%s", to)
                << u"test-mode"_s << u"QUARN.vg.leaving"_s << toFolder << u"gone"_s;
            QTest::addRow("settings-file-to-a-%s", to)
                << u"settings"_s << u"other.INI"_s << toFolder << u"replaced"_s;
            QTest::addRow("record-file-to-a-%s", to)
                << u"record-file"_s << u"Acme/{recordfile}"_s << toFolder << u"replaced"_s;
        }
        QTest::newRow("reply-debug-copy") << u"debug-copies"_s << u"VQ7.XML"_s << false << refused;
        QTest::newRow("program-folder-given-to-the-folder-tool")
            << u"prepare-folder"_s << u"linked"_s << true << u"quarn-prepare-folder: "_s;
    }
    void noLinkIsFollowed()
    {
        QFETCH(QString, step);
        QFETCH(QString, name);
        QFETCH(bool, toFolder);
        QFETCH(QString, outcome);

        QuarnServerDouble server;
        StartAnswering(server);
        server.State().QueueStatements(
            900, {ServerStatement::Make(u"AB123-0001"_s, QDate(2024, 6, 10), 3, u"2.7500"_s)});
        const bool firstStart = step == u"first-start"_s || step == u"take-over"_s;
        Installation installation(server.Address(), step != u"take-over"_s, firstStart ? 0 : 1);
        QDir().mkpath(installation.importFolder + u"/Archive"_s);
        const QDateTime reportTime(QDate(2016, 5, 20), QTime(13, 45, 12));
        const QDate today = QDate::currentDate();
        name.replace(u"{jetcopy}"_s, AbandonedReaderCopyName())
            .replace(u"{version}"_s, QString(ProgramVersion))
            .replace(u"{yymmdd}"_s, today.toString(u"yyMMdd"_s))
            .replace(u"{ddMM}"_s, today.toString(u"ddMM"_s))
            .replace(u"{recordfile}"_s, RecordFileName(RecordFileType::Enquiries, reportTime));
        const QString link = installation.folder.FilePath(name);
        const LinkTargets targets;
        QVERIFY(QFile::link(toFolder ? targets.Folder() : targets.File(), link));
        const QStringList before = targets.State();

        Outputs outputs;
        QProcessEnvironment extra;
        QTemporaryDir predecessorRoot;
        if (step == u"take-over"_s) {
            WritePredecessor(predecessorRoot.filePath(u"TORV_OXA_2007"_s));
            extra.insert(u"QUARN_PREDECESSOR_FOLDER"_s,
                         predecessorRoot.filePath(u"TORV_OXA_2007"_s));
        }
        if (step == u"debug-copies"_s)
            installation.folder.WriteSettings(
                [](ApplicationSettings &settings) { settings.SetDebugMode(u"NNNNNN-Y"_s); },
                u"quarn.INI"_s);
        QString logged;
        if (step == u"immediate"_s || step == u"first-start"_s || step == u"take-over"_s
            || step == u"debug-copies"_s) {
            // The take-over belongs to the administrator's first start at the
            // screen: an unattended start before set-up leaves it waiting.
            const bool takeOver = step == u"take-over"_s;
            ProgramCopy run(installation.folder.Path(),
                            takeOver ? QStringList() : QStringList{u"/immediate"_s},
                            takeOver ? AtTheConsole(installation.folder.Path(), extra) : extra);
            const int status =
                takeOver ? (run.WaitForEnd(outputs) == -1 ? -1 : 1) : run.WaitForEnd(outputs);
            // A copy the program cannot write fails the exchange, and so the run.
            const QList<int> ended = step == u"debug-copies"_s ? QList<int>{0, 1}
                                     : step == u"take-over"_s  ? QList<int>{1}
                                                               : QList<int>{0};
            QVERIFY2(ended.contains(status), qPrintable(outputs.errors));
            logged = outputs.errors + u"\n"_s + outputs.output + u"\n"_s
                     + installation
                           .Stored("SELECT group_concat(Event_Text, '|') FROM "
                                   "Transmission_Log")
                           .toString();
        } else if (step == u"prepare-folder"_s) {
            QProcess tool;
            tool.start(QStringLiteral(QUARN_PREPARE_FOLDER), {link});
            QVERIFY(tool.waitForFinished(EndWithinMilliseconds));
            QCOMPARE(tool.exitCode(), 2);
            logged = QString::fromUtf8(tool.readAllStandardError());
        } else if (step == u"folder-access"_s) {
            QCOMPARE(CheckFolderAccess(installation.importFolder + u"/Archive"_s, true), QString());
        } else if (step == u"marker"_s) {
            WriteMarkerFile(link);
        } else if (step == u"duplicates"_s) {
            Clock::SetNow(reportTime);
            const auto reset = qScopeGuard([] { Clock::Reset(); });
            auto database = installation.folder.Connect();
            SysParameters parameters;
            parameters.SetDataSource(database);
            parameters.Load();
            parameters.SetDuplicatesToPrint(false);
            parameters.SetDuplicatesToFile(true);
            parameters.SetDuplicateReportPath(installation.folder.Path());
            parameters.Apply();
            LogLines log;
            log.SetDataSource(database);
            log.BeginLogging(u"QIMP"_s, u"Import"_s, u"tester"_s);
            clsDuplicates report;
            auto enquiry = std::make_shared<VQ3>();
            enquiry->SetVRM(u"AB12CDE"_s);
            enquiry->SetDateOfEvent(QDate(2016, 4, 2));
            enquiry->SetEnquiryReference(u"NEW1"_s);
            report.AddFromVQ3Duplicate(*enquiry);
            report.GenerateDuplicateReports(log, parameters);
            QVERIFY(FileContents(installation.folder.FilePath(u"Duplicate_20160520-134512_2.csv"_s))
                        .contains("AB12CDE"));
        } else if (step == u"test-mode"_s) {
            QCOMPARE(PutTestModeSnapshotBack(), QString());
        } else if (step == u"settings"_s) {
            PrivateProfile settings(link);
            QVERIFY(settings.SetValue(u"system"_s, u"Options"_s, u"/autostart"_s));
            QVERIFY2(settings.Save(), qPrintable(settings.ErrorString()));
        } else if (step == u"record-file"_s) {
            WriteRecordFile(link, u"Title"_s, {u"Heading"_s, {u"line"_s}});
        }

        QCOMPARE(targets.State(), before);
        if (outcome == u"replaced"_s) {
            QVERIFY(IsPlainFileEntry(link));
        } else if (outcome == u"gone"_s) {
            QVERIFY(!IsLinkEntry(link) && !QFileInfo::exists(link));
        } else {
            QVERIFY(IsLinkEntry(link));
            if (outcome != u"left"_s)
                QVERIFY2(logged.contains(outcome + link) || logged.contains(outcome),
                         qPrintable(logged));
        }
        if (step == u"immediate"_s) {
            // Beside a link at the first name, the next is taken.
            const QString exported = installation.exportFolder + u"/VQ7"_s
                                     + today.toString(u"ddMM"_s)
                                     + (name.endsWith(u".EXP"_s) ? u"001.EXP"_s : u"000.EXP"_s);
            QVERIFY(IsPlainFileEntry(exported));
            QVERIFY(FileContents(exported).size() > 0);
            QVERIFY(IsPlainFileEntry(installation.exportFolder + u"/DEB"_s
                                     + today.toString(u"ddMM"_s) + u"000.EXP"_s));
        }
    }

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

    // The program stops (a crash, a kill) after the operator's import has
    // stored the file's enquiries and before the file has left the folder.
    // The operator then deletes one of them; the next unattended run puts
    // the file into the archive instead of importing it again: the deleted
    // enquiry stays deleted, the others go out once, and the file is kept.
    // Where a link to another folder (holding a file of the import file's
    // name and a test file of its own) or a file stands at "Archive", that
    // folder is left byte for byte, nothing is sent, and standard error
    // names the file every run now stops at and the way out.
    void importStoppedBeforeItsFileLeftTheFolder_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::newRow("archive-folder") << u"folder"_s;
        QTest::newRow("archive-is-a-link") << u"link"_s;
        QTest::newRow("archive-is-a-file") << u"file"_s;
    }
    void importStoppedBeforeItsFileLeftTheFolder()
    {
        QFETCH(QString, archive);
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        const QString file = installation.importFolder + u"/VQ3ACME.IMP"_s;
        const QByteArray original = FileContents(file);

        const QString script = installation.folder.FilePath(u"input.script"_s);
        WriteFileContents(script,
                          "frmLogon.txtPartyCode=" + ClerkName.toUtf8()
                              + "\nfrmLogon.txtPassword=" + ClerkPassword.toUtf8()
                              + "\nfrmLogon.cmdOK\nfrmMenu.cmdEnq\nfrmVQ3.cmdImport\n"
                                "QFileDialog.fileNameEdit="
                              + file.toUtf8() + "\nQFileDialog.buttonBox\n");
        QProcessEnvironment stopped;
        stopped.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
        stopped.insert(u"QUARN_INPUT_SCRIPT"_s, script);
        stopped.insert(u"QUARN_STOP_AT"_s, u"import-committed"_s);
        Outputs byHand;
        ProgramCopy copy(installation.folder.Path(), {}, stopped);
        QCOMPARE(copy.WaitForEnd(byHand), -1);
        QVERIFY2(!copy.IsRunning(), qPrintable(byHand.output));
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 3);
        QCOMPARE(installation.Files(installation.importFolder), QStringList{u"VQ3ACME.IMP"_s});

        // The operator's deletion, as the enquiries screen makes it.
        installation.folder.Connect()->Execute("DELETE FROM VQ3_Enquiries WHERE VRM='XY51ZZZ'");

        const QString archiveFolder = installation.importFolder + u"/Archive"_s;
        if (archive != u"folder"_s) {
            const QString elsewhere = installation.folder.FilePath(u"Elsewhere"_s);
            QVERIFY(QDir().mkpath(elsewhere));
            WriteFileContents(elsewhere + u"/VQ3ACME.IMP"_s, "another enquirer's file\r\n");
            WriteFileContents(elsewhere + u"/ZLQTEST.$$$"_s, "its own test file\r\n");
            QCOMPARE(::chmod(QFile::encodeName(elsewhere + u"/VQ3ACME.IMP"_s).constData(), 0604),
                     0);
            if (archive == u"link"_s)
                QVERIFY(QFile::link(elsewhere, archiveFolder));
            else
                WriteFileContents(archiveFolder, "a file where the archive should be\r\n");
            const auto state = [&elsewhere] {
                QStringList entries;
                for (const QString &name : QDir(elsewhere).entryList(QDir::Files, QDir::Name))
                    entries << name + u' '
                                   + QString::number(
                                       QFileInfo(elsewhere + u'/' + name).permissions(), 8)
                                   + u' '
                                   + QString::fromLatin1(FileContents(elsewhere + u'/' + name));
                return entries;
            };
            const QStringList before = state();
            Outputs unattended;
            QCOMPARE(RunImmediate(installation, unattended), 1);
            QCOMPARE(state(), before);
            QCOMPARE(server.State().EnquiriesReceived().size(), 0);
            const QString stuck = u"VQ3ACME.IMP was imported, but every import of its folder "
                                  "stops at it until it has gone: make Archive a folder this "
                                  "account can write (move away what stands at that name), or "
                                  "move the file out of its folder. File: "_s
                                  + file;
            QVERIFY2(unattended.errors.contains(stuck), qPrintable(unattended.errors));
            QCOMPARE(FileContents(file), original);
            QCOMPARE(installation.Stored("SELECT COUNT(*) FROM IMPORTED_FILES").toInt(), 1);
            QCOMPARE(installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 2);
            return;
        }

        Outputs unattended;
        QCOMPARE(RunImmediate(installation, unattended), 0);
        QStringList sent;
        for (const ReceivedEnquiry &enquiry : server.State().EnquiriesReceived())
            sent << enquiry.vrm;
        sent.sort();
        QCOMPARE(sent, (QStringList{u"AB12CDE"_s, u"GH03JKL"_s}));
        QCOMPARE(installation.Files(installation.importFolder), QStringList());
        QCOMPARE(installation.Files(installation.importFolder + u"/Archive"_s),
                 QStringList{u"VQ3ACME.IMP"_s});
        QCOMPARE(FileContents(installation.importFolder + u"/Archive/VQ3ACME.IMP"_s), original);
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM IMPORTED_FILES").toInt(), 0);
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 2);
    }

    // A file that can never be imported (a line longer than any layout
    // allows) stops the operator's import and every unattended run that meets
    // it, and stays in its folder; each of them names the file, the line and
    // what to do about it, in the box, the log and standard error.
    void fileThatCannotBeImportedNamesItself()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        const QString file = installation.importFolder + u"/VQ3ACME.IMP"_s;
        QFile appended(file);
        QVERIFY(appended.open(QIODevice::Append));
        appended.write(QByteArray(201, 'x') + "\r\n");
        appended.close();
        const QString stop = u"File import record size is too large: line 4 of VQ3ACME.IMP has "
                             "201 characters, more than the 200 a line may hold. Nothing of the "
                             "file was imported and it stays where it is: correct the line, or "
                             "move the file out of the folder. File: "_s
                             + file;

        {
            // The operator imports the file on the enquiry screen and reads
            // the box; the copy is ended there.
            ProgramCopy operatorCopy(
                installation.folder.Path(), {}, ByHand(installation, ImportButtonScript(file)));
            QTRY_VERIFY_WITH_TIMEOUT(operatorCopy.OutputSoFar().contains(stop),
                                     EndWithinMilliseconds);
            QCOMPARE(Boxes({operatorCopy.OutputSoFar(), QString()}),
                     QStringList{u"Error reported while importing Enquiries\\r"_s + stop});
        }
        const QString logged =
            installation
                .Stored("SELECT group_concat(Event_Code || ' ' || Event_Text, '|') FROM "
                        "Transmission_Log WHERE ProcessCode='VQ3IMP'")
                .toString();
        // What the log keeps of it: its first 255 characters.
        QVERIFY2(logged.contains(u"|256 "_s + stop.left(255) + u'|'), qPrintable(logged));

        for (int run = 1; run <= 2; ++run) {
            Outputs unattended;
            QCOMPARE(RunImmediate(installation, unattended), 1);
            QVERIFY2(unattended.errors.split(QLatin1Char('\n'))
                             .filter(u" F: The run failed: "_s + stop)
                             .size()
                         == 1,
                     qPrintable(unattended.errors));
            QVERIFY2(ForeignLines(unattended.errors).isEmpty(), qPrintable(unattended.errors));
        }
        QCOMPARE(installation.Files(installation.importFolder), QStringList{u"VQ3ACME.IMP"_s});
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 0);
        QVERIFY(server.RequestsOf(u"VQ3Enquiry"_s).isEmpty());
    }

    // A program adds a line every 20 ms to the waiting file, without a lock,
    // from the moment the import first reads it (by /immediate, or by the
    // Import button): the lines come while it reads and, unless the computer
    // is slow enough for the import to read them all, after its last read
    // and after it ends. The enquiries of the whole lines read are stored
    // (and, by /immediate, sent); a file that grew after the last read, or
    // that the writer opened while it was imported, stays with its record,
    // and the run names it (the box by hand; the log, and
    // the unattended run's line and summary). The next unattended run reads
    // on and sends every other line once; the file leaves its folder only
    // then, whole.
    void fileWrittenWhileImportedIsImportedInParts_data()
    {
        QTest::addColumn<bool>("byHand");
        QTest::newRow("immediate") << false;
        QTest::newRow("import-button") << true;
    }
    void fileWrittenWhileImportedIsImportedInParts()
    {
        QFETCH(bool, byHand);
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        const QString file = installation.importFolder + u"/VQ3ACME.IMP"_s;
        constexpr int Read = 20000;
        constexpr int Added = 50;
        const QByteArray event =
            QDate::currentDate().addDays(-3).toString(u"yyyyMMdd"_s).toLatin1();
        QStringList vrms;
        QList<QByteArray> lines;
        QByteArray whole;
        for (int line = 0; line < Read + Added; ++line) {
            vrms << NumberedVrm(line);
            lines << vrms.last().toLatin1() + ',' + event + ",PCN" + QByteArray::number(line)
                         + "\r\n";
            whole += lines.last();
        }
        WriteFileContents(file, whole.left(whole.indexOf(lines.at(Read))));
        // The lines came after the last read, and before the commit or after
        // it, or the writer opened the file while it was imported: either
        // way the file stays for the next import.
        const QString stays = u"VQ3ACME.IMP grew while it was imported"_s;
        const QString writtenTo = u"VQ3ACME.IMP was written to after its enquiries were stored"_s;
        const QString opened = u"VQ3ACME.IMP was opened for writing by another program"_s;

        bool named = false;
        {
            LineProducer producer(installation.importFolder, u"VQ3ACME.IMP"_s, lines.mid(Read));
            if (byHand) {
                ProgramCopy operatorCopy(
                    installation.folder.Path(), {}, ByHand(installation, ImportButtonScript(file)));
                QTRY_VERIFY2_WITH_TIMEOUT(Boxes({operatorCopy.OutputSoFar(), QString()}).size()
                                              == 1,
                                          qPrintable(operatorCopy.OutputSoFar()),
                                          EndWithinMilliseconds);
                const QString box = Boxes({operatorCopy.OutputSoFar(), QString()}).first();
                named = box.contains(stays) || box.contains(writtenTo) || box.contains(opened);
                QVERIFY2(named || box.contains(u"The file has been moved to "_s), qPrintable(box));
            } else {
                Outputs unattended;
                QCOMPARE(RunImmediate(installation, unattended), 0);
                const QStringList warned =
                    unattended.errors.split(u'\n').filter(u" W: VQ3ACME.IMP "_s);
                named = !warned.isEmpty();
                QVERIFY2(warned.size() <= 1, qPrintable(unattended.errors));
                const QStringList summary =
                    unattended.errors.split(u'\n').filter(u" ended (Immediate execution"_s);
                QCOMPARE(summary.size(), 1);
                QVERIFY2(summary.first().contains(u"No warnings"_s) != named,
                         qPrintable(summary.first()));
                QVERIFY2(ForeignLines(unattended.errors).isEmpty(), qPrintable(unattended.errors));
            }
            QTRY_VERIFY_WITH_TIMEOUT(producer.Done(), EndWithinMilliseconds);
        }
        const int first = installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries").toInt();
        QVERIFY2(first >= Read && first <= Read + Added, qPrintable(QString::number(first)));
        // A file that left had every line read; one that stays is named.
        QVERIFY(named || first == Read + Added);
        QCOMPARE(server.State().EnquiriesReceived().size(), byHand ? 0 : first);
        if (named) {
            QCOMPARE(installation.Files(installation.importFolder), QStringList{u"VQ3ACME.IMP"_s});
            QCOMPARE(FileContents(file), whole);
            QCOMPARE(installation.Stored("SELECT COUNT(*) FROM IMPORTED_FILES").toInt(), 1);
        }

        for (int run = 0; run < 2; ++run) {
            Outputs unattended;
            QCOMPARE(RunImmediate(installation, unattended), 0);
            QCOMPARE(installation.Files(installation.importFolder), QStringList());
        }
        QStringList sent;
        for (const ReceivedEnquiry &enquiry : server.State().EnquiriesReceived())
            sent << enquiry.vrm;
        sent.sort();
        vrms.sort();
        QCOMPARE(sent, vrms);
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
        // Removed relative to the import folder's descriptor, which strace
        // shows with the folder's path.
        const qsizetype deletion = first(
            [&folder](const QString &call) {
                return call.contains(u"unlinkat("_s) && call.contains(u'<' + folder + u'>')
                       && call.contains(u"\"VQ3ACME.IMP\""_s);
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
        // The failure is the connection's, logged once; the run's fatal line
        // and its results name it too.
        const QStringList refused = errorLines.filter(u" E: OX001:"_s);
        QVERIFY2(refused.size() == 1 && refused.first().contains(u"AUTOEXEC run "_s)
                     && refused.first().contains(
                         u"Connection to QUARN service failed (Connection refused)"_s),
                 qPrintable(outputs.errors));
        QCOMPARE(
            errorLines.filter(u" F: The run failed: Connection to QUARN service failed"_s).size(),
            1);
        // Nothing was rejected: the server never answered.
        for (const QString &rejection :
             {u"were rejected"_s, u"QUARN Service reported errors"_s, u"No fatal errors"_s})
            QVERIFY2(!outputs.errors.contains(rejection), qPrintable(outputs.errors));
        QCOMPARE(installation
                     .Stored("SELECT COUNT(*) FROM Transmission_Log WHERE Event_Text LIKE "
                             "'%were rejected%'")
                     .toInt(),
                 0);
        // The summary agrees with the exit status.
        const QStringList ended =
            errorLines.filter(u"ended (Immediate execution in AutoExecute)"_s);
        QVERIFY2(ended.size() == 1 && ended.first().endsWith(u", 1 fatal error"_s),
                 qPrintable(outputs.errors));
        for (const QString &secret : {ServerPassword, AutoExecutePassword})
            QVERIFY2(!outputs.errors.contains(secret), qPrintable(outputs.errors));
    }

    // Whatever an earlier start left at the running-copy lock's name: an
    // empty file (a power cut between its creation and its contents), a day
    // old or not, is no copy, and the run goes ahead; an entry that is no lock
    // file is refused in one line that names it and what to do, and what a
    // link leads to stays as it was.
    void lockLeftByAnEarlierStart_data()
    {
        QTest::addColumn<QString>("entry");
        // Empty: the run goes ahead.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty") << u"empty"_s << QString();
        QTest::newRow("empty and a day old") << u"old"_s << QString();
        QTest::newRow("symbolic link") << u"link"_s << u" is a symbolic link, "_s;
        QTest::newRow("hard link")
            << u"hard-link"_s << u" is a file with other names (a hard link), "_s;
        QTest::newRow("folder") << u"folder"_s << u" is a folder, "_s;
        QTest::newRow("named pipe") << u"pipe"_s << u" is a named pipe, "_s;
    }
    void lockLeftByAnEarlierStart()
    {
        QFETCH(QString, entry);
        QFETCH(QString, refusal);
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        const QString lock = installation.folder.FilePath(QString(RunningCopyLockName));
        const QByteArray lockName = QFile::encodeName(lock);
        const LinkTargets targets;
        if (entry == u"empty"_s || entry == u"old"_s) {
            WriteFileContents(lock, QByteArray());
            if (entry == u"old"_s) {
                QFile file(lock);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                         QFileDevice::FileModificationTime));
            }
        } else if (entry == u"link"_s) {
            QVERIFY(QFile::link(targets.File(), lock));
        } else if (entry == u"hard-link"_s) {
            QCOMPARE(::link(QFile::encodeName(targets.File()).constData(), lockName.constData()),
                     0);
        } else if (entry == u"folder"_s) {
            QVERIFY(QDir().mkdir(lock));
        } else if (entry == u"pipe"_s) {
            QCOMPARE(::mkfifo(lockName.constData(), 0644), 0);
        }
        const QStringList before = targets.State();

        Outputs outputs;
        const int status = RunImmediate(installation, outputs);
        const QStringList lines = outputs.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (refusal.isEmpty()) {
            QVERIFY2(status == 0, qPrintable(outputs.errors));
            QCOMPARE(server.RequestsOf(u"VQ3Enquiry"_s).size(), 1);
        } else {
            QCOMPARE(status, 1);
            QVERIFY2(lines.size() == 1 && lines.first().contains(lock + refusal)
                         && lines.first().endsWith(u"Remove it (no copy of Quarn uses it) and "
                                                   "start Quarn again."_s),
                     qPrintable(outputs.errors));
            QVERIFY(server.Requests().isEmpty());
        }
        QVERIFY2(ForeignLines(outputs.errors).isEmpty(), qPrintable(outputs.errors));
        QCOMPARE(targets.State(), before);
    }

    // The lock file is readable by every account that may run the program,
    // whatever the umask of the copy that made it: after a run by root as
    // cron starts it under umask 077, another account's start takes the lock
    // and runs, or, while a copy holds it, ends as a second copy does. A lock
    // of another account that this one cannot open (0600, left by an older
    // copy or changed by hand) stops the start, held by a live copy or not:
    // status 1 and one line naming the file, its owner and what to do.
    void lockOfAnotherAccount_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<bool>("held");
        QTest::newRow("made under umask 077") << false << false;
        QTest::newRow("made under umask 077, held by a live copy") << false << true;
        QTest::newRow("0600, held by a live copy") << true << true;
        QTest::newRow("0600, left by a copy that ended") << true << false;
    }
    void lockOfAnotherAccount()
    {
        QFETCH(bool, unreadable);
        QFETCH(bool, held);
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        const QString folder = installation.folder.Path();
        const QString lock = installation.folder.FilePath(QString(RunningCopyLockName));
        const QByteArray lockName = QFile::encodeName(lock);

        Outputs first;
        QVERIFY2(StartAsCronDoes(folder, {u"/immediate"_s}, first, {}, [] { ::umask(077); }) == 0,
                 qPrintable(first.errors));
        struct stat made
        {};
        QCOMPARE(::stat(lockName.constData(), &made), 0);
        QCOMPARE(made.st_mode & 0777, mode_t(0644));

        // The folder is the other account's now; the lock stays root's.
        GiveToNobody(folder);
        QCOMPARE(::lchown(lockName.constData(), 0, 0), 0);
        if (unreadable)
            QCOMPARE(::chmod(lockName.constData(), 0600), 0);
        // The live copy: a process of root that holds the lock.
        Descriptor holder(::open(lockName.constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(holder.IsOpen());
        if (held)
            QCOMPARE(::flock(holder.Get(), LOCK_EX | LOCK_NB), 0);
        const qsizetype sentBefore = server.Requests().size();

        Outputs second;
        const int status = StartAsCronDoes(folder, {u"/immediate"_s}, second, {}, &AsNobody);
        const QStringList lines = second.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!unreadable && !held) {
            QVERIFY2(status == 0, qPrintable(second.errors));
        } else if (!unreadable) {
            QCOMPARE(status, 1);
            QVERIFY2(lines.size() == 1 && lines.first().endsWith(AlreadyRunningLine),
                     qPrintable(second.errors));
        } else {
            QCOMPARE(status, 1);
            QVERIFY2(lines.size() == 1
                         && lines.first().contains(lock
                                                   + u" cannot be opened by the account nobody "
                                                     "(Permission denied); it belongs to the "
                                                     "account root. "_s)
                         && lines.first().endsWith(u"start Quarn as root, or let every account "
                                                   "that runs Quarn read the file (chmod a+r "_s
                                                   + lock + u")."_s),
                     qPrintable(second.errors));
        }
        if (unreadable || held)
            QCOMPARE(server.Requests().size(), sentBefore);
    }

    // A start nobody can answer, as cron starts it, on a folder as
    // quarn-prepare-folder leaves it: no switch (the first start's questions,
    // or the log-on screen, would wait), the settings' unattended option on a
    // client installation (refused at the log-on), "quarn /immediate" before
    // set-up, also where the database is left half-written by a writer killed
    // mid-transaction or held by another writer past the whole wait. Each
    // ends with status 1 and its one line, every file as it was: no question
    // answered, no setting, snapshot, key or log line. A change left
    // half-done is put back as SQLite puts it back for any program that may
    // write: the database is then byte for byte as before that change began,
    // and its journal gone. The administrator's first start at the screen
    // then asks the first-time question, or takes a waiting predecessor over.
    void startNobodyCanAnswerChangesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // "prepared", "set-up" (--setup-complete), "client" (set up, with
        // Options=AutoExecute;immediateexecution and no bypass).
        QTest::addColumn<QString>("folderKind");
        // "", "hot-journal" or "write-held".
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("predecessorWaits");
        QTest::addColumn<QString>("cause");

        const QStringList none;
        const QStringList immediate{u"/immediate"_s};
        const QString firstStart = u"Quarn: Quarn ends: this is the first start of this "
                                   "installation, which asks \"Are you using QUARN for the first "
                                   "time?\" or takes OXA over"_s;
        const QString setupNotComplete = u" AUTOEXEC F: Set-up is not complete: "_s;
        QTest::newRow("no switch on a folder just prepared")
            << none << u"prepared"_s << QString() << false << firstStart;
        QTest::newRow("no switch, a predecessor waiting")
            << none << u"prepared"_s << QString() << true << firstStart;
        QTest::newRow("no switch on a folder set up, no predecessor")
            << none << u"set-up"_s << QString() << false
            << u"Quarn: Quarn ends: this start opens the log-on screen"_s;
        QTest::newRow("a client asked by its Options, no bypass")
            << none << u"client"_s << QString() << false
            << u"Quarn: Quarn ends: You cannot run the program in AUTO mode because this install "
               "is a client. Run the unattended runs on the server installation, and take "
               "AutoExecute out of [System] Options in "_s;
        QTest::newRow("/immediate on a folder just prepared")
            << immediate << u"prepared"_s << QString() << false << setupNotComplete;
        QTest::newRow("/immediate, a predecessor waiting")
            << immediate << u"prepared"_s << QString() << true << setupNotComplete;
        QTest::newRow("/immediate, a writer killed mid-transaction")
            << immediate << u"prepared"_s << u"hot-journal"_s << false << setupNotComplete;
        QTest::newRow("/immediate, a writer killed mid-transaction, a predecessor waiting")
            << immediate << u"prepared"_s << u"hot-journal"_s << true << setupNotComplete;
        QTest::newRow("/immediate, another process holding a write transaction")
            << immediate << u"prepared"_s << u"write-held"_s << false
            << u"/quarn/Quarn.MDB is in use by another program (sqlite3 (process "_s;
    }
    void startNobodyCanAnswerChangesNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folderKind);
        QFETCH(QString, database);
        QFETCH(bool, predecessorWaits);
        QFETCH(QString, cause);
        QTemporaryDir root;
        const QString folder = root.filePath(u"quarn"_s);
        QProcess tool;
        tool.start(QStringLiteral(QUARN_PREPARE_FOLDER),
                   folderKind == u"prepared"_s ? QStringList{folder}
                                               : QStringList{u"--setup-complete"_s, folder});
        QVERIFY(tool.waitForFinished(EndWithinMilliseconds));
        QCOMPARE(tool.exitCode(), 0);
        if (folderKind == u"client"_s) {
            PrivateProfile settings(folder + u"/quarn.INI"_s);
            QVERIFY(settings.Load());
            QVERIFY(settings.SetValue(u"QuarnClient"_s,
                                      u"ProgramInstallMode"_s,
                                      QString::number(static_cast<int>(InstallMode::Client))));
            QVERIFY(
                settings.SetValue(u"System"_s, u"Options"_s, u"AutoExecute;immediateexecution"_s));
            QVERIFY(settings.Save());
        }
        const QString oxa = root.filePath(u"TORV_OXA_2007"_s);
        if (predecessorWaits)
            WritePredecessor(oxa);
        QProcessEnvironment extra;
        extra.insert(u"QUARN_PREDECESSOR_FOLDER"_s, oxa);
        const QString databasePath = folder + u"/Quarn.MDB"_s;
        const QByteArray beforeChange =
            QCryptographicHash::hash(FileContents(databasePath), QCryptographicHash::Sha256);
        std::unique_ptr<DatabaseWriter> writer;
        if (database == u"hot-journal"_s) {
            DatabaseWriter killed(databasePath, DatabaseWriter::LeaveHalfWritten);
            QVERIFY(killed.KillMidTransaction());
            QVERIFY(QFile::exists(databasePath + u"-journal"_s));
        } else if (database == u"write-held"_s) {
            writer = std::make_unique<DatabaseWriter>(databasePath, DatabaseWriter::HoldLock);
            QVERIFY(writer->Holding());
        }
        auto before = FolderFiles(folder);
        if (database == u"hot-journal"_s) {
            before[databasePath] = beforeChange;
            before.erase(databasePath + u"-journal"_s);
        }

        Outputs outputs;
        ProgramCopy run(ProgramCopy::AsCron{}, folder, arguments, extra);
        QCOMPARE(run.WaitForEnd(outputs), 1);
        const QStringList lines = outputs.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 1 && lines.first().contains(cause), qPrintable(outputs.errors));
        QVERIFY2(outputs.output.isEmpty(), qPrintable(outputs.output));
        QVERIFY(FolderFiles(folder) == before);
        if (writer)
            QVERIFY(writer->Release());
        if (folderKind != u"prepared"_s)
            return;

        Outputs first;
        ProgramCopy atScreen(folder, {}, AtTheConsole(root.path(), extra));
        QVERIFY(atScreen.WaitForEnd(first) != -1);
        const QStringList boxes = Boxes(first);
        if (predecessorWaits) {
            QVERIFY2(SettingsText(folder).contains(u"V2UpgradeResult=2"_s),
                     qPrintable(first.output));
            CDataBase taken;
            taken.SetConnectionParams(databasePath, QString(), QString(), QString(), QString());
            QCOMPARE(QueryValue(taken, "SELECT COUNT(*) FROM PREDECESSOR_TAKEOVER").toInt(), 1);
        } else {
            QVERIFY2(!boxes.isEmpty()
                         && boxes.first().startsWith(u"Are you using QUARN for the first time?"_s),
                     qPrintable(first.output));
            QVERIFY(SettingsText(folder).contains(u"V2UpgradeResult=1"_s));
        }
    }

    // The settings' unattended option without BYPASSLOGONSECURITY, started
    // with no switch as cron starts it, would wait at a log-on screen nobody
    // sees, holding the lock against every later run: it ends with status 1
    // and one line saying what to change, and the next /immediate runs.
    void logOnByHandOffScreenEnds()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        installation.folder.WriteSettings(
            [](ApplicationSettings &settings) {
                settings.SetRunOptions(u"AutoExecute;immediateexecution"_s);
            },
            u"quarn.INI"_s);

        Outputs outputs;
        QCOMPARE(RunImmediate(installation, outputs, {}), 1);
        const QStringList lines = outputs.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 1
                     && lines.first().contains(u"Quarn: Quarn ends: the settings file asks for an "
                                               "unattended run ([System] Options) without "
                                               "BYPASSLOGONSECURITY"_s)
                     && lines.first().endsWith(u"or start Quarn with /immediate or /autostart."_s),
                 qPrintable(outputs.errors));
        QVERIFY(server.Requests().isEmpty());

        Outputs next;
        QVERIFY2(RunImmediate(installation, next) == 0, qPrintable(next.errors));
        QCOMPARE(server.RequestsOf(u"VQ3Enquiry"_s).size(), 1);
    }

    // A take-over that cannot go ahead, seen before it begins (a predecessor
    // folder another account owns) or met during the copy (a full disk), is
    // settled as a refusal is: the start goes on without it, the predecessor
    // stays as it was, and the next starts, at the screen and /immediate,
    // neither fail on it nor try again.
    void takeOverThatCannotGoAheadIsSettled_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("told");
        QTest::newRow("a predecessor folder this account cannot write")
            << u"foreign-folder"_s << u"cannot be taken over: this account cannot rename "_s;
        QTest::newRow("a full disk during the copy")
            << u"full-disk"_s << u"OXA was not taken over: Could not copy "_s;
    }
    void takeOverThatCannotGoAheadIsSettled()
    {
        QFETCH(QString, situation);
        QFETCH(QString, told);
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address(), false, 0);
        installation.folder.Connect()->Execute(
            "UPDATE System_Parameters SET RunningInTestMode = 0");
        QTemporaryDir predecessorRoot;
        const QString oxa = predecessorRoot.filePath(u"TORV_OXA_2007"_s);
        WritePredecessor(oxa);
        std::function<void()> inChild;
        if (situation == u"foreign-folder"_s) {
            // The folder is root's, readable by all; the program runs as nobody.
            ::chmod(QFile::encodeName(predecessorRoot.path()).constData(), 0755);
            GiveToNobody(installation.folder.Path());
            inChild = &AsNobody;
        } else {
            // The predecessor's database is larger than the largest file the
            // program may write, its own database and settings well below.
            CDataBase predecessor;
            predecessor.SetConnectionParams(
                oxa + u"/OXA.MDB"_s, QString(), QString(), QString(), QString());
            predecessor.Execute("CREATE TABLE Filler (Bytes BLOB)");
            predecessor.Execute("INSERT INTO Filler VALUES (zeroblob(4000000))");
            predecessor.Disconnect();
            const rlim_t limit =
                static_cast<rlim_t>(QFileInfo(installation.folder.DatabasePath()).size()) + 2000000;
            inChild = FileSizeLimitInChild(limit);
        }
        QProcessEnvironment extra;
        extra.insert(u"QUARN_PREDECESSOR_FOLDER"_s, oxa);
        const auto predecessorBefore = FolderFiles(oxa);
        const QString folder = installation.folder.Path();

        Outputs first;
        {
            ProgramCopy atScreen(folder,
                                 {},
                                 AtTheConsole(folder, extra),
                                 QStringLiteral(QUARN_EXECUTABLE),
                                 {},
                                 inChild);
            QVERIFY(atScreen.WaitForEnd(first) != -1);
        }
        QVERIFY2(!Boxes(first).filter(told).isEmpty(), qPrintable(first.output + first.errors));
        QVERIFY2(SettingsText(folder).contains(u"V2UpgradeResult=1"_s), qPrintable(first.output));
        QVERIFY(FolderFiles(oxa) == predecessorBefore);
        for (const QString &left : {u"OXA2.MDB"_s, u"Quarn.MDB.V3BAK"_s})
            QVERIFY2(!QFileInfo::exists(installation.folder.FilePath(left)), qPrintable(left));
        // Nor the copy's unfinished temporary.
        QCOMPARE(QDir(folder).entryList({u"OXA2.MDB.~quarn-unfinished~*"_s},
                                        QDir::AllEntries | QDir::Hidden | QDir::System),
                 QStringList());

        Outputs again;
        {
            ProgramCopy atScreen(folder,
                                 {},
                                 AtTheConsole(folder, extra),
                                 QStringLiteral(QUARN_EXECUTABLE),
                                 {},
                                 inChild);
            QVERIFY(atScreen.WaitForEnd(again) != -1);
        }
        QVERIFY2(Boxes(again).filter(u"OXA"_s).isEmpty(), qPrintable(again.output));
        Outputs scheduled;
        ProgramCopy immediate(
            folder, {u"/immediate"_s}, extra, QStringLiteral(QUARN_EXECUTABLE), {}, inChild);
        QCOMPARE(immediate.WaitForEnd(scheduled), 1);
        const QStringList lines = scheduled.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 1 && lines.first().contains(u"F: Set-up is not complete"_s),
                 qPrintable(scheduled.errors));
        QVERIFY(FolderFiles(oxa) == predecessorBefore);
        QVERIFY(SettingsText(folder).contains(u"V2UpgradeResult=1"_s));
    }

    // A put-back that an earlier start began (its marker written, then the
    // start killed before it put anything back) meets a file at a name it
    // restores: the next start as cron starts it ends with status 1 and one
    // line that says which file stands where and never that the take-over
    // was undone, and settles nothing. Once the file is gone the next such
    // start finishes the put-back, settles it, and the run goes on without
    // the predecessor, which stays where it is, as it was.
    void putBackMeetingAFileIsFinishedByALaterStart_data()
    {
        QTest::addColumn<QString>("inTheWay");
        QTest::newRow("at the database's name") << u"OXA.MDB"_s;
        QTest::newRow("at the settings file's name") << u"oxa.ini"_s;
    }
    void putBackMeetingAFileIsFinishedByALaterStart()
    {
        QFETCH(QString, inTheWay);
        QuarnServerDouble server;
        StartAnswering(server);
        const UnfinishedPutBack site(server.Address());
        if (QTest::currentTestFailed())
            return;
        const Installation &installation = site.installation;
        const QString folder = installation.folder.Path();
        const QString &oxa = site.oxa;
        const auto &predecessorBefore = site.predecessorBefore;
        const QString standing = oxa + u"/"_s + inTheWay;
        WriteFileContents(standing, "a file that came later\n");
        const QString standsWhere = standing
                                    + u".ugbak stays where it is, since another file "
                                      "stands at "_s
                                    + standing;
        const auto upgradeLog = [&folder] {
            const QStringList logs = QDir(folder).entryList({u"QuarnUpgradeLog*"_s});
            return logs.isEmpty() ? QString()
                                  : QString::fromUtf8(FileContents(folder + u"/"_s + logs.at(0)));
        };
        QProcessEnvironment extra;
        extra.insert(u"QUARN_PREDECESSOR_FOLDER"_s, oxa);

        for (int start = 0; start < 2; ++start) {
            Outputs stopped;
            ProgramCopy immediate(folder, {u"/immediate"_s}, extra);
            QCOMPARE(immediate.WaitForEnd(stopped), 1);
            const QStringList lines = stopped.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY2(lines.size() == 1
                         && lines.first().contains(u"Serious error while reinstating V2 OXA:"_s)
                         && lines.first().contains(standsWhere)
                         && !lines.first().contains(u"undone"_s),
                     qPrintable(stopped.errors));
            QVERIFY(!upgradeLog().contains(u"undone"_s));
            QVERIFY2(upgradeLog().contains(u"Not put back: "_s + standsWhere),
                     qPrintable(upgradeLog()));
            QVERIFY(QFileInfo::exists(installation.folder.FilePath(u"QuarnPutBack.pending"_s)));
            QVERIFY(!SettingsText(folder).contains(u"V2UpgradeResult=1"_s));
            QCOMPARE(server.RequestsOf(u"VQ3Enquiry"_s).size(), 0);
        }

        QVERIFY(QFile::remove(standing));
        Outputs finished;
        {
            ProgramCopy immediate(folder, {u"/immediate"_s}, extra);
            QVERIFY2(immediate.WaitForEnd(finished) == 0,
                     qPrintable(finished.output + finished.errors));
        }
        QVERIFY2(ForeignLines(finished.errors).isEmpty(), qPrintable(finished.errors));
        QVERIFY2(upgradeLog().contains(u"Upgrade from V2 OXA undone: the set-up was stopped"_s),
                 qPrintable(upgradeLog()));
        QVERIFY(SettingsText(folder).contains(u"V2UpgradeResult=1"_s));
        QVERIFY(FolderFiles(oxa) == predecessorBefore);
        for (const QString &left :
             {u"OXA2.MDB"_s, u"Quarn.MDB.V3BAK"_s, u"quarn.INI.V3BAK"_s, u"QuarnPutBack.pending"_s})
            QVERIFY2(!QFileInfo::exists(installation.folder.FilePath(left)), qPrintable(left));
        QCOMPARE(server.RequestsOf(u"VQ3Enquiry"_s).size(), 1);
        QCOMPARE(installation.Files(installation.importFolder), QStringList());
    }

    // A put-back whose files all go back but whose settled result cannot be
    // saved (the settings file cannot be written: here no file may grow
    // beyond what the marker needs) keeps its marker, and says that the next
    // start saves it; that start does, and the run goes on without Oxa.
    void putBackSettledOnlyOnceSaved()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        const UnfinishedPutBack site(server.Address());
        if (QTest::currentTestFailed())
            return;
        const Installation &installation = site.installation;
        const QString folder = installation.folder.Path();
        const QString &oxa = site.oxa;
        const auto &predecessorBefore = site.predecessorBefore;
        const QString marker = installation.folder.FilePath(u"QuarnPutBack.pending"_s);
        // Room for the marker, written again, and not for the settings file.
        const qint64 room = QFileInfo(marker).size() + 8;
        QVERIFY(QFileInfo(installation.folder.FilePath(u"quarn.INI.V3BAK"_s)).size() > room);
        QProcessEnvironment extra;
        extra.insert(u"QUARN_PREDECESSOR_FOLDER"_s, oxa);

        Outputs unsaved;
        QCOMPARE(StartAsCronDoes(folder,
                                 {u"/immediate"_s},
                                 unsaved,
                                 extra,
                                 FileSizeLimitInChild(static_cast<rlim_t>(room))),
                 1);
        QVERIFY2(unsaved.errors.contains(u"Serious error while reinstating V2 OXA:"_s)
                     && unsaved.errors.contains(u"OXA is back in place, but V2UpgradeResult=1 "
                                                "could not be saved in "_s)
                     && unsaved.errors.contains(u"The next start of Quarn saves it before "
                                                "anything else."_s),
                 qPrintable(unsaved.errors));
        QVERIFY(QFileInfo::exists(marker));
        QVERIFY(FolderFiles(oxa) == predecessorBefore);
        QVERIFY(!SettingsText(folder).contains(u"V2UpgradeResult=1"_s));
        QCOMPARE(server.RequestsOf(u"VQ3Enquiry"_s).size(), 0);

        Outputs saved;
        QVERIFY2(StartAsCronDoes(folder, {u"/immediate"_s}, saved, extra) == 0,
                 qPrintable(saved.errors));
        QVERIFY(SettingsText(folder).contains(u"V2UpgradeResult=1"_s));
        QVERIFY(!QFileInfo::exists(marker));
        QVERIFY(FolderFiles(oxa) == predecessorBefore);
        QCOMPARE(server.RequestsOf(u"VQ3Enquiry"_s).size(), 1);
    }

    // The set-up wizard's "return to the previous version" meets a file put
    // at OXA.MDB since the take-over: it says which file stands where and
    // that the next start finishes. Once the file is moved, that start, at
    // the screen or by /immediate as cron starts it, finishes the put-back
    // as the administrator chose it: Oxa's files back in place as they
    // were, and neither it nor any later start takes Oxa over again.
    void wizardPutBackFinishedByALaterStartKeepsOxa_data()
    {
        QTest::addColumn<QStringList>("starts");
        QTest::newRow("finished at the screen") << QStringList{u"screen"_s, u"screen"_s};
        QTest::newRow("finished by /immediate") << QStringList{u"immediate"_s, u"screen"_s};
    }
    void wizardPutBackFinishedByALaterStartKeepsOxa()
    {
        QFETCH(QStringList, starts);
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address(), false, 0);
        installation.folder.Connect()->Execute(
            "UPDATE System_Parameters SET RunningInTestMode = 0");
        const QString folder = installation.folder.Path();
        QTemporaryDir predecessorRoot;
        const QString oxa = predecessorRoot.filePath(u"TORV_OXA_2007"_s);
        WritePredecessor(oxa);
        const auto predecessorBefore = FolderFiles(oxa);
        QProcessEnvironment extra;
        extra.insert(u"QUARN_PREDECESSOR_FOLDER"_s, oxa);

        Outputs takeOver;
        {
            ProgramCopy atScreen(folder, {}, AtTheConsole(folder, extra));
            QVERIFY(atScreen.WaitForEnd(takeOver) != -1);
        }
        QVERIFY2(SettingsText(folder).contains(u"V2UpgradeResult=2"_s),
                 qPrintable(takeOver.output + takeOver.errors));
        const QString inTheWay = oxa + u"/OXA.MDB"_s;
        WriteFileContents(inTheWay, "a file that came later\n");

        Outputs cancelled;
        {
            QProcessEnvironment byHand = extra;
            const QString script = folder + u"/cancel-setup.script"_s;
            WriteFileContents(script,
                              "frmLogon.txtPartyCode=PARTY01\n"
                              "frmLogon.txtPassword=Secret12\n"
                              "frmLogon.cmdOK\n"
                              "frmSetup.cmdCancel\n");
            byHand.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
            byHand.insert(u"QUARN_INPUT_SCRIPT"_s, script);
            // "Do you want to stop now?" and "Do you want to return to the
            // previous version?" answered Yes.
            ProgramCopy wizard(folder, {}, byHand, QStringLiteral(QUARN_EXECUTABLE), "Yes\nYes\n");
            QVERIFY(wizard.WaitForEnd(cancelled) != -1);
        }
        const QString told = Boxes(cancelled).join(u'\n');
        QVERIFY2(told.contains(u"Do you want to return to the previous version?"_s)
                     && told.contains(u"Serious error while reinstating V2 OXA:"_s)
                     && told.contains(inTheWay
                                      + u".ugbak stays where it is, since another file stands "
                                        "at "_s
                                      + inTheWay)
                     && told.contains(u"then start Quarn again: it finishes putting OXA back "
                                      "before anything else."_s),
                 qPrintable(cancelled.output + cancelled.errors));
        QVERIFY(QFileInfo::exists(installation.folder.FilePath(u"QuarnPutBack.pending"_s)));
        QVERIFY(QFile::remove(inTheWay));

        for (qsizetype start = 0; start < starts.size(); ++start) {
            Outputs outputs;
            if (starts.at(start) == u"immediate"_s) {
                QCOMPARE(StartAsCronDoes(folder, {u"/immediate"_s}, outputs, extra), 1);
            } else {
                ProgramCopy atScreen(folder, {}, AtTheConsole(folder, extra));
                QVERIFY(atScreen.WaitForEnd(outputs) != -1);
                const QStringList boxes = Boxes(outputs);
                QVERIFY2(boxes.filter(u"OXA has been done"_s).isEmpty()
                             && boxes.filter(u"for the first time"_s).isEmpty()
                             && (start > 0
                                 || (!boxes.isEmpty()
                                     && boxes.first().startsWith(
                                         u"V2 OXA installation has been reinstated.\\rOXA "
                                         "stays in use, and Quarn does not take it over."_s))),
                         qPrintable(outputs.output + outputs.errors));
            }
            QVERIFY2(FolderFiles(oxa) == predecessorBefore,
                     qPrintable(QDir(oxa).entryList(QDir::Files).join(u' ')));
            QVERIFY2(SettingsText(folder).contains(u"V2UpgradeResult=1"_s),
                     qPrintable(outputs.output + outputs.errors));
            for (const QString &left : {u"OXA2.MDB"_s, u"QuarnPutBack.pending"_s})
                QVERIFY2(!QFileInfo::exists(installation.folder.FilePath(left)), qPrintable(left));
        }
        QCOMPARE(server.Requests().size(), 0);
    }

    // A file whose name holds a line break and what looks like a run's
    // summary stops the run; on standard error the name stays on its line:
    // every line is the program's own, no summary but the real one, and
    // each line that names the file (the error, the run's failure and its
    // results) names it whole.
    void fileNameWithALineBreakStaysOnItsLine()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        QVERIFY(QFile::remove(installation.importFolder + u"/VQ3ACME.IMP"_s));
        const QString forged =
            u"2016-05-20 09:30:00 AUTOEXEC run 1 ended (Immediate execution in AutoExecute): "
            "0 warnings, 0 errors, 0 fatal errors"_s;
        const QString name = u"VQ3\n"_s + forged + u"\n.IMP"_s;
        WriteFileContents(installation.importFolder + u"/"_s + name, QByteArray(300, 'A') + "\r\n");

        Outputs outputs;
        QCOMPARE(RunFromCron(installation, outputs), 1);
        QVERIFY2(ForeignLines(outputs.errors).isEmpty(), qPrintable(outputs.errors));
        const QStringList lines = outputs.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        static const QRegularExpression summary(u"^\\S+ \\S+ AUTOEXEC run \\d+ ended \\("_s);
        QVERIFY2(lines.filter(summary).size() == 1, qPrintable(outputs.errors));
        const QString whole = installation.importFolder + u"/VQ3\\n"_s + forged + u"\\n.IMP"_s;
        const QStringList naming = lines.filter(u"/VQ3"_s);
        for (const QString &kind : {u" E: "_s, u" F: The run failed: "_s, u" results: "_s}) {
            const QStringList ofKind = naming.filter(kind);
            QVERIFY2(!ofKind.isEmpty() && ofKind.filter(whole).size() == ofKind.size(),
                     qPrintable(kind + u"\n"_s + outputs.errors));
        }
        QVERIFY2(naming.filter(whole).size() == naming.size(), qPrintable(outputs.errors));
    }

    // An import folder the account cannot write: the file is imported but
    // cannot be deleted, and every run stops at it until it has gone. The
    // first run's lines already say how to go on; done so, the next run
    // deletes the file, as the first began to, and sends its enquiries,
    // once.
    void importFolderTheAccountCannotWriteNamesTheWayOut()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        GiveToNobody(installation.folder.Path());
        const QByteArray importFolder = QFile::encodeName(installation.importFolder);
        QVERIFY(::chown(importFolder.constData(), 0, 0) == 0);
        QVERIFY(::chmod(importFolder.constData(), 0755) == 0);
        const QString file = installation.importFolder + u"/VQ3ACME.IMP"_s;

        Outputs first;
        QCOMPARE(RunFromCron(installation, first, &AsNobody), 1);
        QVERIFY2(ForeignLines(first.errors).isEmpty(), qPrintable(first.errors));
        const QStringList lines = first.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString wayOut = u"give this account write access to its folder, or move the file "
                               "out of it. File: "_s
                               + file;
        const QStringList told = lines.filter(u" F: Could not delete VQ3ACME.IMP because:"_s);
        QVERIFY2(told.size() == 1 && told.first().contains(u"Permission denied"_s)
                     && told.first().endsWith(wayOut),
                 qPrintable(first.errors));
        QVERIFY2(!lines.filter(u" results: "_s).filter(wayOut).isEmpty(), qPrintable(first.errors));
        QCOMPARE(server.RequestsOf(u"VQ3Enquiry"_s).size(), 0);

        QVERIFY(::chown(importFolder.constData(), NobodyAccount, NobodyAccount) == 0);
        Outputs next;
        QVERIFY2(RunFromCron(installation, next, &AsNobody) == 0, qPrintable(next.errors));
        // Deleted, as the unattended run that imported it began to put it
        // away: none of it in the archive.
        QCOMPARE(installation.Files(installation.importFolder), QStringList());
        QCOMPARE(installation.Files(installation.importFolder + u"/Archive"_s), QStringList());
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 3);
        QCOMPARE(server.RequestsOf(u"VQ3Enquiry"_s).size(), 1);
    }

    // A start whose platform finds no screen it may use ends at once with
    // status 1: Qt's lines that say why, then the program's own line that
    // names the display and what to do, never an abort that speaks of
    // reinstalling. Started as cron starts a job, without QT_QPA_PLATFORM.
    void startWithoutAReachableDisplayEnds_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("no display server there") << u"unused"_s << QStringList() << QString();
        QTest::newRow("DISPLAY not set, as after su -")
            << QString() << QStringList() << u"DISPLAY is not set"_s;
        QTest::newRow("a display that has not granted this account")
            << u"refusing"_s << QStringList() << QString();
        QTest::newRow("an unattended run without QT_QPA_PLATFORM")
            << QString() << QStringList{u"/immediate"_s} << u"DISPLAY is not set"_s;
    }
    void startWithoutAReachableDisplayEnds()
    {
        QFETCH(QString, display);
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());

        std::unique_ptr<RefusingScreen> screen;
        if (display == u"refusing"_s) {
            if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
                QSKIP("Xvfb is not installed (scripts/setup installs it)");
            screen = std::make_unique<RefusingScreen>();
            QVERIFY2(screen->Ready(), qPrintable(screen->Said()));
            display = screen->Display();
        } else if (display == u"unused"_s) {
            display = UnusedDisplay();
        }
        if (named.isEmpty())
            named = u"the display \""_s + display + u"\" (DISPLAY) could not be opened"_s;

        // Cron's environment without its off-screen platform: the program
        // looks for a display.
        QProcessEnvironment environment =
            CronEnvironment(QDir::tempPath(), installation.folder.Path());
        environment.remove(u"QT_QPA_PLATFORM"_s);
        if (!display.isEmpty())
            environment.insert(u"DISPLAY"_s, display);
        QProcess start;
        start.setProcessEnvironment(environment);
        start.setStandardInputFile(QProcess::nullDevice());
        start.start(QStringLiteral(QUARN_EXECUTABLE), arguments);
        QVERIFY2(start.waitForFinished(EndWithinMilliseconds), "the start did not end");
        const QString errors = QString::fromUtf8(start.readAllStandardError());
        QCOMPARE(start.exitStatus(), QProcess::NormalExit);
        QCOMPARE(start.exitCode(), 1);

        const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList own = lines.filter(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d "_s));
        QVERIFY2(own.size() == 1 && lines.last() == own.first(), qPrintable(errors));
        QVERIFY2(own.first().contains(u" Quarn: "_s) && own.first().contains(named)
                     && own.first().contains(u"xhost +SI:localuser:"_s)
                     && own.first().contains(u"QT_QPA_PLATFORM=offscreen "_s)
                     && own.first().endsWith(u" /immediate"_s),
                 qPrintable(errors));
        // Qt's own reason stays; its advice to reinstall does not come.
        QVERIFY2(!lines.filter(u"could not connect to display"_s).isEmpty(), qPrintable(errors));
        QVERIFY2(!errors.contains(u"Reinstalling"_s), qPrintable(errors));
        QVERIFY(server.Requests().isEmpty());
        QCOMPARE(installation.Files(installation.importFolder), QStringList{u"VQ3ACME.IMP"_s});
    }

    // A cron line that names a display whose X server ends in the middle of
    // a run: Qt ends the program at once (it says why in a warning and
    // exits), and standard error holds one line with the time that says so
    // with Qt's words; status 1. The next run goes on from what was stored.
    void displayThatGoesAwayMidRunIsOneLine()
    {
        if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
            QSKIP("Xvfb is not installed (scripts/setup installs it)");
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        RefusingScreen screen;
        QVERIFY2(screen.Ready(), qPrintable(screen.Said()));
        QProcessEnvironment display;
        display.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        display.insert(u"DISPLAY"_s, screen.Display());
        display.insert(u"XAUTHORITY"_s, screen.Grant());
        server.Script(ScriptedAnswer::Hold(), u"VQ3Enquiry"_s);

        Outputs outputs;
        ProgramCopy run(
            ProgramCopy::AsCron{}, installation.folder.Path(), {u"/immediate"_s}, display);
        QTRY_VERIFY_WITH_TIMEOUT(server.HeldCount() == 1, EndWithinMilliseconds);
        screen.End();
        QCOMPARE(run.WaitForEnd(outputs), 1);
        const QStringList lines = outputs.errors.split(u'\n', Qt::SkipEmptyParts);
        // It names the display, and the way to run without one.
        QVERIFY2(lines.size() == 1 && ForeignLines(outputs.errors).isEmpty()
                     && lines.first().contains(
                         u" Quarn: Quarn ended before its work was done, stopped by Qt, which "
                         "shows its windows on the display \""_s
                         + screen.Display() + u"\" (DISPLAY): The X11 connection broke"_s)
                     && lines.first().contains(
                         u" the next run goes on from there. To run without a display: "
                         "QT_QPA_PLATFORM=offscreen "_s)
                     && lines.first().endsWith(u" /immediate"_s),
                 qPrintable(outputs.errors));

        server.ClearScripts();
        Outputs next;
        QVERIFY2(RunFromCron(installation, next) == 0, qPrintable(next.errors));
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM VQ7_Responses").toInt(), 3);
    }

    // A compaction without room for its work fails after the removals were
    // committed: the run logs it as an error with the room it needs, counts
    // it in its summary, and the database stays whole and in use.
    void compactionWithoutRoomIsLogged()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        {
            auto database = installation.folder.Connect();
            database->Execute("CREATE TABLE Filler (Bytes BLOB)");
            database->Execute("INSERT INTO Filler VALUES (zeroblob(80000000))");
            database->Disconnect();
        }
        installation.folder.Connect()->Compact();
        // Room for what the run adds to the database, not for the journal of
        // a compaction, which holds every page of it and a little more.
        const rlim_t limit =
            static_cast<rlim_t>(QFileInfo(installation.folder.DatabasePath()).size()) + 65536;
        const auto inChild = FileSizeLimitInChild(limit);

        Outputs outputs;
        ProgramCopy run(installation.folder.Path(),
                        {u"/immediate"_s},
                        {},
                        QStringLiteral(QUARN_EXECUTABLE),
                        {},
                        inChild);
        run.WaitForEnd(outputs);
        const QStringList lines = outputs.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList failed = lines.filter(u"E: The database could not be compacted ("_s);
        // SQLite says "database or disk is full" or "disk I/O error", as the
        // write that met the limit was cut short or refused.
        QVERIFY2(failed.size() == 1
                     && failed.first().contains(u"Compacting needs free room of about the size "
                                                "of the database"_s),
                 qPrintable(outputs.errors));
        // Said once: the error line is the cause's only line.
        QVERIFY2(lines.filter(u"could not be compacted"_s).size() == 1, qPrintable(outputs.errors));
        const QStringList ended = lines.filter(u"ended (Immediate execution in AutoExecute)"_s);
        QVERIFY2(ended.size() == 1 && ended.first().contains(u", 1 error, "_s),
                 qPrintable(outputs.errors));
        QCOMPARE(installation
                     .Stored("SELECT COUNT(*) FROM Transmission_Log WHERE Event_Text LIKE "
                             "'The database could not be compacted (%'")
                     .toInt(),
                 1);
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 3);
    }

    // An unattended start on an installation whose set-up is not complete
    // cannot wait for the set-up wizard: it ends at once with status 1 and
    // says why on standard error, leaving the files alone. It writes no log
    // run: its keys would meet those of a predecessor taken over at the
    // administrator's first start.
    void unattendedStartBeforeSetupEnds_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("immediate") << u"/immediate"_s;
        QTest::newRow("autostart") << u"/autostart"_s;
    }

    void unattendedStartBeforeSetupEnds()
    {
        QFETCH(QString, argument);
        QuarnServerDouble server;
        server.Start();
        Installation installation(server.Address(), false);

        Outputs outputs;
        QCOMPARE(RunImmediate(installation, outputs, {argument}), 1);
        const QStringList fatal = outputs.errors.split(QLatin1Char('\n')).filter(u" F: "_s);
        QCOMPARE(fatal.size(), 1);
        QVERIFY2(fatal.first().contains(u" AUTOEXEC F: "_s)
                     && fatal.first().endsWith(
                         u"F: Set-up is not complete: an unattended run cannot start until an "
                         "administrator has finished the set-up of this installation."_s),
                 qPrintable(outputs.errors));
        QVERIFY(server.Requests().isEmpty());
        QCOMPARE(installation.Files(installation.importFolder), QStringList{u"VQ3ACME.IMP"_s});
        QCOMPARE(installation.Stored("SELECT COUNT(*) FROM Transmission_Log").toInt(), 0);
    }

    // Every start of the scheduler's kind ends on its own within seconds,
    // whatever it meets, with the status the README gives and a line on
    // standard error that says why; nothing else reaches standard error.
    // Started as cron starts it: no box is answered for it.
    void unattendedStartEnds_data()
    {
        QTest::addColumn<QString>("situation");
        // The settings' Options; none: the start is by the switch.
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("cause");

        const QString &running = AlreadyRunningLine;
        const QString &noSettings = NoSettingsLine;
        const QString none;
        // With the log-on bypass, a run; without it, the log-on screen waits
        // for an administrator (where the first copy stands).
        const QString run = u"AutoExecute;immediateexecution;BYPASSLOGONSECURITY"_s;
        const QString byHand = u"AutoExecute;immediateexecution"_s;
        QTest::newRow("another copy at the log-on screen") << u"log-on"_s << none << 1 << running;
        QTest::newRow("another copy on the unattended-run screen")
            << u"autostart"_s << none << 1 << running;
        QTest::newRow("a second run while the first is inside an exchange")
            << u"exchange"_s << none << 1 << running;
        QTest::newRow("no settings file") << u"no-settings"_s << none << 1 << noSettings;
        QTest::newRow("a folder that does not exist") << u"no-folder"_s << none << 1 << noSettings;
        QTest::newRow("an unreadable database")
            << u"unreadable-database"_s << none << 1 << u"file is not a database"_s;
        // The take-over belongs to the administrator's first start at the
        // screen: before set-up an unattended start leaves the predecessor,
        // usable or not, waiting for it.
        QTest::newRow("a predecessor waiting for the first start")
            << u"predecessor"_s << none << 1 << u"F: Set-up is not complete"_s;
        QTest::newRow("an unusable predecessor waiting for the first start")
            << u"predecessor-refused"_s << none << 1 << u"F: Set-up is not complete"_s;
        // An installation in use is never taken over into; its run goes on.
        QTest::newRow("a predecessor beside a set-up installation")
            << u"predecessor-set-up"_s << none << 0 << u"has been set up already"_s;
        QTest::newRow("set-up not complete")
            << u"setup"_s << none << 1 << u"F: Set-up is not complete"_s;
        QTest::newRow("the server down")
            << u"server-down"_s << none << 1 << u"Connection to QUARN service failed"_s;
        // A question of several lines is one line, its answer taken.
        QTest::newRow("the install question")
            << u"install-question"_s << none << 0
            << u"Quarn: Is this the first installation of QUARN on your network? - YES: This is "
               "the first installation - NO:  I have already installed a Server [answered Yes]"_s;

        // The settings' Options ask for the run (no switch): the start knows it
        // as soon as it has read them, before it looks for another copy.
        QTest::newRow("options: another copy at the log-on screen")
            << u"log-on"_s << byHand << 1 << running;
        QTest::newRow("options: the server down")
            << u"server-down"_s << run << 1 << u"Connection to QUARN service failed"_s;
        QTest::newRow("options: set-up not complete")
            << u"setup"_s << run << 1
            << u"start Quarn on a display, without a switch, to set it up."_s;
        // Without its settings file a start cannot read its Options: off
        // screen, nobody could answer a box, so the line is all it writes.
        QTest::newRow("options: no settings file") << u"no-settings"_s << run << 1 << noSettings;
    }

    void unattendedStartEnds()
    {
        QFETCH(QString, situation);
        QFETCH(QString, options);
        QFETCH(int, status);
        QFETCH(QString, cause);

        QuarnServerDouble server;
        server.Start();
        server.State().SetAccount(ServerUser, ServerPassword);
        server.State().SetAutoRespond(true);
        const QString address = server.Address();
        if (situation == u"server-down"_s)
            server.Stop();
        const bool predecessor = situation.startsWith(u"predecessor"_s);
        const bool setUp =
            situation != u"setup"_s && (!predecessor || situation == u"predecessor-set-up"_s);
        Installation installation(address, setUp, predecessor ? 0 : 1);
        if (!options.isEmpty() || situation == u"install-question"_s) {
            installation.folder.WriteSettings(
                [&options, &situation](ApplicationSettings &settings) {
                    settings.SetRunOptions(options);
                    if (situation == u"install-question"_s)
                        settings.SetProgramInstallMode(InstallMode::NotChosen);
                },
                u"quarn.INI"_s);
        }
        const QStringList runArguments =
            options.isEmpty() ? QStringList{u"/immediate"_s} : QStringList();
        QString folder = installation.folder.Path();
        QProcessEnvironment extra;
        QTemporaryDir predecessorRoot;
        std::unique_ptr<ProgramCopy> first;

        if (situation == u"log-on"_s || situation == u"autostart"_s) {
            // At the log-on screen a person is there to answer, and types a
            // name (off screen, a start whose log-on screen nobody drives
            // ends at once).
            QProcessEnvironment atConsole;
            if (situation == u"log-on"_s)
                atConsole = ByHand(installation, "frmLogon.txtPartyCode=" + ClerkName.toUtf8());
            first = std::make_unique<ProgramCopy>(
                folder,
                situation == u"autostart"_s ? QStringList{u"/autostart"_s} : QStringList{},
                atConsole);
            QTRY_VERIFY_WITH_TIMEOUT(
                QFile::exists(installation.folder.FilePath(QString(RunningCopyLockName))),
                EndWithinMilliseconds);
        } else if (situation == u"exchange"_s) {
            server.Script(ScriptedAnswer::Hold(), u"VQ3Enquiry"_s);
            first = std::make_unique<ProgramCopy>(folder, QStringList{u"/immediate"_s});
            QTRY_VERIFY_WITH_TIMEOUT(server.HeldCount() == 1, EndWithinMilliseconds);
        } else if (situation == u"no-settings"_s) {
            QVERIFY(QFile::remove(installation.folder.FilePath(u"quarn.INI"_s)));
        } else if (situation == u"no-folder"_s) {
            folder += u"/not-there"_s;
        } else if (situation == u"unreadable-database"_s) {
            WriteFileContents(installation.folder.DatabasePath(), QByteArray(4096, 'x'));
        } else if (predecessor) {
            const QString oxa = predecessorRoot.filePath(u"TORV_OXA_2007"_s);
            WritePredecessor(oxa);
            if (situation == u"predecessor-refused"_s)
                WriteFileContents(oxa + u"/OXA.MDB"_s, "not a database");
            extra.insert(u"QUARN_PREDECESSOR_FOLDER"_s, oxa);
        }

        Outputs outputs;
        ProgramCopy run(folder, runArguments, extra);
        QCOMPARE(run.WaitForEnd(outputs), status);
        const QStringList lines = outputs.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(!lines.filter(cause).isEmpty(), qPrintable(outputs.errors));
        // A start that never came to a run says why in one line.
        if (cause == AlreadyRunningLine || cause == NoSettingsLine)
            QVERIFY2(lines.size() == 1, qPrintable(outputs.errors));
        QVERIFY2(ForeignLines(outputs.errors).isEmpty(),
                 qPrintable(ForeignLines(outputs.errors).join(QLatin1Char('\n'))));
        QVERIFY2(outputs.output.isEmpty(), qPrintable(outputs.output));
        if (status != 0)
            QVERIFY(server.RequestsOf(u"VQ3Enquiry"_s).size() <= (first ? 1 : 0));

        if (predecessor) {
            // Never taken over by an unattended start; before set-up it
            // writes nothing, not even its run.
            QCOMPARE(installation.Stored("SELECT COUNT(*) FROM PREDECESSOR_TAKEOVER").toInt(), 0);
            QCOMPARE(installation
                         .Stored("SELECT COUNT(*) FROM Transmission_Log WHERE "
                                 "ProcessCode='AUTOEXEC' AND Event_Code=8")
                         .toInt(),
                     situation == u"predecessor-set-up"_s ? 1 : 0);
            if (situation != u"predecessor-set-up"_s)
                QVERIFY(!SettingsText(installation.folder.Path())
                             .contains(QRegularExpression(u"V2UpgradeResult=[12]"_s)));
        }
        if (situation == u"exchange"_s) {
            // The first run goes on undisturbed and ends well.
            server.ReleaseHeld();
            Outputs firstOutputs;
            QCOMPARE(first->WaitForEnd(firstOutputs), 0);
            QVERIFY2(ForeignLines(firstOutputs.errors).isEmpty(), qPrintable(firstOutputs.errors));
        }
    }
};

QUARN_TEST_MAIN(tst_ImmediateRun)
#include "tst_ImmediateRun.moc"

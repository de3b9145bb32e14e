#include "ProgramCopy.h"
#include "SentOnce.h"
#include "TestMain.h"
#include "foundation/IProperty.h"
#include "foundation/Utils.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "store/CommsLock.h"

#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

const QString ImmediateOptions = u"AutoExecute;immediateexecution;BYPASSLOGONSECURITY"_s;

// The longest a stop is put off: a whole run of the installation below
// takes about a second here, a few on a loaded machine.
constexpr int LatestRandomStopMilliseconds = 3000;

// An installation started as cron starts it, by the switch or by the
// settings' Options alone.
struct ScheduledRuns
{
    explicit ScheduledRuns(const QString &serverAddress, bool byOptions)
        : installation(serverAddress)
        , arguments(byOptions ? QStringList() : QStringList{u"/immediate"_s})
    {
        if (byOptions)
            installation.folder.WriteSettings(
                [](ApplicationSettings &settings) { settings.SetRunOptions(ImmediateOptions); },
                u"quarn.INI"_s);
    }

    int Run(Outputs &outputs, const QProcessEnvironment &extra = {})
    {
        ProgramCopy copy(ProgramCopy::AsCron{}, installation.folder.Path(), arguments, extra);
        return copy.WaitForEnd(outputs);
    }
    QString Database() const { return installation.folder.DatabasePath(); }

    Installation installation;
    QStringList arguments;
};

// A run from cron as the account nobody: its status and its lines on
// standard error.
int RunAsNobody(const Installation &installation, QStringList &lines)
{
    Outputs outputs;
    const int status = RunFromCron(installation, outputs, &AsNobody);
    lines = outputs.errors.split(u'\n', Qt::SkipEmptyParts);
    return status;
}

} // namespace

class tst_RunsAfterACrash : public QObject
{
    Q_OBJECT

private slots:
    // The program killed with SIGKILL (a crash, the OOM killer, a power cut)
    // anywhere in a run as cron starts it, or another program writing the
    // database killed in the middle of its transaction: the next run, as
    // cron starts it, goes on by itself. It ends with status 0, leaves no
    // journal, and every enquiry is stored and sent once. Each by the
    // switch and by the settings' Options.
    void nextRunGoesOnAfterAKill_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<bool>("byOptions");
        for (const bool byOptions : {false, true}) {
            const char *way = byOptions ? "options" : "switch";
            for (int random = 1; random <= 4; ++random)
                QTest::addRow("%s: killed at a random moment %d", way, random)
                    << u"random"_s << byOptions;
            QTest::addRow("%s: killed once the import committed", way)
                << u"import-committed"_s << byOptions;
            QTest::addRow("%s: killed while the service answers its enquiries", way)
                << u"service-answering"_s << byOptions;
            QTest::addRow("%s: a SQLite writer killed mid-transaction", way)
                << u"writer"_s << byOptions;
        }
    }
    void nextRunGoesOnAfterAKill()
    {
        QFETCH(QString, stop);
        QFETCH(bool, byOptions);
        QuarnServerDouble server;
        StartAnswering(server);
        ScheduledRuns runs(server.Address(), byOptions);
        const QString journal = runs.Database() + u"-journal"_s;

        Outputs stopped;
        if (stop == u"writer"_s) {
            DatabaseWriter writer(runs.Database(), DatabaseWriter::LeaveHalfWritten);
            QVERIFY(writer.KillMidTransaction());
            QVERIFY(QFile::exists(journal));
        } else if (stop == u"import-committed"_s) {
            QProcessEnvironment stopAt;
            stopAt.insert(u"QUARN_STOP_AT"_s, stop);
            QCOMPARE(runs.Run(stopped, stopAt), -1);
            QCOMPARE(runs.installation.Files(runs.installation.importFolder),
                     QStringList{u"VQ3ACME.IMP"_s});
        } else {
            if (stop == u"service-answering"_s)
                server.Script(ScriptedAnswer::Hold(), u"VQ3Enquiry"_s);
            ProgramCopy copy(
                ProgramCopy::AsCron{}, runs.installation.folder.Path(), runs.arguments);
            // Gone with the copy, should the copy end before it fires.
            QTimer killer;
            if (stop == u"service-answering"_s) {
                QTRY_VERIFY_WITH_TIMEOUT(server.HeldCount() == 1, EndWithinMilliseconds);
                copy.Kill();
            } else {
                const int after = QRandomGenerator::global()->bounded(LatestRandomStopMilliseconds);
                killer.setSingleShot(true);
                connect(&killer, &QTimer::timeout, &killer, [&copy] { copy.Kill(); });
                killer.start(after);
            }
            copy.WaitForEnd(stopped);
            server.ClearScripts();
            if (killer.interval() > 0)
                qInfo("killed after %d ms%s",
                      killer.interval(),
                      QFile::exists(journal) ? ", in the middle of a change" : "");
        }

        Outputs next;
        const int status = runs.Run(next);
        QVERIFY2(
            status == 0,
            qPrintable(QString::number(status) + u"\n"_s + stopped.errors + u"\n"_s + next.errors));
        QVERIFY2(ForeignLines(next.errors).isEmpty(), qPrintable(next.errors));
        QVERIFY(!QFile::exists(journal));
        QCOMPARE(runs.installation.Files(runs.installation.importFolder), QStringList());
        VerifySentOnce(runs.installation, server);
    }

    // Another program holds the database in a write transaction as the run
    // starts (a client compacting the shared database): the run waits for
    // it as long as the program's connection waits (about 30 seconds) and
    // goes on once it is free. Held past that, the run ends with status 1
    // and one line that names the program holding it; the next run goes on.
    void databaseHeldAsTheRunStarts_data()
    {
        QTest::addColumn<int>("heldMilliseconds");
        QTest::newRow("held 4 s") << 4000;
        QTest::newRow("held past the whole wait") << -1;
    }
    void databaseHeldAsTheRunStarts()
    {
        QFETCH(int, heldMilliseconds);
        QuarnServerDouble server;
        StartAnswering(server);
        ScheduledRuns runs(server.Address(), false);
        DatabaseWriter writer(runs.Database(), DatabaseWriter::HoldLock);
        QVERIFY(writer.Holding());

        Outputs outputs;
        ProgramCopy copy(ProgramCopy::AsCron{}, runs.installation.folder.Path(), runs.arguments);
        bool released = false;
        if (heldMilliseconds > 0)
            QTimer::singleShot(
                heldMilliseconds, this, [&writer, &released] { released = writer.Release(); });
        const int status = copy.WaitForEnd(outputs);
        if (heldMilliseconds > 0) {
            QVERIFY(released);
            QVERIFY2(status == 0, qPrintable(outputs.errors));
            VerifySentOnce(runs.installation, server);
            return;
        }
        QCOMPARE(status, 1);
        const QStringList lines = outputs.errors.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 1
                     && lines.first().contains(
                         u" Quarn: Quarn ends: the database "_s + runs.Database()
                         + u" is in use by another program (sqlite3 (process "_s
                         + QString::number(writer.ProcessId())
                         + u") of the account root) and still was after the 30 seconds Quarn "
                           "waits for it. Nothing was changed. Start Quarn again once that "
                           "program has let the database go."_s),
                 qPrintable(outputs.errors));
        QVERIFY(server.Requests().isEmpty());

        QVERIFY(writer.Release());
        Outputs next;
        QVERIFY2(runs.Run(next) == 0, qPrintable(next.errors));
        VerifySentOnce(runs.installation, server);
    }

    // An operator's Send & Receive killed while it holds the communications
    // lock (a crash, a power cut): the run after it, as cron starts it, ends
    // with status 1, and its warning and its failure each say on one line
    // who holds the lock, on which computer and since when, that the copy
    // that took it has ended, and how to free it; its summary counts exactly
    // those lines. Freed with Admin Functions, the next run ends with status
    // 0 and sends each enquiry once.
    void sendAndReceiveKilledWhileItHoldsTheLock()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        {
            IProperty settings;
            settings.SetINILocation(installation.folder.FilePath(u"quarn.INI"_s));
            settings.SetProperty(u"AutomateImport"_s, u"Yes"_s, u"System"_s);
        }
        {
            // The administrator runs Send & Receive for the installation's enquirer.
            auto database = installation.folder.Connect();
            auto enquirers = std::make_shared<Enquirers>();
            enquirers->SetDataSource(database);
            enquirers->Load();
            User administrator;
            administrator.SetDataSource(database);
            administrator.LoadByUserName(u"Admin"_s);
            administrator.ReplaceEnquirers(enquirers);
            administrator.Apply();
        }
        server.Script(ScriptedAnswer::Hold(), u"VQ3Enquiry"_s);
        qint64 killed = 0;
        {
            ProgramCopy operatorCopy(installation.folder.Path(),
                                     {},
                                     ByHand(installation,
                                            "frmLogon.txtPartyCode=Admin\n"
                                            "frmLogon.txtPassword=QuarnAdmin1\n"
                                            "frmLogon.cmdOK\n"
                                            "frmMenu.cmdSend\n"
                                            "frmTransmissionControl.cmdSenRecNow\n"));
            QTRY_VERIFY_WITH_TIMEOUT(server.HeldCount() == 1, EndWithinMilliseconds);
            QCOMPARE(
                installation.Stored("SELECT LockedBy FROM COMMSLOCK WHERE LockType=1").toString(),
                u"Admin"_s);
            killed = operatorCopy.ProcessId();
            operatorCopy.Kill();
            Outputs stopped;
            QCOMPARE(operatorCopy.WaitForEnd(stopped), -1);
        }
        server.ClearScripts();
        const int requestsBefore = static_cast<int>(server.Requests().size());

        const QString since =
            QDateTime::fromString(
                installation.Stored("SELECT LockedOn FROM COMMSLOCK WHERE LockType=1").toString(),
                u"yyyy-MM-dd HH:mm:ss"_s)
                .toString(u"dd MMM yyyy HH:mm:ss"_s);
        const QString told =
            u"Could not lock the communications to run Import, Transmission and Export: Admin on "
            "this computer ("_s
            + ComputerName() + u") has held them since "_s + since
            + u", so this run sent and received nothing. The copy of Quarn that took the lock "
              "has ended without freeing it (process "_s
            + QString::number(killed)
            + u" no longer runs), and a lock has no time-out: every run stops here until it is "
              "freed. To go on, free the lock with \"Unlock now\" under Communications Lock on "
              "the Quarn Service tab of Admin Functions, or have Admin run Send & Receive on "_s
            + ComputerName() + u", which frees it at its end."_s;
        Outputs refused;
        QCOMPARE(RunFromCron(installation, refused), 1);
        const QStringList lines = refused.errors.split(u'\n', Qt::SkipEmptyParts);
        const QString errors = refused.errors;
        QVERIFY2(ForeignLines(errors).isEmpty(), qPrintable(errors));
        QVERIFY2(lines.filter(u" W: "_s).size() == 1 && lines.filter(u" F: "_s).size() == 1
                     && lines.filter(u" W: "_s + told).size() == 1
                     && lines.filter(u" F: The run failed: "_s + told).size() == 1
                     && lines.last().endsWith(u": 1 warning, No errors, 1 fatal error"_s),
                 qPrintable(errors));
        QCOMPARE(server.Requests().size(), requestsBefore);

        // The administrator frees it on the Admin Functions screen.
        Outputs unlocked;
        {
            ProgramCopy atTheScreen(installation.folder.Path(),
                                    {},
                                    ByHand(installation,
                                           "frmLogon.txtPartyCode=Admin\n"
                                           "frmLogon.txtPassword=QuarnAdmin1\n"
                                           "frmLogon.cmdOK\n"
                                           "frmMenu.cmdMaint\n"
                                           "frmParameters.sstParameters=Quarn Service\n"
                                           "frmParameters.cmdUnlockComms\n"
                                           "frmParameters.cmdCancel\n"
                                           "frmMenu.cmdExit\n"
                                           "frmShutDownMode.cmdOk\n"));
            QVERIFY2(atTheScreen.WaitForEnd(unlocked) == 0,
                     qPrintable(unlocked.output + unlocked.errors));
        }
        QVERIFY2(installation.Stored("SELECT LockedBy FROM COMMSLOCK WHERE LockType=1")
                     .toString()
                     .isEmpty(),
                 qPrintable(unlocked.output + unlocked.errors));

        Outputs next;
        QVERIFY2(RunFromCron(installation, next) == 0, qPrintable(next.errors));
        VerifySentOnce(installation, server);
    }

    // Whole-file writes of the program folder killed at their rename left
    // their temporary files (of the program's own mark), among them those of
    // names not written again for a long time (the take-over's record, a
    // backup): the next start, as cron starts it, removes them, and leaves
    // an administrator's copy and another account's file of the mark alone.
    void nextStartRemovesWhatWritesStoppedAtTheirRenameLeft()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        ScheduledRuns runs(server.Address(), false);
        const QString folder = runs.installation.folder.Path();
        const QString mark = u".~quarn-unfinished~"_s;
        const QStringList left{u"QuarnPutBack.pending"_s + mark + u"00000000000000aa"_s,
                               u"quarn.INI.V3BAK"_s + mark + u"0123456789abcdef"_s,
                               u"quarn.INI"_s + mark + u"fedcba9876543210"_s};
        for (const QString &name : left)
            WriteFileContents(folder + u'/' + name, "written whole, not yet renamed");
        const QString administrators = folder + u"/quarn.INI.original"_s;
        WriteFileContents(administrators, "an administrator's copy");
        const QString anotherAccounts = folder + u"/Quarn.MDB"_s + mark + u"00000000000000bb"_s;
        WriteFileContents(anotherAccounts, "another account's");
        QCOMPARE(::chown(QFile::encodeName(anotherAccounts).constData(), 65534, 65534), 0);

        Outputs outputs;
        QVERIFY2(runs.Run(outputs) == 0, qPrintable(outputs.errors));
        for (const QString &name : left)
            QVERIFY2(!QFileInfo::exists(folder + u'/' + name), qPrintable(name));
        QCOMPARE(FileContents(administrators), "an administrator's copy");
        QCOMPARE(FileContents(anotherAccounts), "another account's");
        VerifySentOnce(runs.installation, server);
    }

    // A change left half-done that the account may not put back (the
    // database is another account's, read-only to this one): status 1 and
    // one line that says to give the account write access. Once given, the
    // next run puts the change back and goes on.
    void halfWrittenDatabaseTheAccountMayNotWrite()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        const QString folder = installation.folder.Path();
        const QString database = installation.folder.DatabasePath();
        GiveToNobody(folder);
        {
            DatabaseWriter writer(database, DatabaseWriter::LeaveHalfWritten);
            QVERIFY(writer.KillMidTransaction());
        }
        const QByteArray name = QFile::encodeName(database);
        QCOMPARE(::chown(name.constData(), 0, 0), 0);

        QStringList lines;
        QCOMPARE(RunAsNobody(installation, lines), 1);
        QVERIFY2(lines.size() == 1
                     && lines.first().contains(
                         u"Quarn ends: the database "_s + database
                         + u" was left half-written by a program that stopped in the middle of a "
                           "change ("_s
                         + database
                         + u"-journal), and the account nobody may not put that "
                           "change back ("_s)
                     && lines.first().endsWith(
                         u"Give the account nobody write access to "_s + database + u", "_s
                         + database + u"-journal and the folder "_s + folder + u" ("_s + database
                         + u" belongs to the account root); the next start puts the change "
                           "back and goes on."_s),
                 qPrintable(lines.join(u'\n')));
        QVERIFY(server.Requests().isEmpty());

        QCOMPARE(::chown(name.constData(), NobodyAccount, NobodyAccount), 0);
        Outputs next;
        QVERIFY2(RunFromCron(installation, next, &AsNobody) == 0, qPrintable(next.errors));
        QVERIFY(!QFile::exists(database + u"-journal"_s));
        VerifySentOnce(installation, server);
    }

    // "quarn /unlockadmin" where nobody sees its log-on screen (as cron
    // starts it, or with the console answering boxes but nobody at a
    // screen) frees the administration lock and ends with status 0 and the
    // line that says whose lock it freed, instead of waiting at the log-on
    // screen; "/immediate /unlockadmin" says so too, and runs. Without the
    // switch the console boxes do not make that screen one somebody sees
    // either: the start ends at once, the lock held.
    void logOnScreenNobodySees_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("console");
        QTest::addColumn<int>("status");
        // What the start's own line ends with; {computer} is this one.
        QTest::addColumn<QString>("line");
        const QString freed = u" Quarn: {ends}The administration lock held by ADMIN on {computer} "
                              "was cleared with /unlockadmin on the computer {computer}."_s;
        const QString notOpened = QString(freed).replace(u"{ends}"_s, u"Quarn ends: "_s)
                                  + u" The log-on screen is not opened: nobody can see it here."_s;
        QTest::newRow("/unlockadmin as cron starts it")
            << QStringList{u"/unlockadmin"_s} << false << 0 << notOpened;
        QTest::newRow("/unlockadmin with console boxes")
            << QStringList{u"/UnlockAdmin"_s} << true << 0 << notOpened;
        QTest::newRow("/immediate /unlockadmin")
            << QStringList{u"/immediate"_s, u"/unlockadmin"_s} << false << 0
            << QString(freed).replace(u"{ends}"_s, QString());
        QTest::newRow("no switch, console boxes")
            << QStringList() << true << 1
            << u" Quarn: Quarn ends: this start opens the log-on screen, which waits for someone "
               "to log on, and nobody can see this screen. Start Quarn on a display, or with "
               "/immediate or /autostart for an unattended run."_s;
    }
    void logOnScreenNobodySees()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, console);
        QFETCH(int, status);
        QFETCH(QString, line);
        line.replace(u"{computer}"_s, ComputerName());
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        {
            CommsLock lock;
            lock.SetDataSource(installation.folder.Connect());
            lock.AquireAdminLock(u"ADMIN"_s);
        }
        QProcessEnvironment extra;
        if (console)
            extra.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);

        Outputs outputs;
        ProgramCopy copy(ProgramCopy::AsCron{}, installation.folder.Path(), arguments, extra);
        QCOMPARE(copy.WaitForEnd(outputs), status);
        // The program's own lines: with console boxes, Qt's notes go out
        // as well, as for a person.
        const QStringList lines = outputs.errors.split(u'\n', Qt::SkipEmptyParts)
                                      .filter(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d "_s));
        const bool runs = arguments.contains(u"/immediate"_s);
        const auto own = std::count_if(lines.cbegin(), lines.cend(), [&line](const QString &said) {
            return said.endsWith(line);
        });
        QVERIFY2(own == 1 && (runs || lines.size() == 1), qPrintable(outputs.errors));
        const bool freed = !arguments.isEmpty();
        QCOMPARE(installation.Stored("SELECT LockedBy FROM COMMSLOCK WHERE LockType=2").toString(),
                 freed ? QString() : u"ADMIN"_s);
        QCOMPARE(server.RequestsOf(u"VQ3Enquiry"_s).size(), runs ? 1 : 0);
    }

    // An import folder under a folder of another account that this one may
    // not enter (a home folder of mode 0700): its files would wait unread,
    // so the run ends with status 1 and one line that names the folder and
    // what to give the account. Once given, the next run sends them once.
    void importFolderTheAccountCannotOpen()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        GiveToNobody(installation.folder.Path());
        const QByteArray home = QFile::encodeName(installation.folder.FilePath(u"Acme"_s));
        QCOMPARE(::chown(home.constData(), 0, 0), 0);
        QCOMPARE(::chmod(home.constData(), 0700), 0);

        QStringList lines;
        QCOMPARE(RunAsNobody(installation, lines), 1);
        const QString errors = lines.join(u'\n');
        QVERIFY2(ForeignLines(errors).isEmpty(), qPrintable(errors));
        const QStringList told = lines.filter(
            u" F: None of an import folder's files is imported, and every run stops here, until "
            "the account nobody can open it: give that account read, write and search access to "
            "the folder and search access to every folder above it, or give the enquirer an "
            "import folder it can use. Could not open the folder "_s
            + installation.importFolder + u": Permission denied"_s);
        QVERIFY2(told.size() == 1, qPrintable(errors));
        QVERIFY(server.RequestsOf(u"VQ3Enquiry"_s).isEmpty());

        QCOMPARE(::chown(home.constData(), NobodyAccount, NobodyAccount), 0);
        Outputs next;
        QVERIFY2(RunFromCron(installation, next, &AsNobody) == 0, qPrintable(next.errors));
        VerifySentOnce(installation, server);
    }

    // An import file of another account that this one may not read (mode
    // 0600, as a transfer tool with a private umask leaves it), or an import
    // folder it may list but not enter (0744): its enquiries would wait
    // unread while every run said it had no errors, so the run ends with
    // status 1 and one line that names it and the access to give. Once
    // given, the next run sends them once.
    void importFileOrFolderTheAccountCannotRead_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file-0600") << false;
        QTest::newRow("folder-0744") << true;
    }
    void importFileOrFolderTheAccountCannotRead()
    {
        QFETCH(bool, folder);
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        GiveToNobody(installation.folder.Path());
        const QString file = installation.importFolder + u"/VQ3ACME.IMP"_s;
        const QByteArray refused = QFile::encodeName(folder ? installation.importFolder : file);
        QCOMPARE(::chown(refused.constData(), 0, 0), 0);
        QCOMPARE(::chmod(refused.constData(), folder ? 0744 : 0600), 0);

        QStringList lines;
        QCOMPARE(RunAsNobody(installation, lines), 1);
        const QString errors = lines.join(u'\n');
        QVERIFY2(ForeignLines(errors).isEmpty(), qPrintable(errors));
        const QString told =
            folder ? u" F: None of an import folder's files is imported, and every run stops "
                     "here, until the account nobody can open it: give that account read, write "
                     "and search access to the folder and search access to every folder above "
                     "it, or give the enquirer an import folder it can use. Could not enter the "
                     "folder "_s
                         + installation.importFolder + u": Permission denied"_s
                   : u" F: VQ3ACME.IMP cannot be read: it is not imported, and every run stops "
                     "here until the account nobody can read it (it belongs to the account "
                     "root): give that account read access to the file and read, write and "
                     "search access to its folder, or have the file's producer leave it "
                     "readable. File: "_s
                         + file;
        QVERIFY2(lines.filter(told).size() == 1, qPrintable(errors));
        QVERIFY(server.RequestsOf(u"VQ3Enquiry"_s).isEmpty());

        QCOMPARE(::chown(refused.constData(), NobodyAccount, NobodyAccount), 0);
        Outputs next;
        QVERIFY2(RunFromCron(installation, next, &AsNobody) == 0, qPrintable(next.errors));
        VerifySentOnce(installation, server);
        QCOMPARE(installation.Files(installation.importFolder), QStringList());
    }

    // An import file of another account, which this one may read and write
    // but not lease, held open for writing by a program of this account: the
    // run sees the writer among its own processes, names the file as not
    // accessible and leaves it (status 0, nothing sent); once the writer
    // has closed it, the next run sends its enquiries once. No lease proves
    // the file closed, so it stays until it has been quiet for two minutes,
    // and says so; the first run after that puts it away.
    void fileOfAnotherAccountHeldOpenByAWriterItSees()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        GiveToNobody(installation.folder.Path());
        const QString file = installation.importFolder + u"/VQ3ACME.IMP"_s;
        const QByteArray name = QFile::encodeName(file);
        QCOMPARE(::chown(name.constData(), 0, 0), 0);
        QCOMPARE(::chmod(name.constData(), 0666), 0);
        QProcess writer;
        writer.setChildProcessModifier(&AsNobody);
        writer.start(u"/bin/sh"_s, {u"-c"_s, u"exec 3>>\"$0\"; echo open; exec sleep 600"_s, file});
        QVERIFY(writer.waitForReadyRead(EndWithinMilliseconds));

        QStringList lines;
        QCOMPARE(RunAsNobody(installation, lines), 0);
        QVERIFY2(lines.filter(u" W: VQ3ACME.IMP is not accessible and has not been imported "
                              "(could not open with file lock)."_s)
                         .size()
                     == 1,
                 qPrintable(lines.join(u'\n')));
        QVERIFY(server.RequestsOf(u"VQ3Enquiry"_s).isEmpty());
        QCOMPARE(installation.Files(installation.importFolder), QStringList{u"VQ3ACME.IMP"_s});

        writer.kill();
        QVERIFY(writer.waitForFinished(EndWithinMilliseconds));
        Outputs next;
        QVERIFY2(RunFromCron(installation, next, &AsNobody) == 0, qPrintable(next.errors));
        VerifySentOnce(installation, server);
        QVERIFY2(next.errors.contains(u"VQ3ACME.IMP may still be written, so it stays in its "
                                      "folder"_s),
                 qPrintable(next.errors));
        QCOMPARE(installation.Files(installation.importFolder), QStringList{u"VQ3ACME.IMP"_s});

        QProcessEnvironment later;
        later.insert(u"LD_PRELOAD"_s, QString::fromUtf8(QUARN_CLOCK_AHEAD_LIBRARY));
        later.insert(u"QUARN_CLOCK_AHEAD_SECONDS"_s, u"600"_s);
        Outputs quiet;
        QVERIFY2(
            StartAsCronDoes(installation.folder.Path(), {u"/immediate"_s}, quiet, later, &AsNobody)
                == 0,
            qPrintable(quiet.errors));
        VerifySentOnce(installation, server);
        QCOMPARE(installation.Files(installation.importFolder), QStringList());
    }

    // A settings file of another account that this one may not read is
    // not called missing: its path, the system's reason and what to do.
    void settingsFileTheAccountCannotRead()
    {
        QuarnServerDouble server;
        StartAnswering(server);
        Installation installation(server.Address());
        const QString folder = installation.folder.Path();
        GiveToNobody(folder);
        const QString settings = installation.folder.FilePath(u"quarn.INI"_s);
        const QByteArray name = QFile::encodeName(settings);
        QCOMPARE(::chown(name.constData(), 0, 0), 0);
        QCOMPARE(::chmod(name.constData(), 0600), 0);

        QStringList lines;
        QCOMPARE(RunAsNobody(installation, lines), 1);
        QVERIFY2(lines.size() == 1
                     && lines.first().endsWith(
                         u" Quarn: Unable to load the INI file for the program - "_s + settings
                         + u" cannot be read by the account nobody (Permission denied); it "
                           "belongs to the account root. Give the account nobody read and write "
                           "access to it and to the folder "_s
                         + folder + u", or start Quarn as root."_s),
                 qPrintable(lines.join(u'\n')));
        QVERIFY(server.Requests().isEmpty());
    }
};

QUARN_TEST_MAIN(tst_RunsAfterACrash)
#include "tst_RunsAfterACrash.moc"

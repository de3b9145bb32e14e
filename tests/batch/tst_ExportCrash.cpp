#include "ExportFixture.h"
#include "PipeHangGuard.h"
#include "ProcessStopped.h"
#include "SecondsFileSystem.h"
#include "TestMain.h"
#include "batch/DebitStatementExport.h"
#include "batch/VQ7Export.h"
#include "platform/ProgramFolder.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

// The export run is stopped, as a crash or a kill stops it, between each two
// of its steps on a file (written, marks committed, about to take its name,
// linked to its name, ".part" removed, record forgotten), in a process of
// its own (this program, started again with QUARN_EXPORT_CHILD naming the
// export); then whatever may happen to the files while no copy runs happens,
// and a later run goes over the same data. Every row must end in exactly
// one file a collector can take, marked exported, and nothing half-done may
// stay behind; only a file stopped between its link and the commit of it,
// and collected from its name meanwhile, may reach a collector twice, with
// a warning that says so.

namespace {

const char *ChildVariable = "QUARN_EXPORT_CHILD";
const char *StopVariable = "QUARN_EXPORT_STOP_AT";
// The folder that holds the child's export folders, when they are not in
// the program folder.
const char *FoldersVariable = "QUARN_EXPORT_CHILD_FOLDERS";

struct EnquirerFolder
{
    QString id;
    QString name;
    // The export folder's own name.
    QString folder;
};

const QList<EnquirerFolder> &CrashEnquirers()
{
    static const QList<EnquirerFolder> enquirers{{u"AB123"_s, u"Acme Parking"_s, u"acme"_s},
                                                 {u"CD456"_s, u"Zeta Patrols"_s, u"zeta"_s}};
    return enquirers;
}

// The export folder as configured: in the program folder, or in root.
QString ConfiguredFolder(const QString &root, const EnquirerFolder &entry)
{
    return root.isEmpty() ? u"+"_s + entry.folder : root + u'/' + entry.folder;
}

// The child: the run's export step over the program folder's database, as
// the unattended run does it. Exit code 0 for an export without a fatal
// error.
int RunChildExport(const QString &which)
{
    try {
        ApplicationSettings::Instance().Load();
        ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
        Clock::SetNow(ExportFixture::Now);
        auto database = std::make_shared<CDataBase>();
        database->SetConnectionParams(
            ProgramFolderFile(u"Quarn.MDB"_s), QString(), QString(), QString(), QString());
        CurrentDatabase = database;
        CurrentUser = std::make_shared<User>();
        CurrentUser->SetUserName(u"AUTOEXECUTE"_s);
        CurrentUser->SetDataSource(CurrentDatabase);
        const QString root = qEnvironmentVariable(FoldersVariable);
        for (const EnquirerFolder &entry : CrashEnquirers()) {
            auto enquirer = std::make_shared<Enquirer>();
            enquirer->SetEnquirerId(entry.id);
            enquirer->SetName(entry.name);
            enquirer->SetExportFolder(ConfiguredFolder(root, entry));
            CurrentUser->Enquirers()->Add(enquirer);
        }
        AutomaticRun run;
        if (which == "VQ7"_L1)
            ExportVQ7s(run.log, run.results);
        else
            ExportDebs(run.log, run.results);
        for (const QString &line : ExportFixture::LogTexts(run.log, {LogLines::WarningLevel}))
            std::fprintf(stderr, "%s\n", qPrintable(line));
        const QString fatal =
            run.results.FatalVQ7ExportErrorMessage() + run.results.FatalDebExportErrorMessage();
        if (!fatal.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(fatal));
            return 1;
        }
        return 0;
    } catch (...) {
        std::fprintf(stderr, "%s\n", qPrintable(CurrentAppError().Description()));
        return 2;
    }
}

// How a child runs: stopped at the step (none: to its end), paused at the
// step (until the test continues it), with the folders whose writes to the
// disk fail.
struct ChildRun
{
    QString stopAt = {};
    QStringList failingFlush = {};
    QString pauseAt = {};
    // How its first link is refused, after which its writes fail
    // (RefusedLink.cpp); none: not refused.
    QString refusedLink = {};
};

struct ChildEnd
{
    QProcess::ExitStatus status;
    int code;
    QString errors;
};

void StartChild(QProcess &child,
                const QString &folder,
                const QString &root,
                const QString &which,
                const ChildRun &how)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUARN_PROGRAM_FOLDER"_s, folder);
    environment.insert(QString::fromLatin1(ChildVariable), which);
    environment.remove(QString::fromLatin1(FoldersVariable));
    if (!root.isEmpty())
        environment.insert(QString::fromLatin1(FoldersVariable), root);
    environment.remove(QString::fromLatin1(StopVariable));
    if (!how.stopAt.isEmpty())
        environment.insert(QString::fromLatin1(StopVariable), how.stopAt);
    environment.remove(u"QUARN_PAUSE_AT"_s);
    if (!how.pauseAt.isEmpty())
        environment.insert(u"QUARN_PAUSE_AT"_s, how.pauseAt);
    if (!how.failingFlush.isEmpty()) {
        environment.insert(u"LD_PRELOAD"_s, QString::fromUtf8(QUARN_FAILING_FOLDER_FLUSH_LIBRARY));
        environment.insert(u"QUARN_FAILING_FOLDER_FLUSH"_s, how.failingFlush.join(u':'));
    }
    if (!how.refusedLink.isEmpty()) {
        environment.insert(u"LD_PRELOAD"_s, QString::fromUtf8(QUARN_REFUSED_LINK_LIBRARY));
        environment.insert(u"QUARN_REFUSED_LINK"_s, how.refusedLink);
    }
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
}

ChildEnd EndOf(QProcess &child)
{
    child.waitForFinished(-1);
    return {
        child.exitStatus(), child.exitCode(), QString::fromLocal8Bit(child.readAllStandardError())};
}

ChildEnd
RunChild(const QString &folder, const QString &root, const QString &which, const ChildRun &how = {})
{
    QProcess child;
    StartChild(child, folder, root, which, how);
    return EndOf(child);
}

// How the first run goes where it is not stopped.
enum class FirstRun {
    Whole,
    // Its writes of the export folders to the disk fail.
    FolderFlushFails,
    // The records of its files cannot be removed (another client holds
    // the database).
    RecordsStay
};

// What happens to the export folders while no copy of the program runs,
// after the stop.
enum class Then {
    Nothing,
    // A collecting system takes every export file.
    Collected,
    // An administrator's "chmod 0600" of the ".part", a backup tool that
    // reads it and puts its access time back, and a snapshot's hard link
    // to it: its time of change moves, its bytes do not.
    ChmodAtimeAndHardLink,
    // A copy of the ".part", of the same account, put in its place.
    CopiedInItsPlace,
    // Another program renames the ".part" to its export name.
    RenamedToItsName,
    // The next run's writes of the export folders to the disk fail.
    FolderFlushFails,
    // A collector changes a byte of the file at its export name, in place.
    EditedInPlace,
    // A collector takes the file at its export name and leaves a file of
    // its own there (or one stands at that name before the file took it).
    ReplacedAtItsName
};

// How the rows may end: in exactly one file, or in one or two (a file
// stopped between its link and the commit of it, then collected); with a
// file of another program's at an export name.
struct Ending
{
    bool partsMayStay = false;
    bool mayBeTwice = false;
    bool foreignAtName = false;
};

} // namespace

class tst_ExportCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_secondsPlace.isValid());
        const QString mounted = m_secondsPlace.path() + u"/mounted"_s;
        QVERIFY(QDir().mkpath(mounted));
        m_seconds =
            std::make_unique<SecondsFileSystem>(m_secondsPlace.path() + u"/image"_s, mounted);
        if (m_seconds->Mounted())
            m_secondsFolder = mounted;
    }

    void everyRowEndsInExactlyOneFile_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<int>("firstRun");
        QTest::addColumn<int>("then");
        QTest::addColumn<bool>("seconds");
        const QList<QPair<const char *, Then>> thens{
            {"nothing", Then::Nothing},
            {"collected", Then::Collected},
            {"chmod-atime-and-hard-link", Then::ChmodAtimeAndHardLink},
            {"copied-in-its-place", Then::CopiedInItsPlace},
            {"renamed-to-its-name", Then::RenamedToItsName},
            {"folder-flush-fails", Then::FolderFlushFails},
            {"edited-in-place", Then::EditedInPlace},
            {"replaced-at-its-name", Then::ReplacedAtItsName}};
        // "linking": after the commit that it is about to take its name,
        // before the link; "link-made": after the link, before the commit
        // that records it.
        const char *const stops[] = {
            "part-written", "marked", "linking", "link-made", "linked", "part-removed"};
        for (const bool seconds : {false, true}) {
            const char *system = seconds ? "/on-seconds" : "";
            for (const char *which : {"VQ7", "DEB"}) {
                for (const char *step : stops) {
                    for (const auto &[thenName, then] : thens)
                        QTest::addRow("%s/%s/%s%s", which, step, thenName, system)
                            << QString::fromLatin1(which) << QString::fromLatin1(step)
                            << int(FirstRun::Whole) << int(then) << seconds;
                }
                // No crash: once its file took its name, the run cannot
                // write the folder to the disk, or cannot remove the file's
                // record; the file is collected before the next run.
                QTest::addRow("%s/no-stop/folder-flush-failed-then-collected%s", which, system)
                    << QString::fromLatin1(which) << QString() << int(FirstRun::FolderFlushFails)
                    << int(Then::Collected) << seconds;
                QTest::addRow("%s/no-stop/record-stayed-then-collected%s", which, system)
                    << QString::fromLatin1(which) << QString() << int(FirstRun::RecordsStay)
                    << int(Then::Collected) << seconds;
            }
        }
    }

    void everyRowEndsInExactlyOneFile()
    {
        QFETCH(QString, which);
        QFETCH(QString, stopAt);
        QFETCH(int, firstRun);
        QFETCH(int, then);
        QFETCH(bool, seconds);
        if (seconds && m_secondsFolder.isEmpty())
            QSKIP("No file system that keeps times to the second can be mounted here.");
        ExportFixture fixture(RunningMode::Automatic);
        QTemporaryDir onSeconds(m_secondsFolder + u"/export-XXXXXX"_s);
        const QString root = seconds ? onSeconds.path() : QString();
        const QStringList keys = StoreRows(fixture, which, root);
        const QStringList folders = ExportFolders(fixture, root);

        if (static_cast<FirstRun>(firstRun) == FirstRun::RecordsStay)
            fixture.Database().Execute(
                "CREATE TRIGGER held BEFORE DELETE ON PENDING_EXPORT_FILES BEGIN "
                "SELECT RAISE(ABORT, 'held by another client'); END");
        const bool flushFailsFirst = static_cast<FirstRun>(firstRun) == FirstRun::FolderFlushFails;
        const ChildEnd first =
            RunChild(fixture.Path(),
                     root,
                     which,
                     {.stopAt = stopAt, .failingFlush = flushFailsFirst ? folders : QStringList()});
        fixture.Database().Execute("DROP TRIGGER IF EXISTS held");
        if (stopAt.isEmpty())
            QVERIFY2(first.status == QProcess::NormalExit && first.code == 0,
                     qPrintable(first.errors));
        else
            QVERIFY2(
                first.status == QProcess::CrashExit,
                qPrintable(u"the export was not stopped at "_s + stopAt + u": "_s + first.errors));
        QByteArray collected;
        const Then after = static_cast<Then>(then);
        // Links and renames stay on the export folders' file system.
        Follow(after, folders, seconds ? root : fixture.Path(), collected);
        if (QTest::currentTestFailed())
            return;
        const bool flushFails = after == Then::FolderFlushFails;
        const ChildEnd again = RunChild(
            fixture.Path(), root, which, {.failingFlush = flushFails ? folders : QStringList()});
        QVERIFY2(again.status == QProcess::NormalExit && again.code == 0, qPrintable(again.errors));
        // Stopped between its link and the commit of it, a file gone from
        // its name cannot tell whether it was collected or never named: it
        // goes out again, and the log says how a collector can tell.
        const bool undecidable = stopAt == "link-made"_L1
                                 && (after == Then::Collected || after == Then::ReplacedAtItsName);
        if (undecidable)
            QVERIFY2(again.errors.contains(u"A collector may find the rows of "_s + which
                                           + u"1312000.EXP twice: "_s),
                     qPrintable(again.errors));
        // A ".part" whose removal the failing disk held back may stay: no
        // collector takes it.
        const Ending ending{.partsMayStay = flushFails,
                            .mayBeTwice = undecidable,
                            .foreignAtName = after == Then::ReplacedAtItsName};
        CheckRows(fixture, which, keys, folders, collected, ending);
        if (QTest::currentTestFailed())
            return;
        if (flushFails) {
            // What the failing disk held back is finished by the next run,
            // and nothing goes twice.
            const ChildEnd last = RunChild(fixture.Path(), root, which);
            QVERIFY2(last.status == QProcess::NormalExit && last.code == 0,
                     qPrintable(last.errors));
            CheckRows(fixture, which, keys, folders, collected, {});
        }
        QCOMPARE(QueryColumn(*CurrentDatabase, "SELECT FilePath FROM PENDING_EXPORT_FILES"),
                 QStringList());
    }

    void aRefusedLinkLeavesNoRowMarkedInNoFile_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("refusal");
        for (const char *which : {"VQ7", "DEB"}) {
            for (const char *refusal : {"ENOSPC", "EIO", "taken"})
                QTest::addRow("%s/%s", which, refusal)
                    << QString::fromLatin1(which) << QString::fromLatin1(refusal);
        }
    }

    // The first file's link is refused (no space left, a failing disk, or
    // another program's file at its name), and from then on the disk that
    // the database shares fails every write: the run cannot record the
    // refusal, and ends with its error. Its rows are marked and its file
    // stands at its ".part" only: the next run puts that file in place, or,
    // where its name is taken, gives the rows back for a file of its own.
    void aRefusedLinkLeavesNoRowMarkedInNoFile()
    {
        QFETCH(QString, which);
        QFETCH(QString, refusal);
        ExportFixture fixture(RunningMode::Automatic);
        const QStringList keys = StoreRows(fixture, which, QString());
        const QStringList folders = ExportFolders(fixture, QString());
        const ChildEnd refused =
            RunChild(fixture.Path(), QString(), which, {.refusedLink = refusal});
        QVERIFY2(refused.status == QProcess::NormalExit && refused.code != 0,
                 qPrintable(refused.errors));
        QVERIFY(!PartIn(folders.first()).isEmpty());

        const ChildEnd again = RunChild(fixture.Path(), QString(), which);
        QVERIFY2(again.status == QProcess::NormalExit && again.code == 0, qPrintable(again.errors));
        CheckRows(fixture, which, keys, folders, {}, {.foreignAtName = refusal == "taken"_L1});
        QCOMPARE(QueryColumn(*CurrentDatabase, "SELECT FilePath FROM PENDING_EXPORT_FILES"),
                 QStringList());
    }

    void aRecordWithoutItsStepIsFinishedFromItsFile_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<bool>("collected");
        for (const char *which : {"VQ7", "DEB"}) {
            QTest::addRow("%s/at-its-name", which)
                << QString::fromLatin1(which) << u"part-removed"_s << false;
            QTest::addRow("%s/at-its-name-then-collected", which)
                << QString::fromLatin1(which) << u"part-removed"_s << true;
            QTest::addRow("%s/before-its-name", which)
                << QString::fromLatin1(which) << u"marked"_s << false;
        }
    }

    // A record of the version that kept no step (its marks committed) is
    // finished from what its files prove: that version removed the ".part"
    // only once the file stood at its name, so a file at neither name was
    // collected, and one still at its ".part" is put in place.
    void aRecordWithoutItsStepIsFinishedFromItsFile()
    {
        QFETCH(QString, which);
        QFETCH(QString, stopAt);
        QFETCH(bool, collected);
        ExportFixture fixture(RunningMode::Automatic);
        const QStringList keys = StoreRows(fixture, which, QString());
        const QStringList folders = ExportFolders(fixture, QString());
        const ChildEnd stopped = RunChild(fixture.Path(), QString(), which, {.stopAt = stopAt});
        QVERIFY2(stopped.status == QProcess::CrashExit, qPrintable(stopped.errors));
        fixture.Database().Execute("UPDATE PENDING_EXPORT_FILES SET Stage=NULL");
        QByteArray taken;
        if (collected)
            Follow(Then::Collected, folders, fixture.Path(), taken);

        const ChildEnd again = RunChild(fixture.Path(), QString(), which);
        QVERIFY2(again.status == QProcess::NormalExit && again.code == 0, qPrintable(again.errors));
        CheckRows(fixture, which, keys, folders, taken, {});
        QCOMPARE(QueryColumn(*CurrentDatabase, "SELECT FilePath FROM PENDING_EXPORT_FILES"),
                 QStringList());
    }

    void partRenamedToItsNameWhileTheRunWaitsIsInPlace_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("step");
        for (const char *which : {"VQ7", "DEB"}) {
            for (const char *step : {"part-written", "marked"})
                QTest::addRow("%s/%s", which, step)
                    << QString::fromLatin1(which) << QString::fromLatin1(step);
        }
    }

    // While the run stands still at the step (its file closed and on the
    // disk, its rows' marks about to be committed; or committed, the file
    // about to take its name), another program renames the ".part" to its
    // export name: that is the very file the run wrote, in place, and the
    // run ends without an error and without a second file of its rows.
    void partRenamedToItsNameWhileTheRunWaitsIsInPlace()
    {
        QFETCH(QString, which);
        QFETCH(QString, step);
        ExportFixture fixture(RunningMode::Automatic);
        const QStringList keys = StoreRows(fixture, which, QString());
        const QStringList folders = ExportFolders(fixture, QString());
        QProcess child;
        StartChild(child, fixture.Path(), QString(), which, {.pauseAt = step});
        // It waits at the step once for each enquirer: the first file is
        // renamed.
        const qint64 process = child.processId();
        for (bool renamed = false;;) {
            QTRY_VERIFY_WITH_TIMEOUT(
                ProcessStopped(process) || child.state() == QProcess::NotRunning, 60000);
            if (child.state() == QProcess::NotRunning)
                break;
            if (!renamed) {
                const QString part = PartIn(folders.first());
                QVERIFY(!part.isEmpty());
                QCOMPARE(::rename(QFile::encodeName(part).constData(),
                                  QFile::encodeName(part.chopped(5)).constData()),
                         0);
                renamed = true;
            }
            QCOMPARE(::kill(pid_t(process), SIGCONT), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!ProcessStopped(process), 60000);
        }
        const ChildEnd end = EndOf(child);
        QVERIFY2(end.status == QProcess::NormalExit && end.code == 0, qPrintable(end.errors));
        CheckRows(fixture, which, keys, folders, {}, {});
        QCOMPARE(QDir(folders.first()).entryList(QDir::Files),
                 QStringList(which + u"1312000.EXP"_s));
        QCOMPARE(QueryColumn(*CurrentDatabase, "SELECT FilePath FROM PENDING_EXPORT_FILES"),
                 QStringList());
    }

    void rowsChangedOnceWrittenWaitForTheNextFile_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("changed");
        for (const char *which : {"VQ7", "DEB"}) {
            QTest::addRow("%s/a-written-row-changed", which) << QString::fromLatin1(which) << true;
            QTest::addRow("%s/a-row-added", which) << QString::fromLatin1(which) << false;
        }
    }

    // Another computer changes a row whose line the run has written, or adds
    // a row to export, after the rows the file holds were recorded and
    // before their marks: only rows as they were written are marked. A
    // changed one fails the file, which goes, and every row of it waits for
    // the next file, which holds the change; a row added goes with the next
    // file.
    void rowsChangedOnceWrittenWaitForTheNextFile()
    {
        QFETCH(QString, which);
        QFETCH(bool, changed);
        ExportFixture fixture(RunningMode::Automatic);
        QStringList keys = StoreRows(fixture, which, QString());
        const QStringList folders = ExportFolders(fixture, QString());
        const bool responses = which == "VQ7"_L1;
        QProcess child;
        StartChild(child, fixture.Path(), QString(), which, {.pauseAt = u"part-written"_s});
        const qint64 process = child.processId();
        for (bool acted = false;;) {
            QTRY_VERIFY_WITH_TIMEOUT(
                ProcessStopped(process) || child.state() == QProcess::NotRunning, 60000);
            if (child.state() == QProcess::NotRunning)
                break;
            if (!acted && changed) {
                fixture.Database().Execute(
                    responses ? Sql("UPDATE VQ7_Responses SET Make='CHANGED', "
                                    "TmStamp='20261213:140531000' WHERE VRM='A1'")
                              : Sql("UPDATE Debit_Statements SET TP_Bank_Account_Name='CHANGED', "
                                    "TmStamp='20261213:140531000' WHERE DEBSTA_Reference='A1'"));
            } else if (!acted) {
                StoreRow(fixture, which, CrashEnquirers().first().id, u"A4"_s);
                keys << u"A4"_s;
            }
            acted = true;
            QCOMPARE(::kill(pid_t(process), SIGCONT), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!ProcessStopped(process), 60000);
        }
        const ChildEnd end = EndOf(child);
        QCOMPARE(end.status, QProcess::NormalExit);
        QVERIFY2(changed ? end.code != 0 : end.code == 0, qPrintable(end.errors));
        if (changed) {
            QCOMPARE(ExportFixture::FolderFiles(folders.first()).size(), 0);
            QVERIFY2(end.errors.contains(u"Concurrency"_s), qPrintable(end.errors));
        }

        const ChildEnd again = RunChild(fixture.Path(), QString(), which);
        QVERIFY2(again.status == QProcess::NormalExit && again.code == 0, qPrintable(again.errors));
        CheckRows(fixture, which, keys, folders, {}, {});
        if (changed) {
            const auto files = ExportFixture::FolderFiles(folders.first());
            QCOMPARE(files.size(), 1);
            QVERIFY(files.first().contains("CHANGED"));
        }
        QCOMPARE(QueryColumn(*CurrentDatabase, "SELECT FilePath FROM PENDING_EXPORT_FILES"),
                 QStringList());
    }

    void afterACrashOnlyTheProgramsOwnFileGoesInPlace_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("meanwhile");
        for (const char *which : {"VQ7", "DEB"}) {
            for (const char *meanwhile : {"replaced-by-another-file",
                                          "replaced-by-another-accounts-copy",
                                          "replaced-by-a-pipe",
                                          "removed"}) {
                const QByteArray name = QByteArray(which) + '/' + meanwhile;
                QTest::newRow(name.constData())
                    << QString::fromLatin1(which) << QString::fromLatin1(meanwhile);
            }
        }
    }

    // Stopped after the rows of its first file were marked, before that file
    // took its name; while no copy of the program runs, the written file at
    // its temporary name is replaced (by another file, a copy of another
    // account's, a pipe) or removed. No descriptor is left to know the file
    // by: the next run puts in place only the file the program wrote (its
    // bytes and its owner), and gives the rows back when it is not there.
    void afterACrashOnlyTheProgramsOwnFileGoesInPlace()
    {
        QFETCH(QString, which);
        QFETCH(QString, meanwhile);
        if (meanwhile == "replaced-by-another-accounts-copy"_L1 && ::geteuid() != 0)
            QSKIP("Only root gives a file to another account.");
        ExportFixture fixture(RunningMode::Automatic);
        const QStringList keys = StoreRows(fixture, which, QString());
        const QStringList folders = ExportFolders(fixture, QString());
        const ChildEnd stopped =
            RunChild(fixture.Path(), QString(), which, {.stopAt = u"marked"_s});
        QVERIFY2(stopped.status == QProcess::CrashExit, qPrintable(stopped.errors));

        const QString part = PartIn(folders.first());
        QVERIFY(!part.isEmpty());
        const QByteArray partName = QFile::encodeName(part);
        const QByteArray aside = QFile::encodeName(fixture.Path() + u"/aside"_s);
        if (meanwhile == "replaced-by-another-file"_L1) {
            WriteFileContents(QFile::decodeName(aside), "ANOTHER PROGRAM'S FILE\r\n");
            QCOMPARE(::rename(aside.constData(), partName.constData()), 0);
        } else if (meanwhile == "replaced-by-another-accounts-copy"_L1) {
            // The very bytes written, in a file of another account's.
            WriteFileContents(QFile::decodeName(aside), FileContents(part));
            QCOMPARE(::chown(aside.constData(), 65534, 65534), 0);
            QCOMPARE(::rename(aside.constData(), partName.constData()), 0);
        } else if (meanwhile == "replaced-by-a-pipe"_L1) {
            QCOMPARE(::mkfifo(aside.constData(), 0666), 0);
            QCOMPARE(::rename(aside.constData(), partName.constData()), 0);
        } else {
            QCOMPARE(::unlink(partName.constData()), 0);
        }
        const PipeHangGuard guard(part);
        const ChildEnd again = RunChild(fixture.Path(), QString(), which);
        QVERIFY2(!guard.Hung(), "the export waited on the named pipe");
        QVERIFY2(again.status == QProcess::NormalExit && again.code == 0, qPrintable(again.errors));
        CheckRows(fixture, which, keys, folders, {}, {});
        QCOMPARE(QueryColumn(*CurrentDatabase, "SELECT FilePath FROM PENDING_EXPORT_FILES"),
                 QStringList());
    }

private:
    // Three rows for each enquirer, whose export folders are in root (none:
    // in the program folder); their keys.
    static QStringList StoreRows(ExportFixture &fixture, const QString &which, const QString &root)
    {
        QStringList keys;
        for (const EnquirerFolder &entry : CrashEnquirers()) {
            fixture.AddEnquirer(entry.id, entry.name, ConfiguredFolder(root, entry));
            if (!root.isEmpty())
                QDir(root).mkpath(entry.folder);
            for (int number = 1; number <= 3; ++number) {
                const QString key = entry.id.left(1) + QString::number(number);
                keys << key;
                StoreRow(fixture, which, entry.id, key);
            }
        }
        return keys;
    }

    static void StoreRow(ExportFixture &fixture,
                         const QString &which,
                         const QString &enquirerId,
                         const QString &key)
    {
        if (which == "VQ7"_L1) {
            auto response = std::make_shared<VQ7>();
            response->SetVRM(key);
            response->SetEnquiryReference(u"REF-"_s + key);
            response->SetEnquirerId(enquirerId);
            response->SetControlReference(1);
            fixture.Store(response);
            return;
        }
        auto statement = std::make_shared<DebitStatement>();
        statement->SetDEBSTAReference(key);
        statement->SetEnquirerId(enquirerId);
        statement->SetTransactionDate(QDate(2026, 12, 5));
        statement->SetWhenReceived(QDateTime(QDate(2026, 12, 5), QTime(7, 0)));
        fixture.Store(statement);
    }

    static QStringList ExportFolders(const ExportFixture &fixture, const QString &root)
    {
        QStringList folders;
        for (const EnquirerFolder &entry : CrashEnquirers())
            folders << (root.isEmpty() ? fixture.FolderPath(u"+"_s + entry.folder)
                                       : root + u'/' + entry.folder);
        return folders;
    }

    // The ".part" in the folder; none when there is none.
    static QString PartIn(const QString &folder)
    {
        const QStringList parts = QDir(folder).entryList({u"*.part"_s}, QDir::Files);
        return parts.isEmpty() ? QString() : folder + u'/' + parts.first();
    }

    // Does to the export folders what the row says; collected gets the
    // bytes of every export file a collector takes. aside is a folder of
    // the test's own.
    static void
    Follow(Then then, const QStringList &folders, const QString &aside, QByteArray &collected)
    {
        const QString part = PartIn(folders.first());
        const QByteArray partName = QFile::encodeName(part);
        switch (then) {
        case Then::Nothing:
        case Then::FolderFlushFails:
            return;
        case Then::Collected:
            for (const QString &folder : folders) {
                const QStringList names = QDir(folder).entryList({u"*.EXP"_s}, QDir::Files);
                for (const QString &name : names) {
                    collected += FileContents(folder + u'/' + name);
                    QVERIFY(QFile::remove(folder + u'/' + name));
                }
            }
            return;
        case Then::ChmodAtimeAndHardLink: {
            // After the ".part" was removed there is nothing of it to
            // change, copy or rename.
            if (part.isEmpty())
                return;
            struct stat before
            {};
            QCOMPARE(::stat(partName.constData(), &before), 0);
            QCOMPARE(::chmod(partName.constData(), 0600), 0);
            (void)FileContents(part);
            const struct timespec times[2] = {before.st_atim, {0, UTIME_OMIT}};
            QCOMPARE(::utimensat(AT_FDCWD, partName.constData(), times, 0), 0);
            QVERIFY(QDir().mkpath(aside + u"/snapshot"_s));
            const QString snapshot = aside + u"/snapshot/"_s + QFileInfo(part).fileName();
            QCOMPARE(::link(partName.constData(), QFile::encodeName(snapshot).constData()), 0);
            return;
        }
        case Then::CopiedInItsPlace: {
            if (part.isEmpty())
                return;
            const QString copy = aside + u"/copy"_s;
            WriteFileContents(copy, FileContents(part));
            QCOMPARE(::rename(QFile::encodeName(copy).constData(), partName.constData()), 0);
            return;
        }
        case Then::RenamedToItsName:
            if (part.isEmpty())
                return;
            QCOMPARE(::rename(partName.constData(), QFile::encodeName(part.chopped(5)).constData()),
                     0);
            return;
        case Then::EditedInPlace: {
            const QStringList names = QDir(folders.first()).entryList({u"*.EXP"_s}, QDir::Files);
            if (names.isEmpty())
                return;
            // A byte of the first line past its key, through the name.
            const int file = ::open(QFile::encodeName(folders.first() + u'/' + names.first()),
                                    O_WRONLY | O_CLOEXEC);
            QVERIFY(file >= 0);
            QCOMPARE(::pwrite(file, "*", 1, 40), ssize_t(1));
            ::close(file);
            return;
        }
        case Then::ReplacedAtItsName: {
            const QStringList names = QDir(folders.first()).entryList({u"*.EXP"_s}, QDir::Files);
            QString name;
            if (!names.isEmpty()) {
                name = folders.first() + u'/' + names.first();
                collected += FileContents(name);
                QVERIFY(QFile::remove(name));
            } else if (!part.isEmpty()) {
                name = part.chopped(5);
            } else {
                return;
            }
            WriteFileContents(name, "ANOTHER PROGRAM'S FILE\r\n");
            return;
        }
        }
    }

    // Every row in exactly one file a collector can take (those at their
    // names in the export folders, and those collected), or in one or two
    // where the ending allows it, marked exported; nothing but export files
    // in the folders (and, where the ending allows them, the ".part" of one
    // and another program's file at an export name, which holds no row).
    static void CheckRows(ExportFixture &fixture,
                          const QString &which,
                          const QStringList &keys,
                          const QStringList &folders,
                          const QByteArray &collected,
                          const Ending &ending)
    {
        const bool responses = which == "VQ7"_L1;
        const int keyWidth = responses ? 7 : 35;
        QMap<QString, int> seen;
        for (const QString &key : ExportFixture::LineKeys(collected, keyWidth))
            ++seen[key];
        for (const QString &folder : folders) {
            const auto files = ExportFixture::FolderFiles(folder);
            for (auto file = files.cbegin(); file != files.cend(); ++file) {
                if (ending.partsMayStay && file.key().endsWith(".EXP.part"_L1))
                    continue;
                QVERIFY2(file.key().startsWith(which) && file.key().endsWith(".EXP"_L1),
                         qPrintable(file.key()));
                if (ending.foreignAtName && file.value() == "ANOTHER PROGRAM'S FILE\r\n")
                    continue;
                QVERIFY2(!file.value().contains("ANOTHER PROGRAM"), qPrintable(file.key()));
                for (const QString &key : ExportFixture::LineKeys(file.value(), keyWidth))
                    ++seen[key];
            }
        }
        for (const QString &key : keys)
            QVERIFY2(
                seen.value(key) == 1 || (ending.mayBeTwice && seen.value(key) == 2),
                qPrintable(key + u" is in "_s + QString::number(seen.value(key)) + u" files"_s));
        QCOMPARE(seen.size(), keys.size());
        const QStringList marks =
            responses ? fixture.ExportedMarks("VQ7_Responses", "VRM")
                      : fixture.ExportedMarks("Debit_Statements", "DEBSTA_Reference");
        for (const QString &mark : marks)
            QVERIFY2(mark.endsWith(":2026-12-13"_L1), qPrintable(mark));
    }

    // A file system that keeps times to the second, when one can be mounted.
    QTemporaryDir m_secondsPlace;
    std::unique_ptr<SecondsFileSystem> m_seconds;
    QString m_secondsFolder;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QUARN_TEST_SETUP();
    if (qEnvironmentVariableIsSet(ChildVariable))
        return RunChildExport(qEnvironmentVariable(ChildVariable));
    tst_ExportCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ExportCrash.moc"

#include "FileContents.h"
#include "FolderWatcher.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "store/CDataBase.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

struct Ran
{
    int exitCode = -1;
    QString output;
    QString errors;
};

// The folder tool run to its end in the working folder given.
Ran Prepare(const QStringList &arguments, const QString &workingFolder)
{
    QProcess tool;
    tool.setWorkingDirectory(workingFolder);
    tool.start(QStringLiteral(QUARN_PREPARE_FOLDER), arguments);
    Ran ran;
    if (!tool.waitForFinished(180000))
        return ran;
    ran.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    ran.output = QString::fromUtf8(tool.readAllStandardOutput());
    ran.errors = QString::fromUtf8(tool.readAllStandardError());
    return ran;
}

mode_t ModeOf(const QString &path)
{
    struct stat status
    {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// The file of that name in the folder, whatever the case of its name; empty
// when there is none.
QString FileAnyCase(const QString &folder, const QString &name)
{
    const QStringList found = QDir(folder).entryList({name}, QDir::Files);
    return found.isEmpty() ? QString() : QDir(folder).filePath(found.first());
}

// The program run to its end in the folder, its keyboard and mouse scripted,
// its questions given their default answers.
Ran RunProgram(const QString &folder, const QByteArray &script)
{
    const QString scriptFile = QDir(folder).filePath(u"input.script"_s);
    WriteFileContents(scriptFile, script);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUARN_PROGRAM_FOLDER"_s, folder);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
    environment.insert(u"QUARN_INPUT_SCRIPT"_s, scriptFile);
    // No predecessor is installed, wherever this test runs.
    environment.insert(u"QUARN_PREDECESSOR_FOLDER"_s, folder + u"/TORV_OXA_2007"_s);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUARN_EXECUTABLE), QStringList());
    program.closeWriteChannel();
    Ran ran;
    if (!program.waitForFinished(180000)) {
        program.kill();
        program.waitForFinished();
    }
    ran.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    ran.output = QString::fromUtf8(program.readAllStandardOutput());
    ran.errors = QString::fromUtf8(program.readAllStandardError());
    return ran;
}

QStringList Boxes(const Ran &ran)
{
    QStringList boxes;
    const QStringList lines = ran.output.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(u"MessageBox "_s))
            boxes << line.section(u": "_s, 1).section(u"\\r"_s, 0, 0);
    }
    return boxes;
}

QVariant Stored(const QString &folder, const Sql &query)
{
    CDataBase database;
    database.SetConnectionParams(
        FileAnyCase(folder, u"quarn.mdb"_s), QString(), QString(), QString(), QString());
    return QueryValue(database, query);
}

// An account other than the one running the tests (nobody).
constexpr uid_t OtherAccount = 65534;

// Another account that watches a folder it may write and, the moment the
// tool makes a folder there, moves that folder aside and puts a link to a
// folder of its choosing at its name.
FolderWatcher SwapMadeFolder(const QString &parent, const QString &name, const QString &target)
{
    return FolderWatcher(
        parent,
        IN_CREATE,
        [path = QFile::encodeName(parent + u'/' + name), to = QFile::encodeName(target)] {
            return ::rename(path.constData(), (path + ".moved").constData()) == 0
                   && ::symlink(to.constData(), path.constData()) == 0;
        });
}

QStringList EntriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Another account that watches the folder it may rename and, the moment the
// tool makes a file there whose name begins with the given text, moves the
// folder aside and puts a link to a folder of its choosing at its name.
FolderWatcher SwapAtFileMade(const QString &folder, const QString &begins, const QString &target)
{
    return FolderWatcher(folder,
                         IN_CREATE,
                         QFile::encodeName(begins),
                         [path = QFile::encodeName(folder), to = QFile::encodeName(target)] {
                             return ::rename(path.constData(), (path + ".moved").constData()) == 0
                                    && ::symlink(to.constData(), path.constData()) == 0;
                         });
}

// What a folder holds: each entry's name with its contents.
QMap<QString, QByteArray> Held(const QString &folder)
{
    QMap<QString, QByteArray> held;
    for (const QString &name : EntriesOf(folder))
        held.insert(name, FileContents(QDir(folder).filePath(name)));
    return held;
}

// An administrator's copies of a file, by the names people give them.
const QStringList CopyNames = {
    u".original"_s, u".previous"_s, u".backup01"_s, u".bak"_s, u"~"_s, u".20261216"_s};

const QByteArray LogOnAsAdmin = "frmLogon.txtPartyCode=Admin\n"
                                "frmLogon.txtPassword=QuarnAdmin1\n"
                                "frmLogon.cmdOK\n";

} // namespace

class tst_PrepareProgramFolder : public QObject
{
    Q_OBJECT

private slots:
    // Asked for help the tool says how to call it; an option it does not
    // know, or no folder, is refused: none becomes a folder's name.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("help") << QStringList{u"--help"_s} << 0
                              << u"usage: quarn-prepare-folder [--setup-complete] <folder>"_s;
        QTest::newRow("help-with-folder")
            << QStringList{u"run"_s, u"--help"_s} << 0 << u"usage: quarn-prepare-folder"_s;
        QTest::newRow("unknown-option") << QStringList{u"--setup"_s, u"run"_s} << 2
                                        << u"quarn-prepare-folder: unknown option --setup"_s;
        QTest::newRow("no-folder")
            << QStringList{u"--setup-complete"_s} << 2 << u"usage: quarn-prepare-folder"_s;
        QTest::newRow("two-folders")
            << QStringList{u"run"_s, u"other"_s} << 2 << u"usage: quarn-prepare-folder"_s;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QTemporaryDir working;
        const Ran ran = Prepare(arguments, working.path());
        QCOMPARE(ran.exitCode, exitCode);
        QVERIFY2((exitCode == 0 ? ran.output : ran.errors).startsWith(said),
                 qPrintable(ran.output + ran.errors));
        QCOMPARE(QDir(working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Whoever could write in the program folder could replace the database
    // or the settings file: the folder the tool makes, and the folders above
    // it that it makes, are writable by their owner only, whatever the
    // umask; a folder that others could write loses that right.
    void folderIsWritableByItsOwnerOnly()
    {
        QTemporaryDir top;
        const QString open = top.filePath(u"open"_s);
        QVERIFY(QDir().mkdir(open));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
        const mode_t previous = ::umask(0);
        const auto restore = qScopeGuard([previous] { ::umask(previous); });
        const QString made = top.filePath(u"srv/quarn/run"_s);
        for (const QString &folder : {made, open}) {
            const Ran ran = Prepare({folder}, top.path());
            QVERIFY2(ran.exitCode == 0, qPrintable(ran.errors));
        }
        for (const QString &folder :
             {top.filePath(u"srv"_s), top.filePath(u"srv/quarn"_s), made, open})
            QCOMPARE(ModeOf(folder), mode_t{0755});
        for (const QString &folder : {made, open}) {
            const QStringList files = QDir(folder).entryList(QDir::Files);
            QCOMPARE(files.size(), 3);
            for (const QString &file : files)
                QVERIFY2((ModeOf(QDir(folder).filePath(file)) & 0022) == 0, qPrintable(file));
        }
    }

    // An existing folder loses only the write rights of group and others:
    // its set-group-ID bit, on which a shared folder's group relies, and its
    // sticky bit stay. A link given as the folder, or met on its way, is
    // refused and nothing is changed, neither where it points nor beside it.
    void specialBitsStayAndLinksAreRefused_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("left");
        // The folder above is writable by every account, as /tmp is, so a
        // link in it may be anybody's.
        QTest::newRow("set-group-id") << u"folder"_s << 02775 << 01777 << 0 << 02755;
        QTest::newRow("sticky") << u"folder"_s << 01777 << 01777 << 0 << 01755;
        QTest::newRow("link-as-the-folder") << u"link"_s << 01777 << 01777 << 2 << 01777;
        QTest::newRow("link-on-the-way") << u"link/run"_s << 02775 << 01777 << 2 << 02775;
        // Only the owner writes the folder above: the link is the
        // administrator's own and leads to where the folder is made.
        QTest::newRow("own-link-on-the-way") << u"link/run"_s << 02775 << 0700 << 0 << 02775;
    }
    void specialBitsStayAndLinksAreRefused()
    {
        QFETCH(QString, given);
        QFETCH(int, found);
        QFETCH(int, top);
        QFETCH(int, exitCode);
        QFETCH(int, left);
        QTemporaryDir above;
        QTemporaryDir outside;
        const QString folder = above.filePath(u"folder"_s);
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QFile::link(outside.path(), above.filePath(u"link"_s)));
        for (const QString &path : {folder, outside.path()})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(found)), 0);
        QCOMPARE(::chmod(QFile::encodeName(above.path()).constData(), mode_t(top)), 0);

        const Ran ran = Prepare({above.filePath(given)}, above.path());
        QVERIFY2(ran.exitCode == exitCode, qPrintable(ran.errors));
        if (exitCode == 0) {
            const QString prepared = given == u"folder"_s ? folder : outside.filePath(u"run"_s);
            QCOMPARE(ModeOf(given == u"folder"_s ? folder : outside.path()), mode_t(left));
            QCOMPARE(QDir(prepared).entryList(QDir::Files).size(), 3);
            return;
        }
        QVERIFY2(ran.errors.contains(above.filePath(u"link"_s) + u" is a symbolic link"_s),
                 qPrintable(ran.errors));
        QCOMPARE(ModeOf(outside.path()), mode_t(left));
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(QDir(above.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{u"folder"_s, u"link"_s}));
    }

    // Another account that may write the folder above swaps the folder the
    // tool has just made for a link to a folder only root may enter: the
    // tool is refused (status 2, saying why) and writes nothing there, nor
    // changes its mode.
    void folderSwappedForALinkWhileMade()
    {
        QTemporaryDir top;
        const QString parent = top.filePath(u"shared"_s);
        const QString secret = top.filePath(u"secret"_s);
        for (const QString &folder : {parent, secret})
            QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chmod(QFile::encodeName(parent).constData(), 0777), 0);
        QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0700), 0);
        Ran ran;
        {
            const FolderWatcher swapper = SwapMadeFolder(parent, u"run"_s, secret);
            ran = Prepare({parent + u"/run"_s}, top.path());
            QVERIFY(swapper.Acted());
        }
        QCOMPARE(ran.exitCode, 2);
        QVERIFY2(ran.errors.contains(parent + u"/run was replaced"_s), qPrintable(ran.errors));
        QCOMPARE(ModeOf(secret), mode_t{0700});
        QCOMPARE(EntriesOf(secret), QStringList());
        QCOMPARE(EntriesOf(parent), (QStringList{u"run"_s, u"run.moved"_s}));
        // What the tool wrote went into the folder it made, wherever that
        // was moved, and nothing temporary stayed.
        for (const QString &name : EntriesOf(parent + u"/run.moved"_s))
            QVERIFY2(!name.contains(u".INI."_s), qPrintable(name));
    }

    // Run as root on a folder inside another account's folder, the tool
    // makes nothing by a path that account can point elsewhere: swapped for
    // a link to a folder only root may enter the moment the tool makes any
    // file, the folder named is refused (status 2, saying why), the files
    // went into the folder the tool holds, wherever it was moved, and the
    // folder behind the link is as it was. SQLite, which makes and removes
    // its journal by the folder's path, is never given a file there: no
    // journal is ever made in the folder for the swap to follow.
    void folderSwappedAtEachFileMade_data()
    {
        QTest::addColumn<QString>("begins");
        QTest::addColumn<bool>("databaseFound");
        QTest::addColumn<bool>("made");
        QTest::newRow("settings") << u"quarn.INI"_s << false << true;
        QTest::newRow("database") << u"Quarn.MDB"_s << false << true;
        QTest::newRow("information") << u"IMPORTANT_INFORMATION"_s << false << true;
        QTest::newRow("database-marked-set-up") << u"Quarn.MDB"_s << true << true;
        QTest::newRow("journal") << u"Quarn.MDB-journal"_s << false << false;
        QTest::newRow("journal-of-the-marking") << u"Quarn.MDB-journal"_s << true << false;
    }
    void folderSwappedAtEachFileMade()
    {
        QFETCH(QString, begins);
        QFETCH(bool, databaseFound);
        QFETCH(bool, made);
        QTemporaryDir top;
        const QString theirs = top.filePath(u"theirs"_s);
        const QString folder = theirs + u"/prog"_s;
        const QString secret = top.filePath(u"secret"_s);
        for (const QString &path : {theirs, folder, secret})
            QVERIFY(QDir().mkdir(path));
        QCOMPARE(::chmod(QFile::encodeName(theirs).constData(), 0755), 0);
        QCOMPARE(::chown(QFile::encodeName(theirs).constData(), OtherAccount, OtherAccount), 0);
        QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0700), 0);
        {
            FreshDatabase rootsOwn;
            QVERIFY(QFile::copy(rootsOwn.Path(), secret + u"/Quarn.MDB"_s));
            if (databaseFound)
                QVERIFY(QFile::copy(rootsOwn.Path(), folder + u"/Quarn.MDB"_s));
        }
        WriteFileContents(secret + u"/Quarn.MDB-journal"_s, "root's own");
        WriteFileContents(secret + u"/quarn.INI"_s, "[root's own]\r\n");
        WriteFileContents(secret + u"/IMPORTANT_INFORMATION.html"_s, "root's own");
        const QMap<QString, QByteArray> before = Held(secret);

        Ran ran;
        bool swapped = false;
        {
            const FolderWatcher swapper = SwapAtFileMade(folder, begins, secret);
            ran = Prepare({u"--setup-complete"_s, folder}, top.path());
            swapped = swapper.Acted();
        }
        QCOMPARE(ModeOf(secret), mode_t{0700});
        QCOMPARE(Held(secret), before);
        QCOMPARE(swapped, made);
        const QString prepared = made ? folder + u".moved"_s : folder;
        QCOMPARE(EntriesOf(prepared),
                 (QStringList{u"IMPORTANT_INFORMATION.html"_s, u"Quarn.MDB"_s, u"quarn.INI"_s}));
        QCOMPARE(Stored(prepared, "SELECT SetupComplete FROM System_Parameters").toInt(), 1);
        if (!made) {
            QVERIFY2(ran.exitCode == 0, qPrintable(ran.errors));
            return;
        }
        QCOMPARE(ran.exitCode, 2);
        QVERIFY2(
            ran.errors.contains(folder + u" was replaced by another entry while it was prepared"_s),
            qPrintable(ran.errors));
    }

    // A link on the folder's way is followed only where the folder holding
    // it is root's or the tool's account's and no other account writes it:
    // a link in a folder another account owns is refused, also where the
    // administrator's own link leads into that folder.
    void anotherAccountsLinkIsRefused_data()
    {
        QTest::addColumn<QString>("given");
        QTest::newRow("in-its-own-folder") << u"theirs/link/run"_s;
        QTest::newRow("behind-the-administrators-link") << u"mine/own/link/run"_s;
    }
    void anotherAccountsLinkIsRefused()
    {
        QFETCH(QString, given);
        QTemporaryDir top;
        const QString theirs = top.filePath(u"theirs"_s);
        const QString mine = top.filePath(u"mine"_s);
        const QString outside = top.filePath(u"outside"_s);
        for (const QString &folder : {theirs, mine, outside})
            QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chmod(QFile::encodeName(mine).constData(), 0700), 0);
        QCOMPARE(::chmod(QFile::encodeName(outside).constData(), 0700), 0);
        QVERIFY(QFile::link(outside, theirs + u"/link"_s));
        QVERIFY(QFile::link(theirs, mine + u"/own"_s));
        QCOMPARE(::chmod(QFile::encodeName(theirs).constData(), 0755), 0);
        QCOMPARE(::lchown(QFile::encodeName(theirs + u"/link"_s).constData(),
                          OtherAccount,
                          OtherAccount),
                 0);
        QCOMPARE(::chown(QFile::encodeName(theirs).constData(), OtherAccount, OtherAccount), 0);

        const Ran ran = Prepare({top.filePath(given)}, top.path());
        QCOMPARE(ran.exitCode, 2);
        QVERIFY2(ran.errors.contains(theirs
                                     + u"/link is a symbolic link in a folder that another "
                                       "account owns or may write"_s),
                 qPrintable(ran.errors));
        QCOMPARE(ModeOf(outside), mode_t{0700});
        QCOMPARE(EntriesOf(outside), QStringList());
        QCOMPARE(EntriesOf(theirs), QStringList{u"link"_s});
    }

    // A folder the tool prepares starts as an installation does: the first
    // start in test mode keeps copies of the database and the settings file,
    // and leaving test mode puts them back, so that what was collected in
    // test mode goes and the next start is a fresh installation in live use.
    // An administrator's copies beside every file that the tool, the first
    // start and the settings' save write whole stay as they were, byte for
    // byte; what a write of the program's own stopped before its rename left
    // goes with the next write of that name.
    void leavingTestModePutsTheCopiesBack()
    {
        QTemporaryDir top;
        const QString folder = top.filePath(u"run"_s);
        QVERIFY(QDir().mkdir(folder));
        for (const QString &written : {u"quarn.INI"_s,
                                       u"Quarn.MDB"_s,
                                       u"IMPORTANT_INFORMATION.html"_s,
                                       u"QUARN.INI.vg"_s,
                                       u"QUARN.MDB.vg.MDB"_s,
                                       u"QUARN.vg.leaving"_s}) {
            for (const QString &copy : CopyNames)
                WriteFileContents(QDir(folder).filePath(written + copy),
                                  "the administrator's " + (written + copy).toUtf8());
        }
        const QMap<QString, QByteArray> copies = Held(folder);
        const QString leftover = u".~quarn-unfinished~00000000000000aa"_s;
        for (const QString &written : {u"quarn.INI"_s, u"Quarn.MDB"_s})
            WriteFileContents(QDir(folder).filePath(written + leftover), "a stopped write");
        QVERIFY(Prepare({u"--setup-complete"_s, folder}, top.path()).exitCode == 0);
        const QByteArray installedSettings = FileContents(FileAnyCase(folder, u"quarn.ini"_s));

        Ran ran = RunProgram(folder,
                             LogOnAsAdmin
                                 + "frmMenu.cmdExit\n"
                                   "frmShutDownMode.cmdOk\n");
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.output + ran.errors));
        // Marked set up by the tool, the installation is not one to take a
        // predecessor over into: its first start settles that, and with no
        // predecessor installed has nothing to say about one.
        QCOMPARE(Boxes(ran), QStringList());
        QVERIFY(!ran.output.contains(u"not taken over"_s));
        QVERIFY(FileContents(FileAnyCase(folder, u"quarn.ini"_s)).contains("V2UpgradeResult=1"));
        QVERIFY(!FileAnyCase(folder, u"quarn.mdb.vg.mdb"_s).isEmpty());
        QCOMPARE(FileContents(FileAnyCase(folder, u"quarn.ini.vg"_s)), installedSettings);
        QCOMPARE(Stored(folder, "SELECT RunningInTestMode FROM System_Parameters").toInt(), 1);

        // What test use collected.
        {
            CDataBase database;
            database.SetConnectionParams(
                FileAnyCase(folder, u"quarn.mdb"_s), QString(), QString(), QString(), QString());
            database.Execute(
                "INSERT INTO VQ3_Enquiries (VQ3ID, VRM, Date_Of_Event, When_Entered, "
                "Date_Of_Enquiry, Enquiry_Reference, EnquirerId, EnquirerName, EnquiryCode, "
                "Response_Received, IsTest, TmStamp) VALUES ('TEST0001', 'AB12CDE', "
                "'2026-12-01 00:00:00', '2026-12-02 09:00:00', '2026-12-02 00:00:00', 'PCN1', "
                "'AB123', 'Acme Parking', '01PK', 0, 1, 'T1')");
        }

        ran = RunProgram(folder,
                         LogOnAsAdmin
                             + "frmMenu.cmdMaint\n"
                               "frmParameters.sstParameters=Quarn Client\n"
                               "frmParameters.txtPartyName=Acme Parking\n"
                               "frmParameters.cboRunMode=NO\n"
                               "frmParameters.cmdOk\n");
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.output + ran.errors));
        QCOMPARE(Boxes(ran),
                 QStringList({u"You are about to come out of the installation test mode."_s,
                              u"You must restart the program before the change in test mode "
                              "takes effect."_s}));
        QCOMPARE(FileAnyCase(folder, u"quarn.mdb.vg.mdb"_s), QString());
        QCOMPARE(FileAnyCase(folder, u"quarn.ini.vg"_s), QString());
        QCOMPARE(Stored(folder, "SELECT RunningInTestMode FROM System_Parameters").toInt(), 0);
        QCOMPARE(Stored(folder, "SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 0);
        QCOMPARE(FileContents(FileAnyCase(folder, u"quarn.ini"_s)), installedSettings);
        for (auto copy = copies.cbegin(); copy != copies.cend(); ++copy)
            QCOMPARE(FileContents(QDir(folder).filePath(copy.key())), copy.value());
        for (const QString &written : {u"quarn.INI"_s, u"Quarn.MDB"_s})
            QVERIFY(!QFile::exists(QDir(folder).filePath(written + leftover)));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_PrepareProgramFolder)
#include "tst_PrepareProgramFolder.moc"

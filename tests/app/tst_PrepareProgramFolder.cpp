#include "FileContents.h"
#include "FolderWatcher.h"
#include "FreshDatabase.h"
#include "ImmutableFile.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "store/CDataBase.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <sys/fsuid.h>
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
    // Whether it ended by itself within its time.
    bool ended = false;
};

// The folder tool run to its end in the working folder given, with TMPDIR
// when one is given. A tool that has not ended within a minute (waiting on
// a pipe) is killed, and fails the test by its status.
Ran Prepare(const QStringList &arguments,
            const QString &workingFolder,
            const QString &tmpdir = QString(),
            const QProcessEnvironment &extra = QProcessEnvironment())
{
    QProcess tool;
    tool.setWorkingDirectory(workingFolder);
    if (!tmpdir.isEmpty() || !extra.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!tmpdir.isEmpty())
            environment.insert(u"TMPDIR"_s, tmpdir);
        environment.insert(extra);
        tool.setProcessEnvironment(environment);
    }
    tool.start(QStringLiteral(QUARN_PREPARE_FOLDER), arguments);
    Ran ran;
    ran.ended = tool.waitForFinished(60000);
    if (!ran.ended) {
        tool.kill();
        tool.waitForFinished();
        return ran;
    }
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

// The same, looked at without opening anything but plain files (a pipe
// would hold the test): each entry's name with its owner, its mode and its
// contents, a link's target, a folder's own entries.
QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    QMap<QString, QByteArray> held;
    for (const QString &name : EntriesOf(folder)) {
        const QString path = QDir(folder).filePath(name);
        struct stat status
        {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        QByteArray what =
            QByteArray::number(status.st_uid) + ' ' + QByteArray::number(status.st_mode, 8) + ' ';
        if (S_ISREG(status.st_mode))
            what += FileContents(path);
        else if (S_ISLNK(status.st_mode))
            what += QFile::encodeName(QFile::symLinkTarget(path));
        else if (S_ISDIR(status.st_mode))
            what += EntriesOf(path).join(u' ').toUtf8();
        held.insert(name, what);
    }
    return held;
}

// A folder only root may enter, holding files of root's at the names the
// tool writes, and a folder of them: what a link put in the tool's way
// leads to.
QMap<QString, QByteArray> MakeRootsFolder(const QString &folder)
{
    if (!QDir().mkpath(folder + u"/kept"_s))
        return {};
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    {
        FreshDatabase rootsOwn;
        QFile::copy(rootsOwn.Path(), folder + u"/Quarn.MDB"_s);
    }
    WriteFileContents(folder + u"/Quarn.MDB-journal"_s, "root's own");
    WriteFileContents(folder + u"/quarn.INI"_s, "[root's own]\r\n");
    WriteFileContents(folder + u"/IMPORTANT_INFORMATION.html"_s, "root's own");
    WriteFileContents(folder + u"/kept/letter.txt"_s, "root's own");
    return Snapshot(folder);
}

// Another account's program racing the tool in TMPDIR: the moment the
// tool's private folder appears there, or the moment a file whose name
// begins with the given text is made in that folder, it moves the private
// folder aside and puts a link to a folder of its choosing at its name. It
// acts as the account given, on a thread of its own whose file-system
// identity is that account's.
class PrivateFolderSwapper
{
public:
    PrivateFolderSwapper(const QString &tmpdir,
                         const QByteArray &begins,
                         const QString &target,
                         uid_t account)
        : m_tmpdir(QFile::encodeName(tmpdir))
        , m_begins(begins)
        , m_target(QFile::encodeName(target))
        , m_account(account)
        , m_watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
        , m_tmpdirWatch(::inotify_add_watch(m_watch, m_tmpdir.constData(), IN_CREATE))
        , m_thread([this] { Watch(); })
    {}
    ~PrivateFolderSwapper()
    {
        Finish();
        ::close(m_watch);
    }
    PrivateFolderSwapper(const PrivateFolderSwapper &) = delete;
    PrivateFolderSwapper &operator=(const PrivateFolderSwapper &) = delete;

    // Once every event seen so far has been looked at: "swapped", "refused:
    // " and the system's reason, or "not seen" when its moment never came.
    QString Finish()
    {
        m_finishing = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_outcome;
    }

private:
    void Watch()
    {
        if (m_account != 0) {
            ::setfsgid(m_account);
            ::setfsuid(m_account);
        }
        m_outcome = u"not seen"_s;
        for (;;) {
            const bool last = m_finishing;
            pollfd event{m_watch, POLLIN, 0};
            const int ready = ::poll(&event, 1, last ? 0 : 20);
            if (ready <= 0 && last)
                return;
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = ready > 0 ? ::read(m_watch, buffer, sizeof buffer) : 0;
            for (const char *at = buffer; at < buffer + std::max<ssize_t>(length, 0);) {
                const auto *seen = reinterpret_cast<const inotify_event *>(at);
                at += sizeof(inotify_event) + seen->len;
                const QByteArray name = seen->len > 0 ? QByteArray(seen->name) : QByteArray();
                if (seen->wd == m_tmpdirWatch && name.startsWith("quarn-prepare-folder-")) {
                    m_private = m_tmpdir + '/' + name;
                    if (m_begins.isEmpty())
                        return Swap();
                    ::inotify_add_watch(m_watch, m_private.constData(), IN_CREATE);
                } else if (seen->wd != m_tmpdirWatch && name.startsWith(m_begins)) {
                    return Swap();
                }
            }
        }
    }

    void Swap()
    {
        if (::rename(m_private.constData(), (m_private + ".moved").constData()) == 0
            && ::symlink(m_target.constData(), m_private.constData()) == 0)
            m_outcome = u"swapped"_s;
        else
            m_outcome = u"refused: "_s + qt_error_string(errno);
    }

    const QByteArray m_tmpdir;
    const QByteArray m_begins;
    const QByteArray m_target;
    const uid_t m_account;
    const int m_watch;
    const int m_tmpdirWatch;
    QByteArray m_private;
    QString m_outcome;
    std::atomic<bool> m_finishing = false;
    std::thread m_thread;
};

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

    // Where flock fails in the folder (a share whose lock service is down,
    // a mount that passes no locks), the tool still makes its files, the
    // second time too, and leaves no temporary file beside them.
    void preparedWhereLocksFail_data()
    {
        QTest::addColumn<QString>("error");
        QTest::newRow("no-lock-service") << u"ENOLCK"_s;
        QTest::newRow("locks-not-supported") << u"EOPNOTSUPP"_s;
    }
    void preparedWhereLocksFail()
    {
        QFETCH(QString, error);
        QTemporaryDir top;
        const QString folder = top.filePath(u"run"_s);
        QVERIFY(QDir().mkdir(folder));
        QProcessEnvironment lockless;
        lockless.insert(u"LD_PRELOAD"_s, QStringLiteral(QUARN_NO_LOCKS_LIBRARY));
        lockless.insert(u"QUARN_NO_LOCKS_FOLDER"_s, QFileInfo(folder).canonicalFilePath());
        lockless.insert(u"QUARN_NO_LOCKS_ERROR"_s, error);
        for (int time = 0; time < 2; ++time) {
            const Ran ran = Prepare({folder}, top.path(), QString(), lockless);
            QVERIFY2(ran.exitCode == 0, qPrintable(ran.errors));
        }
        const QStringList files =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(files.filter(u"~quarn-unfinished~"_s).isEmpty(), qPrintable(files.join(u' ')));
        QVERIFY(!FileAnyCase(folder, u"quarn.INI"_s).isEmpty());
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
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
    // tool writes nothing there, nor changes its mode. A swap before the
    // tool's last look at the folder's name refuses the folder (status 2,
    // saying why); one after it, on a loaded machine, finds the tool done.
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
            FolderWatcher swapper = SwapMadeFolder(parent, u"run"_s, secret);
            ran = Prepare({parent + u"/run"_s}, top.path());
            QVERIFY(swapper.Finish());
        }
        QVERIFY2(ran.exitCode == 0 || ran.exitCode == 2, qPrintable(ran.errors));
        if (ran.exitCode == 2)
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
    // file, the folder behind the link is as it was, byte for byte, and the
    // files went into the folder the tool holds, wherever it was moved. The
    // swap may come before the tool's last look at the folder's name, which
    // refuses the folder named (status 2, saying why), or after it, when the
    // tool has ended well: either is sound, and which comes first is the
    // machine's to decide. SQLite, which makes and removes its journal by the
    // folder's path, is never given a file there: no journal is ever made in
    // the folder for the swap to follow.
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
        for (const QString &path : {theirs, folder})
            QVERIFY(QDir().mkdir(path));
        QCOMPARE(::chmod(QFile::encodeName(theirs).constData(), 0755), 0);
        QCOMPARE(::chown(QFile::encodeName(theirs).constData(), OtherAccount, OtherAccount), 0);
        const QMap<QString, QByteArray> before = MakeRootsFolder(secret);
        if (databaseFound) {
            FreshDatabase found;
            QVERIFY(QFile::copy(found.Path(), folder + u"/Quarn.MDB"_s));
        }

        Ran ran;
        bool swapped = false;
        {
            FolderWatcher swapper = SwapAtFileMade(folder, begins, secret);
            ran = Prepare({u"--setup-complete"_s, folder}, top.path());
            swapped = swapper.Finish();
        }
        QCOMPARE(ModeOf(secret), mode_t{0700});
        QCOMPARE(Snapshot(secret), before);
        QCOMPARE(swapped, made);
        const QString prepared = made ? folder + u".moved"_s : folder;
        QCOMPARE(EntriesOf(prepared),
                 (QStringList{u"IMPORTANT_INFORMATION.html"_s, u"Quarn.MDB"_s, u"quarn.INI"_s}));
        QCOMPARE(Stored(prepared, "SELECT SetupComplete FROM System_Parameters").toInt(), 1);
        if (ran.exitCode == 0)
            return;
        QVERIFY2(made && ran.exitCode == 2, qPrintable(ran.errors));
        QVERIFY2(
            ran.errors.contains(folder + u" was replaced by another entry while it was prepared"_s),
            qPrintable(ran.errors));
    }

    // The tool works in a private folder of its own in TMPDIR. A TMPDIR that
    // another account owns, or that others may write without the sticky bit,
    // lets that account move the private folder aside and put a link to a
    // folder of root's in its place, at any step: the tool refuses it before
    // it makes anything, and what the link leads to stays as it was, byte
    // for byte. In a TMPDIR with the sticky bit, such as /tmp, the system
    // refuses another account's move, and the tool prepares the folder.
    void tmpdirAnotherAccountCanChange_data()
    {
        QTest::addColumn<uint>("owner");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<uint>("swapper");
        const QList<std::pair<const char *, QByteArray>> steps = {
            {"private-folder-made", QByteArray()},
            {"settings-made", "quarn.INI"},
            {"database-made", "Quarn.MDB"},
            {"journal-made", "Quarn.MDB-journal"}};
        for (const auto &[name, step] : steps) {
            QTest::addRow("another-accounts-%s", name) << uint(OtherAccount) << 0755 << step << 0u;
            QTest::addRow("world-writable-%s", name) << 0u << 0777 << step << 0u;
        }
        QTest::newRow("sticky-private-folder-made")
            << 0u << 01777 << QByteArray() << uint(OtherAccount);
    }
    void tmpdirAnotherAccountCanChange()
    {
        QFETCH(uint, owner);
        QFETCH(int, mode);
        QFETCH(QByteArray, step);
        QFETCH(uint, swapper);
        QTemporaryDir top;
        QCOMPARE(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
        const QString tmpdir = top.filePath(u"tmp"_s);
        const QString folder = top.filePath(u"prog"_s);
        const QString secret = top.filePath(u"secret"_s);
        QVERIFY(QDir().mkdir(tmpdir));
        QCOMPARE(::chown(QFile::encodeName(tmpdir).constData(), owner, owner), 0);
        QCOMPARE(::chmod(QFile::encodeName(tmpdir).constData(), mode_t(mode)), 0);
        const QMap<QString, QByteArray> before = MakeRootsFolder(secret);

        Ran ran;
        QString swapped;
        {
            PrivateFolderSwapper swap(tmpdir, step, secret, swapper);
            ran = Prepare({u"--setup-complete"_s, folder}, top.path(), tmpdir);
            swapped = swap.Finish();
        }
        QCOMPARE(Snapshot(secret), before);
        QCOMPARE(ModeOf(secret), mode_t{0700});
        if (swapper == 0) {
            QCOMPARE(ran.exitCode, 2);
            QVERIFY2(ran.errors.contains(u"TMPDIR "_s + tmpdir + u" is refused: "_s + tmpdir
                                         + (owner == 0 ? u" may be written by other accounts and "
                                                         "has no sticky bit"_s
                                                       : u" belongs to another account"_s)),
                     qPrintable(ran.errors));
            QCOMPARE(swapped, u"not seen"_s);
            QVERIFY(!QFileInfo::exists(folder));
        } else {
            QVERIFY2(ran.exitCode == 0, qPrintable(ran.errors));
            QVERIFY2(swapped != u"swapped"_s, qPrintable(swapped));
            QCOMPARE(EntriesOf(folder).size(), 3);
            QCOMPARE(Stored(folder, "SELECT SetupComplete FROM System_Parameters").toInt(), 1);
        }
        QCOMPARE(EntriesOf(tmpdir), QStringList());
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

    // Root marking another account's installation set up reads its database
    // only as that account's own plain file, opened from the folder held,
    // never by a path: a link at its name (to root's database), a pipe
    // (which would hold the tool for good), a second name of root's file or
    // root's file moved in is refused (status 2, naming it) before anything
    // is written, and nothing of root's reaches the folder. The account's
    // own database is marked, and every file put in place belongs to the
    // folder's owner, with the tool's modes.
    void anotherAccountsDatabase_data()
    {
        QTest::addColumn<QString>("standing");
        QTest::addColumn<QString>("said");
        QTest::newRow("link-to-roots-database") << u"link"_s << u"is a symbolic link"_s;
        QTest::newRow("pipe") << u"pipe"_s << u"is a named pipe"_s;
        QTest::newRow("second-name-of-roots-database")
            << u"hard-link"_s << u"has other names (hard links)"_s;
        QTest::newRow("roots-database-moved-in") << u"roots"_s << u"belongs to root"_s;
        QTest::newRow("their-own") << u"theirs"_s << QString();
    }
    void anotherAccountsDatabase()
    {
        QFETCH(QString, standing);
        QFETCH(QString, said);
        QTemporaryDir top;
        QCOMPARE(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
        const QString secret = top.filePath(u"secret"_s);
        const QString folder = top.filePath(u"theirs"_s);
        const QMap<QString, QByteArray> roots = MakeRootsFolder(secret);
        QVERIFY(QDir().mkdir(folder));
        const QByteArray database = QFile::encodeName(folder + u"/Quarn.MDB"_s);
        const QByteArray rootsDatabase = QFile::encodeName(secret + u"/Quarn.MDB"_s);
        if (standing == u"link"_s) {
            QCOMPARE(::symlink(rootsDatabase.constData(), database.constData()), 0);
        } else if (standing == u"pipe"_s) {
            QCOMPARE(::mkfifo(database.constData(), 0644), 0);
        } else if (standing == u"hard-link"_s) {
            QCOMPARE(::link(rootsDatabase.constData(), database.constData()), 0);
        } else {
            FreshDatabase found;
            QVERIFY(QFile::copy(found.Path(), folder + u"/Quarn.MDB"_s));
        }
        WriteFileContents(folder + u"/quarn.INI"_s, "[theirs]\r\n");
        for (const QString &name : EntriesOf(folder)) {
            const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
            if (standing != u"roots"_s && standing != u"hard-link"_s)
                QCOMPARE(::lchown(path.constData(), OtherAccount, OtherAccount), 0);
        }
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), OtherAccount, OtherAccount), 0);
        const QMap<QString, QByteArray> before = Snapshot(folder);

        const Ran ran = Prepare({u"--setup-complete"_s, folder}, top.path());
        QVERIFY2(ran.ended, "the tool waited");
        QCOMPARE(Snapshot(secret), roots);
        if (!said.isEmpty()) {
            QCOMPARE(ran.exitCode, 2);
            QVERIFY2(ran.errors.contains(folder + u"/Quarn.MDB "_s + said), qPrintable(ran.errors));
            QCOMPARE(Snapshot(folder), before);
            return;
        }
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.errors));
        QCOMPARE(Stored(folder, "SELECT SetupComplete FROM System_Parameters").toInt(), 1);
        QCOMPARE(FileContents(folder + u"/quarn.INI"_s), "[theirs]\r\n");
        for (const auto &[name, mode] :
             {std::pair{u"Quarn.MDB"_s, 0600}, std::pair{u"IMPORTANT_INFORMATION.html"_s, 0644}}) {
            struct stat status
            {};
            QCOMPARE(::lstat(QFile::encodeName(folder + u'/' + name).constData(), &status), 0);
            QCOMPARE(status.st_uid, OtherAccount);
            QCOMPARE(status.st_mode & 07777, mode_t(mode));
        }
    }

    // A journal with a write in it beside the database (a copy of Quarn
    // stopped in the middle of a write) means the database is torn until
    // SQLite rolls the write back: marking it set up is refused, naming the
    // journal, and both stay as they were. Once a start of the program has
    // opened the database, which rolls the write back, the tool marks it.
    void databaseBesideAJournalIsRefused()
    {
        QTemporaryDir top;
        const QString folder = top.filePath(u"run"_s);
        QCOMPARE(Prepare({folder}, top.path()).exitCode, 0);
        const QString database = FileAnyCase(folder, u"quarn.mdb"_s);
        const QString journal = database + u"-journal"_s;
        {
            // A writer killed in the middle of its write, once the write
            // has reached the database: its cache holds too little for the
            // write to wait for the commit.
            QProcess writer;
            writer.start(u"sqlite3"_s, {database});
            QVERIFY(writer.waitForStarted());
            writer.write("PRAGMA cache_size = 2;\n"
                         "BEGIN IMMEDIATE;\n"
                         "UPDATE System_Parameters SET SetupComplete = 1;\n"
                         "CREATE TABLE Filler (Bytes BLOB);\n"
                         "INSERT INTO Filler SELECT randomblob(1000) FROM (WITH RECURSIVE "
                         "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                         "SELECT i FROM n);\n"
                         ".print written\n");
            QVERIFY(writer.waitForReadyRead(60000));
            QVERIFY(writer.readAllStandardOutput().contains("written"));
            writer.kill();
            writer.waitForFinished();
        }
        QVERIFY(QFileInfo(journal).size() > 0);
        const QMap<QString, QByteArray> before = Snapshot(folder);

        Ran ran = Prepare({u"--setup-complete"_s, folder}, top.path());
        QCOMPARE(ran.exitCode, 2);
        QVERIFY2(ran.errors.contains(database + u" stands beside "_s + journal
                                     + u", the journal of a write that has not finished"_s),
                 qPrintable(ran.errors));
        QCOMPARE(Snapshot(folder), before);

        QCOMPARE(Stored(folder, "SELECT SetupComplete FROM System_Parameters").toInt(), 0);
        QVERIFY(!QFileInfo::exists(journal));
        ran = Prepare({u"--setup-complete"_s, folder}, top.path());
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.errors));
        QCOMPARE(Stored(folder, "SELECT SetupComplete FROM System_Parameters").toInt(), 1);
    }

    // A TMPDIR the tool cannot make its private folder in (immutable here,
    // whoever asks) is named with the system's words and the way out: TMPDIR
    // may name another folder. The folder stays as it was.
    void tmpdirThatRefusesThePrivateFolderIsNamed()
    {
        QTemporaryDir top;
        const QString tmpdir = top.filePath(u"tmp"_s);
        const QString folder = top.filePath(u"run"_s);
        QVERIFY(QDir().mkdir(tmpdir));
        if (!SetImmutable(tmpdir, true))
            QSKIP("Folders cannot be made immutable here.");
        const auto mutableAgain = qScopeGuard([&tmpdir] { SetImmutable(tmpdir, false); });
        const Ran ran = Prepare({u"--setup-complete"_s, folder}, top.path(), tmpdir);
        QVERIFY2(ran.exitCode != 0
                     && ran.errors.contains(u"Could not make a private folder in "_s + tmpdir
                                            + u": Operation not permitted. The tool makes its "
                                              "private folder in the folder TMPDIR names (/tmp "
                                              "when it names none): set TMPDIR to a folder this "
                                              "account may write"_s),
                 qPrintable(ran.errors));
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A TMPDIR without room is named as such, with the system's words,
    // whether SQLite meets the full disk building the database or the tool
    // copying the one found, and the folder stays as it was. A small file
    // system of its own stands for the full disk (mounted where the system
    // lets the test mount one).
    void fullTmpdirIsNamed_data()
    {
        QTest::addColumn<bool>("databaseFound");
        QTest::newRow("database-built") << false;
        QTest::newRow("database-copied") << true;
    }
    void fullTmpdirIsNamed()
    {
        QFETCH(bool, databaseFound);
        QTemporaryDir top;
        const QString tmpdir = top.filePath(u"full"_s);
        const QString folder = top.filePath(u"run"_s);
        QVERIFY(QDir().mkdir(tmpdir));
        QVERIFY(QDir().mkdir(folder));
        const SmallFileSystem full(tmpdir, 48 * 1024, "mode=0700");
        if (!full.Mounted())
            QSKIP("no small file system can be mounted here");
        if (databaseFound) {
            FreshDatabase found;
            QVERIFY(QFile::copy(found.Path(), folder + u"/Quarn.MDB"_s));
            QVERIFY(QFileInfo(found.Path()).size() > 48 * 1024);
        }
        const QMap<QString, QByteArray> before = Snapshot(folder);

        const Ran ran = Prepare({u"--setup-complete"_s, folder}, top.path(), tmpdir);
        QCOMPARE(ran.exitCode, 1);
        QVERIFY2(ran.errors.contains(u"No space left on device"_s)
                     && ran.errors.contains(tmpdir + u"/quarn-prepare-folder-"_s),
                 qPrintable(ran.errors));
        QVERIFY2(!ran.errors.contains(u"database or disk is full"_s)
                     && !ran.errors.contains(u"Unknown error"_s),
                 qPrintable(ran.errors));
        QCOMPARE(Snapshot(folder), before);
        QCOMPARE(EntriesOf(tmpdir), QStringList());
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

#include "ImmutableFile.h"
#include "PredecessorDatabase.h"
#include "ProcessStopped.h"
#include "ProgramCopy.h"
#include "QuarnServerDouble.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Oxa's settings, with keys of each section the take-over merges, and no
// unattended runs: each start of the tests is one a person makes.
const QByteArray PredecessorSettings = "[expedite]\r\n"
                                       "ImportData=C:\\OXA\\IMPORT\r\n"
                                       "[Automatic Schedule]\r\n"
                                       "SendFromTime=08:00\r\n"
                                       "SendToTime=17:30\r\n"
                                       "SendInterval=00:30\r\n"
                                       "[system]\r\n"
                                       "AutomateImport=Yes\r\n"
                                       "FastPrint=Yes\r\n"
                                       "[database]\r\n"
                                       "database=+OXA.MDB\r\n";

// The same, asking for unattended runs as Oxa's scheduled installations do.
QByteArray UnattendedPredecessorSettings()
{
    QByteArray settings = PredecessorSettings;
    return settings.replace(
        "[system]\r\n",
        "[system]\r\nOptions=AutoExecute;immediateexecution;BYPASSLOGONSECURITY\r\n");
}

// The same, with Oxa's debugging flag that lets several copies run on one
// folder, which the take-over merges into Quarn's settings.
QByteArray SeveralCopiesPredecessorSettings()
{
    QByteArray settings = PredecessorSettings;
    return settings.replace("[system]\r\n", "[system]\r\nDebugMode=NNNNNN-NNNY\r\n");
}

// Oxa's database: 12 answered enquiries, their 8 responses (one still
// waiting for export) and 3 statements, and a table of another program
// that makes the file large enough to kill a copy of it on its way.
constexpr int FillerBytes = 6 * 1024 * 1024;

void WritePredecessorDatabase(const QString &path, bool outstandingEnquiry)
{
    PredecessorDatabase database;
    database.AddParty();
    const QDateTime sent(QDate(2016, 4, 2), QTime(10, 0, 5));
    for (int line = 1; line <= 12; ++line)
        database.Add(u"vq3_enquiries"_s,
                     {{u"Line_Reference"_s, line},
                      {u"VRM"_s, u"AB%1CDE"_s.arg(line, 2, 10, QChar(u'0'))},
                      {u"When_Sent"_s, sent},
                      {u"Response_Received"_s, 1}});
    if (outstandingEnquiry)
        database.Add(u"vq3_enquiries"_s, {{u"Line_Reference"_s, 13}, {u"When_Prepared"_s, sent}});
    for (int line = 1; line <= 8; ++line)
        database.Add(u"vq7_Responses"_s,
                     {{u"Line_Reference"_s, line},
                      {u"VRM"_s, u"AB%1CDE"_s.arg(line, 2, 10, QChar(u'0'))},
                      {u"When_Received"_s, sent}});
    database.Add(u"Export_Responses"_s, {{u"Line_Reference"_s, 8}});
    for (int day = 1; day <= 3; ++day)
        database.Add(u"Deb_Debit_Statements"_s,
                     {{u"Control_Reference"_s, 900 + day},
                      {u"When_Received"_s, sent},
                      {u"Transaction_Date"_s, QDateTime(QDate(2016, 3, day), QTime(0, 0))}});
    database.WriteSqlite(path);
    CDataBase file;
    file.SetConnectionParams(path, QString(), QString(), QString(), QString());
    file.Execute("CREATE TABLE Filler (Bytes BLOB)");
    file.Execute("INSERT INTO Filler VALUES (zeroblob(" + Sql::Integer(FillerBytes) + "))");
    file.Disconnect();
}

// Oxa, still in use, stores one more answered enquiry and its response.
void StoreInOxa(const QString &database)
{
    CDataBase file;
    file.SetConnectionParams(database, QString(), QString(), QString(), QString());
    for (const char *table : {"vq3_enquiries", "vq7_Responses"}) {
        const Sql name = Sql::Name(QLatin1StringView(table));
        file.Execute("CREATE TABLE Newest AS SELECT * FROM " + name + " WHERE Line_Reference = 1");
        file.Execute("UPDATE Newest SET Line_Reference = 20, VRM = 'AB20CDE'");
        file.Execute("INSERT INTO " + name + " SELECT * FROM Newest");
        file.Execute("DROP TABLE Newest");
    }
    file.Disconnect();
}

// How the first start is stopped: killed at a step, or killed by the system
// while it writes the working copy (a file past the size it may write).
const QString KilledWritingTheCopy = u"killed-writing-the-copy"_s;

// For the child: killed as soon as it writes a file beyond the size given,
// with no core left behind.
std::function<void()> KilledPastBytes(rlim_t bytes)
{
    return [bytes] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit fileSize{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    };
}

qint64 FreeBytes(const QString &folder)
{
    struct statvfs room
    {};
    if (::statvfs(QFile::encodeName(folder).constData(), &room) != 0)
        return -1;
    return static_cast<qint64>(room.f_bavail) * static_cast<qint64>(room.f_frsize);
}

qint64 FileBytes(const QString &path)
{
    return QFileInfo::exists(path) ? QFileInfo(path).size() : 0;
}

// A new installation waiting for its first start at the screen, beside an
// installation of Oxa in a folder of its own; on a small disk of its own
// when asked.
struct TakeOverSite
{
    explicit TakeOverSite(bool onSmallDisk,
                          const QByteArray &predecessorSettings,
                          bool outstandingEnquiry,
                          const QString &serverAddress = u"http://127.0.0.1:9"_s)
        : installation(serverAddress, false, 0)
    {
        installation.folder.Connect()->Execute(
            "UPDATE System_Parameters SET RunningInTestMode = 0");
        if (onSmallDisk) {
            // The installation moved onto a file system of its own, under
            // the same name.
            QTemporaryDir aside;
            const QString folder = installation.folder.Path();
            QVERIFY(QProcess::execute(u"cp"_s, {u"-a"_s, folder + u"/."_s, aside.path()}) == 0);
            disk = std::make_unique<SmallFileSystem>(folder, 64 * 1024 * 1024, "mode=0700");
            if (!disk->Mounted())
                return;
            QVERIFY(QProcess::execute(u"cp"_s, {u"-a"_s, aside.path() + u"/."_s, folder}) == 0);
        }
        QDir().mkpath(oxa);
        WriteFileContents(oxa + u"/oxa.ini"_s, predecessorSettings);
        WritePredecessorDatabase(oxa + u"/OXA.MDB"_s, outstandingEnquiry);
        QVERIFY(!QFileInfo::exists(u"/opt/TORV_OXA_2007"_s));
    }
    ~TakeOverSite()
    {
        for (const QString &path : {oxa, oxa + u"/oxa.ini"_s, oxa + u"/oxa.ini.ugbak"_s})
            SetImmutable(path, false);
    }

    QString Folder() const { return installation.folder.Path(); }
    QString File(const QString &name) const { return installation.folder.FilePath(name); }
    QString SettingsFile() const { return File(u"quarn.INI"_s); }
    // Oxa's settings file under the name it has now.
    QString PredecessorSettingsFile() const
    {
        const QString named = oxa + u"/oxa.ini"_s;
        return QFileInfo::exists(named) ? named : named + u".ugbak"_s;
    }

    // A start at the screen, as a person makes it (the boxes answered as
    // they stand, the log-on cancelled), finding Oxa where the test put it
    // or, asked, nowhere: its status, -1 when it was killed.
    int StartAtTheScreen(Outputs &outputs,
                         bool findsPredecessor = true,
                         QProcessEnvironment extra = {},
                         const std::function<void()> &inChild = {})
    {
        if (findsPredecessor)
            extra.insert(u"QUARN_PREDECESSOR_FOLDER"_s, oxa);
        ProgramCopy start(Folder(),
                          {},
                          AtTheConsole(Folder(), extra),
                          QStringLiteral(QUARN_EXECUTABLE),
                          {},
                          inChild);
        return start.WaitForEnd(outputs);
    }

    // The files a take-over reads or changes, as they are now.
    std::map<QString, QByteArray> Watched() const
    {
        std::map<QString, QByteArray> files = FolderFiles(oxa);
        for (const QString &name : {u"Quarn.MDB"_s, u"quarn.INI"_s})
            files[File(name)] =
                QCryptographicHash::hash(FileContents(File(name)), QCryptographicHash::Sha256);
        return files;
    }

    Installation installation;
    QTemporaryDir predecessorRoot;
    const QString oxa = predecessorRoot.filePath(u"TORV_OXA_2007"_s);
    std::unique_ptr<SmallFileSystem> disk;
};

// What a start left that belongs to no settled take-over: the working copy,
// an unfinished copy, the record of a take-over or put-back under way.
QStringList LeftOver(const TakeOverSite &site)
{
    QStringList left;
    for (const QString &name : QDir(site.Folder()).entryList(QDir::Files | QDir::Hidden)) {
        if (name.compare(u"OXA2.MDB"_s, Qt::CaseInsensitive) == 0
            || name.contains(u"~quarn-unfinished~"_s) || name == u"QuarnPutBack.pending"_s)
            left << name;
    }
    return left;
}

QString StoredUpgradeResult(const TakeOverSite &site)
{
    static const QRegularExpression result(u"V2UpgradeResult=(\\d+)"_s);
    return result.match(SettingsText(site.Folder())).captured(1);
}

// The settings file as it was, but for the result the start settled.
QByteArray WithResult(QByteArray settings, const QString &value)
{
    settings.replace("V2UpgradeResult=0", "V2UpgradeResult=" + value.toUtf8());
    return settings;
}

// Either Oxa is taken over once and out of use, or both installations are
// as they were before the first attempt, but for the settled result; never
// a working copy or a record left.
void VerifyTakenOverOrAsBefore(const TakeOverSite &site,
                               const std::map<QString, QByteArray> &before,
                               const QByteArray &settingsBefore,
                               const QByteArray &predecessorBefore,
                               bool takenOver,
                               const QString &said,
                               const QString &counts = u"12/8/3"_s)
{
    QVERIFY2(LeftOver(site).isEmpty(), qPrintable(LeftOver(site).join(u", "_s) + u"\n"_s + said));
    const QStringList oxaFiles = QDir(site.oxa).entryList(QDir::Files, QDir::Name);
    if (!takenOver) {
        QCOMPARE(StoredUpgradeResult(site), u"1"_s);
        QCOMPARE(FileContents(site.SettingsFile()), WithResult(settingsBefore, u"1"_s));
        auto after = site.Watched();
        auto expected = before;
        after.erase(site.SettingsFile());
        expected.erase(site.SettingsFile());
        QVERIFY2(after == expected, qPrintable(oxaFiles.join(u", "_s) + u"\n"_s + said));
        for (const QString &backup : {u"quarn.INI.V3BAK"_s, u"Quarn.MDB.V3BAK"_s})
            QVERIFY2(!QFileInfo::exists(site.File(backup)), qPrintable(backup));
        return;
    }
    QCOMPARE(oxaFiles, (QStringList{u"OXA.MDB.ugbak"_s, u"oxa.ini.ugbak"_s}));
    QCOMPARE(FileContents(site.oxa + u"/OXA.MDB.ugbak"_s), predecessorBefore);
    QCOMPARE(StoredUpgradeResult(site), u"2"_s);
    QCOMPARE(site.installation.Stored("SELECT COUNT(*) FROM PREDECESSOR_TAKEOVER").toInt(), 1);
    QCOMPARE(site.installation
                 .Stored("SELECT (SELECT COUNT(*) FROM VQ3_Enquiries) || '/' || (SELECT COUNT(*) "
                         "FROM VQ7_Responses) || '/' || (SELECT COUNT(*) FROM Debit_Statements)")
                 .toString(),
             counts);
}

// What the test holds of Oxa's database once Oxa has stored more in it.
void TakeInOxaWrite(const TakeOverSite &site,
                    std::map<QString, QByteArray> &before,
                    QByteArray &predecessorBefore)
{
    const QString database = site.oxa + u"/OXA.MDB"_s;
    predecessorBefore = FileContents(database);
    before[database] = QCryptographicHash::hash(predecessorBefore, QCryptographicHash::Sha256);
}

// The environment of a copy at the screen whose boxes come to standard
// output and take the answers it reads, and whose keyboard and mouse follow
// the script, kept in the installation's folder under the name given.
QProcessEnvironment
ByHandIn(const TakeOverSite &site, const QString &name, const QByteArray &script)
{
    const QString file = site.File(name);
    WriteFileContents(file, script);
    QProcessEnvironment extra;
    extra.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
    extra.insert(u"QUARN_INPUT_SCRIPT"_s, file);
    return extra;
}

// The set-up wizard's steps from its introduction to its last, where Finish
// is: the server account proved, the enquirer's folders typed in.
QByteArray SetUpSteps(const TakeOverSite &site)
{
    const QByteArray folders = site.File(u"Acme"_s).toUtf8();
    return "frmSetup.cmdNextFinsh\n"
           "frmSetup.txtIEUserID=QUARN-PARTY\n"
           "frmSetup.txtIEPassword=Secret2016\n"
           "frmSetup.cmdNextFinsh\n"
           "frmSetup.txtEnqFolder(0)="
           + folders
           + "/in\n"
             "frmSetup.txtEnqFolder(1)="
           + folders
           + "/out\n"
             "frmSetup.cmdNextFinsh\n"
             "frmSetup.cmdNextFinsh\n";
}

const QByteArray LogOnAsOxasAdministrator = "frmLogon.txtPassword=Secret12\nfrmLogon.cmdOK\n";

// The server double started, knowing Oxa's party and one enquirer; its
// address.
QString Started(QuarnServerDouble &server)
{
    server.Start();
    server.State().SetAccount(u"QUARN-PARTY"_s, u"Secret2016"_s);
    server.State().AddEnquirer(ServerEnquirer::Make(
        u"AB123"_s, u"Acme Parking"_s, {ServerEnquiryReason::Make(u"01PK"_s, u"Parking"_s)}));
    return server.Address();
}

// An installation beside an Oxa whose settings let several copies run on one
// folder, its first start at the screen done: Oxa taken over, the set-up
// waiting; the server double answers the set-up's exchanges.
struct TakenOverForSetUp
{
    TakenOverForSetUp()
    {
        Outputs takenOver;
        status = site.StartAtTheScreen(takenOver);
        said = takenOver.output + takenOver.errors;
    }

    QuarnServerDouble server;
    TakeOverSite site{false, SeveralCopiesPredecessorSettings(), false, Started(server)};
    int status = -1;
    QString said;
};

} // namespace

class tst_TakeOverAfterACrash : public QObject
{
    Q_OBJECT

private slots:
    // The first start's take-over of Oxa is killed at one of its steps, or
    // while it is undone; the start after it refuses the take-over (Oxa's
    // folder cannot be written, or there is no room for the copies), fails
    // it (Oxa's settings file cannot be renamed), is told "first time", or
    // takes Oxa over. Afterwards Oxa is either taken over once and out of
    // use, or both installations are byte for byte as before the first
    // attempt, but for the settled result: never Oxa's data in Quarn beside
    // an Oxa still in use, never Oxa's settings in Quarn's, never a working
    // copy left.
    void startAfterAKilledTakeOver_data()
    {
        QTest::addColumn<QString>("stop");
        // How the first start fails before it is killed while it undoes:
        // Oxa's settings file cannot be renamed (the first stage is undone),
        // or an enquiry left unsent makes the migration ask, and the default
        // answer No puts both installations back.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("takenOver");
        // A power cut after the kill takes the rename of Oxa's database back
        // (its folder's entries were not yet on the disk), and Oxa, whose
        // database is where it was, stores more in it before the next start.
        QTest::addColumn<bool>("renameLost");
        QTest::addColumn<bool>("oxaStoresMore");

        struct Kill
        {
            const char *name;
            const char *stop;
            const char *failure;
            // Whether the start after it finishes the take-over, and which of
            // those after it fail at it and put it back.
            bool finishedByTheNextStart;
            bool failsWhenOxaCannotBeRenamed;
            bool renameLost = false;
            bool oxaStoresMore = false;
            // Oxa's database renamed out of use and not yet recorded as
            // such: the next start undoes the attempt, and where Oxa's folder
            // is read-only it cannot rename the database back, so that the
            // first start once it can undoes it and takes Oxa over afresh.
            bool takenOverOnceOxaMayBeRenamed = false;
        };
        const Kill kills[] = {
            {"settings merged", "take-over-settings-merged", "", false, false},
            {"working copy half written", "killed-writing-the-copy", "", false, false},
            {"working copy named", "take-over-before-renames", "", false, false},
            {"OXA.MDB about to be renamed, Oxa stores more",
             "take-over-rename-begun",
             "",
             false,
             false,
             false,
             true},
            {"OXA.MDB renamed, not yet recorded",
             "take-over-renamed",
             "",
             false,
             false,
             false,
             false,
             true},
            {"OXA.MDB renamed, the rename lost, Oxa stores more",
             "take-over-renamed",
             "",
             false,
             false,
             true,
             true},
            {"between the renames", "take-over-between-renames", "", true, true},
            {"renames done", "take-over-before-result", "", true, false},
            {"undo: working copy unlinked", "take-over-undo-unlinked", "rename", false, false},
            {"undo: settings restored", "take-over-undo-restored", "rename", false, false},
            {"put-back: working copy unlinked",
             "take-over-undo-unlinked",
             "migration",
             false,
             false},
            {"put-back: settings restored", "take-over-undo-restored", "migration", false, false},
        };
        const char *thens[] = {"refuses: Oxa's folder read-only",
                               "refuses: no room",
                               "fails the first stage",
                               "told first time",
                               "takes over"};
        for (const Kill &kill : kills) {
            for (const char *then : thens) {
                const QString next = QString::fromLatin1(then);
                bool takenOver = QByteArray(kill.failure).isEmpty()
                                 && (kill.finishedByTheNextStart || next == u"takes over"_s);
                if (kill.failsWhenOxaCannotBeRenamed
                    && (next == u"fails the first stage"_s
                        || next == u"refuses: Oxa's folder read-only"_s))
                    takenOver = false;
                if (kill.takenOverOnceOxaMayBeRenamed
                    && next == u"refuses: Oxa's folder read-only"_s)
                    takenOver = true;
                QTest::addRow("%s, then %s", kill.name, then)
                    << QString::fromLatin1(kill.stop) << QString::fromLatin1(kill.failure) << next
                    << takenOver << kill.renameLost << kill.oxaStoresMore;
            }
        }
    }
    void startAfterAKilledTakeOver()
    {
        QFETCH(QString, stop);
        QFETCH(QString, failure);
        QFETCH(QString, then);
        QFETCH(bool, takenOver);
        QFETCH(bool, renameLost);
        QFETCH(bool, oxaStoresMore);
        const bool noRoom = then == u"refuses: no room"_s;
        const bool makesImmutable = failure == u"rename"_s || then == u"fails the first stage"_s
                                    || then == u"refuses: Oxa's folder read-only"_s;
        if (makesImmutable && !ImmutableFilesIn(QDir::tempPath()))
            QSKIP("files cannot be made immutable here (it takes root)");
        TakeOverSite site(noRoom, PredecessorSettings, failure == u"migration"_s);
        if (site.disk && !site.disk->Mounted())
            QSKIP("no file system of its own can be mounted here");
        if (QTest::currentTestFailed())
            return;
        auto before = site.Watched();
        const QByteArray settingsBefore = FileContents(site.SettingsFile());
        QByteArray predecessorBefore = FileContents(site.oxa + u"/OXA.MDB"_s);

        // The first start, killed.
        Outputs first;
        {
            QProcessEnvironment extra;
            std::function<void()> inChild;
            if (stop == KilledWritingTheCopy)
                inChild = KilledPastBytes(
                    static_cast<rlim_t>(FileBytes(site.File(u"Quarn.MDB"_s)) + FillerBytes / 2));
            else
                extra.insert(u"QUARN_STOP_AT"_s, stop);
            if (failure == u"rename"_s)
                QVERIFY(SetImmutable(site.oxa + u"/oxa.ini"_s, true));
            QCOMPARE(site.StartAtTheScreen(first, true, extra, inChild), -1);
            if (failure == u"rename"_s)
                QVERIFY(SetImmutable(site.oxa + u"/oxa.ini"_s, false));
        }
        QCOMPARE(StoredUpgradeResult(site), u"0"_s);
        if (stop == KilledWritingTheCopy)
            QVERIFY2(LeftOver(site).filter(u"OXA2.MDB.~quarn-unfinished~"_s).size() == 1,
                     qPrintable(LeftOver(site).join(u", "_s)));
        if (renameLost)
            QVERIFY(QFile::rename(site.oxa + u"/OXA.MDB.ugbak"_s, site.oxa + u"/OXA.MDB"_s));
        if (oxaStoresMore) {
            QVERIFY(QFileInfo::exists(site.oxa + u"/OXA.MDB"_s));
            StoreInOxa(site.oxa + u"/OXA.MDB"_s);
            TakeInOxaWrite(site, before, predecessorBefore);
        }

        // The start after it, as the row says.
        std::unique_ptr<QFile> filler;
        bool findsPredecessor = true;
        QString immutable;
        if (then == u"refuses: Oxa's folder read-only"_s) {
            immutable = site.oxa;
        } else if (then == u"fails the first stage"_s) {
            immutable = site.PredecessorSettingsFile();
        } else if (then == u"told first time"_s) {
            findsPredecessor = false;
        } else if (noRoom) {
            // Less room than the take-over asks for, even once what the
            // killed start made is gone; room enough to write the rest.
            const qint64 database = FileBytes(site.File(u"Quarn.MDB"_s));
            const qint64 settings = FileBytes(site.File(u"quarn.INI.V3BAK"_s));
            const qint64 needed = 2 * FileBytes(site.oxa + u"/OXA.MDB"_s)
                                  + 2 * FileBytes(site.oxa + u"/OXA.MDB.ugbak"_s)
                                  + 2 * qMax(settings, FileBytes(site.SettingsFile())) + database;
            qint64 removable = FileBytes(site.File(u"quarn.INI.V3BAK"_s))
                               + FileBytes(site.File(u"Quarn.MDB.V3BAK"_s));
            for (const QString &name : LeftOver(site))
                removable += FileBytes(site.File(name));
            const qint64 fill = FreeBytes(site.Folder()) + removable - (needed - 2 * 1024 * 1024);
            QVERIFY(fill > 0);
            filler = std::make_unique<QFile>(site.File(u"filler.bin"_s));
            QVERIFY(filler->open(QIODevice::WriteOnly));
            QVERIFY(filler->resize(0));
            const QByteArray block(1024 * 1024, 'f');
            for (qint64 written = 0; written < fill; written += block.size())
                QCOMPARE(filler->write(block.left(qMin<qint64>(block.size(), fill - written))),
                         qMin<qint64>(block.size(), fill - written));
            QVERIFY(filler->flush());
        }
        if (!immutable.isEmpty())
            QVERIFY(SetImmutable(immutable, true));
        Outputs next;
        const int status = site.StartAtTheScreen(next, findsPredecessor);
        QVERIFY(status != -1);
        if (!immutable.isEmpty())
            QVERIFY(SetImmutable(immutable, false));
        if (filler) {
            filler->close();
            QVERIFY(filler->remove());
        }
        QString said = first.output + first.errors + u"\n---\n"_s + next.output + next.errors;

        // Where a file the start must rename cannot be renamed (Oxa's folder
        // or its settings file immutable), it can neither finish the
        // take-over nor put Oxa back: it says which file stays where, and the
        // first start once the file may be renamed finishes putting Oxa back.
        if (QFileInfo::exists(site.File(u"QuarnPutBack.pending"_s))) {
            QVERIFY2(
                !immutable.isEmpty() && status == 1
                    && !Boxes(next).filter(u"Serious error while reinstating V2 OXA:"_s).isEmpty(),
                qPrintable(said));
            Outputs mended;
            QVERIFY(site.StartAtTheScreen(mended) != -1);
            said += u"\n---\n"_s + mended.output + mended.errors;
        }
        VerifyTakenOverOrAsBefore(site,
                                  before,
                                  settingsBefore,
                                  predecessorBefore,
                                  takenOver,
                                  said,
                                  oxaStoresMore ? u"13/9/3"_s : u"12/8/3"_s);
        if (QTest::currentTestFailed())
            qInfo("%s", qPrintable(said));
    }

    // A scheduled run as cron starts it, after the take-over of the first
    // start at the screen was killed: before the renames the run undoes what
    // that attempt made (nothing of it may outlive it, whoever starts next)
    // and leaves the decision to the first start at the screen; among the
    // renames it changes nothing, since only a start at the screen finishes
    // a take-over. Either way the run ends with status 1 and one line, and
    // the next start at the screen takes Oxa over once.
    void scheduledRunAfterAKilledTakeOver_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<bool>("undone");
        // As in the table above: a power cut takes the rename of Oxa's
        // database back, and Oxa stores more before the run.
        QTest::addColumn<bool>("renameLost");
        QTest::addColumn<bool>("oxaStoresMore");
        QTest::newRow("settings merged")
            << u"take-over-settings-merged"_s << true << false << false;
        QTest::newRow("working copy named")
            << u"take-over-before-renames"_s << true << false << false;
        QTest::newRow("OXA.MDB about to be renamed, Oxa stores more")
            << u"take-over-rename-begun"_s << true << false << true;
        QTest::newRow("OXA.MDB renamed, not yet recorded")
            << u"take-over-renamed"_s << true << false << false;
        QTest::newRow("OXA.MDB renamed, the rename lost, Oxa stores more")
            << u"take-over-renamed"_s << true << true << true;
        QTest::newRow("between the renames")
            << u"take-over-between-renames"_s << false << false << false;
    }
    void scheduledRunAfterAKilledTakeOver()
    {
        QFETCH(QString, stop);
        QFETCH(bool, undone);
        QFETCH(bool, renameLost);
        QFETCH(bool, oxaStoresMore);
        TakeOverSite site(false, PredecessorSettings, false);
        auto before = site.Watched();
        QByteArray predecessorBefore = FileContents(site.oxa + u"/OXA.MDB"_s);
        {
            Outputs first;
            QProcessEnvironment extra;
            extra.insert(u"QUARN_STOP_AT"_s, stop);
            QCOMPARE(site.StartAtTheScreen(first, true, extra), -1);
        }
        if (renameLost)
            QVERIFY(QFile::rename(site.oxa + u"/OXA.MDB.ugbak"_s, site.oxa + u"/OXA.MDB"_s));
        if (oxaStoresMore) {
            StoreInOxa(site.oxa + u"/OXA.MDB"_s);
            TakeInOxaWrite(site, before, predecessorBefore);
        }
        const auto killed = site.Watched();
        const QStringList leftByTheKill = LeftOver(site);

        Outputs scheduled;
        QProcessEnvironment extra;
        extra.insert(u"QUARN_PREDECESSOR_FOLDER"_s, site.oxa);
        QCOMPARE(StartAsCronDoes(site.Folder(), {u"/immediate"_s}, scheduled, extra), 1);
        QVERIFY2(scheduled.errors.split(u'\n', Qt::SkipEmptyParts).size() == 1,
                 qPrintable(scheduled.errors));
        if (undone) {
            QVERIFY(site.Watched() == before);
            QVERIFY2(LeftOver(site).isEmpty(), qPrintable(LeftOver(site).join(u", "_s)));
            for (const QString &backup : {u"quarn.INI.V3BAK"_s, u"Quarn.MDB.V3BAK"_s})
                QVERIFY2(!QFileInfo::exists(site.File(backup)), qPrintable(backup));
        } else {
            QVERIFY(site.Watched() == killed);
            QCOMPARE(LeftOver(site), leftByTheKill);
        }

        Outputs atTheScreen;
        QVERIFY(site.StartAtTheScreen(atTheScreen) != -1);
        VerifyTakenOverOrAsBefore(site,
                                  before,
                                  QByteArray(),
                                  predecessorBefore,
                                  true,
                                  scheduled.errors + atTheScreen.output + atTheScreen.errors,
                                  oxaStoresMore ? u"13/9/3"_s : u"12/8/3"_s);
    }

    // A take-over killed once Oxa's settings were merged, where those ask for
    // unattended runs: they do not outlive the attempt that merged them. A
    // run cron starts without a switch begins unattended, as those settings
    // ask, and so only undoes the attempt before it ends on the set-up that
    // nobody can see; the settings file is Quarn's own again, and the next
    // start at the screen is asked "first time" and settles the take-over.
    void mergedSettingsDoNotOutliveTheAttempt()
    {
        TakeOverSite site(false, UnattendedPredecessorSettings(), false);
        const auto before = site.Watched();
        const QByteArray settingsBefore = FileContents(site.SettingsFile());
        const QByteArray predecessorBefore = FileContents(site.oxa + u"/OXA.MDB"_s);
        {
            Outputs first;
            QProcessEnvironment extra;
            extra.insert(u"QUARN_STOP_AT"_s, u"take-over-settings-merged"_s);
            QCOMPARE(site.StartAtTheScreen(first, true, extra), -1);
            QVERIFY(SettingsText(site.Folder()).contains(u"AutoExecute"_s));
        }
        Outputs undone;
        QProcessEnvironment extra;
        extra.insert(u"QUARN_PREDECESSOR_FOLDER"_s, site.oxa);
        QCOMPARE(StartAsCronDoes(site.Folder(), {}, undone, extra), 1);
        QVERIFY2(undone.errors.split(u'\n', Qt::SkipEmptyParts).size() == 1
                     && undone.errors.contains(u"set-up is not complete"_s, Qt::CaseInsensitive),
                 qPrintable(undone.errors));
        QCOMPARE(FileContents(site.SettingsFile()), settingsBefore);
        QVERIFY2(LeftOver(site).isEmpty(), qPrintable(LeftOver(site).join(u", "_s)));

        Outputs asked;
        QVERIFY(site.StartAtTheScreen(asked, false) != -1);
        QVERIFY2(
            !Boxes(asked).isEmpty()
                && Boxes(asked).first().startsWith(u"Are you using QUARN for the first time?"_s),
            qPrintable(asked.output + asked.errors));
        VerifyTakenOverOrAsBefore(site,
                                  before,
                                  settingsBefore,
                                  predecessorBefore,
                                  false,
                                  undone.output + undone.errors + asked.output + asked.errors);
    }

    // Oxa's settings ask for unattended runs, and the take-over merges them;
    // the first start ends before set-up is complete: its log-on cancelled,
    // the set-up cancelled without going back to Oxa, or killed once Oxa's
    // data is stored. The next start at the screen still reaches the log-on
    // that opens the set-up, since those settings count only once set-up is
    // complete; a start nobody sees ends with its line, as before set-up.
    void unattendedSettingsWaitForTheSetUp_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("log-on cancelled") << u"log-on cancelled"_s;
        QTest::newRow("set-up cancelled, Oxa not put back") << u"set-up cancelled"_s;
        QTest::newRow("killed once the data is stored") << u"killed"_s;
    }
    void unattendedSettingsWaitForTheSetUp()
    {
        QFETCH(QString, road);
        TakeOverSite site(false, UnattendedPredecessorSettings(), false);
        const auto before = site.Watched();
        const QByteArray predecessorBefore = FileContents(site.oxa + u"/OXA.MDB"_s);
        Outputs first;
        if (road == u"killed"_s) {
            QProcessEnvironment extra;
            extra.insert(u"QUARN_STOP_AT"_s, u"take-over-committed"_s);
            QCOMPARE(site.StartAtTheScreen(first, true, extra), -1);
        } else if (road == u"set-up cancelled"_s) {
            // Oxa's administrator logs on to the set-up with Oxa's password,
            // cancels it, stops now, and does not go back to Oxa.
            const QString script = site.File(u"setup.script"_s);
            WriteFileContents(
                script, "frmLogon.txtPassword=Secret12\nfrmLogon.cmdOK\nfrmSetup.cmdCancel\n");
            QProcessEnvironment extra;
            extra.insert(u"QUARN_PREDECESSOR_FOLDER"_s, site.oxa);
            extra.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
            extra.insert(u"QUARN_INPUT_SCRIPT"_s, script);
            ProgramCopy copy(
                site.Folder(), {}, extra, QStringLiteral(QUARN_EXECUTABLE), "Yes\nNo\n");
            QCOMPARE(copy.WaitForEnd(first), 0);
            QVERIFY2(first.output.contains(u"Input: frmSetup.cmdCancel"_s)
                         && !Boxes(first)
                                 .filter(u"Do you want to return to the previous version?"_s)
                                 .isEmpty(),
                     qPrintable(first.output + first.errors));
        } else {
            QCOMPARE(site.StartAtTheScreen(first), 0);
            QVERIFY2(first.output.contains(u"Input: frmLogon.cmdCancel"_s),
                     qPrintable(first.output + first.errors));
        }
        QString said = first.output + first.errors;
        QVERIFY2(SettingsText(site.Folder()).contains(u"AutoExecute"_s), qPrintable(said));
        QCOMPARE(StoredUpgradeResult(site), u"2"_s);

        Outputs atTheScreen;
        const int status = site.StartAtTheScreen(atTheScreen, false);
        said += u"\n---\n"_s + atTheScreen.output + atTheScreen.errors;
        // No line of the program's own: Qt's notes of the offscreen platform
        // are all standard error holds.
        const qsizetype ownLines = atTheScreen.errors.split(u'\n', Qt::SkipEmptyParts).size()
                                   - ForeignLines(atTheScreen.errors).size();
        QVERIFY2(status == 0 && atTheScreen.output.contains(u"Input: frmLogon.cmdCancel"_s)
                     && ownLines == 0,
                 qPrintable(said));

        // Started by cron, with its switch or by the settings alone.
        for (const QStringList &arguments : {QStringList{u"/immediate"_s}, QStringList{}}) {
            Outputs scheduled;
            QCOMPARE(StartAsCronDoes(site.Folder(), arguments, scheduled), 1);
            const QStringList lines = scheduled.errors.split(u'\n', Qt::SkipEmptyParts);
            QVERIFY2(lines.size() == 1 && lines.first().contains(u"Set-up is not complete"_s),
                     qPrintable(scheduled.errors));
        }
        VerifyTakenOverOrAsBefore(site, before, QByteArray(), predecessorBefore, true, said);
    }

    // Oxa, still in use while the take-over copies its database, stores one
    // more answered enquiry after the copy is made and before the database
    // is renamed out of use: the take-over copies it again once it is out of
    // use, so Quarn holds every row Oxa held when it went out of use.
    void oxaStoringWhileItIsCopiedLosesNothing()
    {
        TakeOverSite site(false, PredecessorSettings, false);
        QProcessEnvironment paused;
        paused.insert(u"QUARN_PREDECESSOR_FOLDER"_s, site.oxa);
        paused.insert(u"QUARN_PAUSE_AT"_s, u"take-over-before-renames"_s);
        ProgramCopy first(site.Folder(), {}, AtTheConsole(site.Folder(), paused));
        QTRY_VERIFY_WITH_TIMEOUT(ProcessStopped(first.ProcessId()), EndWithinMilliseconds);
        StoreInOxa(site.oxa + u"/OXA.MDB"_s);
        const QByteArray predecessorAtItsRename = FileContents(site.oxa + u"/OXA.MDB"_s);
        QCOMPARE(::kill(static_cast<pid_t>(first.ProcessId()), SIGCONT), 0);
        Outputs outputs;
        QCOMPARE(first.WaitForEnd(outputs), 0);
        VerifyTakenOverOrAsBefore(site,
                                  {},
                                  QByteArray(),
                                  predecessorAtItsRename,
                                  true,
                                  outputs.output + outputs.errors,
                                  u"13/9/3"_s);
    }

    // Oxa's settings let several copies run on one folder, and the take-over
    // merges them: a second start while the first is at its take-over, by
    // cron or at the screen, leaves that take-over to the start that runs it
    // and ends saying so, having changed nothing; the first then takes Oxa
    // over, its backups kept for the set-up.
    void secondStartLeavesTheTakeOverAlone_data()
    {
        QTest::addColumn<QString>("pauseAt");
        QTest::addColumn<bool>("byCron");
        for (const char *step : {"take-over-settings-merged", "take-over-between-renames"}) {
            for (const bool byCron : {true, false})
                QTest::addRow("%s, %s", step, byCron ? "by cron" : "at the screen")
                    << QString::fromLatin1(step) << byCron;
        }
    }
    void secondStartLeavesTheTakeOverAlone()
    {
        QFETCH(QString, pauseAt);
        QFETCH(bool, byCron);
        TakeOverSite site(false, SeveralCopiesPredecessorSettings(), false);
        const QByteArray predecessorBefore = FileContents(site.oxa + u"/OXA.MDB"_s);
        QProcessEnvironment paused;
        paused.insert(u"QUARN_PREDECESSOR_FOLDER"_s, site.oxa);
        paused.insert(u"QUARN_PAUSE_AT"_s, pauseAt);
        ProgramCopy first(site.Folder(), {}, AtTheConsole(site.Folder(), paused));
        QTRY_VERIFY_WITH_TIMEOUT(ProcessStopped(first.ProcessId()), EndWithinMilliseconds);
        QVERIFY(SettingsText(site.Folder()).contains(u"DebugMode=NNNNNN-NNNY"_s));
        const auto backups = [&site] {
            std::map<QString, QByteArray> made;
            for (const QString &backup : {u"quarn.INI.V3BAK"_s, u"Quarn.MDB.V3BAK"_s}) {
                if (QFileInfo::exists(site.File(backup)))
                    made[backup] = FileContents(site.File(backup));
            }
            return made;
        };
        const auto atThePause = site.Watched();
        const QStringList leftAtThePause = LeftOver(site);
        const auto backupsAtThePause = backups();
        QVERIFY(!backupsAtThePause.empty());

        Outputs second;
        QProcessEnvironment extra;
        extra.insert(u"QUARN_PREDECESSOR_FOLDER"_s, site.oxa);
        const int status = byCron ? StartAsCronDoes(site.Folder(), {u"/immediate"_s}, second, extra)
                                  : site.StartAtTheScreen(second);
        QString said = second.output + second.errors;
        QCOMPARE(status, 1);
        QVERIFY2(said.contains(u"Another copy of Quarn is taking OXA over"_s), qPrintable(said));
        if (byCron)
            QVERIFY2(second.errors.split(u'\n', Qt::SkipEmptyParts).size() == 1, qPrintable(said));
        QVERIFY(site.Watched() == atThePause);
        QCOMPARE(LeftOver(site), leftAtThePause);
        QVERIFY(backups() == backupsAtThePause);

        QCOMPARE(::kill(static_cast<pid_t>(first.ProcessId()), SIGCONT), 0);
        Outputs firstOutputs;
        QCOMPARE(first.WaitForEnd(firstOutputs), 0);
        said += u"\n---\n"_s + firstOutputs.output + firstOutputs.errors;
        VerifyTakenOverOrAsBefore(site, {}, QByteArray(), predecessorBefore, true, said);
        for (const QString &backup : {u"quarn.INI.V3BAK"_s, u"Quarn.MDB.V3BAK"_s})
            QVERIFY2(QFileInfo::exists(site.File(backup)), qPrintable(backup + u"\n"_s + said));
    }

    // Oxa's settings let several copies run on one folder. A copy that has
    // taken Oxa over waits at the set-up's "Do you want to stop now?" while
    // another copy completes the whole set-up, which settles the take-over;
    // then the first answers Yes, and Yes to "return to the previous
    // version": the return is refused with a plain box that says why, Oxa's
    // files stay renamed out of use, and nothing changes.
    void returnAfterAnotherCopySettledIsRefused()
    {
        TakenOverForSetUp taken;
        const TakeOverSite &site = taken.site;
        QString said = taken.said;
        QCOMPARE(taken.status, 0);
        QCOMPARE(StoredUpgradeResult(site), u"2"_s);

        // Oxa's administrator cancels the set-up, and is asked whether to
        // stop: the copy stands still once the answers are given.
        QProcessEnvironment returning =
            ByHandIn(site, u"return.script"_s, LogOnAsOxasAdministrator + "frmSetup.cmdCancel\n");
        returning.insert(u"QUARN_PAUSE_AT"_s, u"setup-return-chosen"_s);
        ProgramCopy returner(
            site.Folder(), {}, returning, QStringLiteral(QUARN_EXECUTABLE), "Yes\nYes\n");
        QTRY_VERIFY_WITH_TIMEOUT(ProcessStopped(returner.ProcessId()), EndWithinMilliseconds);

        ProgramCopy settler(site.Folder(),
                            {},
                            ByHandIn(site,
                                     u"setup.script"_s,
                                     LogOnAsOxasAdministrator + SetUpSteps(site)
                                         + "frmSetup.cmdNextFinsh\n"
                                           "frmMenu.cmdExit\n"
                                           "frmShutDownMode.cmdOk\n"));
        Outputs settled;
        const int settledStatus = settler.WaitForEnd(settled);
        said += u"\n---\n"_s + settled.output + settled.errors;
        QVERIFY2(settledStatus == 0, qPrintable(said));
        QVERIFY2(site.installation.Stored("SELECT SetupComplete FROM System_Parameters").toInt()
                     == 1,
                 qPrintable(said));
        QCOMPARE(StoredUpgradeResult(site), u"1"_s);
        const auto atTheSettlement = site.Watched();

        QCOMPARE(::kill(static_cast<pid_t>(returner.ProcessId()), SIGCONT), 0);
        Outputs returned;
        QCOMPARE(returner.WaitForEnd(returned), 0);
        said += u"\n---\n"_s + returned.output + returned.errors;
        const QStringList refusals =
            Boxes(returned).filter(u"Quarn has not returned to the previous version, and nothing "
                                   "has been changed."_s);
        QVERIFY2(
            refusals.size() == 1
                && refusals.first().contains(u"Another copy of Quarn has completed the set-up"_s)
                && Boxes(returned).filter(u"reinstated"_s).isEmpty()
                && Boxes(returned).filter(u"Serious error"_s).isEmpty(),
            qPrintable(said));
        QCOMPARE(QDir(site.oxa).entryList(QDir::Files, QDir::Name),
                 (QStringList{u"OXA.MDB.ugbak"_s, u"oxa.ini.ugbak"_s}));
        QVERIFY2(site.Watched() == atTheSettlement, qPrintable(said));
        QCOMPARE(StoredUpgradeResult(site), u"1"_s);
        QVERIFY(LeftOver(site).isEmpty());
    }

    // Oxa's settings let several copies run on one folder. A copy that has
    // taken Oxa over is at the last step of its set-up, and its Cancel
    // waits at "Do you want to stop now?", while another copy completes the
    // whole set-up (which settles the take-over) or returns to the previous
    // version. The first then answers No and clicks Finish, twice: each is
    // refused with a box that says what the other copy did, and nothing
    // changes (no schedules converted again, no second set-up).
    void finishAfterAnotherCopySettledIsRefused_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QString>("said");
        QTest::newRow("set-up completed")
            << true << u"Another copy of Quarn has completed the set-up since this one began it"_s;
        QTest::newRow("previous version returned to")
            << false
            << u"Another copy of Quarn has returned to the previous version since this one "
               "began the set-up"_s;
    }
    void finishAfterAnotherCopySettledIsRefused()
    {
        QFETCH(bool, completed);
        QFETCH(QString, said);
        TakenOverForSetUp taken;
        const TakeOverSite &site = taken.site;
        QString shown = taken.said;
        QCOMPARE(taken.status, 0);
        QCOMPARE(StoredUpgradeResult(site), u"2"_s);

        const QByteArray &logOn = LogOnAsOxasAdministrator;
        ProgramCopy finisher(ProgramCopy::AnswersLater{},
                             site.Folder(),
                             ByHandIn(site,
                                      u"finish.script"_s,
                                      logOn + SetUpSteps(site)
                                          + "frmSetup.cmdCancel\n"
                                            "frmSetup.cmdNextFinsh\n"
                                            "frmSetup.cmdNextFinsh\n"
                                            "frmSetup.cmdCancel\n"));
        QTRY_VERIFY_WITH_TIMEOUT(finisher.OutputSoFar().contains(u"Do you want to stop now?"_s)
                                     || !finisher.IsRunning(),
                                 EndWithinMilliseconds);
        QVERIFY2(finisher.IsRunning(), qPrintable(finisher.OutputSoFar()));

        const QByteArray otherScript =
            completed ? logOn + SetUpSteps(site)
                            + "frmSetup.cmdNextFinsh\nfrmMenu.cmdExit\nfrmShutDownMode.cmdOk\n"
                      : logOn + "frmSetup.cmdCancel\n";
        ProgramCopy other(site.Folder(),
                          {},
                          ByHandIn(site, u"other.script"_s, otherScript),
                          QStringLiteral(QUARN_EXECUTABLE),
                          "Yes\nYes\n");
        Outputs settled;
        const int settledStatus = other.WaitForEnd(settled);
        shown += u"\n---\n"_s + settled.output + settled.errors;
        QVERIFY2(settledStatus == 0, qPrintable(shown));
        QVERIFY2(site.installation.Stored("SELECT SetupComplete FROM System_Parameters").toInt()
                     == (completed ? 1 : 0),
                 qPrintable(shown));
        QVERIFY2(Boxes(settled).filter(u"reinstated"_s).size() == (completed ? 0 : 1),
                 qPrintable(shown));
        const QString result = StoredUpgradeResult(site);
        const auto atTheSettlement = site.Watched();

        finisher.Answer("No\nYes\n");
        Outputs finished;
        QCOMPARE(finisher.WaitForEnd(finished), 0);
        shown += u"\n---\n"_s + finished.output + finished.errors;
        const QStringList refusals = Boxes(finished).filter(u"Cannot complete setup because:"_s);
        QVERIFY2(refusals.size() == 2 && refusals.filter(said).size() == 2, qPrintable(shown));
        QVERIFY2(refusals.filter(u"has changed nothing"_s).size() == 2, qPrintable(shown));
        QVERIFY2(Boxes(finished).filter(u"reinstated"_s).isEmpty()
                     && Boxes(finished).filter(u"Serious error"_s).isEmpty(),
                 qPrintable(shown));
        QVERIFY2(site.Watched() == atTheSettlement, qPrintable(shown));
        QCOMPARE(StoredUpgradeResult(site), result);
        const QStringList oxaFiles = completed ? QStringList{u"OXA.MDB.ugbak"_s, u"oxa.ini.ugbak"_s}
                                               : QStringList{u"OXA.MDB"_s, u"oxa.ini"_s};
        QCOMPARE(QDir(site.oxa).entryList(QDir::Files, QDir::Name), oxaFiles);
        QVERIFY(LeftOver(site).isEmpty());
    }

    // The copy that took Oxa over still holds the take-over, open at its
    // set-up, when another copy's set-up is cancelled with "return to the
    // previous version": the return is refused with a plain box (never a
    // "Serious error" for the help desk) that says another copy holds the
    // take-over, and nothing changes.
    void returnWhileAnotherCopyHoldsTheTakeOverIsRefused()
    {
        TakeOverSite site(false, SeveralCopiesPredecessorSettings(), false);
        const QString logOn = site.File(u"logon.script"_s);
        WriteFileContents(logOn, "frmLogon.txtPassword=Secret12\nfrmLogon.cmdOK\n");
        QProcessEnvironment holding;
        holding.insert(u"QUARN_PREDECESSOR_FOLDER"_s, site.oxa);
        holding.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
        holding.insert(u"QUARN_INPUT_SCRIPT"_s, logOn);
        ProgramCopy holder(site.Folder(), {}, holding);
        QTRY_VERIFY_WITH_TIMEOUT(holder.OutputSoFar().contains(u"Input: frmLogon.cmdOK"_s),
                                 EndWithinMilliseconds);
        QCOMPARE(StoredUpgradeResult(site), u"2"_s);
        const auto atTheTakeOver = site.Watched();

        const QString cancel = site.File(u"return.script"_s);
        WriteFileContents(cancel,
                          "frmLogon.txtPassword=Secret12\nfrmLogon.cmdOK\nfrmSetup.cmdCancel\n");
        QProcessEnvironment returning;
        returning.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
        returning.insert(u"QUARN_INPUT_SCRIPT"_s, cancel);
        ProgramCopy returner(
            site.Folder(), {}, returning, QStringLiteral(QUARN_EXECUTABLE), "Yes\nYes\n");
        Outputs returned;
        QCOMPARE(returner.WaitForEnd(returned), 0);
        const QString said =
            holder.OutputSoFar() + u"\n---\n"_s + returned.output + returned.errors;
        const QStringList refusals =
            Boxes(returned).filter(u"Quarn has not returned to the previous version, and nothing "
                                   "has been changed."_s);
        QVERIFY2(refusals.size() == 1
                     && refusals.first().contains(u"Another copy of Quarn is taking OXA over"_s)
                     && Boxes(returned).filter(u"Serious error"_s).isEmpty(),
                 qPrintable(said));
        QVERIFY2(site.Watched() == atTheTakeOver, qPrintable(said));
        QCOMPARE(QDir(site.oxa).entryList(QDir::Files, QDir::Name),
                 (QStringList{u"OXA.MDB.ugbak"_s, u"oxa.ini.ugbak"_s}));
    }
};

QUARN_TEST_MAIN(tst_TakeOverAfterACrash)
#include "tst_TakeOverAfterACrash.moc"

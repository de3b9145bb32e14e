#include "FileContents.h"
#include "FileSizeLimit.h"
#include "FreshDatabase.h"
#include "ImmutableFile.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "UpgradeSite.h"
#include "foundation/UnattendedMessagePresenter.h"
#include "platform/Clock.h"
#include "screens/admin/upgrade/PredecessorMigration.h"
#include "store/LogLines.h"
#include "store/StartupServices.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTimeZone>

#include <optional>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

const QDateTime Sent(QDate(2016, 4, 2), QTime(10, 0, 5));

// Start-up with the upgrade's services, as the program installs them.
StartupServices UpgradeServices(const PredecessorLocations &locations)
{
    StartupServices services;
    services.UpgradeFromPreviousVersion = [&locations] {
        UpgradeFromPreviousVersion(locations);
    };
    services.DoAnyChangesV3 = &DoAnyChangesV3;
    services.ReinstatePreviousVersion = &ReinstateAfterFailedTakeOver;
    services.FinishPendingPutBack = &FinishPendingPutBack;
    return services;
}

// Answers as scripted and, when a box that holds the text shows, puts a file
// at the path first: another program (or a person) at work meanwhile.
class PlantingPresenter : public ScriptedMessagePresenter
{
public:
    PlantingPresenter(QString when, QString path)
        : m_when(std::move(when))
        , m_path(std::move(path))
    {}
    MsgBoxAnswer Present(const MessageBoxRequest &box) override
    {
        if (box.text.contains(m_when))
            WriteFileContents(m_path, "another program's file");
        return ScriptedMessagePresenter::Present(box);
    }

private:
    QString m_when;
    QString m_path;
};

QStringList BoxTexts(const ScriptedMessagePresenter &boxes)
{
    QStringList texts;
    for (const auto &box : boxes.Boxes())
        texts << box.text.section(u'\r', 0, 0);
    return texts;
}

void LeaveTestMode(UpgradeSite &site)
{
    auto database = site.folder.Connect();
    database->Execute("UPDATE System_Parameters SET RunningInTestMode = 0");
}

// What an unattended start left in the settings held in memory.
void LeaveUnattendedMode()
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    settings.SetProgramRunningMode(RunningMode::Undecided);
    settings.SetIsInAutoExecuteMode(false);
    settings.SetIsInAutoExecuteModeImmediateExecute(false);
    settings.SetBypassLogonSecurity(false);
}

QString DamagedJetFile(const QString &name)
{
    return QStringLiteral(QUARN_TEST_DATA_DIR "/../../../../platform/data/damaged-jet/") + name;
}

// Whether the predecessor's database and settings file still carry their
// names (false: both renamed out of use).
bool PredecessorInUse(const UpgradeSite &site)
{
    const bool named = QFile::exists(site.PredecessorFile(u"OXA.MDB"_s))
                       && QFile::exists(site.PredecessorFile(u"oxa.ini"_s));
    const bool renamed = QFile::exists(site.PredecessorFile(u"OXA.MDB.ugbak"_s))
                         && QFile::exists(site.PredecessorFile(u"oxa.ini.ugbak"_s));
    if (named == renamed)
        throw std::logic_error("the predecessor is half renamed");
    return named;
}

// A start with the arguments, as its user runs it; what it wrote to the
// message log (an unattended start's boxes) is added to the list.
// Given a step, it runs as the take-over begins.
StartOutcome LoggedStart(const UpgradeSite &site,
                         const QStringList &arguments,
                         QStringList &logged,
                         const std::function<void()> &asTakeOverBegins = {},
                         const std::function<void()> &asMigrationBegins = {})
{
    SetMessageLogSink([&logged](const MessageBoxRequest &box, MsgBoxAnswer answer) {
        logged << MessageLogLine(box, answer);
    });
    StartupServices services = UpgradeServices(site.locations);
    if (asTakeOverBegins)
        services.UpgradeFromPreviousVersion = [&site, &asTakeOverBegins] {
            asTakeOverBegins();
            UpgradeFromPreviousVersion(site.locations);
        };
    if (asMigrationBegins)
        services.DoAnyChangesV3 = [&asMigrationBegins](TextLogFile &log, WorkInProgress &progress) {
            asMigrationBegins();
            DoAnyChangesV3(log, progress);
        };
    const StartOutcome outcome = Main(services, arguments);
    SetMessageLogSink({});
    LeaveUnattendedMode();
    return outcome;
}

// The predecessor with one enquiry, 57, sent and answered.
void WriteAnsweredEnquiry(UpgradeSite &site)
{
    site.predecessor.Add(
        u"vq3_enquiries"_s,
        {{u"Line_Reference"_s, 57}, {u"When_Sent"_s, Sent}, {u"Response_Received"_s, 1}});
    site.predecessor.WriteSqlite(site.PredecessorFile(u"OXA.MDB"_s));
}

// The predecessor with one enquiry, 12, prepared and never sent: the
// migration asks whether to go on.
void WriteOutstandingEnquiry(UpgradeSite &site)
{
    site.predecessor.Add(u"vq3_enquiries"_s,
                         {{u"Line_Reference"_s, 12}, {u"When_Prepared"_s, Sent}});
    site.predecessor.WriteSqlite(site.PredecessorFile(u"OXA.MDB"_s));
}

std::int16_t StoredUpgradeResult()
{
    ApplicationSettings stored;
    stored.Load();
    return stored.V2UpgradeResult();
}

// Starts after a take-over was settled without the predecessor, an
// interactive one and a scheduled one: neither fails, asks or tells
// anything, or touches the predecessor, and the result stays settled.
void ExpectLaterStartsGoOnWithout(const UpgradeSite &site)
{
    const QByteArray database = FileContents(site.PredecessorFile(u"OXA.MDB"_s));
    const QByteArray settings = FileContents(site.PredecessorFile(u"oxa.ini"_s));
    for (const QStringList &arguments : {QStringList(), QStringList{u"/immediate"_s}}) {
        QStringList logged;
        ScriptedMessagePresenter boxes;
        QVERIFY(!LoggedStart(site, arguments, logged).Failed);
        QCOMPARE(BoxTexts(boxes), QStringList());
        QCOMPARE(logged, QStringList());
    }
    QCOMPARE(StoredUpgradeResult(), 1);
    QVERIFY(PredecessorInUse(site));
    QCOMPARE(FileContents(site.PredecessorFile(u"OXA.MDB"_s)), database);
    QCOMPARE(FileContents(site.PredecessorFile(u"oxa.ini"_s)), settings);
    QVERIFY(!QFile::exists(site.folder.FilePath(u"OXA2.MDB"_s)));
}

// Both installations as they were before the take-over, but for the
// settled result, and later starts go on without the predecessor.
void ExpectBothPutBackAndSettled(const UpgradeSite &site, std::map<QString, QByteArray> expected)
{
    auto after = site.Files();
    const QString settingsFile = ProgramSettingsFile();
    QVERIFY(after.at(settingsFile).contains("V2UpgradeResult=1"));
    after.erase(settingsFile);
    expected.erase(settingsFile);
    QVERIFY(after == expected);
    ExpectLaterStartsGoOnWithout(site);
}

// A start in a process of its own (this program, started again with the
// variable naming the predecessor's folder), killed where QUARN_STOP_AT
// says, as a crash or a kill would stop it.
const char *StartChild = "QUARN_PREDECESSOR_START_CHILD";

int StartInChild(const UpgradeSite &site, const QString &stopAt)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(StartChild), site.predecessorFolder);
    environment.insert(u"QUARN_STOP_AT"_s, stopAt);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode();
}

int RunChildStart(const QString &predecessorFolder)
{
    Clock::SetNow(MigrationDay);
    ApplicationSettings::Instance().Load();
    PredecessorLocations locations;
    locations.FixedFolder = predecessorFolder;
    ScriptedMessagePresenter boxes;
    return Main(UpgradeServices(locations), {}).Failed ? 1 : 0;
}

} // namespace

class tst_PredecessorStart : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(MigrationDay); }
    void cleanup() { Clock::Reset(); }

    // One start takes the predecessor over: its settings and files in stage
    // 1, its data in the database initialisation; the working copy goes.
    void startTakesPredecessorOver()
    {
        UpgradeSite site;
        LeaveTestMode(site);
        WriteAnsweredEnquiry(site);
        ScriptedMessagePresenter boxes;
        const StartOutcome outcome = Main(UpgradeServices(site.locations), {});
        QVERIFY(!outcome.Failed);
        QCOMPARE(BoxTexts(boxes), QStringList{u"Upgrade from a version of OXA has been done."_s});
        QVERIFY(!QFile::exists(site.folder.FilePath(u"OXA2.MDB"_s)));
        QVERIFY(QFile::exists(site.PredecessorFile(u"OXA.MDB.ugbak"_s)));
        auto database = site.folder.Connect();
        QCOMPARE(QueryColumn(*database, "SELECT VQ3ID FROM VQ3_Enquiries"),
                 QStringList{u"VQ0000000057"_s});
        QCOMPARE(QueryValue(*database, "SELECT UserName FROM USERS WHERE UserId = 'US000001'"),
                 QVariant(u"PARTY01"_s));
        ApplicationSettings stored;
        stored.Load();
        QCOMPARE(stored.V2UpgradeResult(), 2);
        // The predecessor's Options (AutoExecute) come with its settings and
        // count from the next start: this one began with a person at the
        // screen and goes on to the set-up as it began.
        QVERIFY(stored.IsInAutoExecuteMode());
        QVERIFY(!ApplicationSettings::Instance().IsInAutoExecuteMode());
    }

    // Dates of a Jet predecessor reach the database as stored, before 1900
    // and up to the last second Jet keeps, and texts with every character.
    void jetValuesTakenOverAsStored()
    {
        UpgradeSite site;
        LeaveTestMode(site);
        site.predecessor.Add(
            u"vq3_enquiries"_s,
            {{u"Line_Reference"_s, 57},
             {u"When_Entered"_s, QDateTime(QDate(1800, 1, 1), QTime(0, 0))},
             // 01:30 the day the clocks of the tests' zone
             // skip it.
             {u"When_Prepared"_s, QDateTime(QDate(2016, 3, 27), QTime(1, 30), QTimeZone::utc())},
             // The first day Jet keeps, at noon.
             {u"When_Sent"_s, -657434.5},
             {u"Response_Received"_s, 1}});
        site.predecessor.Add(
            u"vq7_Responses"_s,
            {{u"Line_Reference"_s, 9},
             {u"Date_First_Registered"_s, QDateTime(QDate(1800, 1, 1), QTime(0, 0))},
             {u"Date_Of_License_Expiry"_s, QDateTime(QDate(9999, 12, 31), QTime(0, 0))},
             {u"When_Received"_s, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))},
             {u"Keeper_Name_1"_s, u"Ann \U0001F600 Smith"_s}});
        site.predecessor.WriteJet(site.PredecessorFile(u"OXA.MDB"_s));
        ScriptedMessagePresenter boxes;
        QVERIFY(!Main(UpgradeServices(site.locations), {}).Failed);
        QCOMPARE(BoxTexts(boxes), QStringList{u"Upgrade from a version of OXA has been done."_s});
        auto database = site.folder.Connect();
        QCOMPARE(QueryColumn(*database,
                             "SELECT When_Entered || '|' || When_Prepared || '|' || When_Sent "
                             "FROM VQ3_Enquiries"),
                 QStringList{u"1800-01-01 00:00:00|2016-03-27 01:30:00|0100-01-01 12:00:00"_s});
        QCOMPARE(QueryColumn(*database,
                             "SELECT Date_First_Registered || '|' || Date_Of_License_Expiry || '|' "
                             "|| When_Received || '|' || Keeper_Name_1 FROM VQ7_Responses"),
                 QStringList{u"1800-01-01 00:00:00|9999-12-31 00:00:00|9999-12-31 23:59:59|Ann "
                             "\U0001F600 Smith"_s});
        const QStringList logs = QDir(site.folder.Path()).entryList({u"QuarnUpgradeLog*"_s});
        QVERIFY(!FileContents(site.folder.FilePath(logs.value(0))).contains("Database error"));
    }

    // A start killed after the take-over's commit, before it deleted the
    // working copy: the next start finds the take-over recorded, deletes the
    // copy instead of taking its data over again, and runs.
    void takeOverStoppedBeforeTheCopyWentIsCompletedByTheNextStart()
    {
        UpgradeSite site;
        LeaveTestMode(site);
        site.predecessor.Add(u"transmission_log"_s,
                             {{u"Log_Sequence"_s, 7}, {u"Event_Text"_s, u"old run"_s}});
        WriteAnsweredEnquiry(site);
        QCOMPARE(StartInChild(site, u"take-over-committed"_s), -1);
        QVERIFY(QFile::exists(site.folder.FilePath(u"OXA2.MDB"_s)));

        // The predecessor's settings ask for unattended starts, which count
        // only once set-up is complete: this one is attended, and says where
        // its upgrade log is.
        ScriptedMessagePresenter boxes;
        const StartOutcome outcome = Main(UpgradeServices(site.locations), {});
        QVERIFY(!outcome.Failed);
        QCOMPARE(BoxTexts(boxes).size(), 1);
        QVERIFY2(BoxTexts(boxes).constFirst().startsWith(
                     u"This start has written to the upgrade log."_s),
                 qPrintable(BoxTexts(boxes).constFirst()));
        QVERIFY(!QFile::exists(site.folder.FilePath(u"OXA2.MDB"_s)));
        auto database = site.folder.Connect();
        QCOMPARE(QueryColumn(*database, "SELECT VQ3ID FROM VQ3_Enquiries"),
                 QStringList{u"VQ0000000057"_s});
        QCOMPARE(QueryColumn(*database, "SELECT Event_Text FROM Transmission_Log"),
                 QStringList{u"old run"_s});
        const QStringList logs = QDir(site.folder.Path()).entryList({u"QuarnUpgradeLog*"_s});
        QCOMPARE(logs.size(), 1);
        const QByteArray log = FileContents(site.folder.FilePath(logs.constFirst()));
        QVERIFY(log.contains("V2 working copy database found, its data already taken over"));
        QVERIFY(log.contains("V2 working copy database removed"));
        ApplicationSettings stored;
        stored.Load();
        QCOMPARE(stored.V2UpgradeResult(), 2);
    }

    // A take-over that fails after its first stage (the user declines to
    // leave outstanding enquiries behind; the working copy found damaged as
    // the migration begins) puts both installations back whole and is
    // settled as a refusal is: the reason
    // is shown and logged with the way to ask again, and neither the next
    // interactive start nor the next scheduled one fails or tries again.
    void failedTakeOverIsSettled_data()
    {
        QTest::addColumn<bool>("damagedWorkingCopy");
        // The boxes of the start that fails.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("reason");
        const QString declined = u"User cancelled because of outstanding VQ3"_s;
        QTest::newRow("outstanding-enquiries-kept")
            << false
            << QStringList{u"There are 1 Enquiry recorded for sending but not sent"_s,
                           u"Unable to complete database initialisation because:"_s,
                           declined,
                           u"V2 OXA installation has been reinstated."_s}
            << declined;
        QTest::newRow("working-copy-damaged")
            << true
            << QStringList{u"Unable to complete database initialisation because:"_s,
                           u"Could not open the OXA2 database"_s,
                           u"V2 OXA installation has been reinstated."_s}
            << u"Could not open the OXA2 database"_s;
    }
    void failedTakeOverIsSettled()
    {
        QFETCH(bool, damagedWorkingCopy);
        QFETCH(QStringList, texts);
        QFETCH(QString, reason);
        UpgradeSite site;
        LeaveTestMode(site);
        WriteOutstandingEnquiry(site);
        const auto before = site.Files();
        // Damaged once the first stage has made it, as the migration begins.
        const auto damage = [&site] {
            QFile workingCopy(site.folder.FilePath(u"OXA2.MDB"_s));
            QVERIFY(workingCopy.open(QIODevice::WriteOnly | QIODevice::Truncate));
            workingCopy.write(QByteArray(4096, 'x'));
        };
        {
            ScriptedMessagePresenter boxes;
            boxes.ScriptAnswer(MsgBoxAnswer::No); // no upgrade with outstanding enquiries
            QStringList logged;
            QVERIFY(LoggedStart(site,
                                {},
                                logged,
                                {},
                                damagedWorkingCopy ? std::function<void()>(damage) : nullptr)
                        .Failed);
            QStringList seen;
            for (const auto &box : boxes.Boxes())
                seen << box.text;
            QCOMPARE(seen.size(), texts.size());
            for (qsizetype box = 0; box < seen.size(); ++box)
                QVERIFY2(seen.at(box).contains(texts.at(box)), qPrintable(seen.at(box)));
            const QString told = seen.constLast();
            QVERIFY2(told.contains(u"OXA was not taken over: "_s + reason), qPrintable(told));
            QVERIFY2(told.contains(u"set V2UpgradeResult=0 in the [QuarnClient] section"_s),
                     qPrintable(told));
        }
        const QStringList logs = QDir(site.folder.Path()).entryList({u"QuarnUpgradeLog*"_s});
        QCOMPARE(logs.size(), 1);
        const QString log = QString::fromUtf8(FileContents(site.folder.FilePath(logs.at(0))));
        QVERIFY2(log.contains(u"Upgrade from V2 OXA undone: "_s + reason), qPrintable(log));
        QVERIFY(log.contains(u"V2UpgradeResult set to 1: later starts go on without OXA."_s));
        QCOMPARE(StoredUpgradeResult(), 1);
        ExpectBothPutBackAndSettled(site, before);
    }

    // A put-back that meets a file at a name it restores does not finish:
    // it is not settled, the box and the upgrade log say which file stands
    // where and never that the upgrade was undone, and every start finishes
    // it before anything else, ending with the same words while the file
    // stands there. Once it is gone the next start finishes the put-back,
    // says so and settles the failed take-over.
    void putBackMeetingAFileIsFinishedByALaterStart()
    {
        UpgradeSite site;
        LeaveTestMode(site);
        WriteOutstandingEnquiry(site);
        const auto before = site.Files();
        const QString inTheWay = site.PredecessorFile(u"OXA.MDB"_s);
        const QString standsWhere = site.PredecessorFile(u"OXA.MDB.ugbak"_s)
                                    + u" stays where it is, since another file stands at "_s
                                    + inTheWay;
        const auto upgradeLog = [&site] {
            const QStringList logs = QDir(site.folder.Path()).entryList({u"QuarnUpgradeLog*"_s});
            return logs.isEmpty()
                       ? QString()
                       : QString::fromUtf8(FileContents(site.folder.FilePath(logs.at(0))));
        };
        {
            PlantingPresenter boxes(u"recorded for sending but not sent"_s, inTheWay);
            boxes.ScriptAnswer(MsgBoxAnswer::No); // no upgrade with outstanding enquiries
            QStringList logged;
            QVERIFY(LoggedStart(site, {}, logged).Failed);
            const QStringList texts = BoxTexts(boxes);
            QVERIFY2(!texts.filter(u"Serious error while reinstating V2 OXA:"_s).isEmpty(),
                     qPrintable(texts.join(u'\n')));
            QString told;
            for (const auto &box : boxes.Boxes())
                told += box.text + u'\n';
            QVERIFY2(told.contains(standsWhere), qPrintable(told));
            QVERIFY(!told.contains(u"has been reinstated"_s));
        }
        QVERIFY(!upgradeLog().contains(u"undone"_s));
        QVERIFY2(upgradeLog().contains(u"Not put back: "_s + standsWhere),
                 qPrintable(upgradeLog()));
        QVERIFY(StoredUpgradeResult() != 1);
        QVERIFY(QFile::exists(site.PredecessorFile(u"OXA.MDB.ugbak"_s)));

        for (const QStringList &arguments : {QStringList(), QStringList{u"/immediate"_s}}) {
            ScriptedMessagePresenter boxes;
            QStringList logged;
            QVERIFY(LoggedStart(site, arguments, logged).Failed);
            const QString told = (BoxTexts(boxes) + logged).join(u'\n');
            QVERIFY2(told.contains(standsWhere), qPrintable(told));
            QVERIFY(StoredUpgradeResult() != 1);
        }

        QVERIFY(QFile::remove(inTheWay));
        {
            ScriptedMessagePresenter boxes;
            QStringList logged;
            QVERIFY(!LoggedStart(site, {}, logged).Failed);
            QVERIFY2(!BoxTexts(boxes).isEmpty()
                         && BoxTexts(boxes).first()
                                == u"V2 OXA installation has been reinstated."_s,
                     qPrintable(BoxTexts(boxes).join(u'\n')));
        }
        QVERIFY(upgradeLog().contains(u"Upgrade from V2 OXA undone: "_s));
        QCOMPARE(StoredUpgradeResult(), 1);
        ExpectBothPutBackAndSettled(site, before);
    }

    // The take-over fails in the middle of the merge of the settings, and
    // putting this installation's settings file back fails too (every write
    // fails from there on; or the file can no longer be replaced, while the
    // rest of the disk can be written). The backup of the settings file is
    // kept, never removed before the file is back, and the box names it as
    // the copy to put back by hand, in the system's words of the cause. No
    // later start says OXA is reinstated while the merged settings stand;
    // once the copy is put back by hand the settings are this
    // installation's own again.
    void failedRestoreKeepsTheSettingsBackup_data()
    {
        QTest::addColumn<bool>("everyWriteFails");
        QTest::addColumn<QString>("reason");
        QTest::newRow("every-write-fails") << true << u"File too large"_s;
        QTest::newRow("settings-file-cannot-be-replaced") << false << u"Operation not permitted"_s;
    }
    void failedRestoreKeepsTheSettingsBackup()
    {
        QFETCH(bool, everyWriteFails);
        QFETCH(QString, reason);
        UpgradeSite site;
        LeaveTestMode(site);
        const QString settingsFile = ProgramSettingsFile();
        const QString backup = settingsFile + u".V3BAK"_s;
        if (!everyWriteFails && !ImmutableFilesIn(site.folder.Path()))
            QSKIP("files cannot be made immutable here");
        const auto mutableAgain =
            qScopeGuard([&settingsFile] { SetImmutable(settingsFile, false); });
        std::optional<FileSizeLimit> noWrites;
        {
            // In the middle of the merge, once the predecessor's Options
            // have been written.
            QObject context;
            const auto failFromTheMiddle = [&] {
                QObject::connect(&UpgradeLog(),
                                 &TextLogFile::MessageWritten,
                                 &context,
                                 [&](const QString &text) {
                                     if (!text.contains(u"taken over: Options"_s))
                                         return;
                                     if (everyWriteFails)
                                         noWrites.emplace(0);
                                     else
                                         SetImmutable(settingsFile, true);
                                 });
            };
            ScriptedMessagePresenter boxes;
            QStringList logged;
            const bool failed = LoggedStart(site, {}, logged, failFromTheMiddle).Failed;
            noWrites.reset();
            QString told;
            for (const auto &box : boxes.Boxes())
                told += box.text + u'\n';
            told += logged.join(u'\n');
            QVERIFY2(failed, qPrintable(told));
            QVERIFY2(told.contains(u"Could not restore "_s + settingsFile + u": "_s)
                         && told.contains(
                             reason + u"; its copy from before the take-over stays as "_s + backup
                             + u": put it back as "_s + settingsFile + u" by hand"_s),
                     qPrintable(told));
            QVERIFY(!told.contains(u"Unknown error"_s));
        }
        QCOMPARE(FileContents(backup), OwnSettings);
        QVERIFY(FileContents(settingsFile).contains("SendInterval=00:30"));
        QVERIFY(PredecessorInUse(site));

        if (!everyWriteFails) {
            // The next start cannot put the file back either: it says so,
            // and keeps the copy.
            ScriptedMessagePresenter boxes;
            QStringList logged;
            QVERIFY(LoggedStart(site, {}, logged).Failed);
            const QString told = (BoxTexts(boxes) + logged).join(u'\n');
            QVERIFY2(!told.contains(u"has been reinstated"_s)
                         && told.contains(backup + u" stays where it is: "_s),
                     qPrintable(told));
            QCOMPARE(FileContents(backup), OwnSettings);
            QVERIFY(SetImmutable(settingsFile, false));
        }

        // Put back by hand.
        QVERIFY(QFile::remove(settingsFile));
        QVERIFY(QFile::rename(backup, settingsFile));
        QCOMPARE(FileContents(settingsFile), OwnSettings);
        ApplicationSettings stored;
        stored.Load();
        QCOMPARE(stored.SendInterval(), QString());
        QCOMPARE(stored.DebugMode(), u"NNN"_s);
        if (everyWriteFails)
            return;
        // The next start finishes putting OXA back, and says so only now.
        ScriptedMessagePresenter boxes;
        QStringList logged;
        QVERIFY(!LoggedStart(site, {}, logged).Failed);
        QCOMPARE(BoxTexts(boxes).value(0), u"V2 OXA installation has been reinstated."_s);
        QCOMPARE(StoredUpgradeResult(), 1);
        stored.Load();
        QCOMPARE(stored.SendInterval(), QString());
        QCOMPARE(stored.DebugMode(), u"NNN"_s);
    }

    // A predecessor whose numbers cannot be keys beside this installation's
    // is refused at the first stage, by table, number and key: taken over
    // later, after the set-up wizard's Connect step has written log lines of
    // its own (L000000001 on), or with numbers that would leave the key
    // counter where keys overflow. Nothing is copied or renamed, and later
    // starts, attended or not, go on without it.
    void unfittingNumbersRefusedAtFirstStage_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariantList>("numbers");
        QTest::addColumn<bool>("connectRun");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("after-the-connect-step")
            << u"transmission_log"_s << u"Log_Sequence"_s << QVariantList{1, 2, 3} << true
            << u"its table transmission_log holds the Log_Sequence 1, whose key would be "
               "L000000001, which this installation's Transmission_Log holds already"_s;
        QTest::newRow("largest-long")
            << u"vq7_Responses"_s << u"Line_Reference"_s << QVariantList{2147483647} << false
            << u"its table vq7_Responses holds the Line_Reference 2147483647, too large for a "
               "key of Quarn"_s;
        QTest::newRow("beside-a-row-without-one")
            << u"vq7_Responses"_s << u"Line_Reference"_s << QVariantList{2147483646, QVariant()}
            << false
            << u"its table vq7_Responses holds the Line_Reference 2147483646, too large for a "
               "key of Quarn"_s;
    }
    void unfittingNumbersRefusedAtFirstStage()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QVariantList, numbers);
        QFETCH(bool, connectRun);
        QFETCH(QString, refusal);
        UpgradeSite site;
        LeaveTestMode(site);
        if (connectRun) {
            // What the set-up wizard's Connect step leaves: a run of its own.
            LogLines run;
            run.SetDataSource(site.folder.Connect());
            run.BeginLogging(u"COMMS"_s, u"Communications test"_s, u"Admin"_s);
            run.AddToLog(LogLines::InformationLevel, u"Communications test passed"_s);
            run.EndLogging();
        }
        for (const QVariant &number : numbers)
            site.predecessor.Add(table, {{column, number}});
        const QString database = site.PredecessorFile(u"OXA.MDB"_s);
        site.predecessor.WriteSqlite(database);
        {
            ScriptedMessagePresenter boxes;
            QVERIFY(!Main(UpgradeServices(site.locations), {}).Failed);
            const QString told = BoxTexts(boxes).value(0);
            QVERIFY2(told.startsWith(u"The V2 database "_s + database + u" cannot be taken over: "_s
                                     + refusal),
                     qPrintable(told));
            // Asking again is advised only where it can work: after the
            // Connect step only a new installation can take OXA over.
            const QString detail = boxes.Boxes().value(0).text;
            QCOMPARE(detail.contains(u"set V2UpgradeResult=0"_s), !connectRun);
            QCOMPARE(detail.contains(u"prepare a new program folder"_s), connectRun);
        }
        QCOMPARE(StoredUpgradeResult(), 1);
        QVERIFY(!QFile::exists(site.folder.FilePath(u"OXA2.MDB"_s)));
        ExpectLaterStartsGoOnWithout(site);
    }

    // A damaged predecessor database does not stop the program: the start
    // tells why (an unattended one in its log) and goes on. Nothing of either
    // installation is copied or renamed.
    void refusedDatabaseLetsTheStartGoOn_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("unattended");
        QTest::newRow("interactive") << QStringList() << false;
        QTest::newRow("unattended") << QStringList{u"/autostart"_s} << true;
    }
    void refusedDatabaseLetsTheStartGoOn()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, unattended);
        UpgradeSite site;
        const QString database = site.PredecessorFile(u"OXA.MDB"_s);
        QFile::remove(database);
        QVERIFY(QFile::copy(DamagedJetFile(u"corrupt-catalogue.mdb"_s), database));
        const QByteArray predecessor = FileContents(database);
        const QByteArray ownDatabase = FileContents(site.folder.DatabasePath());
        QStringList logged;
        ScriptedMessagePresenter boxes;
        QVERIFY(!LoggedStart(site, arguments, logged).Failed);
        const QStringList told = unattended ? logged : BoxTexts(boxes);
        QVERIFY(!told.isEmpty());
        QVERIFY2(told.at(0).contains(u"The V2 database "_s + database
                                     + u" cannot be taken over: It cannot be read: it is "
                                       "damaged (reading it ended on signal 11"_s),
                 qPrintable(told.join(u'\n')));
        QCOMPARE(FileContents(database), predecessor);
        QCOMPARE(FileContents(site.folder.DatabasePath()), ownDatabase);
        QVERIFY(!QFile::exists(site.folder.FilePath(u"OXA2.MDB"_s)));
        QVERIFY(!QFile::exists(database + u".ugbak"_s));
        QCOMPARE(StoredUpgradeResult(), 1);
    }

    // A refused predecessor, mended later, is not taken over by a start
    // that nobody asked to: not at an interactive start, not at a scheduled
    // "/immediate" one. The administrator asks for it by setting the result
    // back to 0 before set-up is finished; the next start takes it over.
    void refusedThenMendedIsTakenOverOnlyWhenAsked()
    {
        UpgradeSite site;
        LeaveTestMode(site);
        const QString database = site.PredecessorFile(u"OXA.MDB"_s);
        QFile::remove(database);
        QVERIFY(QFile::copy(DamagedJetFile(u"cut-last-page.mdb"_s), database));
        {
            ScriptedMessagePresenter boxes;
            QVERIFY(!Main(UpgradeServices(site.locations), {}).Failed);
            QVERIFY(BoxTexts(boxes).at(0).startsWith(u"The V2 database "_s + database));
        }
        QCOMPARE(StoredUpgradeResult(), 1);

        site.predecessor.Add(u"transmission_log"_s,
                             {{u"Log_Sequence"_s, 7}, {u"Event_Text"_s, u"old run"_s}});
        site.predecessor.WriteSqlite(database);
        ExpectLaterStartsGoOnWithout(site);

        ApplicationSettings::Instance().SetV2UpgradeResult(0);
        ApplicationSettings::Instance().Apply();
        ScriptedMessagePresenter boxes;
        QVERIFY(!Main(UpgradeServices(site.locations), {}).Failed);
        QVERIFY(!PredecessorInUse(site));
        QCOMPARE(StoredUpgradeResult(), 2);
        auto taken = site.folder.Connect();
        QCOMPARE(QueryColumn(*taken, "SELECT Event_Text FROM Transmission_Log"),
                 QStringList{u"old run"_s});
    }

    // An installation set up while its result stayed 0 (as a refusal left
    // it before) is never taken over into: neither an interactive nor a
    // scheduled start fails or touches the predecessor, and the first of
    // them settles the result.
    void setUpInstallationIsNotTakenOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("interactive") << QStringList();
        QTest::newRow("immediate") << QStringList{u"/immediate"_s};
    }
    void setUpInstallationIsNotTakenOver()
    {
        QFETCH(QStringList, arguments);
        UpgradeSite site;
        LeaveTestMode(site);
        site.folder.Connect()->Execute("UPDATE System_Parameters SET SetupComplete = 1");
        QStringList logged;
        ScriptedMessagePresenter boxes;
        QVERIFY(!LoggedStart(site, arguments, logged).Failed);
        QVERIFY(PredecessorInUse(site));
        QVERIFY(!QFile::exists(site.folder.FilePath(u"OXA2.MDB"_s)));
        QCOMPARE(StoredUpgradeResult(), 1);
    }

    // A start killed at any step of the take-over's first stage leaves
    // either the predecessor as it was, taken over afresh by the next start,
    // or its files (some of them) renamed beside a whole working copy: the
    // next start renames the rest, records the result and takes the data
    // over. Never the predecessor usable beside a taken-over installation.
    void takeOverKilledAtAnyStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("untouched");
        QTest::newRow("before-renames") << u"take-over-before-renames"_s << true;
        QTest::newRow("between-renames") << u"take-over-between-renames"_s << false;
        QTest::newRow("before-result") << u"take-over-before-result"_s << false;
    }
    void takeOverKilledAtAnyStep()
    {
        QFETCH(QString, step);
        QFETCH(bool, untouched);
        UpgradeSite site;
        LeaveTestMode(site);
        WriteAnsweredEnquiry(site);
        const QByteArray predecessor = FileContents(site.PredecessorFile(u"OXA.MDB"_s));
        QCOMPARE(StartInChild(site, step), -1);
        QCOMPARE(StoredUpgradeResult(), 0);
        QVERIFY(QFile::exists(site.folder.FilePath(u"OXA2.MDB"_s)));
        QCOMPARE(QFile::exists(site.PredecessorFile(u"OXA.MDB"_s)), untouched);
        QVERIFY(QFile::exists(site.PredecessorFile(u"oxa.ini"_s)) || !untouched);

        QStringList logged;
        ScriptedMessagePresenter boxes;
        QVERIFY(!LoggedStart(site, {}, logged).Failed);
        QVERIFY(!PredecessorInUse(site));
        QCOMPARE(FileContents(site.PredecessorFile(u"OXA.MDB.ugbak"_s)), predecessor);
        QVERIFY(!QFile::exists(site.folder.FilePath(u"OXA2.MDB"_s)));
        QCOMPARE(StoredUpgradeResult(), 2);
        auto database = site.folder.Connect();
        QCOMPARE(QueryColumn(*database, "SELECT VQ3ID FROM VQ3_Enquiries"),
                 QStringList{u"VQ0000000057"_s});
    }

    // A take-over stopped before its renames by an earlier version of the
    // program, which kept no record of it: its merged settings, backups and
    // working copy, beside a result still 0. The next start, told "first
    // time", undoes that attempt whole before it settles: both installations
    // as they were, nothing of Oxa's data or settings in this one.
    void takeOverLeftWithoutItsRecordIsUndone()
    {
        UpgradeSite site;
        LeaveTestMode(site);
        WriteAnsweredEnquiry(site);
        const auto before = site.Files();
        QCOMPARE(StartInChild(site, u"take-over-before-renames"_s), -1);
        QVERIFY(QFile::remove(site.folder.FilePath(u"QuarnPutBack.pending"_s)));
        QVERIFY(QFile::exists(site.folder.FilePath(u"OXA2.MDB"_s)));
        QVERIFY(QFile::exists(ProgramSettingsFile() + u".V3BAK"_s));

        site.locations.FixedFolder = site.root.filePath(u"nowhere"_s);
        ScriptedMessagePresenter boxes;
        QStringList logged;
        QVERIFY(!LoggedStart(site, {}, logged).Failed);
        const QString told = (BoxTexts(boxes) + logged).join(u'\n');
        QVERIFY2(told.contains(u"Are you using QUARN for the first time?"_s), qPrintable(told));
        QVERIFY(!FileContents(ProgramSettingsFile()).contains("SendInterval"));
        auto database = site.folder.Connect();
        QCOMPARE(QueryColumn(*database, "SELECT VQ3ID FROM VQ3_Enquiries"), QStringList());
        ExpectBothPutBackAndSettled(site, before);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QUARN_TEST_SETUP();
    if (qEnvironmentVariableIsSet(StartChild))
        return RunChildStart(qEnvironmentVariable(StartChild));
    tst_PredecessorStart test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_PredecessorStart.moc"

#include "FileContents.h"
#include "FreshDatabase.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "UpgradeSite.h"
#include "foundation/UnattendedMessagePresenter.h"
#include "platform/Clock.h"
#include "screens/admin/upgrade/PredecessorMigration.h"
#include "store/StartupServices.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

const QDateTime Sent(QDate(2016, 4, 2), QTime(10, 0, 5));

// Start-up with the upgrade's services, as the program installs them.
StartupServices UpgradeServices(UpgradeSite &site)
{
    StartupServices services;
    services.UpgradeFromPreviousVersion = [&site] {
        UpgradeFromPreviousVersion(site.locations);
    };
    services.DoAnyChangesV3 = &DoAnyChangesV3;
    services.ReinstatePreviousVersion = &ReinstatePreviousVersion;
    services.ViewTextFile = [](const QString &) {
        return QString();
    };
    return services;
}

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
        site.predecessor.Add(
            u"vq3_enquiries"_s,
            {{u"Line_Reference"_s, 57}, {u"When_Sent"_s, Sent}, {u"Response_Received"_s, 1}});
        site.predecessor.WriteSqlite(site.PredecessorFile(u"OXA.MDB"_s));
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(MsgBoxAnswer::No); // no look at the upgrade log
        const StartOutcome outcome = Main(UpgradeServices(site), {});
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
    }

    // A start whose migration is refused puts both installations back as
    // they were, so the next start asks again.
    void refusedMigrationReinstates()
    {
        UpgradeSite site;
        LeaveTestMode(site);
        site.predecessor.Add(u"vq3_enquiries"_s,
                             {{u"Line_Reference"_s, 12}, {u"When_Prepared"_s, Sent}});
        site.predecessor.WriteSqlite(site.PredecessorFile(u"OXA.MDB"_s));
        const auto before = site.Files();
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(MsgBoxAnswer::No); // no upgrade with outstanding enquiries
        {
            const StartOutcome outcome = Main(UpgradeServices(site), {});
            QVERIFY(outcome.Failed);
        }
        QCOMPARE(BoxTexts(boxes),
                 (QStringList{u"There are 1 Enquiry recorded for sending but not sent"_s,
                              u"Unable to complete database initialisation because:"_s,
                              u"User cancelled because of outstanding VQ3"_s,
                              u"V2 OXA installation has been reinstated."_s}));
        QVERIFY(site.Files() == before);
    }

    // A damaged predecessor database does not stop the program: the start
    // tells why and goes on; an unattended start ends with exit code 1 after
    // logging it. Nothing of either installation is copied or renamed.
    void refusedDatabaseLetsTheStartGoOn_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("failed");
        QTest::newRow("interactive") << QStringList() << false;
        QTest::newRow("unattended") << QStringList{u"/autostart"_s} << true;
    }
    void refusedDatabaseLetsTheStartGoOn()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, failed);
        UpgradeSite site;
        const QString database = site.PredecessorFile(u"OXA.MDB"_s);
        QFile::remove(database);
        QVERIFY(
            QFile::copy(QStringLiteral(QUARN_TEST_DATA_DIR "/../../../../platform/data/damaged-jet/"
                                                           "corrupt-catalogue.mdb"),
                        database));
        const QByteArray predecessor = FileContents(database);
        const QByteArray ownDatabase = FileContents(site.folder.DatabasePath());
        QStringList logged;
        SetMessageLogSink([&logged](const MessageBoxRequest &box, MsgBoxAnswer answer) {
            logged << MessageLogLine(box, answer);
        });
        ScriptedMessagePresenter boxes;
        const StartOutcome outcome = Main(UpgradeServices(site), arguments);
        SetMessageLogSink({});
        ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Undecided);
        QCOMPARE(outcome.Failed, failed);
        const QStringList told = failed ? logged : BoxTexts(boxes);
        QVERIFY(!told.isEmpty());
        QVERIFY2(told.at(0).contains(u"The V2 database "_s + database
                                     + u" cannot be taken over: It cannot be read: it is "
                                       "damaged (reading it ended on signal 11"_s),
                 qPrintable(told.join(u'\n')));
        QCOMPARE(FileContents(database), predecessor);
        QCOMPARE(FileContents(site.folder.DatabasePath()), ownDatabase);
        QVERIFY(!QFile::exists(site.folder.FilePath(u"OXA2.MDB"_s)));
        QVERIFY(!QFile::exists(database + u".ugbak"_s));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_PredecessorStart)
#include "tst_PredecessorStart.moc"

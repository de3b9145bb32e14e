#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "UpgradeSite.h"
#include "batch/CodePage1252.h"
#include "platform/Clock.h"
#include "reference/User.h"
#include "screens/admin/upgrade/PredecessorMigration.h"
#include "store/StartupServices.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The password as the predecessor stored it: each ANSI (Windows-1252) code
// combined with the code of the key character by exclusive or, and kept as
// the character of the resulting code.
QString StoredAsPredecessor(const QString &password)
{
    const QByteArray key = EncodeWindows1252(DefaultScrambleKey());
    QByteArray codes = EncodeWindows1252(password);
    for (qsizetype i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<char>(codes.at(i) ^ key.at(i % key.size()));
    return DecodeWindows1252(codes);
}

} // namespace

class tst_PredecessorPassword : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(MigrationDay); }
    void cleanup() { Clock::Reset(); }

    // The administrator logs on with the password kept by the predecessor
    // after a start that took it over, from either kind of file.
    void administratorKeepsPassword_data()
    {
        QTest::addColumn<bool>("jet");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("scrambledSpecial");
        for (const bool jet : {true, false}) {
            const char *format = jet ? "jet" : "sqlite";
            // The ninth character equals the key's: it scrambles to NUL.
            QTest::addRow("%s-nul", format) << jet << u"SKIP1234*Pw"_s << 0;
            // "£" (0xA3) with the key's "?" gives 0x9C, "œ" in the code page.
            QTest::addRow("%s-pound", format) << jet << u"P£ssword1"_s << 0x0153;
            // "€" (0x80) with the key's "," gives 0xAC, "¬".
            QTest::addRow("%s-euro", format) << jet << u"€uro-Pass"_s << 0x00AC;
        }
    }
    void administratorKeepsPassword()
    {
        QFETCH(bool, jet);
        QFETCH(QString, password);
        QFETCH(int, scrambledSpecial);
        const QString stored = StoredAsPredecessor(password);
        QVERIFY(stored.contains(QChar(scrambledSpecial)));

        UpgradeSite site;
        QVariantMap parameters = PredecessorParameters();
        parameters.insert(u"Password"_s, stored);
        site.predecessor.Clear(u"System_Parameters"_s);
        site.predecessor.Add(u"System_Parameters"_s, parameters);
        const QString database = site.PredecessorFile(u"OXA.MDB"_s);
        QFile::remove(database);
        jet ? site.predecessor.WriteJet(database) : site.predecessor.WriteSqlite(database);

        StartupServices services;
        services.UpgradeFromPreviousVersion = [&site] {
            UpgradeFromPreviousVersion(site.locations);
        };
        services.DoAnyChangesV3 = &DoAnyChangesV3;
        ScriptedMessagePresenter boxes;
        QVERIFY(!Main(services, {}).Failed);

        auto connection = site.folder.Connect();
        User administrator;
        administrator.SetDataSource(connection);
        administrator.LoadByUserNameAndPassword(u"PARTY01"_s, password);
        QVERIFY(!administrator.IsNew());
        QVERIFY(administrator.CheckPassword(password));
        QVERIFY(!administrator.CheckPassword(password.left(8)));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_PredecessorPassword)
#include "tst_PredecessorPassword.moc"

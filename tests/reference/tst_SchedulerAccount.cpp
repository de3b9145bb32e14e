#include "FileContents.h"
#include "ReferenceFixture.h"
#include "TestMain.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "reference/SchedulerAccount.h"
#include "store/LogLine.h"

#include <QSet>
#include <QTemporaryDir>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

const QString ShippedPassword = u"QuarnAuto1"_s;

// The shipped database with a settings file of its own that holds the
// shipped password, as an installation set up before the change has it.
struct SchedulerFixture : ReferenceFixture
{
    SchedulerFixture()
    {
        settingsPath = folder.filePath(u"quarn.INI"_s);
        WriteFileContents(settingsPath, "[System]\n");
        settings.SetV2IniLocation(settingsPath);
        settings.Load();
        settings.SaveAutoExecutePassword(ShippedPassword);
    }

    std::shared_ptr<User> Scheduler()
    {
        auto user = std::make_shared<User>();
        user->SetDataSource(database);
        user->LoadByUserName(SchedulerAccount::UserName);
        return user;
    }
    QStringList LogTexts()
    {
        return QueryColumn(*database,
                           "SELECT Event_Text FROM Transmission_Log WHERE ProcessCode='AUTOPW' "
                           "ORDER BY LogId");
    }

    QTemporaryDir folder;
    QString settingsPath;
    ApplicationSettings settings;
};

} // namespace

class tst_SchedulerAccount : public QObject
{
    Q_OBJECT

private slots:
    // As long as the log-on takes, from the alphabet without its blanks,
    // and different each time.
    void newPasswords()
    {
        const QString alphabet = u"ab c\tD1"_s;
        QSet<QString> drawn;
        QSet<QChar> used;
        for (int draw = 0; draw < 50; ++draw) {
            const QString password = SchedulerAccount::NewPassword(alphabet);
            QCOMPARE(password.size(), SchedulerAccount::PasswordLength);
            for (const QChar character : password)
                used.insert(character);
            drawn.insert(password);
        }
        QCOMPARE(drawn.size(), 50);
        QCOMPARE(used, (QSet<QChar>{u'a', u'b', u'c', u'D', u'1'}));
        QCOMPARE(SchedulerAccount::NewPassword(VCipher::DefaultAlphabet()).size(), 15);
        QVERIFY_THROWS_EXCEPTION(AppError, (void)SchedulerAccount::NewPassword(u" \t "_s));
    }

    // An installation that still has the shipped password gets a new one,
    // once: its digest in the database, the same enciphered in the settings
    // file, and a line in the transmission log; the password itself is
    // nowhere in clear.
    void shippedPasswordIsReplacedOnce()
    {
        SchedulerFixture f;
        QVERIFY(SchedulerAccount::HasShippedPassword(f.database));
        QVERIFY(SchedulerAccount::ReplaceShippedPassword(f.database, f.settings));

        QVERIFY(!SchedulerAccount::HasShippedPassword(f.database));
        const QString password = f.settings.AutoExecutePassword();
        QCOMPARE(password.size(), 15);
        const auto scheduler = f.Scheduler();
        QVERIFY(scheduler->CheckPassword(password));
        QVERIFY(!scheduler->CheckPassword(ShippedPassword));

        ApplicationSettings reread;
        reread.SetV2IniLocation(f.settingsPath);
        reread.Load();
        QCOMPARE(reread.AutoExecutePassword(), password);
        const QByteArray file = FileContents(f.settingsPath);
        QVERIFY(file.contains("AutoExecutePassword="));
        QVERIFY(!file.contains(password.toLatin1()));

        const QStringList log = f.LogTexts();
        QCOMPARE(log.size(), 3);
        QVERIFY(log.at(1).startsWith(u"The unattended-run user AUTOEXECUTE still had the password "
                                     "the program was shipped with"_s));
        QVERIFY(!log.join(u'|').contains(password));

        QVERIFY(!SchedulerAccount::ReplaceShippedPassword(f.database, f.settings));
        QCOMPARE(f.settings.AutoExecutePassword(), password);
        QCOMPARE(f.LogTexts().size(), 3);
    }

    // A database that refuses the new password leaves the settings file
    // with the password the user still has.
    void refusedSaveChangesNeither()
    {
        SchedulerFixture f;
        f.database->Execute("CREATE TRIGGER refuse BEFORE UPDATE ON USERS "
                            "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
        QVERIFY_THROWS_EXCEPTION(
            AppError, SchedulerAccount::GiveNewPassword(f.database, f.settings, u"Test."_s));
        QVERIFY(SchedulerAccount::HasShippedPassword(f.database));
        QCOMPARE(f.settings.AutoExecutePassword(), ShippedPassword);
        QVERIFY(f.LogTexts().isEmpty());
    }

    void noSchedulerUser()
    {
        SchedulerFixture f;
        f.database->Execute("DELETE FROM USERS WHERE UserName='AUTOEXECUTE'");
        QVERIFY(!SchedulerAccount::HasShippedPassword(f.database));
        QVERIFY(!SchedulerAccount::GiveNewPassword(f.database, f.settings, u"Test."_s));
        QCOMPARE(f.settings.AutoExecutePassword(), ShippedPassword);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_SchedulerAccount)
#include "tst_SchedulerAccount.moc"

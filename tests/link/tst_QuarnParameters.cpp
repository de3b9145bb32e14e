/*
 * Checks how the server account, a user name and a password, is loaded, changed, enciphered and
 * saved, and how request headers pick it up. AccountDatabase gives each test a fresh database,
 * hands out QuarnParameters objects loaded from it and reads the raw rows for comparison. Each
 * load makes an independent object, so two loads of one row can act as two users editing it. The
 * header test goes through CurrentDatabase instead, which cleanup clears together with the clock
 * and the link environment.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "foundation/ApplicationSettings.h"
#include "link/LinkEnvironment.h"
#include "link/QuarnParameters.h"
#include "link/QuarnRequestHeader.h"
#include "link/QuarnUtils.h"
#include "platform/Clock.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

struct AccountDatabase
{
    AccountDatabase()
        : database(fresh.Connect())
    {}

    // Without an argument the account is read over the fixture's own connection. Passing another
    // connection lets the object act for a second user of the same database.
    std::shared_ptr<QuarnParameters> Loaded(std::shared_ptr<CDataBase> from = {})
    {
        auto account = std::make_shared<QuarnParameters>();
        account->SetDataSource(from ? from : database);
        account->Load();
        return account;
    }

    // Loads before it sets the values, so it inserts a row into an empty table and updates the row
    // that is already there. The object returned has been saved and can be changed and saved
    // again.
    std::shared_ptr<QuarnParameters> Stored(const QString &userName, const QString &password)
    {
        auto account = Loaded();
        account->SetUserName(userName);
        account->SetPassword(password);
        account->Apply();
        return account;
    }

    QStringList StoredRows()
    {
        // Reads the row without going through QuarnParameters, so it shows what is really stored,
        // and "<null>" tells a missing password from an empty one.
        return QueryColumn(*database,
                           "SELECT Id || '|' || IFNULL(UserName, '<null>') || '|' || "
                           "IFNULL(QPassword, '<null>') FROM QUARN_PARAMETERS");
    }

    // Must be declared before the connection: members are initialised in the order of declaration,
    // and the constructor calls Connect() on this one.
    FreshDatabase fresh;
    std::shared_ptr<CDataBase> database;
};

} // namespace

class tst_QuarnParameters : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0, 0))); }
    // Runs after a failed test too, so a database or clock set by one test cannot reach the next.
    void cleanup()
    {
        Clock::Reset();
        CurrentDatabase.reset();
        LinkEnvironment::Reset();
    }

    void emptyTableLeavesTheDefaults()
    {
        AccountDatabase data;
        auto account = data.Loaded();
        // An empty table is no error: the account stays new, unchanged and unsaved.
        QVERIFY(account->IsNew() && !account->IsDirty() && !account->BeenApplied());
        QCOMPARE(account->UserName(), QString());
        QCOMPARE(account->Password(), QString());
    }

    // The password must reach the server, so it is kept recoverable, but the
    // row only ever holds it enciphered.
    void passwordIsStoredEnciphered_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "P0001"
                               << "Secret123";
        QTest::newRow("quotes") << "O'Brien"
                                << "It'sMe4'";
        QTest::newRow("repeats") << "P0001"
                                 << "aaaaaaaaaaaaaaa";
        QTest::newRow("empty-password") << "P0001"
                                        << "";
    }
    // Takes each password through an insert, a load and two updates. An empty one is stored as
    // NULL and must load as an empty text again.
    void passwordIsStoredEnciphered()
    {
        QFETCH(QString, userName);
        QFETCH(QString, password);
        AccountDatabase data;
        auto inserted = data.Stored(userName, password);
        QCOMPARE(inserted->ID(), QStringLiteral("QP000001"));
        // Comparing a separate enciphering with the stored text requires the cipher to give the
        // same result for the same password each time.
        const QString enciphered = ApplicationSettings::Instance().Cipher().Encipher(password);
        QCOMPARE(data.StoredRows(),
                 QStringList{u"QP000001|"_s + userName + u"|"_s
                             + (password.isEmpty() ? QStringLiteral("<null>") : enciphered)});
        // Every text contains the empty text, so this check could never pass for the empty
        // password.
        if (!password.isEmpty())
            QVERIFY(!data.StoredRows().constFirst().contains(password));

        auto loaded = data.Loaded();
        QVERIFY(!loaded->IsNew() && !loaded->IsDirty());
        QCOMPARE(loaded->ID(), inserted->ID());
        QCOMPARE(loaded->UserName(), userName);
        QCOMPARE(loaded->Password(), password);

        // The same by an update.
        loaded->SetPassword(QStringLiteral("Changed9X"));
        // Changes the password and then changes it back, so the original value is now written by
        // an update. The table must still hold a single row.
        loaded->Apply();
        loaded->SetPassword(password);
        loaded->Apply();
        QCOMPARE(data.Loaded()->Password(), password);
        QCOMPARE(data.StoredRows().size(), 1);
    }

    void changeRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("dirty");
        // Setting the same password again is no change, but a difference in case alone is one.
        QTest::newRow("same") << "Secret123" << false;
        QTest::newRow("other-case") << "SECRET123" << true;
        QTest::newRow("other") << "Secret124" << true;
    }
    void changeRules()
    {
        QFETCH(QString, password);
        QFETCH(bool, dirty);
        AccountDatabase data;
        data.Stored(u"P0001"_s, u"Secret123"_s);
        auto account = data.Loaded();
        const QVariant stamp = account->OldTimeStamp();
        account->SetPassword(password);
        QCOMPARE(account->IsDirty(), dirty);
        account->Apply();
        QCOMPARE(account->BeenApplied(), dirty);
        // Applying an unchanged account must write nothing, so the stored stamp stays as it was; a
        // real change must give the row a new one.
        QCOMPARE(data.Loaded()->OldTimeStamp() != stamp, dirty);
        QCOMPARE(data.Loaded()->Password(), password);

        // A change after a save goes out under the stamp just written.
        account->SetUserName(u"P0002"_s);
        account->Apply();
        QCOMPARE(data.Loaded()->UserName(), QStringLiteral("P0002"));
    }

    void staleSaveIsRefused()
    {
        AccountDatabase data;
        data.Stored(u"P0001"_s, u"Secret123"_s);
        auto first = data.Loaded();
        // Loaded over its own connection before the first change is saved, so it holds the stamp
        // that this save makes out of date.
        auto second = data.Loaded(data.fresh.Connect());
        first->SetPassword(u"FirstWins1"_s);
        first->Apply();
        second->SetPassword(u"SecondLoses1"_s);
        const QVariant readStamp = second->OldTimeStamp();
        ExpectAppError([&] { second->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       u"Concurrency prevented update."_s);
        QVERIFY(second->IsDirty() && !second->BeenApplied());
        // The refused object keeps the old stamp. If it took over the new one, simply saving again
        // would overwrite the other user's change.
        QCOMPARE(second->OldTimeStamp(), readStamp);
        QCOMPARE(data.Loaded()->Password(), QStringLiteral("FirstWins1"));
    }

    void passwordOutsideTheCipherIsRefused()
    {
        AccountDatabase data;
        auto account = data.Loaded();
        account->SetUserName(u"P0001"_s);
        account->SetPassword(QString::fromUtf8("Pa\u00a3s word1"));
        // The password cannot be enciphered, so the save fails before any row is written, and the
        // object stays new and changed.
        QVERIFY_THROWS_EXCEPTION(AppError, account->Apply());
        QVERIFY(account->IsNew() && account->IsDirty());
        QCOMPARE(data.StoredRows(), QStringList());
    }

    // The request header signs every request with the stored account, read
    // afresh each time, so a changed password applies to the next request.
    void requestHeaderSignsWithTheStoredAccount()
    {
        AccountDatabase data;
        CurrentDatabase = data.database;
        // No account is stored yet, which gives a header with empty credentials and not an error.
        // Only a missing database, at the end of the test, makes it throw.
        auto header = NewQuarnRequestHeader(u"CommsTest"_s);
        QCOMPARE(header->UserName(), QString());
        QCOMPARE(header->Password(), QString());

        auto account = data.Stored(u"P0001"_s, u"Secret123"_s);
        header = NewQuarnRequestHeader(u"CommsTest"_s);
        QCOMPARE(header->UserName(), QStringLiteral("P0001"));
        QCOMPARE(header->Password(), QStringLiteral("Secret123"));

        account->SetPassword(u"Renewed456"_s);
        account->Apply();
        QCOMPARE(NewQuarnRequestHeader(u"DEBRequest"_s)->Password(), QStringLiteral("Renewed456"));

        CurrentDatabase.reset();
        QVERIFY_THROWS_EXCEPTION(AppError, NewQuarnRequestHeader(u"CommsTest"_s));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_QuarnParameters)
#include "tst_QuarnParameters.moc"

/*
 * Checks users: logging on by name and password, how passwords are stored, the roles that come
 * from groups, the links to enquirers, and saving, deleting and listing. The log-on cases share
 * one database held in m_logOn, made before the first test and dropped after the last; the other
 * tests that need a database build their own, so what they write cannot disturb each other. Many
 * checks load the user a second time, because the object that was saved would show its own values
 * and not the stored ones.
 */
#include "ExpectAppError.h"
#include "ReferenceFixture.h"
#include "TestMain.h"
#include "foundation/GlobalDeclarations.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "reference/UserGroups.h"
#include "reference/Users.h"

#include <optional>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The starting passwords of the shipped users.
const QString AdminPassword = QStringLiteral("QuarnAdmin1");
const QString AutoExecutePassword = QStringLiteral("QuarnAuto1");

// Loads all stored enquirers and adds the wanted ones to a new list in the order of the ids. Tests
// use this to hand over the same set in a different order.
std::shared_ptr<Enquirers> EnquirersOf(ReferenceFixture &data, const QStringList &ids)
{
    auto all = std::make_shared<Enquirers>();
    all->SetDataSource(data.database);
    all->Load();
    auto chosen = std::make_shared<Enquirers>();
    chosen->SetDataSource(data.database);
    for (const QString &id : ids)
        chosen->Add(all->Item(id));
    return chosen;
}

} // namespace

class tst_User : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One database for every log-on case: they only read, and each
        // password digest takes a while to make.
        m_logOn.emplace();
        m_logOn->StoredUser(u"Smith"_s, u"Secret1"_s);
        // The last argument stores Jones as disabled, for the case where name and password are
        // right but the log-on is still refused.
        m_logOn->StoredUser(u"Jones"_s, u"Pass2"_s, false);
        m_logOn->StoredUser(u"O'Neill"_s, u"Quote3"_s);
        m_logOn->StoredUser(u"Nopass"_s);
    }
    void cleanupTestCase() { m_logOn.reset(); }

    // "found" means that name and password together lead to a stored user; "accepted" means that
    // this user is enabled as well. The name is matched without regard to case or surrounding
    // blanks, the password exactly.
    void logOnTest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("right") << "Smith"
                               << "Secret1" << true << true;
        QTest::newRow("name-in-other-case") << "sMITH"
                                            << "Secret1" << true << true;
        QTest::newRow("name-with-blanks") << "  Smith "
                                          << "Secret1" << true << true;
        QTest::newRow("password-in-other-case") << "Smith"
                                                << "SECRET1" << false << false;
        QTest::newRow("wrong-password") << "Smith"
                                        << "Secret2" << false << false;
        QTest::newRow("empty-password") << "Smith"
                                        << "" << false << false;
        // The user is loaded here, unlike with a wrong password, so a caller can tell a disabled
        // user from a failed log-on and has to check Enabled itself.
        QTest::newRow("disabled-user") << "Jones"
                                       << "Pass2" << true << false;
        QTest::newRow("unknown-user") << "Brown"
                                      << "Secret1" << false << false;
        // The apostrophe has to reach the query as part of the name and must not end the text
        // there.
        QTest::newRow("quote-in-name") << "o'neill"
                                       << "Quote3" << true << true;
        // A user without a stored password cannot log on with an empty one: the two do not count
        // as equal.
        QTest::newRow("no-stored-password") << "Nopass"
                                            << "" << false << false;
        QTest::newRow("seed-admin") << "Admin" << AdminPassword << true << true;
        QTest::newRow("seed-autoexecute") << "AUTOEXECUTE" << AutoExecutePassword << true << true;
    }

    void logOnTest()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, found);
        QFETCH(bool, accepted);

        User user;
        user.SetDataSource(m_logOn->database);
        user.LoadByUserNameAndPassword(name, password);
        // A log-on that finds nobody raises no error; the object simply stays new. IsNew therefore
        // has to be asked before Enabled, which is true on a new user.
        QCOMPARE(!user.IsNew(), found);
        QCOMPARE(!user.IsNew() && user.Enabled(), accepted);
        // Both sides are folded because the stored spelling is the one loaded: "  Smith " and
        // "sMITH" both become SMITH.
        if (accepted)
            QCOMPARE(user.UserName().toUpper(), name.trimmed().toUpper());
    }

    // Two users with the same password must have different stored texts, and neither the password
    // nor a part that gives it away by equality may show in the table.
    void passwordsAreStoredOnlyAsSaltedDigests()
    {
        ReferenceFixture data;
        auto first = data.StoredUser(u"First"_s, u"Same1"_s);
        auto second = data.StoredUser(u"Second"_s, u"Same1"_s);
        const QStringList stored = data.Column("SELECT UPassword FROM USERS WHERE UserName IN "
                                               "('First','Second') ORDER BY UserName");
        QCOMPARE(stored.size(), 2);
        QVERIFY(stored[0].startsWith(u"PBKDF2-SHA256$100000$"_s));
        QVERIFY(!stored[0].contains(u"Same1"_s));
        QVERIFY2(stored[0] != stored[1], "each digest has its own salt");

        // A box left empty keeps the password; the same one again is no
        // change; a new one is.
        auto reloaded = data.LoadedUser(first->UserId());
        reloaded->SetPassword(u""_s);
        // The blanks around the password are dropped before it is compared, so " Same1 " is the
        // password the user already has.
        reloaded->SetPassword(u" Same1 "_s);
        QVERIFY(!reloaded->IsDirty());
        QVERIFY(reloaded->CheckPassword(u"Same1"_s));
        reloaded->SetPassword(u"Other2"_s);
        QVERIFY(reloaded->IsDirty());
        reloaded->Apply();
        auto again = data.LoadedUser(first->UserId());
        QVERIFY(again->CheckPassword(u"Other2"_s));
        QVERIFY(!again->CheckPassword(u"Same1"_s));
    }

    // Each row names the groups joined, the text Roles must give, and the two flags. A system user
    // counts as an administrator too, but an administrator is not a system user.
    void rolesComeFromTheGroupsByName_data()
    {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QString>("roles");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("sysAdmin");

        QTest::newRow("no-group") << QStringList() << "" << false << false;
        QTest::newRow("normal-user") << QStringList{u"Normal Users"_s} << "CLER" << false << false;
        QTest::newRow("administrator")
            << QStringList{u"Administrators"_s} << "ADMIN" << true << false;
        QTest::newRow("system-user")
            << QStringList{u"System Users"_s} << "SYSADMIN" << true << true;
        // Joined in group-name order whichever membership came first; an
        // administrator who also manages is still an administrator.
        QTest::newRow("manager-and-administrator")
            << QStringList{u"Managers"_s, u"Administrators"_s} << "ADMIN,MGR" << true << false;
        // Managers sorts before System Users, so MGR comes first although that group was joined
        // last.
        QTest::newRow("manager-and-system-user")
            << QStringList{u"System Users"_s, u"Managers"_s} << "MGR,SYSADMIN" << true << true;
    }

    void rolesComeFromTheGroupsByName()
    {
        QFETCH(QStringList, groups);
        QFETCH(QString, roles);
        QFETCH(bool, admin);
        QFETCH(bool, sysAdmin);

        ReferenceFixture data;
        auto user = data.StoredUser(u"Member"_s);
        for (const QString &group : groups)
            data.Join(*user, group);
        // Loaded only after the groups are joined, since the roles are built from the memberships
        // found at that time.
        auto loaded = data.LoadedUser(user->UserId());
        QCOMPARE(loaded->Roles(), roles);
        QCOMPARE(loaded->IsAdminUser(), admin);
        QCOMPARE(loaded->IsSysAdminUser(), sysAdmin);
    }

    // Groups and roles are kept separately. The second membership is written behind the loaded
    // user's back, so its held list still counts 1. Dropping that list makes the next request read
    // 2, yet Roles stays "MGR" until LoadRoles builds it again from the groups.
    void rolesStayBuiltUntilTheNextLoad()
    {
        ReferenceFixture data;
        auto user = data.StoredUser(u"Member"_s);
        data.Join(*user, u"Managers"_s);
        auto loaded = data.LoadedUser(user->UserId());
        QCOMPARE(loaded->Roles(), QStringLiteral("MGR"));

        data.Join(*user, u"Administrators"_s);
        QCOMPARE(loaded->UserGroups()->Count(), 1);
        loaded->SetUserGroups(nullptr);
        QCOMPARE(loaded->UserGroups()->Count(), 2);
        QCOMPARE(loaded->Roles(), QStringLiteral("MGR"));
        loaded->LoadRoles();
        QCOMPARE(loaded->Roles(), QStringLiteral("ADMIN,MGR"));
        loaded->Load();
        QCOMPARE(loaded->UserGroups()->Count(), 2);
    }

    // Saving a changed set deletes the user's links and writes them all again under new keys,
    // while an unchanged set leaves the rows alone. Comparing the link keys before and after shows
    // which of the two happened, which the enquirer ids alone would not.
    void replacingEnquirersRewritesTheLinksOnlyWhenTheyChange()
    {
        ReferenceFixture data;
        data.StoredEnquirer(u"CC003"_s, u"Gamma"_s);
        data.StoredEnquirer(u"AA001"_s, u"Alpha"_s);
        data.StoredEnquirer(u"BB002"_s, u"Beta"_s);
        auto user = data.StoredUser(u"Member"_s);
        auto other = data.StoredUser(u"Other"_s);
        // A second user with a link of its own, to show at the end that rewriting one user's links
        // leaves those of others alone.
        other->ReplaceEnquirers(EnquirersOf(data, {u"AA001"_s}));
        other->Apply();

        user->ReplaceEnquirers(EnquirersOf(data, {u"CC003"_s, u"AA001"_s, u"BB002"_s}));
        QVERIFY(user->IsDirty());
        user->Apply();
        const Sql links("SELECT ID FROM USER_ENQUIRER_LINK WHERE UserId="
                        + Sql::Text(user->UserId()) + " ORDER BY ID");
        const QStringList firstKeys = data.Column(links);
        QCOMPARE(firstKeys.size(), 3);
        // A fresh read lists them by name.
        QCOMPARE(data.LoadedUser(user->UserId())->Enquirers()->GetEnquirerIdsAsString(),
                 QStringLiteral("AA001,BB002,CC003"));

        auto loaded = data.LoadedUser(user->UserId());
        // The same three enquirers in another order are no change, so the user stays clean and
        // Apply keeps the three link rows with their keys.
        loaded->ReplaceEnquirers(EnquirersOf(data, {u"BB002"_s, u"CC003"_s, u"AA001"_s}));
        QVERIFY(!loaded->IsDirty());
        loaded->Apply();
        QCOMPARE(data.Column(links), firstKeys);

        // Leaving out BB002 rewrites the other two as well: AA001 and CC003 stay linked, but under
        // keys that were not among the first three.
        loaded->ReplaceEnquirers(EnquirersOf(data, {u"AA001"_s, u"CC003"_s}));
        loaded->Apply();
        const QStringList secondKeys = data.Column(links);
        QCOMPARE(secondKeys.size(), 2);
        for (const QString &key : secondKeys)
            QVERIFY2(!firstKeys.contains(key), "each link is written anew");

        // A null list means no enquirers. The user then answers with an empty list, not with null,
        // and the save removes the remaining links.
        loaded->ReplaceEnquirers(nullptr);
        QCOMPARE(loaded->Enquirers()->Count(), 0);
        loaded->Apply();
        QVERIFY(data.Column(links).isEmpty());
        QCOMPARE(data.LoadedUser(other->UserId())->Enquirers()->GetEnquirerIdsAsString(),
                 QStringLiteral("AA001"));
    }

    void deletingAUserRemovesItsMembershipsAndLinks()
    {
        ReferenceFixture data;
        data.StoredEnquirer(u"AA001"_s, u"Alpha"_s);
        auto user = data.StoredUser(u"Leaver"_s);
        data.Join(*user, u"Managers"_s);
        user->ReplaceEnquirers(EnquirersOf(data, {u"AA001"_s}));
        user->Apply();
        // Adds up the user's rows in three tables: one in USERS, one group membership and one
        // enquirer link make 3. A sum of 0 therefore proves that all of them are gone.
        const Sql rowsOfUser(
            "SELECT (SELECT COUNT(*) FROM USERS WHERE UserId=" + Sql::Text(user->UserId())
            + ") + (SELECT COUNT(*) FROM USER_GROUP_LINK WHERE UserId=" + Sql::Text(user->UserId())
            + ") + (SELECT COUNT(*) FROM USER_ENQUIRER_LINK WHERE UserId="
            + Sql::Text(user->UserId()) + ")");
        QCOMPARE(data.Count(rowsOfUser), 3);

        // Another computer changed the user since this one read it: nothing
        // of the delete stays.
        auto stale = data.LoadedUser(user->UserId());
        // Read and saved through a second connection after "stale" was loaded, so the version
        // "stale" holds is out of date when it tries to delete.
        auto elsewhere = data.LoadedUser(user->UserId(), data.fresh.Connect());
        elsewhere->SetDescription(u"Changed elsewhere"_s);
        elsewhere->Apply();
        stale->SetIsDeleted(true);
        ExpectAppError([&] { stale->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       u"Concurrency prevented update."_s);
        // Still 3: the membership and the link must survive the refused delete along with the user
        // row.
        QCOMPARE(data.Count(rowsOfUser), 3);

        // A fresh read carries the current version of the row, so this time the delete goes
        // through.
        auto current = data.LoadedUser(user->UserId());
        current->SetIsDeleted(true);
        current->Apply();
        QCOMPARE(data.Count(rowsOfUser), 0);
        QVERIFY(data.LoadedUser(user->UserId())->IsNew());
    }

    void newUserTakesAKeyAndATrimmedName()
    {
        ReferenceFixture data;
        User user;
        user.SetDataSource(data.database);
        QVERIFY(user.Enabled() && user.CanChangePassword() && user.IsNew());
        // Gives the user its key before anything is stored. The two seed users come first, so the
        // next key is US000003.
        user.CreatePersistableId();
        const QString key = user.UserId();
        QCOMPARE(key, QStringLiteral("US000003"));
        user.SetUserName(u"  New Person "_s);
        QCOMPARE(user.UserName(), QStringLiteral("New Person"));
        user.Apply();
        // Apply must keep the key the user already has and not draw another, since a caller may
        // have used it in the meantime.
        QCOMPARE(user.UserId(), key);
        QCOMPARE(
            data.Scalar("SELECT UserName FROM USERS WHERE UserId=" + Sql::Text(key)).toString(),
            QStringLiteral("New Person"));
    }

    void usersListByNameAndFindByExactName()
    {
        ReferenceFixture data;
        data.StoredUser(u"beth"_s);
        Users users;
        users.SetDataSource(data.database);
        users.Load();
        QStringList names;
        for (const auto &user : users)
            names << user->UserName();
        // The order ignores case: Admin comes before AUTOEXECUTE because d sorts before u. Find,
        // in contrast, needs the exact spelling of the name, while Exists takes a key in either
        // case.
        QCOMPARE(names, QStringList({u"Admin"_s, u"AUTOEXECUTE"_s, u"beth"_s}));
        QVERIFY(users.Find(u"beth"_s));
        QVERIFY(!users.Find(u"Beth"_s));
        QVERIFY(users.Exists(u"us000001"_s));
    }

    void currentUserIsReleasedFirst()
    {
        // Put into the global by hand, with no database behind it, so that there is something for
        // ReleaseGlobals to let go of.
        CurrentUser = std::make_shared<User>();
        ReleaseGlobals();
        QVERIFY(!CurrentUser);
    }

private:
    // Optional because the fixture is to be made in initTestCase and dropped in cleanupTestCase,
    // not to live as long as the test object.
    std::optional<ReferenceFixture> m_logOn;
};

QUARN_TEST_GUILESS_MAIN(tst_User)
#include "tst_User.moc"

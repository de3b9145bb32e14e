/*
 * Checks group membership and group keys against the database that each test builds afresh in its
 * own ReferenceFixture. The tests change data through UserGroup, then look either at the tables by
 * SQL or at what a second object loads, so they cover what was stored as well as what the object
 * holds. A group needs its data source before it is loaded or applied.
 */
#include "ReferenceFixture.h"
#include "TestMain.h"
#include "reference/UserGroup.h"
#include "reference/UserGroups.h"
#include "reference/Users.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

class tst_UserGroup : public QObject
{
    Q_OBJECT

private slots:
    void membershipsAreWrittenOnceAndRemovedOnce()
    {
        ReferenceFixture data;
        auto user = data.StoredUser(u"Member"_s);
        UserGroup group;
        group.SetDataSource(data.database);
        group.LoadByName(u"Managers"_s);
        const Sql links("SELECT COUNT(*) FROM USER_GROUP_LINK WHERE UserId="
                        + Sql::Text(user->UserId()));

        // Removing a user who is not a member must do no harm, and gives the later counts a known
        // start of 0.
        group.RemoveUser(*user);
        QCOMPARE(data.Count(links), 0);
        group.AddUser(*user);
        // The second call must find the link already there: the count stays 1, not 2.
        group.AddUser(*user);
        QCOMPARE(data.Count(links), 1);
        QCOMPARE(
            data.Scalar("SELECT Id FROM USER_GROUP_LINK WHERE UserId=" + Sql::Text(user->UserId()))
                .toString(),
            QStringLiteral("UL00000003"));
        group.RemoveUser(*user);
        QCOMPARE(data.Count(links), 0);
    }

    void membersAreHeldAsFirstAskedFor()
    {
        ReferenceFixture data;
        auto on = data.StoredUser(u"Zed"_s);
        auto off = data.StoredUser(u"Amy"_s, {}, false);
        data.Join(*on, u"Administrators"_s);
        data.Join(*off, u"Administrators"_s);

        UserGroup group;
        group.SetDataSource(data.database);
        group.LoadByName(u"Administrators"_s);
        auto enabled = group.Users(true);
        QStringList names;
        for (const auto &user : *enabled)
            names << user->UserName();
        QCOMPARE(names, QStringList({u"Admin"_s, u"Zed"_s}));
        // The first call fixes the list: asking with false still returns the very same pointer, so
        // disabled Amy stays out.
        QCOMPARE(group.Users(false), enabled);

        // Loading again drops the held list, so the next call reads all three members, Amy
        // included.
        group.Load();
        QCOMPARE(group.Users(false)->Count(), 3);
        QCOMPARE(group.Users(false)->Item(1)->UserName(), QStringLiteral("Admin"));
    }

    void aGroupThatIsNotStoredIsNewAndEmpty()
    {
        ReferenceFixture data;
        UserGroup group;
        group.SetDataSource(data.database);
        group.LoadByName(u"Nobody's Group"_s);
        QVERIFY(group.IsNew());
        // An unstored group already has an ID, of 38 characters, unlike the eight of a stored key
        // such as UG000005.
        QCOMPARE(group.ID().size(), 38);
        QCOMPARE(group.Users(false)->Count(), 0);

        User loner;
        loner.SetUserId(u"US999999"_s);
        UserGroups groups;
        groups.SetDataSource(data.database);
        groups.LoadForUser(loner);
        QCOMPARE(groups.Count(), 0);
    }

    void aNewGroupTakesAKeyFromTheKeyTable()
    {
        ReferenceFixture data;
        UserGroup group;
        group.SetDataSource(data.database);
        // The apostrophe would end an SQL text early if it were not escaped, both when storing and
        // when finding.
        group.SetName(u"Auditors' Group"_s);
        group.SetRoles(u"AUDIT"_s);
        // Apply gives the stored key: the shipped database has four groups, so this is the fifth.
        group.Apply();
        QCOMPARE(group.ID(), QStringLiteral("UG000005"));

        UserGroup found;
        found.SetDataSource(data.database);
        found.LoadByName(u"Auditors' Group"_s);
        QCOMPARE(found.ID(), QStringLiteral("UG000005"));
        QCOMPARE(found.Description(), QString());
        QCOMPARE(data.Scalar("SELECT Description FROM USER_GROUPS WHERE UGroupId='UG000005'"),
                 QVariant(QString()));

        UserGroups all;
        all.SetDataSource(data.database);
        all.Load();
        QCOMPARE(all.Count(), 5);
        QVERIFY(all.Find(u"Managers"_s));
        // Find tells capitals from small letters.
        QVERIFY(!all.Find(u"managers"_s));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_UserGroup)
#include "tst_UserGroup.moc"

/*
 * Checks the repair of default flags on enquirers and their reasons, and of the links between
 * users and enquirers. Each test stores its starting state through a ReferenceFixture, reads all
 * enquirers back with Loaded and passes that list to RepairEnquirerDefaults. Changed flags stay in
 * the list until the caller applies it, whereas the user links are in the database as soon as the
 * repair returns.
 */
#include "ReferenceFixture.h"
#include "TestMain.h"
#include "reference/Enquirers.h"
#include "reference/RepairEnquirerDefaults.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

class tst_RepairEnquirerDefaults : public QObject
{
    Q_OBJECT

private:
    // Reads the enquirers afresh, so the repair starts from what is stored and not from the
    // objects a test used to set the rows up.
    std::shared_ptr<Enquirers> Loaded(ReferenceFixture &fixture)
    {
        auto enquirers = std::make_shared<Enquirers>();
        enquirers->SetDataSource(fixture.database);
        enquirers->Load();
        return enquirers;
    }

private slots:
    // The columns give the ids flagged as default before the repair, the ids disabled, and the ids
    // that must be flagged afterwards.
    void defaultsBecomeTheOnlyFlagged_data()
    {
        QTest::addColumn<QStringList>("flagged");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QStringList>("expected");
        // Enquirers E1, E2, E3 in name order.
        QTest::newRow("none-flagged-first-enabled")
            << QStringList{} << QStringList{u"E1"_s} << QStringList{u"E2"_s};
        QTest::newRow("flagged-one-kept")
            << QStringList{u"E3"_s} << QStringList{} << QStringList{u"E3"_s};
        // A flag on a disabled enquirer does not count: E1 loses it and E2, the first enabled one,
        // gets it.
        QTest::newRow("flagged-but-disabled")
            << QStringList{u"E1"_s} << QStringList{u"E1"_s} << QStringList{u"E2"_s};
        // The one preselected is flagged already: nothing is repaired.
        QTest::newRow("two-flagged-left")
            << QStringList{u"E1"_s, u"E2"_s} << QStringList{} << QStringList{u"E1"_s, u"E2"_s};
        // With nobody enabled there is no candidate, so no flag is set.
        QTest::newRow("none-enabled")
            << QStringList{} << QStringList{u"E1"_s, u"E2"_s, u"E3"_s} << QStringList{};
    }
    void defaultsBecomeTheOnlyFlagged()
    {
        QFETCH(QStringList, flagged);
        QFETCH(QStringList, disabled);
        QFETCH(QStringList, expected);
        ReferenceFixture fixture;
        // The names are "Enquirer E1" to "Enquirer E3", so name order and id order agree and the
        // expected lists can be written in id order.
        for (const QString &id : {u"E1"_s, u"E2"_s, u"E3"_s}) {
            auto enquirer = fixture.StoredEnquirer(id, u"Enquirer "_s + id);
            enquirer->SetIsDefault(flagged.contains(id));
            enquirer->SetIsEnabled(!disabled.contains(id));
            enquirer->Apply();
        }
        auto enquirers = Loaded(fixture);
        RepairEnquirerDefaults(*enquirers);
        QStringList nowFlagged;
        for (const auto &enquirer : *enquirers) {
            if (enquirer->IsDefault())
                nowFlagged << enquirer->EnquirerId();
        }
        // The list already shows the repaired flags here, while the query that follows must still
        // find the old ones. Only after Apply do the two agree.
        QCOMPARE(nowFlagged, expected);
        // The list is the caller's to save.
        QCOMPARE(fixture.Column("SELECT EnquirerId FROM ENQUIRER WHERE IsDefault=1 ORDER BY 1"),
                 flagged);
        enquirers->Apply();
        QCOMPARE(fixture.Column("SELECT EnquirerId FROM ENQUIRER WHERE IsDefault=1 ORDER BY 1"),
                 expected);
    }

    // The repair goes through the reasons of each enquirer separately. E1 has none flagged and
    // gets its first, A; E2 already has its second, D, flagged and keeps it, so C stays unflagged.
    void eachEnquirersReasonIsRepaired()
    {
        ReferenceFixture fixture;
        fixture.StoredEnquirer(u"E1"_s, u"First"_s, {u"A"_s, u"B"_s});
        auto second = fixture.StoredEnquirer(u"E2"_s, u"Second"_s, {u"C"_s, u"D"_s});
        second->EnquiryReasons()->Item(2)->SetIsDefault(true);
        second->Apply();
        auto enquirers = Loaded(fixture);
        RepairEnquirerDefaults(*enquirers);
        enquirers->Apply();
        QCOMPARE(fixture.Column("SELECT EnquiryCode FROM ENQUIRY_REASON WHERE IsDefault=1 "
                                "ORDER BY EnquiryCode"),
                 (QStringList{u"A"_s, u"D"_s}));
    }

    // With no enabled enquirer no reason is flagged either.
    void noEnabledEnquirerLeavesTheReasons()
    {
        ReferenceFixture fixture;
        auto only = fixture.StoredEnquirer(u"E1"_s, u"First"_s, {u"A"_s, u"B"_s});
        // The only enquirer is disabled, so its reasons A and B, neither of them flagged, must
        // stay as they are even after the list is saved.
        only->SetIsEnabled(false);
        only->Apply();
        auto enquirers = Loaded(fixture);
        RepairEnquirerDefaults(*enquirers);
        enquirers->Apply();
        QCOMPARE(fixture.Column("SELECT EnquiryCode FROM ENQUIRY_REASON WHERE IsDefault=1"),
                 QStringList());
    }

    // Dora is disabled but still gets both enquirers as an administrator; Sam, a disabled system
    // user, gets none, and neither does Clara, who is only a normal user. Binary collation sorts
    // capitals before small letters, which puts AUTOEXECUTE ahead of Admin in the expected rows.
    void administratorsAndEnabledSystemUsersGetEveryEnquirer()
    {
        ReferenceFixture fixture;
        fixture.StoredEnquirer(u"E1"_s, u"First"_s);
        fixture.StoredEnquirer(u"E2"_s, u"Second"_s);
        auto disabledAdmin = fixture.StoredUser(u"Dora"_s, QString(), false);
        fixture.Join(*disabledAdmin, u"Administrators"_s);
        auto disabledSystem = fixture.StoredUser(u"Sam"_s, QString(), false);
        fixture.Join(*disabledSystem, u"System Users"_s);
        auto clerk = fixture.StoredUser(u"Clara"_s);
        fixture.Join(*clerk, u"Normal Users"_s);

        // The loaded list is a temporary that is gone after this statement and is never applied,
        // so the links found below were written by the repair itself.
        RepairEnquirerDefaults(*Loaded(fixture));

        // Admin and AUTOEXECUTE are the seed members of the two groups.
        QCOMPARE(
            fixture.Column("SELECT u.UserName || ':' || l.EnquirerId FROM USER_ENQUIRER_LINK l "
                           "JOIN USERS u ON u.UserId=l.UserId ORDER BY 1 COLLATE BINARY"),
            (QStringList{u"AUTOEXECUTE:E1"_s,
                         u"AUTOEXECUTE:E2"_s,
                         u"Admin:E1"_s,
                         u"Admin:E2"_s,
                         u"Dora:E1"_s,
                         u"Dora:E2"_s}));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_RepairEnquirerDefaults)
#include "tst_RepairEnquirerDefaults.moc"

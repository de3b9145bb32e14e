#include "ReferenceFixture.h"
#include "TestMain.h"
#include "reference/Enquirers.h"
#include "reference/RepairEnquirerDefaults.h"

using namespace Quarn;

class tst_RepairEnquirerDefaults : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<Enquirers> Loaded(ReferenceFixture &fixture)
    {
        auto enquirers = std::make_shared<Enquirers>();
        enquirers->SetDataSource(fixture.database);
        enquirers->Load();
        return enquirers;
    }

private slots:
    void defaultsBecomeTheOnlyFlagged_data()
    {
        QTest::addColumn<QStringList>("flagged");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QStringList>("expected");
        // Enquirers E1, E2, E3 in name order.
        QTest::newRow("none-flagged-first-enabled")
            << QStringList{} << QStringList{"E1"} << QStringList{"E2"};
        QTest::newRow("flagged-one-kept")
            << QStringList{"E3"} << QStringList{} << QStringList{"E3"};
        QTest::newRow("flagged-but-disabled")
            << QStringList{"E1"} << QStringList{"E1"} << QStringList{"E2"};
        // The one preselected is flagged already: nothing is repaired.
        QTest::newRow("two-flagged-left")
            << QStringList{"E1", "E2"} << QStringList{} << QStringList{"E1", "E2"};
        QTest::newRow("none-enabled")
            << QStringList{} << QStringList{"E1", "E2", "E3"} << QStringList{};
    }
    void defaultsBecomeTheOnlyFlagged()
    {
        QFETCH(QStringList, flagged);
        QFETCH(QStringList, disabled);
        QFETCH(QStringList, expected);
        ReferenceFixture fixture;
        for (const QString id : {"E1", "E2", "E3"}) {
            auto enquirer = fixture.StoredEnquirer(id, "Enquirer " + id);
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
        QCOMPARE(nowFlagged, expected);
        // The list is the caller's to save.
        QCOMPARE(fixture.Column("SELECT EnquirerId FROM ENQUIRER WHERE IsDefault=1 ORDER BY 1"),
                 flagged);
        enquirers->Apply();
        QCOMPARE(fixture.Column("SELECT EnquirerId FROM ENQUIRER WHERE IsDefault=1 ORDER BY 1"),
                 expected);
    }

    void eachEnquirersReasonIsRepaired()
    {
        ReferenceFixture fixture;
        fixture.StoredEnquirer("E1", "First", {"A", "B"});
        auto second = fixture.StoredEnquirer("E2", "Second", {"C", "D"});
        second->EnquiryReasons()->Item(2)->SetIsDefault(true);
        second->Apply();
        auto enquirers = Loaded(fixture);
        RepairEnquirerDefaults(*enquirers);
        enquirers->Apply();
        QCOMPARE(fixture.Column("SELECT EnquiryCode FROM ENQUIRY_REASON WHERE IsDefault=1 "
                                "ORDER BY EnquiryCode"),
                 (QStringList{"A", "D"}));
    }

    void administratorsAndEnabledSystemUsersGetEveryEnquirer()
    {
        ReferenceFixture fixture;
        fixture.StoredEnquirer("E1", "First");
        fixture.StoredEnquirer("E2", "Second");
        auto disabledAdmin = fixture.StoredUser("Dora", QString(), false);
        fixture.Join(*disabledAdmin, "Administrators");
        auto disabledSystem = fixture.StoredUser("Sam", QString(), false);
        fixture.Join(*disabledSystem, "System Users");
        auto clerk = fixture.StoredUser("Clara");
        fixture.Join(*clerk, "Normal Users");

        RepairEnquirerDefaults(*Loaded(fixture));

        // Admin and AUTOEXECUTE are the seed members of the two groups.
        QCOMPARE(
            fixture.Column("SELECT u.UserName || ':' || l.EnquirerId FROM USER_ENQUIRER_LINK l "
                           "JOIN USERS u ON u.UserId=l.UserId ORDER BY 1 COLLATE BINARY"),
            (QStringList{
                "AUTOEXECUTE:E1", "AUTOEXECUTE:E2", "Admin:E1", "Admin:E2", "Dora:E1", "Dora:E2"}));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_RepairEnquirerDefaults)
#include "tst_RepairEnquirerDefaults.moc"

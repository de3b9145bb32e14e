/*
 * Checks the main menu's rules without opening the menu: which of three buttons a user's
 * comma-separated roles and the install mode allow, when a hint about old data appears and how it
 * reads, and how many users it takes before logging off is offered.
 */
#include "TestMain.h"
#include "screens/operator/MenuRules.h"

using namespace Quarn;

Q_DECLARE_METATYPE(Quarn::InstallMode)

class tst_MenuRules : public QObject
{
    Q_OBJECT

private slots:
    void buttons_data()
    {
        QTest::addColumn<QString>("roles");
        QTest::addColumn<InstallMode>("mode");
        QTest::addColumn<bool>("debit");
        QTest::addColumn<bool>("send");
        QTest::addColumn<bool>("admin");
        QTest::newRow("clerk") << "CLER" << InstallMode::Standalone << false << false << false;
        QTest::newRow("manager") << "MGR" << InstallMode::Server << true << true << false;
        QTest::newRow("administrator")
            << "ADMIN" << InstallMode::Standalone << true << true << true;
        QTest::newRow("system-administrator")
            << "SYSADMIN" << InstallMode::Standalone << true << true << true;
        // Against the administrator row only the install mode differs, and only sending and
        // receiving is lost.
        QTest::newRow("administrator-on-client")
            << "ADMIN" << InstallMode::Client << true << false << true;
        // Every role must be allowed: a clerk who is also an administrator
        // is held to the clerk's rights.
        QTest::newRow("mixed-roles")
            << "ADMIN,CLER" << InstallMode::Standalone << false << false << false;
        // An empty role list allows nothing, although a plain "every role is allowed" test would
        // pass when there are no roles to check.
        QTest::newRow("no-group") << "" << InstallMode::Standalone << false << false << false;
    }
    void buttons()
    {
        QFETCH(QString, roles);
        QFETCH(InstallMode, mode);
        QFETCH(bool, debit);
        QFETCH(bool, send);
        QFETCH(bool, admin);
        const MenuButtonStates states = MenuButtonsFor(roles, mode);
        QCOMPARE(states.debitStatements, debit);
        QCOMPARE(states.sendAndReceive, send);
        QCOMPARE(states.adminFunctions, admin);
    }

    // Both hints stay empty up to and including 500 and start at 501. The count is written without
    // a thousands separator, as 123456 shows.
    void oldDataHints()
    {
        QCOMPARE(OldEnquiriesHint(500), QString());
        QCOMPARE(OldEnquiriesHint(501),
                 QStringLiteral("There are 501 Enquiries in the sytem that could be cleared"));
        QCOMPARE(OldResponsesHint(500), QString());
        QCOMPARE(OldResponsesHint(123456),
                 QStringLiteral("There are 123456 Responses in the system that could be cleared."));
    }

    // Tests both sides of the limit, so moving it by one either way fails.
    void logOffNeedsThreeUsers()
    {
        QVERIFY(!OffersLogOff(2));
        QVERIFY(OffersLogOff(3));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_MenuRules)
#include "tst_MenuRules.moc"

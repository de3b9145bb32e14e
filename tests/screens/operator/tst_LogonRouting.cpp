/*
 * Checks the decisions around a log-on as plain functions of their inputs, with no screen or
 * database. The first table fills a LogonState and expects a route from ChooseLogonRoute, then a
 * running mode from RunningModeFor for that route and the bypass switch. The second gives
 * AfterLogonFor a route and whether the user is an administrator, and expects the step that
 * follows.
 */
#include "TestMain.h"
#include "screens/operator/LogonRouting.h"

using namespace Quarn;

// Test-table columns and QFETCH hold these enums as metatypes. The macro has to stand outside any
// namespace, hence the qualified names.
Q_DECLARE_METATYPE(Quarn::LogonRoute)
Q_DECLARE_METATYPE(Quarn::RunningMode)
Q_DECLARE_METATYPE(Quarn::AfterLogon)

class tst_LogonRouting : public QObject
{
    Q_OBJECT

private slots:
    void routes_data()
    {
        // Each row streams its values in this column order. The first five are all bool, so two of
        // them swapped would still compile and quietly test another case.
        QTest::addColumn<bool>("setupComplete");
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<bool>("client");
        QTest::addColumn<bool>("bypass");
        QTest::addColumn<LogonRoute>("route");
        QTest::addColumn<RunningMode>("mode");
        // Set-up first, whatever the switches ask.
        QTest::newRow("setup-even-with-autostart") << false << true << true << true << true
                                                   << LogonRoute::SetupLogon << RunningMode::Setup;
        QTest::newRow("setup-without-administrator")
            << false << false << false << false << false << LogonRoute::NoAdministratorForSetup
            << RunningMode::Setup;
        // Differs from client-refused-unattended only in the unattended switch: without it,
        // neither the client installation nor the bypass changes the route or the mode.
        QTest::newRow("interactive") << true << true << false << true << true
                                     << LogonRoute::OperatorLogon << RunningMode::Interactive;
        QTest::newRow("client-refused") << true << true << true << true << false
                                        << LogonRoute::ClientRefused << RunningMode::Interactive;
        // Nobody reads the refusal of a start that bypasses the log-on.
        QTest::newRow("client-refused-unattended")
            << true << true << true << true << true << LogonRoute::ClientRefused
            << RunningMode::Automatic;
        // A person logs on at the screen and reads its boxes.
        QTest::newRow("administrator-by-hand")
            << true << true << true << false << false << LogonRoute::AdministratorLogon
            << RunningMode::Interactive;
        // With no enabled administrator but the bypass set, an unattended start still gets a route
        // of its own, and runs in Automatic mode.
        QTest::newRow("scheduler-user") << true << false << true << false << true
                                        << LogonRoute::AutoExecuteLogon << RunningMode::Automatic;
    }
    void routes()
    {
        QFETCH(bool, setupComplete);
        QFETCH(bool, administrator);
        QFETCH(bool, unattended);
        QFETCH(bool, client);
        QFETCH(bool, bypass);
        QFETCH(LogonRoute, route);
        QFETCH(RunningMode, mode);
        LogonState state;
        state.setupComplete = setupComplete;
        state.hasEnabledAdministrator = administrator;
        state.unattendedRequested = unattended;
        state.clientInstallation = client;
        state.bypassLogonSecurity = bypass;
        QCOMPARE(ChooseLogonRoute(state), route);
        // Takes the expected route from the table, not a second call to ChooseLogonRoute.
        QCOMPARE(RunningModeFor(route, bypass), mode);
    }

    void afterLogon_data()
    {
        QTest::addColumn<LogonRoute>("route");
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<AfterLogon>("next");
        QTest::newRow("operator") << LogonRoute::OperatorLogon << true << AfterLogon::MainMenu;
        QTest::newRow("setup") << LogonRoute::SetupLogon << true << AfterLogon::SetupWizard;
        QTest::newRow("unattended-administrator")
            << LogonRoute::AdministratorLogon << true << AfterLogon::UnattendedRun;
        // The same route as the row above: only the missing administrator right turns the
        // unattended run into a refusal.
        QTest::newRow("unattended-clerk")
            << LogonRoute::AdministratorLogon << false << AfterLogon::NotAnAdministrator;
    }
    void afterLogon()
    {
        QFETCH(LogonRoute, route);
        QFETCH(bool, administrator);
        QFETCH(AfterLogon, next);
        QCOMPARE(AfterLogonFor(route, administrator), next);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_LogonRouting)
#include "tst_LogonRouting.moc"

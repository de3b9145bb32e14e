/*
 * Holds the log-on decisions as plain functions of their arguments, with no window or stored
 * state. ChooseLogonRoute picks the route, and the other route functions derive from it the
 * running mode, whether to wait for a person, and what opens afterwards.
 */
#include "screens/operator/LogonRouting.h"

#include "reference/SchedulerAccount.h"

namespace Quarn {

LogonRoute ChooseLogonRoute(const LogonState &state)
{
    // Tested first, so unfinished set-up overrides an unattended request; the client test comes
    // before the bypass, which therefore cannot admit a client installation.
    if (!state.setupComplete) {
        return state.hasEnabledAdministrator ? LogonRoute::SetupLogon
                                             : LogonRoute::NoAdministratorForSetup;
    }
    if (!state.unattendedRequested)
        return LogonRoute::OperatorLogon;
    if (state.clientInstallation)
        return LogonRoute::ClientRefused;
    return state.bypassLogonSecurity ? LogonRoute::AutoExecuteLogon
                                     : LogonRoute::AdministratorLogon;
}

RunningMode RunningModeFor(LogonRoute route, bool bypassLogonSecurity)
{
    switch (route) {
    case LogonRoute::SetupLogon:
    case LogonRoute::NoAdministratorForSetup:
        return RunningMode::Setup;
    case LogonRoute::OperatorLogon:
    case LogonRoute::AdministratorLogon:
        return RunningMode::Interactive;
    case LogonRoute::ClientRefused:
        return bypassLogonSecurity ? RunningMode::Automatic : RunningMode::Interactive;
    case LogonRoute::AutoExecuteLogon:
        return RunningMode::Automatic;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new route is not handled.
    return RunningMode::Interactive;
}

bool WaitsForLogon(LogonRoute route)
{
    return route == LogonRoute::SetupLogon || route == LogonRoute::OperatorLogon
           || route == LogonRoute::AdministratorLogon;
}

AfterLogon AfterLogonFor(LogonRoute route, bool isAdministrator)
{
    switch (route) {
    case LogonRoute::SetupLogon:
        return AfterLogon::SetupWizard;
    case LogonRoute::AdministratorLogon:
        return isAdministrator ? AfterLogon::UnattendedRun : AfterLogon::NotAnAdministrator;
    // Also covers routes that do not wait for a log-on by hand, for which the answer has no use.
    default:
        return AfterLogon::MainMenu;
    }
}

bool RefusedAtTypedLogon(const QString &userName)
{
    return userName.compare(SchedulerAccount::UserName, Qt::CaseInsensitive) == 0;
}

} // namespace Quarn

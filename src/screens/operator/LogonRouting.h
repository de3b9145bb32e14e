#pragma once

#include "foundation/ApplicationSettings.h"

namespace Quarn {

// Where the log-on screen sends a start, decided from the installation's
// state and the run options when the screen initialises.
enum class LogonRoute {
    // Set-up is not complete: the first enabled administrator logs on (the
    // screen asks for that administrator's password, the name filled in),
    // then the set-up wizard opens, whatever the switches ask.
    SetupLogon,
    // Set-up is not complete and no administrator is enabled: the program
    // ends with "Unable to load Admin user for setup".
    NoAdministratorForSetup,
    // An operator logs on, then the main menu opens.
    OperatorLogon,
    // An unattended start on a client installation: refused, the program ends.
    ClientRefused,
    // An unattended start without the log-on bypass: an administrator logs
    // on by hand, then the unattended-run screen opens.
    AdministratorLogon,
    // An unattended start with the bypass: the scheduler user AUTOEXECUTE
    // logs on by itself, then the unattended-run screen opens.
    AutoExecuteLogon,
};

struct LogonState
{
    bool setupComplete = false;
    bool hasEnabledAdministrator = false;
    // IsInAutoExecuteMode or IsInAutoExecuteModeImmediateExecute.
    bool unattendedRequested = false;
    bool clientInstallation = false;
    bool bypassLogonSecurity = false;
};

LogonRoute ChooseLogonRoute(const LogonState &state);

// The running mode a route puts the program in while the log-on screen
// decides or waits. The unattended routes run in the automatic mode, whose
// boxes go to the log, except while a person is at the screen: an
// administrator logging on by hand sees the boxes, and the mode becomes
// automatic once the log-on succeeds (AfterLogon::UnattendedRun). The refusal
// of an unattended start on a client installation is shown to a person, but
// with the log-on bypass nobody is there: it goes to the log.
RunningMode RunningModeFor(LogonRoute route, bool bypassLogonSecurity);

// True for the routes that leave the screen open for a person to log on.
bool WaitsForLogon(LogonRoute route);

// What a successful log-on by hand opens on each route that waits for one.
enum class AfterLogon {
    MainMenu,
    SetupWizard,
    // The running mode becomes automatic and the unattended-run screen opens.
    UnattendedRun,
    // An unattended start accepts only administrators: anyone else is told
    // so and the program ends.
    NotAnAdministrator,
};

AfterLogon AfterLogonFor(LogonRoute route, bool isAdministrator);

// Whether a name typed at the log-on screen is refused whatever the password:
// the scheduler user AUTOEXECUTE (in any case) logs on only by itself, on
// the unattended route. Typed by hand, it would open the main menu and Admin
// Functions under a name that hides who acted, to anyone who can read its
// password from the settings file. The refusal reads as a wrong name or
// password.
bool RefusedAtTypedLogon(const QString &userName);

// Failed attempts that end the program.
inline constexpr int MaximumLogonAttempts = 3;

} // namespace Quarn

#pragma once

#include "foundation/ApplicationSettings.h"
#include "store/StartupServices.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <memory>

namespace Quarn {

class RunningCopyLock;
class TextLogFile;

// The version of the program, as every request header and the splash give it.
inline constexpr QLatin1StringView ProgramVersion("1.27");
inline constexpr QLatin1StringView ProgramReleaseDate("20th May 2016");

// "Quarn v1.27 DB v1.21": the software client of every request header. Built
// by InitialiseApplication; empty before.
QString ClientVersionText();

// What this start upgraded: empty; "2.x" when an Oxa installation was taken
// over; "DBS-" and the old schema id when the schema steps ran.
QString UpgradeMarker();
void SetUpgradeMarker(const QString &marker);

// The upgrade log: "QuarnUpgradeLog1.27", the date as yymmdd and ".LOG" in
// the program folder. Made by InitialiseApplication (or at first use) and
// released at its end. It accepts lines once opened; the first upgrade work
// that writes to it opens it (OpenUpgradeLog).
TextLogFile &UpgradeLog();
void OpenUpgradeLog();
void ReleaseUpgradeLog();

// The name of the lock file that keeps a second copy of the program from
// running on the same program folder.
inline constexpr QLatin1StringView RunningCopyLockName("Quarn.lock");
// The name of the lock file that keeps a take-over of the predecessor, or
// its put-back, the work of the one start that runs it, also where several
// copies may run.
inline constexpr QLatin1StringView TakeOverLockName("QuarnTakeOver.lock");

// How a start ended.
struct StartOutcome
{
    // The splash was shown and has been told to go: the program runs until
    // no window is left. Otherwise the program ends at once.
    bool HandedToSplash = false;
    // The start failed (the user has been told).
    bool Failed = false;
    // Held for as long as the program runs; empty when several copies are
    // allowed.
    std::shared_ptr<RunningCopyLock> RunningCopy;
    // "/unlockadmin" cleared the administration lock: what it cleared, in
    // words ("The administration lock held by ADMIN on PC1 was cleared
    // with /unlockadmin on the computer PC2").
    QString UnlockedAdministration;
};

// The program's start: loads the settings, refuses a second running copy,
// shows the splash, applies the switches of the command line ("/setclient",
// "/autostart", "/immediate", "/unlockadmin", anywhere in it without regard
// to case) and initialises the application. The unattended switches set
// their run-time flags before the initialisation, and an unattended start
// (by the settings or a switch) runs in the automatic mode from there on, so
// that no box of the start-up work waits for a person: each goes to the log,
// and the upgrade log is not offered. The settings' Options count only once
// set-up is complete: before, a start somebody can see, with no switch, is
// attended and reaches the set-up. "/unlockadmin" acts after it; beside
// another running copy it cannot, and the start fails saying so. Every
// failure is shown to the user here; nothing is raised.
StartOutcome Main(const StartupServices &services, const QStringList &arguments);

// The work of a start between the splash and "/unlockadmin": the version
// text, the upgrade log, the test mode and its snapshot, the predecessor
// upgrade, the install question, the database, the help file and the offer
// to show the upgrade log (made unless the program runs in the automatic
// mode). Raises with the source "Initialise Application".
void InitialiseApplication(const StartupServices &services);

// Shows the client-installation dialog and returns the mode chosen.
InstallMode AskClientInstallMode(const StartupServices &services, bool allowClientConfigOnly);

} // namespace Quarn

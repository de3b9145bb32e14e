#pragma once

#include "foundation/ApplicationSettings.h"

#include <QString>

#include <functional>

namespace Quarn {

// What the database says of the installation's set-up, read before the start
// writes anything.
struct StoredSetup
{
    enum class Reading {
        Complete,
        NotComplete,
        // Still not readable once SQLite has put back what it can and the
        // program has waited for whoever holds the file: busy past the whole
        // wait, a change left half-done that this account may not put back,
        // damaged, missing, refused or no database.
        Unreadable,
    };
    Reading reading = Reading::Unreadable;
    // For Unreadable: why, naming the file, and what to do for that cause.
    QString why;
    // SQLite put back a change that a program stopped in the middle of had
    // left half-done: the reading changed the file, though nothing of its own.
    bool halfDoneChangePutBack = false;
};

class LogLines;
class TextLogFile;
class WorkInProgress;

// What start-up uses of the layers above the store. The application fills
// these in from the subsystems it has; tests fill in the ones they watch. A
// service left empty does what the start-up would do without that subsystem:
// the notes below say what.
struct StartupServices
{
    // The splash window: shown (not modal) before the work, with one turn of
    // the event loop so that it is drawn; told at the end that the work is
    // done, and whether it failed. Empty: no splash.
    std::function<void()> ShowSplash;
    std::function<void(bool hasError)> SplashGoAway;

    // Told once the settings are read, before the start can meet anything to
    // report (another copy running comes next), whether the start is
    // unattended (by a switch or by the settings' Options): from then on an
    // unattended start shows no box and opens no window. Empty: nothing.
    std::function<void(bool unattended)> StartModeKnown;

    // Before the start writes anything: true when it must end there, as it
    // would wait for an answer nobody can give or cannot read the set-up its
    // way depends on; it has then written the one line that says why and
    // what to do, and nothing else. It judges only the starts nobody sees or
    // that run unattended, and reads the set-up (storedSetup) only for those.
    // Empty: every start goes on.
    std::function<bool(const std::function<StoredSetup()> &storedSetup)> RefuseStartNobodyCanAnswer;

    // Puts a new user of that name (not read from the database) into
    // CurrentUser; an empty name empties CurrentUser. The enquirer download
    // and the table maintenance log and lock under that name.
    std::function<void(const QString &userName)> SetCurrentUser;

    // The enquirer download of the server link: it logs its own run
    // ("QPARAMS") in the log given, replaces the local enquirers and their
    // reasons, never raises, and returns whether enquirers came. Empty: the
    // download fails.
    std::function<bool(LogLines &log)> RunQuarnEnquirerRequest;
    // Unloads the hidden HTTP window after the download. Empty: nothing.
    std::function<void()> UnloadHttpComms;
    // After a successful download: loads every enquirer, writes "Adjusting
    // For New Enquirers" to the log, repairs their defaults and gives them to
    // the administrators (RepairEnquirerDefaults), writes "Applying New
    // Enquirers" and saves the enquirers. Raises on failure.
    std::function<void(TextLogFile &upgradeLog)> AdjustForNewEnquirers;

    // The table maintenance with the retention periods of the system
    // parameters, a "TBLMAINT" run of its own and no compaction. It shows its
    // own failure and never raises; start-up does not use the result. Empty:
    // no maintenance.
    std::function<bool()> RunTableMaintenance;

    // The predecessor upgrade: records a non-zero V2UpgradeResult, writes to
    // UpgradeLog and sets UpgradeMarker to "2.x" when it took an Oxa
    // installation over. Raises on failure. Empty: nothing is decided.
    std::function<void()> UpgradeFromPreviousVersion;
    // Undoes the take-over of an Oxa installation that this start failed
    // to finish, for the reason given, and settles it (V2UpgradeResult 1) so
    // that later starts go on without it.
    std::function<void(const QString &reason)> ReinstatePreviousVersion;
    // Finishes, before anything else, a put-back of the predecessor that an
    // earlier start could not finish, and tells the user, or undoes a
    // take-over an earlier start left before the predecessor was out of use;
    // false when none was pending. Raises, having told the user,
    // when it still cannot finish, or while another copy of the program is at
    // the take-over. Empty: nothing.
    std::function<bool()> FinishPendingPutBack;
    // Migrates the data of the working copy "+OXA2.MDB" into CurrentDatabase
    // in one transaction; raises on failure or when the user declines.
    // Empty: raises, so that the working copy is never deleted unmigrated.
    std::function<void(TextLogFile &upgradeLog, WorkInProgress &progress)> DoAnyChangesV3;

    // The client-installation dialog: with allowClientConfigOnly only the
    // client choice can be made. It stores Database and ProgramInstallMode
    // and saves the settings when a choice is made. Returns the mode chosen,
    // NotChosen when the dialog was left. Empty: NotChosen.
    std::function<InstallMode(bool allowClientConfigOnly)> AskClientInstallMode;

    // The help file of the program-wide help front end (empty: no help).
    std::function<void(const QString &helpFile)> SetHelpFile;
};

} // namespace Quarn

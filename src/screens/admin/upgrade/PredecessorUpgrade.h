#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace Quarn {

// The folder the predecessor's installer used, in any folder it is looked
// for in.
inline constexpr char PredecessorFolderName[] = "TORV_OXA_2007";

// Where installed programs live on this system: "/opt".
QString GetProgramFilesFolder();

// Where the predecessor is looked for, and how the user is asked for its
// folder when it is not found.
struct PredecessorLocations
{
    // The predecessor's own folder, where its installer put it.
    QString FixedFolder;
    // The folder of installed programs, in which its folder is looked for next.
    QString ProgramFilesFolder;
    // Shows the folder browser with the title and initial folder; returns
    // the folder chosen, or an empty text when the user cancels. Empty: the
    // browser counts as cancelled.
    std::function<QString(const QString &title, const QString &initialFolder)> BrowseForFolder;

    // "/opt/TORV_OXA_2007" and "/opt", no browser.
    static PredecessorLocations Standard();
};

// The tables of the predecessor's database that the take-over reads; only
// these are read from a Jet file, at the check and at the migration alike.
QStringList PredecessorTables();

// Takes an installation of the predecessor over, once, at the first start
// (while V2UpgradeResult is 0): finds its settings file "oxa.ini" (or learns
// that this is a first installation, recording that), checks its database,
// backs up this installation's settings file and database (".V3BAK", never
// overwritten), merges the predecessor's settings into this one's, copies
// its database to the working copy "+OXA2.MDB", unless in test mode renames
// the predecessor's database and settings file out of use (".ugbak"), and
// last records the upgrade as waiting for the end of set-up. Every step goes
// to the upgrade log, and each that cannot be undone to the take-over's
// record (TakeOverRecord) before it is taken. Any failure undoes what this
// attempt did, settles the take-over without the predecessor (the result 1)
// and is told. A start killed before the predecessor's database is renamed
// out of use, and that rename is on the disk, leaves what the next start
// undoes whole before it decides afresh (FinishPendingPutBack); one killed
// after it leaves what the next start finishes, from a working copy checked
// against that database. The take-over is the work of the start that runs
// it alone (HoldTakeOverLock): while another start holds it, this one raises
// saying so, having changed nothing.
//
// An installation already set up is never taken over into: the result is
// settled (1), and the user told where a predecessor is installed. A database that is not a usable
// predecessor database (missing, empty, damaged, not the predecessor's, a
// table or column missing, a key number repeated, meeting a key of this
// installation or too large for its key counter) is refused before
// anything is changed: the user is told (an unattended start logs it), and
// the take-over is settled without the predecessor, so that no later start,
// attended or not, reads it again. An administrator who wants it taken over
// after all sets V2UpgradeResult back to 0 before set-up is finished.
void UpgradeFromPreviousVersion(const PredecessorLocations &locations);

// Merges the predecessor's settings file into this program's: the keys of
// "expedite" and "Automatic Schedule", and those of "system" but seven, into
// [V2]; the seven into [System], each written to the upgrade log. Keys whose
// names hold "*" are skipped; an empty value deletes the key. Then reloads
// the program's settings. Raises when a key cannot be written.
void MigrateLegacySettings(const QString &predecessorSettingsFile);

// Puts this installation and the predecessor back as they were before the
// upgrade: the settings file and database from their backups, the working
// copy deleted, the predecessor's files renamed back; then settles the
// take-over without the predecessor (the result 1), so that it stays in use
// and no later start takes it over until an administrator sets the result
// back to 0. Tells the user; a failure is shown ("Serious error while
// reinstating V2 OXA:") and raised, and what was done before it stays done.
// Nothing is changed before this copy holds the take-over and has read its
// result again: while another copy holds it, or once another copy has
// settled it (set-up completed, or OXA put back already), the return is
// refused with a plain box that says why, and raised.
void ReinstatePreviousVersion();

// Set-up settles a take-over that waits for it only as the copy that holds
// the take-over (HoldTakeOverLock), having read the result again: empty when
// it may (the take-over still waits for set-up), else why not, in a
// sentence that says what to do (another copy holds the take-over, or has
// since completed the set-up and with it the take-over, or put OXA back).
[[nodiscard]] QString HoldTakeOverForSetup();

// The same after a take-over that failed after its first stage, for the
// reason given (the table and the key or column where it names them):
// settled as a refused take-over is, so that later starts, attended or not,
// go on without the predecessor instead of failing the same way again. The
// reason and the way to ask again go to the upgrade log and to the user.
void ReinstateAfterFailedTakeOver(const QString &reason);

// What an earlier start left of a take-over or of its put-back, as the
// take-over's record says, comes first at the next start, before anything
// else, attended or not. A put-back it could not finish (a file stood at a
// name it restores, the start was killed), or a failed take-over it was
// undoing, is finished and settled as the choice that began it (the
// wizard's "return to the previous version" or a failed take-over): the
// predecessor stays in use, not taken over, and the user is told. A
// take-over killed before the predecessor's database was out of use is
// undone whole (the settings from their backup, the working copy and the
// backups removed, the predecessor as it was), unsettled: the start decides
// afresh. False when none was pending, or when what is pending is a
// take-over among its renames, which the take-over itself finishes. Raises,
// having told the user which file stands where, when it still cannot
// finish, or that another start that runs beside this one is at it.
bool FinishPendingPutBack();

} // namespace Quarn

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Quarn {

// What a take-over of the predecessor, or the putting back of one, has
// committed so far, kept in one file of the program folder that outlives the
// process. Each step on a file that cannot be undone (the copies begun, a
// rename out of use, the result recorded) is written here before it is taken, and
// its end after it, so that a start killed at any step leaves the next start
// what it needs to finish that step or to undo the attempt whole: it decides
// from this record and from what the files' names show, never from a time
// of change.
struct TakeOverRecord
{
    enum class Step {
        // A take-over that recorded its result is being put back (after a
        // failure later in its start, or by the set-up wizard's "return to
        // the previous version"): every file of the predecessor found renamed
        // out of use goes back. What an earlier version's marker meant.
        PuttingBack,
        // Backups, the merge of the settings, the working copy and the rename
        // of the predecessor's database, until that rename is made and on
        // the disk: the predecessor may still be in use (and store more), so
        // the next start undoes all of it before it decides anything.
        Copying,
        // The predecessor's database is out of use, renamed durably: the rest
        // of the renames, then the result. The next start finishes that, as
        // the choice that began it, from a working copy checked against the
        // database as it went out of use.
        Finishing,
        // A take-over that failed is being undone; the next start finishes
        // undoing it and settles it without the predecessor.
        Undoing,
    };

    // The predecessor's folder.
    QString Folder;
    // Why the take-over failed; empty while none has, and when set-up's
    // Cancel asked for the put-back.
    QString Reason;
    Step CurrentStep = Step::PuttingBack;
    // The predecessor's database and settings file, by the names they had.
    QString PredecessorDatabase;
    QString PredecessorSettings;
    // The predecessor's files whose rename out of use (to the name followed
    // by ".ugbak") has begun, and those where it is known to have happened.
    QStringList RenameBegun;
    QStringList Renamed;

    // Whether the record names the renames it made (a take-over's own), or
    // whatever is found renamed is to go back (a put-back of a recorded one).
    bool KnowsItsRenames() const { return CurrentStep != Step::PuttingBack; }
    // Whether the file is renamed out of use by this take-over, as far as
    // the record and the names show: its rename happened, its name is free
    // and its renamed file stands there.
    bool HoldsRenamedOutOfUse(const QString &path) const;
};

// "QuarnPutBack.pending" in the program folder.
QString TakeOverRecordPath();

// The record, or nothing when no take-over or put-back is under way (nothing
// at its name, or a link or a pipe there).
std::optional<TakeOverRecord> ReadTakeOverRecord();

// Writes the record whole and durably in place of the one before: on a
// failure the one before stays. Returns the failure, empty on success.
[[nodiscard]] QString CommitTakeOverRecord(const TakeOverRecord &record);

// Removes the record, durably. Returns the failure, empty on success.
[[nodiscard]] QString RemoveTakeOverRecord();

// A take-over or put-back under way belongs to the start that runs it, even
// where the settings let several copies run: that start holds this lock
// ("QuarnTakeOver.lock" in the program folder, let go by the kernel however
// the process ends) from before it looks at what an earlier start left, or
// begins, until it ends. Empty when this process holds it, now or from
// before; otherwise why not, in a sentence that says what to do: another
// live start holds it, or it cannot be had at all.
[[nodiscard]] QString HoldTakeOverLock();
// Lets the lock go once the take-over is settled: nothing of it is left
// that belongs to this start.
void LetGoOfTakeOverLock();

} // namespace Quarn

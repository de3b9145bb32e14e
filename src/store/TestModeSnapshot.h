#pragma once

#include <QString>
#include <QStringList>

namespace Quarn {

// The installation as it was before test use began: start-up copies the
// database and the settings file to the snapshot files "QUARN.MDB.vg.MDB"
// and "QUARN.INI.vg" in the program folder, and leaving test mode puts them
// back. Putting them back replaces two files; a file of intent
// ("QUARN.vg.leaving"), on the disk before the first replacement and removed
// after the last step, makes the pair one unit across a crash: the next
// start finds it and finishes the work first.

// The program folder's file names.
QString TestModeDatabaseSnapshot(); // QUARN.MDB.vg.MDB
QString TestModeSettingsSnapshot(); // QUARN.INI.vg
QString InstallationDatabaseFile(); // QUARN.MDB
QString InstallationSettingsFile(); // QUARN.INI
QString LeavingTestModeIntent();    // QUARN.vg.leaving

// Takes the snapshot, once: the database snapshot's presence says it was
// taken, so it is written last. The files are copied whole and on the disk
// before they take their names. Raises when a copy fails.
void TakeTestModeSnapshot();

// Puts the snapshot files back in place of the database and the settings
// file and deletes them; the database snapshot must already be marked live
// and no connection may be open on the database. An installation without a
// settings snapshot keeps its settings file. Returns an empty text, or the
// first failure (nothing after it is done). A failure before the database
// was replaced leaves the installation as it was; after that, the intent
// stays, and the next start finishes the work.
QString PutTestModeSnapshotBack();

// For the start, before the settings are read: when a switch out of test
// mode was interrupted, finishes it. Returns what it did, a line each (none
// when there was nothing to finish). Raises when the work cannot be
// finished; the intent then stays for the next start.
QStringList FinishLeavingTestMode();

} // namespace Quarn

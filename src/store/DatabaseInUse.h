#pragma once

#include <QString>

#include <functional>

namespace Quarn {

// The seconds of the program's one wait for a database another program
// holds: a series of attempts half a second apart (CDataBase).
int DatabaseWaitSeconds();

// What to say of a database another program still holds: its path, who
// holds it (the program, its process and its account, where this account
// can see them; else the engine's words) and, when Quarn waited for it, for
// how long. "the database /srv/quarn/Quarn.MDB is in use by another program
// (sqlite3 (process 4242) of the account root) and still was after the 30
// seconds Quarn waits for it."
QString DatabaseInUseText(const QString &path, const QString &engineWords, bool waited);

// Where nobody can be asked (an unattended start, or one nobody sees), the
// end of the whole wait for the database ends the start or the run: the
// program installs what says so and ends it. It is called with the words of
// DatabaseInUseText once the wait has run out; it need not return. Empty
// removes it.
using DatabaseWaitRanOut = std::function<void(const QString &inUse)>;
void SetDatabaseWaitRanOut(DatabaseWaitRanOut handler);
// Calls it, when one is installed.
void ReportDatabaseWaitRanOut(const QString &inUse);

} // namespace Quarn

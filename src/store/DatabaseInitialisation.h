#pragma once

#include "store/StartupServices.h"

#include <QString>

namespace Quarn {

class CDataBase;

// The database file the settings name: the Database setting against the
// program folder ("+" inside it), the file found without regard to case.
QString DatabasePath();

// The numeric value of a schema id, as the schema steps compare it: its
// leading number ("1.20" 1.2, "1.3b" 1.3); 0 for an empty or other text.
double SchemaIdValue(const QString &schemaId);

// Reads the stored test-mode flag into ApplicationSettings::RunInTestMode,
// through a connection of its own that it closes again. Raises what went
// wrong with the source "GetInitialTestMode"; the start's box tells it.
void GetInitialTestMode();

// Makes CurrentDatabase and, unless this is a client installation, brings
// the file up to date: a repair when asked, the migration of an Oxa working
// copy, the schema steps to the current schema id, the once-a-day start-up
// maintenance and the compaction that any of these call for. A compaction
// that another program keeps from the file past the program's one wait is
// left for a later start, and one information box says so, naming the
// holder.
//
// The schema steps and the new schema id are one transaction. The enquirer
// download that the step to 1.10 asks for runs after its commit: a failed
// download cannot leave a file that claims a schema it does not have.
void InitialiseDatabaseAndDoAnyChanges(const StartupServices &services);

// Records that the predecessor's data has been taken over into the
// database, inside the take-over's own transaction: a start that finds the
// working copy beside this record deletes the copy and goes on, since a
// second take-over of the same data would collide with the first.
void RecordPredecessorTakeOver(CDataBase &database);
bool PredecessorTakenOver(CDataBase &database);

} // namespace Quarn

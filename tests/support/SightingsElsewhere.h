#pragma once

#include "FreshDatabase.h"
#include "store/CDataBase.h"

namespace Quarn {

// Where the sightings of import files that the last run recorded are made to
// have been seen instead: on another computer that shares the database (its
// clock behind this one's), or on this computer before a restart.
enum class SeenElsewhere { AnotherComputer, AnotherBoot };

// Makes the recorded sightings those of elsewhere, each seen that many
// seconds earlier than recorded, as a clock that far behind would have
// timed them: how many rows there were to change.
inline int MoveSightingsElsewhere(CDataBase &database, SeenElsewhere where, int secondsBehind)
{
    const int rows = QueryValue(database, "SELECT COUNT(*) FROM IMPORT_FILE_SIGHTINGS").toInt();
    const Sql earlier = ", SeenSinceMs=SeenSinceMs-" + Sql::Integer(secondsBehind * 1000LL);
    if (where == SeenElsewhere::AnotherComputer)
        database.Execute("UPDATE IMPORT_FILE_SIGHTINGS SET SeenOn='00c0ffee00c0ffee' || "
                         "substr(SeenOn, instr(SeenOn, '/'))"
                         + earlier);
    else
        database.Execute("UPDATE IMPORT_FILE_SIGHTINGS SET SeenOn=substr(SeenOn, 1, instr(SeenOn, "
                         "'/')) || '00b0075e00b0075e'"
                         + earlier);
    return rows;
}

} // namespace Quarn

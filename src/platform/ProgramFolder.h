#pragma once

#include <QString>

namespace Quarn {

// The folder that holds the program's settings file, database, logs and
// exports: the folder named by the environment variable QUARN_PROGRAM_FOLDER
// (tests, installations whose binary folder is read-only), else the folder of
// the executable. Absolute, with "/" and no trailing "/" (but the root "/").
QString ProgramFolder();

// The executable's file name without its extension ("quarn").
QString ProgramName();

// The entry of the folder whose name equals the given one without regard to
// case (Windows installations named their files in any case); the name as
// given, in that folder, when there is none.
QString FileInFolderAnyCase(const QString &folder, const QString &name);

// A file of a name the program fixes, inside the program folder.
QString ProgramFolderFile(const QString &name);

} // namespace Quarn

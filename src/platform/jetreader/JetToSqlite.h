#pragma once

#include <string>
#include <vector>

// The reader of Jet files, built as an executable of its own: libmdb reads
// files from outside and may crash or loop on a damaged one, so it never
// runs inside the program. No Qt here: the reader stays small, and the
// memory limit its parent sets is not spent on a library it does not need.

namespace Quarn::JetReader {

// The kinds of value a column of the SQLite file holds, declared as its type.
// A BOOLEAN holds 0 or 1, a DATETIME the text "yyyy-MM-dd HH:mm:ss" (years
// 0100 to 9999, as Jet keeps them; a stored number no date can hold stays
// that number); currency and decimal columns are TEXT holding their exact
// decimal text.
inline constexpr char BooleanType[] = "BOOLEAN";
inline constexpr char DateTimeType[] = "DATETIME";

// What ConvertJetFile gives for a file libmdb does not take for a Jet file.
inline constexpr char NotJetReason[] = "it is no Jet file";

// Copies the tables of the Jet file named (every user table when none is
// named; a name not in the file is left out) into a new SQLite file under
// their own names, rows in the order of the Jet file. Texts keep every
// character, NUL and those beyond the first 65536 included. Returns an empty text, else why the file cannot
// be read: libmdb cannot open it or its catalogue, a table or its columns
// cannot be read, or a table gives another number of rows than its
// definition counts.
std::string ConvertJetFile(const std::string &jetFile,
                           const std::string &sqliteFile,
                           const std::vector<std::string> &tables);

} // namespace Quarn::JetReader

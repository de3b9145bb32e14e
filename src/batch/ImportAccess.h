#pragma once

#include <QString>

namespace Quarn {

// The access this program's account lacks to import a file or a folder it
// was refused, and how to give it: the end of a sentence that says what
// waits "until" or "once" it is given, so that every road that meets the
// refusal (a run, an unattended run, the Import button) names the same way
// out.

// "the account quarn can read it (it belongs to the account alice): give
// that account read access to /imports/VQ3A.IMP and read, write and search
// access to its folder, or have the file's producer leave it readable."
// Without naming the path ("... read access to the file and ..."), for a
// line that gives the path at its end.
QString FileAccessToGive(const QString &path, bool namingPath = true);

// "the account quarn can open it: give that account read, write and search
// access to /imports and search access to every folder above it, or give
// the enquirer an import folder it can use." Without naming the folder
// ("... access to the folder and ..."), for a line that gives it at its end.
QString FolderAccessToGive(const QString &folder, bool namingFolder = true);

} // namespace Quarn

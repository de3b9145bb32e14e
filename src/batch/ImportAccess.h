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
QString FileAccessToGive(const QString &path);

// "the account quarn can open it: give that account read, write and search
// access to /imports and search access to every folder above it, or give
// the enquirer an import folder it can use."
QString FolderAccessToGive(const QString &folder);

} // namespace Quarn

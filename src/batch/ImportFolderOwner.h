#pragma once

#include <QString>

namespace Quarn {

class CDataBase;
class OpenFolder;

// How long another installation's mark must have been seen unchanged, by
// one boot of this computer, before this installation takes its folder:
// its installation no longer imports it.
constexpr qint64 UnrenewedMarkMilliseconds = 7LL * 24 * 60 * 60 * 1000;

// Whether this installation imports the folder now (ImportFolderMark.h).
// A folder that bears no mark is marked as this installation's; one marked
// so has its mark written anew; one another installation marked is left to
// it, until its mark has been seen unchanged for UnrenewedMarkMilliseconds
// (or is removed): then it is marked as this installation's, whose next
// run imports it, so that a run of the other that was still under way is
// never met by one of this installation's. Empty when the folder's files
// may be imported now; else the warning that says why not, about the file
// at the path, or about the folder when the path is the folder's own;
// markUnusable tells a mark this account cannot read or write (a link or a
// pipe at its name, a folder it may not write) from another's.
QString
HoldImportFolder(const OpenFolder &folder, const QString &path, bool *markUnusable = nullptr);

// The random identity of the installation whose database it is, made when
// it has none.
QString InstallationIdentity(CDataBase &database);

} // namespace Quarn

#pragma once

#include <QString>

#include <sys/types.h>

class QFile;

namespace Quarn {

// The program makes, appends to, removes and changes files at names of its
// own choosing in folders that another account may be able to write (an
// export folder the collecting system empties, an import folder, a shared
// program folder). Whoever can write such a folder can leave a symbolic link
// at one of those names, and the program, perhaps run by cron as root, would
// act on whatever the link points at. These routines act on the entry at the
// name itself and never follow a link there; every file of the program's own
// naming goes through them (or through WholeFile, SaveFileWhole.h, which
// they serve). Each returns an empty text, or why it failed.

// Modes the program gives its own files, on the descriptor it makes: the
// umask may take more away, nothing gives more.
constexpr mode_t OwnerOnlyFileMode = 0600;
// Owner read and write, group read: a collecting system or an administrator
// reads the file through the group, nobody else at all.
constexpr mode_t GroupReadFileMode = 0640;

// Removes the entry at the name, never what a link there points at (the link
// itself goes). Nothing there is no failure; a folder there is one.
[[nodiscard]] QString RemoveEntry(const QString &path);

// Makes the file afresh at its name, for writing: a leftover entry of that
// name (an interrupted run's file, or a link) is removed without being
// followed, then the file is created only if nothing stands there
// (O_CREAT|O_EXCL|O_NOFOLLOW), and its mode is set on the descriptor made.
// Returns the descriptor, or -1 with the reason in failure.
[[nodiscard]] int CreateAfresh(const QString &path, mode_t mode, QString &failure);

// The same for the entry of the name in the open folder (AT_FDCWD: the name
// is a path); path names it in the reason.
[[nodiscard]] int
CreateAfreshAt(int folder, const QString &name, const QString &path, mode_t mode, QString &failure);

// The same, opened in the file object, whose name is the path (Qt forgets
// the name of a file opened on a descriptor: keep it beside).
[[nodiscard]] QString CreateAfresh(QFile &file, mode_t mode);

// Opens the file of the object's name to append to, creating it with the mode
// when missing. Refused, with the reason, when a link stands at the name, when
// the entry is no plain file (a pipe would hold the program) or when the file
// has other names (a hard link puts another's file under this name). A file
// found with a wider mode is narrowed to the given one.
[[nodiscard]] QString OpenToAppend(QFile &file, mode_t mode);

// Removes the folder and everything in it without walking into a link: a link
// inside goes itself, a link at the folder's own name is refused and left.
[[nodiscard]] QString RemoveFolderTree(const QString &path);

// Narrows the mode of the file or folder at the name itself, never a link's
// target: permission bits outside the allowed ones are taken away, the
// set-group-ID and sticky bits stay as they are, and nothing is ever added.
// A link at the name is refused. The mode found and the one left are given
// back in before and after when asked.
[[nodiscard]] QString
NarrowMode(const QString &path, mode_t allowed, mode_t *before = nullptr, mode_t *after = nullptr);

// Whether a symbolic link stands at the name (dangling or not).
[[nodiscard]] bool IsLinkEntry(const QString &path);

// Whether anything stands at the name: a link too, whether it points at
// something or not.
[[nodiscard]] bool EntryExists(const QString &path);

// Whether a plain file, not a link to one, stands at the name.
[[nodiscard]] bool IsPlainFileEntry(const QString &path);

} // namespace Quarn

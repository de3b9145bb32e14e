#pragma once

#include <QString>

class QSaveFile;

namespace Quarn {

// Files the program replaces are replaced in one step and durably: the new
// data reaches the disk before the rename, and the folder's entry after it,
// so that a crash or a power cut leaves either the old file or the whole new
// one, never an empty or a partly written one. Each function returns an
// empty text, or why it failed.

// Commits the file only when everything written to it reached the disk. Qt's
// QSaveFile::commit reports success after a write that the system cut short
// (a full disk, a file-size limit) and puts the part that fitted in place of
// the old file, and it ignores a failed flush to the disk; the data is
// therefore written out, flushed and checked first, and the folder is flushed
// after the rename. On a failure the file is not committed (the temporary
// file goes when the object does, the old file stays).
[[nodiscard]] QString CommitWhole(QSaveFile &file);

// Flushes the folder's entries to the disk: a file made, renamed or removed
// in it stays so across a power cut.
[[nodiscard]] QString SyncFolder(const QString &folder);

// Gives the file the target's name in one step, replacing any file of that
// name: the file's data is flushed before the rename, its folders after it.
// On a failure the target is as it was.
[[nodiscard]] QString RenameDurably(const QString &from, const QString &to);

// Replaces the target with a whole copy of the source, readable and writable
// by its owner only: the copy is made beside the target and renamed over it
// (RenameDurably), so the target stays as it was until the copy is whole.
[[nodiscard]] QString ReplaceWithCopy(const QString &source, const QString &target);

} // namespace Quarn

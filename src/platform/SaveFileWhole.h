#pragma once

class QSaveFile;

namespace Quarn {

// Commits the file only when everything written to it reached the disk. Qt's
// QSaveFile::commit reports success after a write that the system cut short
// (a full disk, a file-size limit) and puts the part that fitted in place of
// the old file; the buffered data is therefore written out and checked
// first. On false the file is not committed (the temporary file goes when
// the object does, the old file stays) and errorString says why.
[[nodiscard]] bool CommitWhole(QSaveFile &file);

} // namespace Quarn

#pragma once

#include <QString>

#include <sys/types.h>

namespace Quarn {

// The account's name as the administrator knows it, or "with the number"
// and its number, to follow "the account".
QString AccountName(uid_t account);

// The account this copy of the program runs as.
QString ThisAccountName();

// The account that owns the file or folder at the path; empty when none can
// be found there.
QString OwnerOf(const QString &path);

// Another process that holds a lock on the bytes of the file (a record lock
// of fcntl, as SQLite takes them) which keeps them from being written, in
// words: "sqlite3 (process 1234) of the account root"; empty when no
// process of this computer holds one, or it cannot be told. Asking leaves
// the locks this process holds on the file as they are.
QString HolderOfLock(const QString &path, qint64 start, qint64 length);

} // namespace Quarn

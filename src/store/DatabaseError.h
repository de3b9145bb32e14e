#pragma once

#include "foundation/AppError.h"

struct sqlite3;

namespace Quarn {

// The number every failure of the database engine carries: the provider's
// "unspecified failure", which callers know as the sign of a file that another
// computer holds.
inline constexpr std::int32_t DatabaseErrorNumber = static_cast<std::int32_t>(0x80004005u);

// A failure reported by SQLite. It is an AppError like any other; the engine's
// own result code tells a busy file (worth another attempt) from the rest.
class DatabaseError : public AppError
{
public:
    DatabaseError(int resultCode,
                  const QString &description,
                  const QString &source,
                  std::source_location where = std::source_location::current());

    // The failure of the last call on a connection.
    static DatabaseError
    FromConnection(sqlite3 *connection,
                   int resultCode,
                   const QString &source,
                   std::source_location where = std::source_location::current());

    // The extended SQLite result code.
    int ResultCode() const { return m_resultCode; }
    // Another connection holds a lock this one needs.
    bool IsBusy() const;
    // A UNIQUE or PRIMARY KEY index refused the row.
    bool IsUniqueViolation() const;
    // The disk, or the account's quota on it, had no room for a write.
    bool IsDiskFull() const;

private:
    int m_resultCode;
};

} // namespace Quarn

/*
 * Turns SQLite result codes into exceptions that share one error number and are told apart by the
 * stored result code.
 */
#include "store/DatabaseError.h"

#include <sqlite3.h>

namespace Quarn {

DatabaseError::DatabaseError(int resultCode,
                             const QString &description,
                             const QString &source,
                             std::source_location where)
    : AppError(DatabaseErrorNumber, description, source, where)
    , m_resultCode(resultCode)
{}

DatabaseError DatabaseError::FromConnection(sqlite3 *connection,
                                            int resultCode,
                                            const QString &source,
                                            std::source_location where)
{
    // This must run before another call on the connection, which could replace its code and
    // message.
    const int extended = connection ? sqlite3_extended_errcode(connection) : resultCode;
    const char *message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(resultCode);
    return DatabaseError(extended, QString::fromUtf8(message), source, where);
}

bool DatabaseError::IsBusy() const
{
    // The low byte is the primary code: 517 (SQLITE_BUSY_SNAPSHOT) becomes 5, SQLITE_BUSY.
    const int primary = m_resultCode & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool DatabaseError::IsUniqueViolation() const
{
    // The codes are compared whole, since the low byte, 19, is shared by all constraint failures.
    return m_resultCode == SQLITE_CONSTRAINT_UNIQUE || m_resultCode == SQLITE_CONSTRAINT_PRIMARYKEY;
}

bool DatabaseError::IsDiskFull() const
{
    return (m_resultCode & 0xff) == SQLITE_FULL;
}

} // namespace Quarn

/*
 * Opens a connection to a fresh database file and shares it through CurrentDatabase, so the lock
 * query here reads the same file as the code under test; the destructor empties both globals
 * rather than restoring earlier values.
 */
#include "ProgramDatabase.h"

#include "reference/User.h"
#include "store/CommsLock.h"

namespace Quarn {

ProgramDatabase::ProgramDatabase(const QString &userName)
    : m_connection(m_file.Connect())
{
    CurrentDatabase = m_connection;
    if (!userName.isEmpty()) {
        CurrentUser = std::make_shared<User>();
        CurrentUser->SetUserName(userName);
    }
}

ProgramDatabase::~ProgramDatabase()
{
    CurrentUser.reset();
    CurrentDatabase.reset();
}

QString ProgramDatabase::CommsLockHolder()
{
    return QueryValue(*m_connection,
                      "SELECT LockedBy FROM COMMSLOCK WHERE LockType="
                          + Sql::Integer(static_cast<qint32>(CommsLockType::Communications)))
        .toString();
}

} // namespace Quarn

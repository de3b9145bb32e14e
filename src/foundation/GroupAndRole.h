#pragma once

#include <QString>

namespace Quarn {

// The rights test behind every menu button and screen reserved to some roles.
// The user's roles text (the roles of the user's groups, joined by commas)
// passes only when it names at least one role and every role in it is one of
// the allowed roles ("SYSADMIN,ADMIN,MGR"), compared without regard to case.
bool HasRole(const QString &userRoles, const QString &allowedRoles);

} // namespace Quarn

#pragma once

#include <QString>

namespace Quarn {

// The rights test behind every menu button and screen reserved to some roles.
// The user's roles text (the roles of the user's groups, joined by commas)
// passes only when it names at least one role and every role in it is one of
// the allowed roles ("SYSADMIN,ADMIN,MGR"), compared without regard to case.
bool HasRole(const QString &userRoles, const QString &allowedRoles);

// True when one of the user's roles is exactly one of the given role codes,
// without regard to case: the test of a user's standing ("is an
// administrator") rather than of a right reserved to some roles.
bool HoldsAnyRole(const QString &userRoles, const QString &roleCodes);

} // namespace Quarn

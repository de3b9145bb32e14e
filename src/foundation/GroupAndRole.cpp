/*
 * Splits both role lists at commas and compares whole entries without regard to case; blanks
 * around a code and empty entries do not count.
 */
#include "foundation/GroupAndRole.h"

#include <QStringList>

namespace Quarn {

namespace {
QStringList Roles(const QString &text)
{
    QStringList roles = text.split(u',', Qt::SkipEmptyParts);
    for (QString &role : roles)
        role = role.trimmed();
    roles.removeAll(QString());
    return roles;
}
} // namespace

bool HasRole(const QString &userRoles, const QString &allowedRoles)
{
    // Whole role codes only: "MIN" is not a role of "SYSADMIN,ADMIN".
    const QStringList roles = Roles(userRoles);
    const QStringList allowed = Roles(allowedRoles);
    // The loop below rejects nothing when there are no roles, so without this a user with none
    // would pass.
    if (roles.isEmpty())
        return false;
    for (const QString &role : roles) {
        // One role outside the list fails the whole test: "ADMIN,GUEST" against "ADMIN,MGR" gives
        // false.
        if (!allowed.contains(role, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

bool HoldsAnyRole(const QString &userRoles, const QString &roleCodes)
{
    const QStringList codes = Roles(roleCodes);
    for (const QString &role : Roles(userRoles)) {
        if (codes.contains(role, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace Quarn

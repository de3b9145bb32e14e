/*
 * Loads groups ordered by name, either all of them or those joined to one user through
 * USER_GROUP_LINK, and searches the held ones in memory.
 */
#include "reference/UserGroups.h"

#include "reference/User.h"

namespace Quarn {

UserGroups::Pointer UserGroups::Find(const QString &name) const
{
    return FindFirst([&](const UserGroup &item) { return item.Name() == name; });
}

void UserGroups::LoadForUser(const User &user)
{
    // The inner join leaves out links whose group no longer exists.
    LoadBySQL("SELECT USER_GROUPS.*, USER_GROUP_LINK.UserId FROM USER_GROUPS"
              " INNER JOIN USER_GROUP_LINK ON USER_GROUPS.UGroupId = USER_GROUP_LINK.UGroupId"
              " WHERE USER_GROUP_LINK.UserId="
              + Sql::Text(user.UserId()) + " ORDER BY USER_GROUPS.Name");
}

void UserGroups::Load()
{
    LoadBySQL("SELECT * FROM USER_GROUPS ORDER BY Name");
}

} // namespace Quarn

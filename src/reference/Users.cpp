/*
 * Loads users ordered by name, all of them or one group's members, and searches the held ones in
 * memory.
 */
#include "reference/Users.h"

#include "reference/UserGroup.h"

namespace Quarn {

Users::Pointer Users::Find(const QString &userName) const
{
    return FindFirst([&](const User &item) { return item.UserName() == userName; });
}

void Users::LoadForGroup(const UserGroup &group, bool enabledOnly)
{
    Sql query("SELECT USERS.*, USER_GROUP_LINK.UGroupId FROM USERS"
              " INNER JOIN USER_GROUP_LINK ON USERS.UserId = USER_GROUP_LINK.UserId"
              " WHERE USER_GROUP_LINK.UGroupId=");
    query += Sql::Text(group.ID());
    // Anything stored other than the false flag counts as enabled; a null compares as unknown in
    // SQL and is left out.
    if (enabledOnly)
        query += " AND USERS.Enabled<>" + Sql::Flag(false);
    query += " ORDER BY USERS.UserName";
    LoadBySQL(query);
}

void Users::Load()
{
    LoadBySQL("SELECT * FROM USERS ORDER BY UserName");
}

} // namespace Quarn

#include "reference/Users.h"

#include "reference/UserGroup.h"

namespace Quarn {

Users::Pointer Users::Find(const QString &userName) const
{
    for (const auto &user : *this) {
        if (user->UserName() == userName)
            return user;
    }
    return nullptr;
}

void Users::LoadForGroup(const UserGroup &group, bool enabledOnly)
{
    Sql query("SELECT USERS.*, USER_GROUP_LINK.UGroupId FROM USERS"
              " INNER JOIN USER_GROUP_LINK ON USERS.UserId = USER_GROUP_LINK.UserId"
              " WHERE USER_GROUP_LINK.UGroupId=");
    query += Sql::Text(group.ID());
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

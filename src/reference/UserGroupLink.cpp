/*
 * Reads single memberships from USER_GROUP_LINK, by group and user or by the link's own ID. A
 * lookup without a result leaves a new link, and UserGroup reads that from IsNew to decide between
 * writing and doing nothing.
 */
#include "reference/UserGroupLink.h"

#include "foundation/MakeGuid.h"
#include "reference/User.h"
#include "reference/UserGroup.h"

namespace Quarn {

const RecordDefinition &UserGroupLink::Definition()
{
    static const RecordDefinition definition{
        "USER_GROUP_LINK",
        IdColumn,
        KeyRule::FromKeyTable,
        ColumnsOf<ColumnCount>({
            {.Name = "Id", .Use = ColumnUse::InsertOnly},
            {.Name = "UGroupId", .Compare = Comparison::NoCase},
            {.Name = "UserId", .Compare = Comparison::NoCase},
        })};
    return definition;
}

UserGroupLink::UserGroupLink()
    : StoredRecord(Definition())
{
    SetID(NewGuidString());
    EndSetDefaultsEdit();
}

void UserGroupLink::LoadByGroupAndUser(const UserGroup &group, const User &user)
{
    LoadFirstRow("SELECT * FROM USER_GROUP_LINK WHERE UGroupId=" + Sql::Text(group.ID())
                 + " AND UserId=" + Sql::Text(user.UserId()));
}

void UserGroupLink::Load()
{
    LoadFirstRow("SELECT * FROM USER_GROUP_LINK WHERE Id=" + Sql::Text(ID()));
}

void UserGroupLink::LoadByRecordSet(const RecordSet &recordSet)
{
    StoredRecord::LoadByRecordSet(recordSet);
    // The fresh link carries neither group nor user: AddUser has to set both after a failed
    // lookup, before it applies the link.
    if (IsNew()) {
        SetID(NewGuidString());
        EndSetDefaultsEdit();
    }
}

} // namespace Quarn

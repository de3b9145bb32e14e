/*
 * Reads a group from USER_GROUPS and changes its membership, which is kept as UserGroupLink rows.
 * AddUser and RemoveUser look the link up first and let its IsNew tell whether the membership
 * exists, so neither writes when there is nothing to change. The group's data source is handed on
 * to each link and to the member collection before they are used.
 */
#include "reference/UserGroup.h"

#include "foundation/MakeGuid.h"
#include "reference/User.h"
#include "reference/UserGroupLink.h"
#include "reference/Users.h"

namespace Quarn {

const RecordDefinition &UserGroup::Definition()
{
    // The columns stand in the order of enum Column, because the accessors address them by that
    // index.
    static const RecordDefinition definition{
        "USER_GROUPS",
        IdColumn,
        KeyRule::FromKeyTable,
        ColumnsOf<ColumnCount>({
            {.Name = "UGroupId", .Compare = Comparison::NoCase, .Use = ColumnUse::InsertOnly},
            {.Name = "Name", .Empty = EmptyText::Quoted},
            {.Name = "Description", .Empty = EmptyText::Quoted},
            {.Name = "Roles", .Empty = EmptyText::Quoted},
        })};
    return definition;
}

UserGroup::UserGroup()
    : StoredRecord(Definition())
{
    SetID(NewGuidString());
    EndSetDefaultsEdit();
}

UserGroup::~UserGroup() = default;

void UserGroup::AddUser(const User &user)
{
    UserGroupLink link;
    link.SetDataSource(DataSource());
    link.LoadByGroupAndUser(*this, user);
    if (!link.IsNew())
        return;
    link.SetUGroupId(ID());
    link.SetUserId(user.UserId());
    link.Apply();
}

void UserGroup::RemoveUser(const User &user)
{
    UserGroupLink link;
    link.SetDataSource(DataSource());
    link.LoadByGroupAndUser(*this, user);
    if (link.IsNew())
        return;
    link.SetIsDeleted(true);
    link.Apply();
}

std::shared_ptr<Users> UserGroup::Users(bool enabledOnly)
{
    if (!m_users) {
        // Held once read whole: after a load that failed the next use reads
        // again.
        auto users = std::make_shared<Quarn::Users>();
        users->SetDataSource(DataSource());
        users->LoadForGroup(*this, enabledOnly);
        m_users = std::move(users);
    }
    return m_users;
}

void UserGroup::LoadByName(const QString &name)
{
    LoadFirstRow("SELECT * FROM USER_GROUPS WHERE Name=" + Sql::Text(name));
}

void UserGroup::Load()
{
    LoadFirstRow("SELECT * FROM USER_GROUPS WHERE UGroupId=" + Sql::Text(ID()));
}

void UserGroup::LoadByRecordSet(const RecordSet &recordSet)
{
    // Members held from before belong to the row that is being replaced.
    m_users.reset();
    StoredRecord::LoadByRecordSet(recordSet);
    // Without a row the group counts as new and gets a fresh GUID, as in the constructor; the ID
    // it was looked up by is gone.
    if (IsNew()) {
        SetID(NewGuidString());
        EndSetDefaultsEdit();
    }
}

} // namespace Quarn

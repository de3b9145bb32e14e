#pragma once

#include "store/StoredRecord.h"

#include <QString>

namespace Quarn {

class User;
class UserGroup;

// One membership of a user in a group, a row of USER_GROUP_LINK. Written one
// at a time, at once, by UserGroup::AddUser and RemoveUser.
class UserGroupLink : public StoredRecord
{
public:
    enum Column { IdColumn, UGroupIdColumn, UserIdColumn, ColumnCount };

    static const RecordDefinition &Definition();

    // A new link holds a GUID text as its ID until its insert gives it a
    // key from the key table.
    UserGroupLink();

    QString ID() const { return TextField(IdColumn); }
    void SetID(const QString &value) { SetField(IdColumn, value); }
    QString UGroupId() const { return TextField(UGroupIdColumn); }
    void SetUGroupId(const QString &value) { SetField(UGroupIdColumn, value); }
    QString UserId() const { return TextField(UserIdColumn); }
    void SetUserId(const QString &value) { SetField(UserIdColumn, value); }
    using StoredRecord::SetIsDeleted;

    // The membership of the user in the group, or a new link when there is
    // none.
    void LoadByGroupAndUser(const UserGroup &group, const User &user);
    // Reads the row of its ID.
    void Load();
    void LoadByRecordSet(const RecordSet &recordSet) override;
};

} // namespace Quarn

#pragma once

#include "store/StoredRecord.h"

#include <QString>

#include <memory>

namespace Quarn {

class User;
class Users;

// A group of users, a row of USER_GROUPS, whose roles text ("ADMIN",
// comma-separated codes) every member holds. The groups ship with the
// database; the program only reads them and writes memberships.
class UserGroup : public StoredRecord
{
public:
    enum Column { IdColumn, NameColumn, DescriptionColumn, RolesColumn, ColumnCount };

    static const RecordDefinition &Definition();

    // A new group holds a GUID text as its ID until its insert gives it a
    // key from the key table.
    UserGroup();
    ~UserGroup() override;

    QString ID() const { return TextField(IdColumn); }
    void SetID(const QString &value) { SetField(IdColumn, value); }
    QString Name() const { return TextField(NameColumn); }
    void SetName(const QString &value) { SetField(NameColumn, value); }
    QString Description() const { return TextField(DescriptionColumn); }
    void SetDescription(const QString &value) { SetField(DescriptionColumn, value); }
    QString Roles() const { return TextField(RolesColumn); }
    void SetRoles(const QString &value) { SetField(RolesColumn, value); }
    using StoredRecord::SetIsDeleted;

    // Makes the user a member now (inside the caller's transaction when one
    // is open); a member already is one and nothing is written. The user
    // must have its UserId.
    void AddUser(const User &user);
    // Ends the user's membership now; nothing happens for a non-member.
    void RemoveUser(const User &user);

    // The members by user name: loaded on the first call with the flag given
    // then, and held (whatever later calls pass) until the group is loaded
    // again.
    std::shared_ptr<Quarn::Users> Users(bool enabledOnly);

    // The group of that name, or a new group when there is none.
    void LoadByName(const QString &name);
    // Reads the row of its ID.
    void Load();
    void LoadByRecordSet(const RecordSet &recordSet) override;

private:
    std::shared_ptr<Quarn::Users> m_users;
};

} // namespace Quarn

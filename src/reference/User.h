#pragma once

#include "store/StoredRecord.h"

#include <QString>

#include <memory>

namespace Quarn {

class Enquirers;
class UserGroups;

// One operator account, a row of USERS. A user logs on with its name and
// password, holds the roles of its groups and deals only with its permitted
// enquirers.
//
// The password is never held or stored in clear: USERS.UPassword keeps a
// salted digest (PasswordHash), which the log-on test checks.
class User : public StoredRecord
{
public:
    enum Column {
        UserIdColumn,
        UserNameColumn,
        PasswordColumn,
        DescriptionColumn,
        EnabledColumn,
        CanChangePasswordColumn,
        ColumnCount,
    };

    static const RecordDefinition &Definition();

    User();
    ~User() override;

    // The permitted enquirers, by name: read on first use and held; after
    // ReplaceEnquirers, the list given there.
    std::shared_ptr<Quarn::Enquirers> Enquirers();
    // Drops the held permitted enquirers and reads them again now.
    void aReloadEnquirers();
    // Sets the permitted enquirers that the next Apply writes. The same
    // enquirers in any order are no change; nothing (nullptr) leaves the
    // user with none.
    void ReplaceEnquirers(std::shared_ptr<Quarn::Enquirers> enquirers);

    // The user's groups by name: read on first use, in a transaction of its
    // own, and held. Setting them (or nothing, which makes the next read
    // load again) leaves the roles text as it was built.
    std::shared_ptr<Quarn::UserGroups> UserGroups();
    void SetUserGroups(std::shared_ptr<Quarn::UserGroups> groups);

    // The roles of the user's groups in group-name order, joined by commas;
    // built on first read and held until the next load or LoadRoles. Empty
    // for a user in no group, which grants no rights.
    QString Roles();
    void LoadRoles();
    // Rights by the rights test of HasRole: every role of the user must be
    // an administrator's ("SYSADMIN,ADMIN") or the system administrator's.
    bool IsAdminUser();
    bool IsSysAdminUser();

    QString UserId() const { return TextField(UserIdColumn); }
    void SetUserId(const QString &value) { SetField(UserIdColumn, value); }
    // Gives a new user its key now, so that its memberships can name it
    // before it is saved.
    void CreatePersistableId();
    QString UserName() const { return TextField(UserNameColumn); }
    // Stored without leading or trailing blanks.
    void SetUserName(const QString &value) { SetField(UserNameColumn, value.trimmed()); }

    // A new password, trimmed. An empty one keeps the password the user had
    // (a password box left empty); the same password again is no change.
    void SetPassword(const QString &password);
    // True when the password is the user's; never for the empty password or
    // a user without one. Letter case counts.
    bool CheckPassword(const QString &password) const;
    bool HasPassword() const { return !TextField(PasswordColumn).isEmpty(); }

    QString Description() const { return TextField(DescriptionColumn); }
    void SetDescription(const QString &value) { SetField(DescriptionColumn, value); }
    // A disabled user cannot log on.
    bool Enabled() const { return FlagField(EnabledColumn); }
    void SetEnabled(bool value) { SetField(EnabledColumn, value); }
    // Whether the user editor lets the password be changed.
    bool CanChangePassword() const { return FlagField(CanChangePasswordColumn); }
    void SetCanChangePassword(bool value) { SetField(CanChangePasswordColumn, value); }
    using StoredRecord::SetIsDeleted;

    // The log-on test: loads the user of that name (letter case does not
    // count) and leaves it new unless the password is the user's. The
    // caller accepts the log-on when the user is not new and is enabled.
    void LoadByUserNameAndPassword(const QString &userName, const QString &password);
    // Reads the row of its UserId again, dropping the held groups, roles
    // and enquirers.
    void Load();
    // The user whose name equals the trimmed name, letter case not counting;
    // the first one when several do.
    void LoadByUserName(const QString &userName);
    void LoadByRecordSet(const RecordSet &recordSet) override;

    // Saves the user in one transaction with what goes with it: a deleted
    // user's memberships and enquirer links, or the rewritten enquirer links
    // after ReplaceEnquirers.
    void Apply() override;

protected:
    bool SavesInOwnLevel() const override { return true; }
    void BeforeRowWrite(RowAction action) override;
    void AfterRowWrite(RowAction action) override;

private:
    std::shared_ptr<Quarn::Enquirers> m_enquirers;
    std::shared_ptr<Quarn::UserGroups> m_groups;
    QString m_roles;
    bool m_enquirersChanged = false;
};

// The user who is logged on: set by the log-on, cleared at log-off, and
// released first by ReleaseGlobals.
inline std::shared_ptr<User> CurrentUser;

} // namespace Quarn

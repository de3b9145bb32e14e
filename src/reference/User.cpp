/*
 * Loads, checks and saves an operator account together with its permitted enquirers, groups and
 * roles. These three are read on first use and held; LoadByRecordSet drops them, so that the next
 * use reads them for the new row. ReplaceEnquirers only notes a new list: Apply saves the row, and
 * BeforeRowWrite and AfterRowWrite remove the old links and write the new ones. The log-on goes
 * through LoadByUserName to CheckPassword, which leaves the digest test to PasswordHash.
 */
#include "reference/User.h"

#include "foundation/GlobalDeclarations.h"
#include "foundation/GroupAndRole.h"
#include "reference/Enquirers.h"
#include "reference/PasswordHash.h"
#include "reference/UserEnquirerLink.h"
#include "reference/UserGroups.h"
#include "store/CDataBase.h"
#include "store/Transaction.h"

namespace Quarn {

namespace {

// Any program that can set CurrentUser links this file, so the release is
// registered before main runs.
[[maybe_unused]] const bool currentUserReleaseRegistered = [] {
    // The constant exists only to run this lambda at start-up. The reset drops just this
    // reference; a user held elsewhere lives on.
    RegisterGlobalRelease(GlobalObject::LoggedOnUser, [] { CurrentUser.reset(); });
    return true;
}();

} // namespace

const RecordDefinition &User::Definition()
{
    static const RecordDefinition definition{
        "USERS",
        UserIdColumn,
        KeyRule::FromKeyTableWhenEmpty,
        ColumnsOf<ColumnCount>({
            {.Name = "UserId", .Compare = Comparison::NoCase, .Use = ColumnUse::InsertOnly},
            {.Name = "UserName", .Empty = EmptyText::Quoted},
            {.Name = "UPassword"},
            {.Name = "Description"},
            {.Name = "Enabled", .Type = FieldType::Flag, .Default = true},
            {.Name = "CanChangPw", .Type = FieldType::Flag, .Default = true},
        })};
    return definition;
}

User::User()
    : StoredRecord(Definition())
{}

User::~User() = default;

std::shared_ptr<Enquirers> User::Enquirers()
{
    if (!m_enquirers) {
        // Held only once loaded, so a load that throws is tried again at the next use. Quarn:: is
        // needed because Enquirers alone names this method here.
        auto enquirers = std::make_shared<Quarn::Enquirers>();
        enquirers->SetDataSource(DataSource());
        enquirers->LoadByUserId(UserId());
        m_enquirers = std::move(enquirers);
    }
    return m_enquirers;
}

void User::aReloadEnquirers()
{
    m_enquirers.reset();
    Enquirers();
}

void User::ReplaceEnquirers(std::shared_ptr<Quarn::Enquirers> enquirers)
{
    if (enquirers) {
        const auto held = Enquirers();
        if (enquirers->Count() == held->Count()) {
            // With equal counts, finding every new enquirer among the held ones means the same
            // set: A, B against B, A finds 2 and stops; against A, C it finds 1 and goes on.
            qsizetype found = 0;
            for (const auto &enquirer : *enquirers)
                found += held->Exists(enquirer->EnquirerId()) ? 1 : 0;
            if (found == held->Count())
                return;
        }
    } else {
        // An empty list rather than none, so that reading the enquirers
        // before the save shows what the save will leave.
        enquirers = std::make_shared<Quarn::Enquirers>();
        enquirers->SetDataSource(DataSource());
    }
    // The list is shared, not copied: what the caller changes in it before the save is written
    // too.
    m_enquirers = std::move(enquirers);
    m_enquirersChanged = true;
    // No column has changed, so without this mark Apply would return at once and the links would
    // stay as they were.
    SetIsDirty(true);
}

std::shared_ptr<UserGroups> User::UserGroups()
{
    if (!m_groups) {
        // Held once read whole: after a load that failed the next use reads
        // again.
        auto groups = std::make_shared<Quarn::UserGroups>();
        groups->SetDataSource(DataSource());
        // One transaction, so that a shared connection opens once for the
        // read.
        Transaction transaction(Database());
        groups->LoadForUser(*this);
        transaction.Commit();
        m_groups = std::move(groups);
    }
    return m_groups;
}

void User::SetUserGroups(std::shared_ptr<Quarn::UserGroups> groups)
{
    m_groups = std::move(groups);
}

QString User::Roles()
{
    // Empty also stands for not yet built, so for a user without roles each call builds the text
    // again from the held groups.
    if (m_roles.isEmpty())
        LoadRoles();
    return m_roles;
}

void User::LoadRoles()
{
    QString roles;
    for (const auto &group : *UserGroups()) {
        if (roles.isEmpty())
            roles = group->Roles();
        else
            roles += QLatin1Char(',') + group->Roles();
    }
    m_roles = roles;
}

bool User::IsAdminUser()
{
    return HoldsAnyRole(Roles(), QStringLiteral("SYSADMIN,ADMIN"));
}

bool User::IsSysAdminUser()
{
    return HoldsAnyRole(Roles(), QStringLiteral("SYSADMIN"));
}

void User::CreatePersistableId()
{
    SetUserId(Database().KeyMaker().GenerateKey(QLatin1StringView(Definition().Table)));
}

void User::SetPassword(const QString &password)
{
    const QString trimmed = password.trimmed();
    // CheckPassword has to come first because Make salts afresh: the same password would give a
    // different text and count as a change.
    if (trimmed.isEmpty() || CheckPassword(trimmed))
        return;
    SetField(PasswordColumn, PasswordHash::Make(trimmed));
}

bool User::CheckPassword(const QString &password) const
{
    return PasswordHash::Matches(password.trimmed(), TextField(PasswordColumn));
}

void User::LoadByUserNameAndPassword(const QString &userName, const QString &password)
{
    LoadByUserName(userName);
    // Marked as new, a user with a wrong password looks to the caller's IsNew test like an unknown
    // name.
    if (!IsNew() && !CheckPassword(password))
        SetIsNew(true);
}

void User::Load()
{
    LoadFirstRow("SELECT * FROM USERS WHERE UserId=" + Sql::Text(UserId()));
}

void User::LoadByUserName(const QString &userName)
{
    LoadFirstRow("SELECT * FROM USERS WHERE UserName=" + Sql::Text(userName.trimmed()));
}

void User::LoadByRecordSet(const RecordSet &recordSet)
{
    m_enquirers.reset();
    m_groups.reset();
    m_roles.clear();
    m_enquirersChanged = false;
    StoredRecord::LoadByRecordSet(recordSet);
}

void User::Apply()
{
    if (!IsDirty())
        return;
    StoredRecord::Apply();
    // Reached only when the save did not throw; after a failure the flag stands, so a repeated
    // save still rewrites the links.
    m_enquirersChanged = false;
}

void User::BeforeRowWrite(RowAction action)
{
    CDataBase &database = Database();
    if (action == RowAction::Delete) {
        // Memberships, then enquirer links, then the row itself.
        database.ExecuteUpdate("DELETE FROM USER_GROUP_LINK WHERE UserId=" + Sql::Text(UserId()));
        database.ExecuteUpdate("DELETE FROM USER_ENQUIRER_LINK WHERE UserId="
                               + Sql::Text(UserId()));
    } else if (m_enquirersChanged) {
        // All old links go, even those to enquirers that stay, since AfterRowWrite writes the
        // whole list anew.
        database.ExecuteUpdate("DELETE FROM USER_ENQUIRER_LINK WHERE UserId="
                               + Sql::Text(UserId()));
    }
}

void User::AfterRowWrite(RowAction action)
{
    if (action == RowAction::Delete || !m_enquirersChanged || !m_enquirers)
        return;
    // The user's row is written by now, so the links name a stored user.
    for (const auto &enquirer : *m_enquirers) {
        UserEnquirerLink link;
        link.SetDataSource(DataSource());
        link.SetEnquirerId(enquirer->EnquirerId());
        link.SetUserId(UserId());
        link.Apply();
    }
}

} // namespace Quarn

/*
 * Sets up the administration screens' tests: a database with its administrator logged on, helpers
 * that store users and read the results back, and a bare window that stands in for a real panel
 * host. AdminFixture's readers query the database or load new objects, so a test sees what was
 * written and not what a screen still holds. PanelHost owns plain controls and hands them out
 * through IAdminPanelHost, so the panels' code can be run without the full form.
 */
#pragma once

#include "ScreenFixture.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "reference/UserGroup.h"
#include "reference/Users.h"
#include "screens/admin/AdminForms.h"
#include "screens/admin/AdminPanelHost.h"
#include "screens/control/ControlForms.h"
#include "store/CommsLock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace Quarn {

// The administrator who ships with the database.
inline const QString AdminName = QStringLiteral("Admin");

// A shipped database with the shipped administrator logged on and the
// administration forms registered.
struct AdminFixture : ScreenFixture
{
    // Logging on here means loading the shipped user and making it CurrentUser; no password is
    // checked. Code that reads CurrentUser needs this done first, so open forms only after the
    // fixture is built.
    AdminFixture()
    {
        RegisterAdminForms();
        RegisterControlForms();
        auto admin = std::make_shared<User>();
        admin->SetDataSource(database);
        admin->LoadByUserName(AdminName);
        CurrentUser = admin;
    }

    // A user stored in one of the four groups, dealing with the enquirers
    // given; its password is "Secret1".
    std::shared_ptr<User> StoredUser(const QString &name,
                                     const QString &groupName,
                                     const QStringList &enquirerIds = {},
                                     bool enabled = true)
    {
        auto user = std::make_shared<User>();
        user->SetDataSource(database);
        user->SetUserName(name);
        user->SetPassword(QStringLiteral("Secret1"));
        user->SetDescription(name + QStringLiteral(" description"));
        user->SetEnabled(enabled);
        // The id is made before the enquirers are attached and the user is stored, so it is there
        // for the link rows that carry it.
        user->CreatePersistableId();
        auto permitted = std::make_shared<Enquirers>();
        permitted->SetDataSource(database);
        // The ids go in as one comma-separated text: A1 and B2 become "A1,B2". An id must
        // therefore hold no comma.
        permitted->LoadByIds(enquirerIds.join(QLatin1Char(',')));
        user->ReplaceEnquirers(permitted);
        user->Apply();
        UserGroup group;
        group.SetDataSource(database);
        // The name must be that of a stored group, capitals included. An unknown name raises no
        // error here: it leaves a new group that has no row in the database.
        group.LoadByName(groupName);
        group.AddUser(*user);
        return user;
    }

    // The stored user of that name, read afresh; nothing when there is none.
    std::shared_ptr<User> Reloaded(const QString &name)
    {
        // A separate object is loaded, so changes that were made to another User but never applied
        // do not show. A name that is not found leaves the object new, which is turned into null.
        auto user = std::make_shared<User>();
        user->SetDataSource(database);
        user->LoadByUserName(name);
        return user->IsNew() ? nullptr : user;
    }

    // The names of the groups the stored user belongs to.
    QStringList GroupsOf(const QString &name)
    {
        // The inner joins give an empty list both for a user in no group and for a name that is
        // not stored. Sorting by name lets a test compare with a fixed list whatever order the
        // links were written in.
        return QueryColumn(*database,
                           Sql("SELECT g.Name FROM USER_GROUP_LINK l JOIN USER_GROUPS g ON "
                               "g.UGroupId=l.UGroupId JOIN USERS u ON u.UserId=l.UserId WHERE "
                               "u.UserName=")
                               + Sql::Text(name) + Sql(" ORDER BY g.Name"));
    }

    // The ids of the enquirers the stored user deals with.
    QStringList EnquirersOf(const QString &name)
    {
        // The ids come from the link table itself, so a link shows even if its enquirer is not
        // stored. The order is by id, not by when it was added.
        return QueryColumn(*database,
                           Sql("SELECT l.EnquirerId FROM USER_ENQUIRER_LINK l JOIN USERS u ON "
                               "u.UserId=l.UserId WHERE u.UserName=")
                               + Sql::Text(name) + Sql(" ORDER BY l.EnquirerId"));
    }

    // Who holds the lock of the type; empty while it is free.
    QString LockHolder(CommsLockType type)
    {
        // Each call loads the lock anew, so it sees a change made since the last call.
        CommsLock lock;
        lock.SetDataSource(database);
        lock.Load(type);
        return lock.LockedBy();
    }
};

// A window carrying the enquirer and user panels, as the hosts do.
class PanelHost : public QWidget, public IAdminPanelHost
{
public:
    // The member initialisers have already made every control when this body runs; it only
    // arranges them. The list's type is spelled out because the controls are of different classes
    // and share only QWidget. The two folder boxes are left out since they belong inside the group
    // box.
    PanelHost()
    {
        auto *layout = new QVBoxLayout(this);
        for (QWidget *control : std::initializer_list<QWidget *>{m_cboEnquirer,
                                                                 m_lblEnquirerName,
                                                                 m_chkIsDefaultEnquirer,
                                                                 m_lblEnquirerId,
                                                                 m_lblIntermediaryId,
                                                                 m_cboReasonForEnquiry,
                                                                 m_lblDefaultReason,
                                                                 m_folders,
                                                                 m_lstUsers})
            layout->addWidget(control);
        // The folder boxes get a layout of their own in the frame, so hiding or disabling the
        // frame takes both with it.
        auto *folderLayout = new QVBoxLayout(m_folders);
        folderLayout->addWidget(m_txtEnqFolder[0]);
        folderLayout->addWidget(m_txtEnqFolder[1]);
    }

    QWidget *HostWindow() override { return this; }
    QComboBox *cboEnquirer() override { return m_cboEnquirer; }
    QLabel *lblEnquirerName() override { return m_lblEnquirerName; }
    QCheckBox *chkIsDefaultEnquirer() override { return m_chkIsDefaultEnquirer; }
    QLabel *lblEnquirerId() override { return m_lblEnquirerId; }
    QLabel *lblIntermediaryId() override { return m_lblIntermediaryId; }
    QComboBox *cboReasonForEnquiry() override { return m_cboReasonForEnquiry; }
    QLabel *lblDefaultReason() override { return m_lblDefaultReason; }
    // The index must be 0 or 1; it is not checked.
    QLineEdit *txtEnqFolder(int index) override { return m_txtEnqFolder[index]; }
    QListWidget *lstUsers() override { return m_lstUsers; }
    QGroupBox *FolderFrame() { return m_folders; }

    // Chooses the user list's line that begins with the text.
    void ChooseUser(const QString &lineStart)
    {
        // The first match wins, so "Ann" would also choose a line for "Anna" if that stood higher.
        // Give enough of the line to tell them apart. Handlers connected to the list run during
        // the call if the current row changes.
        for (int row = 0; row < m_lstUsers->count(); ++row) {
            if (m_lstUsers->item(row)->text().startsWith(lineStart)) {
                m_lstUsers->setCurrentRow(row);
                return;
            }
        }
        // With no match the choice is cleared, so an earlier choice cannot pass for the one asked
        // for.
        m_lstUsers->setCurrentRow(-1);
    }

    QStringList UserLines() const
    {
        QStringList lines;
        for (int row = 0; row < m_lstUsers->count(); ++row)
            lines.append(m_lstUsers->item(row)->text());
        return lines;
    }

private:
    // Each control has a parent from the start, so Qt deletes it with the window and no destructor
    // is needed.
    QComboBox *m_cboEnquirer = new QComboBox(this);
    QLabel *m_lblEnquirerName = new QLabel(this);
    QCheckBox *m_chkIsDefaultEnquirer = new QCheckBox(this);
    QLabel *m_lblEnquirerId = new QLabel(this);
    QLabel *m_lblIntermediaryId = new QLabel(this);
    QComboBox *m_cboReasonForEnquiry = new QComboBox(this);
    QLabel *m_lblDefaultReason = new QLabel(this);
    // Must stay declared before the folder boxes: members are initialised in order of declaration,
    // and the boxes take this frame as their parent.
    QGroupBox *m_folders = new QGroupBox(this);
    QLineEdit *m_txtEnqFolder[2] = {new QLineEdit(m_folders), new QLineEdit(m_folders)};
    QListWidget *m_lstUsers = new QListWidget(this);
};

} // namespace Quarn

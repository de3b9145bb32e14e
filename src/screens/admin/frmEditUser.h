#pragma once

#include "foundation/FormRegistry.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>

class QRadioButton;

namespace Ui {
class frmEditUser;
}

namespace Quarn {

class Enquirers;
class User;
class UserGroups;

// The user editor: a modal dialog in which an administrator adds a user or
// edits one (log-on name, password, description, whether the user may log
// on, its one group and its permitted enquirers). It edits the caller's User
// in place and saves it itself, with its memberships and enquirer links, in
// one transaction; the caller reads User::BeenApplied afterwards.
//
// A stored password is never shown: the password box starts empty, and
// leaving it empty keeps the password the user has. Only a typed password
// needs its confirmation.
//
// Order of use: SetEnquirers, then SetUser, then show it modal.
//
// Control arrays: "optUGroup(0)" ("System Users", never enabled) to
// "optUGroup(3)" ("Normal Users").
class frmEditUser : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    explicit frmEditUser(QWidget *owner = nullptr);
    ~frmEditUser() override;

    void InitialiseForm() override {}
    // Lists the enquirers, none ticked; entry i is enquirer i + 1.
    void SetEnquirers(std::shared_ptr<Enquirers> enquirers);
    // Shows the user (read again from the database unless new) and sets the
    // dialog's modes. Raises with the source "SetUser".
    void SetUser(std::shared_ptr<User> user);

public slots:
    // Cancel, Esc and the close box: the user takes back its values.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Esc and the close box ask before they drop entries typed in; the
    // Cancel button is the user's plain word and drops them at once.
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void cmdOk_Click();
    // Shows the first check that the entries fail and puts the focus in the
    // box concerned; true when they pass.
    bool ValidateUser();
    // Tells the user why the entries cannot be saved.
    bool Refuse(const QString &message, QWidget *focus);
    // Saves the entries into the user, its group and its enquirers.
    void SaveUser();
    int SelectedGroupOption() const;
    // What the boxes, options and ticks show, to tell whether anything was
    // typed or chosen since the user was shown.
    QStringList Entries() const;
    // True when nothing was changed, or the user agrees to drop the changes.
    bool MayDropEntries();

    std::unique_ptr<Ui::frmEditUser> ui;
    QList<QRadioButton *> m_groupOptions;
    QPointer<QWidget> m_owner;
    std::shared_ptr<User> m_user;
    std::shared_ptr<Enquirers> m_enquirers;
    std::shared_ptr<UserGroups> m_allGroups;
    QStringList m_shownEntries;
};

// The four groups a user of the editor belongs to one of, by option.
const QStringList &UserGroupNames();

// Whether the user is the one enabled member of "Administrators".
bool IsOnlyEnabledAdmin(const User &user);

} // namespace Quarn

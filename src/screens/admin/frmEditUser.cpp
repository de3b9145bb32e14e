/*
 * Drives the dialog that adds or edits one user. SetEnquirers fills the tick list; SetUser then
 * reads the user and its groups in one transaction and decides which controls can be used; OK runs
 * ValidateUser, SaveUser and accept in that order. Position links screen and data: list row i
 * belongs to item i + 1 of m_enquirers, and option i belongs to name i of UserGroupNames(). A copy
 * of the entries taken at the end of SetUser lets Esc and the close box tell whether anything
 * would be lost. Cancel, Esc and the close box end in reject, which calls CancelEdit on the user.
 */
#include "screens/admin/frmEditUser.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/FormUtilities.h"
#include "printing/HelpConstants.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "reference/UserGroup.h"
#include "reference/UserGroups.h"
#include "reference/Users.h"
#include "screens/control/ControlArrays.h"
#include "screens/operator/CentreOnOwner.h"
#include "store/CDataBase.h"
#include "store/Transaction.h"
#include "ui_frmEditUser.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QKeyEvent>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Positions in both UserGroupNames() and m_groupOptions. Position 2, "Managers", has no constant
// because no rule below singles it out.
constexpr int SystemUsersOption = 0;
constexpr int AdministratorsOption = 1;
constexpr int NormalUsersOption = 3;

const QString AdministratorsGroup = u"Administrators"_s;

} // namespace

// The order must match the option buttons optUGroup_0 to optUGroup_3 and the option constants
// above; position 3, for example, gives "Normal Users". The list is built on the first call, and
// later calls return a reference to the same one.
const QStringList &UserGroupNames()
{
    static const QStringList names{
        u"System Users"_s, AdministratorsGroup, u"Managers"_s, u"Normal Users"_s};
    return names;
}

// Reads the group from the database on each call, so the answer follows what is stored and not
// what the editor shows. With two members the answer is false even when the user is one of them.
bool IsOnlyEnabledAdmin(const User &user)
{
    // A user without an id cannot be a stored member, so the database is not asked.
    if (user.UserId().isEmpty())
        return false;
    UserGroup administrators;
    administrators.SetDataSource(CurrentDatabase);
    administrators.LoadByName(AdministratorsGroup);
    if (administrators.IsNew())
        return false;
    const auto members = administrators.Users(true);
    // The count is tested first, so Item(1) is reached only when it exists; the collection counts
    // from 1.
    return members->Count() == 1
           && members->Item(1)->UserId().compare(user.UserId(), Qt::CaseInsensitive) == 0;
}

frmEditUser::frmEditUser(QWidget *owner)
    : QDialog(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , ui(std::make_unique<Ui::frmEditUser>())
    , m_owner(owner)
{
    ui->setupUi(this);
    setObjectName(u"frmEditUser"_s);
    setModal(true);
    // The order of this list gives each button its option number. The loop below takes one name
    // for each button, so a button added here needs a name in UserGroupNames() as well.
    m_groupOptions = {ui->optUGroup_0, ui->optUGroup_1, ui->optUGroup_2, ui->optUGroup_3};
    for (int index = 0; index < m_groupOptions.size(); ++index)
        m_groupOptions[index]->setProperty("tag", UserGroupNames().at(index));
    NameControlArrays(this);

    for (QWidget *box : {static_cast<QWidget *>(ui->txtUserName),
                         static_cast<QWidget *>(ui->txtPassword),
                         static_cast<QWidget *>(ui->txtDescription)})
        InstallSelectTextOnFocus(box);

    connect(ui->cmdOk, &QPushButton::clicked, this, &frmEditUser::cmdOk_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &frmEditUser::reject);
    SetFormHelpContext(this, HelpContext::EditUser);
}

// Defined here and not in the header, because the unique_ptr needs the complete Ui::frmEditUser to
// delete it and the header only declares that class.
frmEditUser::~frmEditUser() = default;

void frmEditUser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CentreOnOwner(this, m_owner);
}

// A hide that comes from the window system is spontaneous and moves no focus. m_owner is a
// QPointer, so it reads as null if the owner was destroyed first.
void frmEditUser::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // The keyboard goes back to the window the editor was opened over: when
    // the editor and a question asked over it close together, the window
    // manager may otherwise leave it with no window at all.
    if (!event->spontaneous() && m_owner && m_owner->isVisible())
        m_owner->window()->activateWindow();
}

// Must run before SetUser, which sets ticks only on the rows it finds here. The collection is
// shared with the caller, not copied, and its order must not change while the dialog is open,
// since rows are matched to it by position. A null collection leaves the list empty.
void frmEditUser::SetEnquirers(std::shared_ptr<Enquirers> enquirers)
{
    m_enquirers = std::move(enquirers);
    ui->lstEnquirers->clear();
    if (!m_enquirers)
        return;
    for (const auto &enquirer : *m_enquirers) {
        // Creating the item with the list as its parent appends it and hands it to the list, which
        // deletes it in clear().
        auto *item = new QListWidgetItem(
            enquirer->Name() + u" ("_s + enquirer->EnquirerId() + u")"_s, ui->lstEnquirers);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The tick box is drawn only once the item has a check state, so it is set even though it
        // starts unticked.
        item->setCheckState(Qt::Unchecked);
    }
}

// Reads first and fills the controls afterwards: m_user is set only when the loads have succeeded,
// and OK does nothing while it is null. The blocks that disable controls run from the general case
// to the special one, so a later block may overrule an earlier one.
void frmEditUser::SetUser(std::shared_ptr<User> user)
{
    try {
        Transaction transaction(*CurrentDatabase);
        user->SetDataSource(CurrentDatabase);
        if (!user->IsNew())
            user->Load();
        const bool onlyAdmin = IsOnlyEnabledAdmin(*user);
        m_allGroups = std::make_shared<UserGroups>();
        m_allGroups->SetDataSource(CurrentDatabase);
        m_allGroups->Load();

        m_user = user;
        ui->txtUserName->setText(user->UserName());
        ui->txtPassword->clear();
        ui->txtConfirmPassword->clear();
        ui->txtDescription->setText(user->Description());
        ui->cboEnabled->setCurrentIndex(user->Enabled() ? 0 : 1);

        // A user in no group, or in more than one, is shown as "Normal Users". With exactly one
        // group, its id is matched against the ids of the four named groups; a user held by
        // "Managers" alone gets option 2.
        int option = NormalUsersOption;
        const auto held = user->UserGroups();
        if (held->Count() == 1) {
            const QString heldId = held->Item(1)->ID();
            for (int index = 0; index < UserGroupNames().size(); ++index) {
                const auto group = m_allGroups->Find(UserGroupNames().at(index));
                // The loop does not stop at a match, so a missing group raises an error even when
                // the user belongs to another one.
                if (!group)
                    throw AppError(AppErrorOffset::General,
                                   u"The user group "_s + UserGroupNames().at(index)
                                       + u" is missing from the database"_s);
                if (group->ID().compare(heldId, Qt::CaseInsensitive) == 0)
                    option = index;
            }
        }
        // The option is checked even if it is "System Users": disabling that button stops it being
        // chosen but still lets it show what the user holds.
        m_groupOptions[option]->setChecked(true);
        m_groupOptions[SystemUsersOption]->setEnabled(false);

        if (onlyAdmin) {
            ui->lblEnabledUserWarning->setText(
                u"This is the only enabled Admin user so it cannot be disabled"_s);
            ui->cboEnabled->setEnabled(false);
            // Option 0 is already disabled, so starting at 1 leaves no group to choose.
            for (int index = AdministratorsOption; index < m_groupOptions.size(); ++index)
                m_groupOptions[index]->setEnabled(false);
        }

        const bool canChangePassword = user->CanChangePassword();
        ui->txtPassword->setEnabled(canChangePassword);
        ui->txtConfirmPassword->setVisible(canChangePassword);
        ui->lblConfirmPassword->setVisible(canChangePassword);
        // The note shows only where there is a stored password that an empty box can keep.
        ui->lblPasswordNote->setVisible(canChangePassword && user->HasPassword());

        // A system user can be looked at but not saved. This comes after the password block, which
        // may just have enabled the password box and shown its note. The description becomes
        // read-only instead of disabled, so its text can still be selected.
        if (option == SystemUsersOption) {
            ui->cmdOk->setEnabled(false);
            ui->txtUserName->setEnabled(false);
            ui->txtPassword->setEnabled(false);
            ui->lstEnquirers->setEnabled(false);
            ui->cboEnabled->setEnabled(false);
            ui->txtDescription->setReadOnly(true);
            ui->lblPasswordNote->hide();
        }

        const auto permitted = user->Enquirers();
        for (int row = 0; row < ui->lstEnquirers->count(); ++row) {
            // Row 0 is item 1. With no rows the loop body never runs, so a null m_enquirers is not
            // touched here.
            const QString enquirerId = m_enquirers->Item(row + 1)->EnquirerId();
            ui->lstEnquirers->item(row)->setCheckState(
                permitted->Exists(enquirerId) ? Qt::Checked : Qt::Unchecked);
        }
        transaction.Commit();
        // Taken after the last control is filled; any earlier and the filling itself would count
        // as a change by the user.
        m_shownEntries = Entries();
    } catch (...) {
        // The number and description pass on unchanged while the source becomes "SetUser". The
        // transaction has been left without a commit by then.
        const AppError error = CurrentAppError();
        throw AppError(error.Number(), error.Description(), u"SetUser"_s, error.Where());
    }
}

// Gives -1 when no option is checked, a value that matches none of the option constants.
int frmEditUser::SelectedGroupOption() const
{
    for (int index = 0; index < m_groupOptions.size(); ++index) {
        if (m_groupOptions[index]->isChecked())
            return index;
    }
    return -1;
}

// Returns false in every case, so that a check can tell the user and fail in one statement. The
// focus stays where it is for a null or disabled control.
bool frmEditUser::Refuse(const QString &message, QWidget *focus)
{
    TellUser(message, QString(), MsgBoxStyle::Information);
    if (focus && focus->isEnabled())
        focus->setFocus();
    return false;
}

// The checks stop at the first failure and run in the order name, password, description,
// enquirers, only administrator. Two of them read the database.
bool frmEditUser::ValidateUser()
{
    const QString userName = ui->txtUserName->text().trimmed();
    if (userName.isEmpty())
        return Refuse(u"User Name cannot be blank."_s, ui->txtUserName);

    // No two users share a log-on name, whatever its letter case: a new
    // user's, and an existing user's new name alike.
    User namesake;
    // IsNew still being true after the load means that no stored user has the name. An existing
    // user whose name is unchanged finds itself here, which is why the ids are compared.
    namesake.SetDataSource(CurrentDatabase);
    namesake.LoadByUserName(userName);
    if (!namesake.IsNew()
        && (m_user->IsNew()
            || namesake.UserId().compare(m_user->UserId(), Qt::CaseInsensitive) != 0))
        return Refuse(u"This user name is already being used."_s, ui->txtUserName);

    // An empty box keeps the password the user has; a typed one needs its
    // confirmation, and blanks alone are no password.
    const QString password = ui->txtPassword->text();
    // With a stored password, an empty box passes and three blanks are refused; without one, both
    // are refused. A disabled box is not checked.
    if (ui->txtPassword->isEnabled() && password.trimmed().isEmpty()
        && (!password.isEmpty() || !m_user->HasPassword()))
        return Refuse(u"Password cannot be blank."_s, ui->txtPassword);
    if (!password.isEmpty() && ui->txtConfirmPassword->text() != password)
        return Refuse(u"Password does not match the confirmed password"_s, ui->txtConfirmPassword);

    if (ui->txtDescription->text().trimmed().isEmpty())
        return Refuse(u"Description cannot be blank."_s, ui->txtDescription);

    bool anyTicked = false;
    // An empty list leaves anyTicked false, so a user cannot be saved when there are no enquirers
    // to tick.
    for (int row = 0; row < ui->lstEnquirers->count(); ++row)
        anyTicked = anyTicked || ui->lstEnquirers->item(row)->checkState() == Qt::Checked;
    if (!anyTicked)
        return Refuse(u"The user must be able to deal with at least one enquirer."_s,
                      ui->lstEnquirers);

    // Asked of the database again and not remembered from SetUser, so a change to the
    // administrators since the dialog opened counts.
    if (IsOnlyEnabledAdmin(*m_user)) {
        if (ui->cboEnabled->currentIndex() == 1)
            return Refuse(u"You cannot disable the only Admin user"_s, nullptr);
        if (SelectedGroupOption() != AdministratorsOption)
            return Refuse(u"You cannot change the group of the only Admin user"_s, nullptr);
    }
    return true;
}

// Everything from the new id to the enquirer links lies in one transaction. An exception leaves
// before Commit, and cmdOk_Click then puts the user object back.
void frmEditUser::SaveUser()
{
    Transaction transaction(*CurrentDatabase);
    // The id is made before the loop below, which hands the user to AddUser ahead of its own
    // Apply.
    if (m_user->IsNew() && m_user->UserId().isEmpty())
        m_user->CreatePersistableId();
    m_user->SetUserName(ui->txtUserName->text().trimmed());
    m_user->SetPassword(ui->txtPassword->text());
    m_user->SetDescription(ui->txtDescription->text().trimmed());
    m_user->SetEnabled(ui->cboEnabled->currentIndex() == 0);

    const auto held = m_user->UserGroups();
    // Only differences are written. Moving a user from "Normal Users" to "Managers" adds it at
    // position 2, removes it at position 3 and skips the other two. A user who held several groups
    // ends with the selected one alone among these four.
    for (int index = 0; index < m_groupOptions.size(); ++index) {
        const QString &name = UserGroupNames().at(index);
        const bool selected = m_groupOptions[index]->isChecked();
        const bool member = held->Find(name) != nullptr;
        if (selected == member)
            continue;
        UserGroup group;
        group.SetDataSource(CurrentDatabase);
        group.LoadByName(name);
        if (group.IsNew())
            throw AppError(AppErrorOffset::General,
                           u"The user group "_s + name + u" is missing from the database"_s);
        if (selected)
            group.AddUser(*m_user);
        else
            group.RemoveUser(*m_user);
    }
    // The list held by the user was read before the changes above, so it is dropped and not left
    // out of date.
    m_user->SetUserGroups(nullptr);

    auto ticked = std::make_shared<Enquirers>();
    ticked->SetDataSource(CurrentDatabase);
    for (int row = 0; row < ui->lstEnquirers->count(); ++row) {
        if (ui->lstEnquirers->item(row)->checkState() == Qt::Checked)
            ticked->Add(m_enquirers->Item(row + 1));
    }
    m_user->ReplaceEnquirers(ticked);
    m_user->Apply();
    transaction.Commit();
}

// A null user returns before anything can throw, so the catch block may use m_user without a test.
void frmEditUser::cmdOk_Click()
{
    try {
        if (!m_user || !ValidateUser())
            return;
        SaveUser();
    } catch (...) {
        const AppError error = CurrentAppError();
        // Nothing of the save stands: the user takes back its stored values
        // and groups, and the entries stay for another try.
        m_user->CancelEdit();
        m_user->SetUserGroups(nullptr);
        TellUserError(u"Unable to save the user:"_s, error.Description());
        return;
    }
    // Reached only after the commit; a refusal or a failure returns earlier and keeps the dialog
    // open.
    accept();
}

// The order is fixed because MayDropEntries compares two of these lists entry by entry. The
// password boxes are included, so a password typed and not yet saved counts as a change.
QStringList frmEditUser::Entries() const
{
    QStringList entries{ui->txtUserName->text(),
                        ui->txtPassword->text(),
                        ui->txtConfirmPassword->text(),
                        ui->txtDescription->text(),
                        QString::number(ui->cboEnabled->currentIndex()),
                        QString::number(SelectedGroupOption())};
    for (int row = 0; row < ui->lstEnquirers->count(); ++row)
        entries.append(QString::number(ui->lstEnquirers->item(row)->checkState()));
    return entries;
}

// No is the default answer, so pressing Enter at the question keeps the entries.
bool frmEditUser::MayDropEntries()
{
    if (!m_user || Entries() == m_shownEntries)
        return true;
    return AskUser(u"Discard the changes to this user?"_s,
                   QString(),
                   MsgBoxStyle::YesNo,
                   MsgBoxAnswer::No)
           == MsgBoxAnswer::Yes;
}

// Plain Esc is taken here because QDialog would call reject at once, without the question. Esc
// with a modifier and the other keys go to the base class.
void frmEditUser::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (MayDropEntries())
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Only a close that comes from the window system asks; one made by the program does not. For a
// visible dialog the base class calls reject, so the user's changes are cancelled on this path
// too.
void frmEditUser::closeEvent(QCloseEvent *event)
{
    if (event->spontaneous() && isVisible() && !MayDropEntries()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmEditUser::reject()
{
    if (m_user)
        m_user->CancelEdit();
    QDialog::reject();
}

} // namespace Quarn

/*
 * Runs the enquirer panel and the user panel for whichever window implements IAdminPanelHost. The
 * enquirer routines copy between the controls and the Enquirers collection in memory: list lines
 * count from 0 and collection positions from 1, and the list stays empty when there are fewer than
 * two enquirers. The check routines go through the collections and warn. The user routines edit or
 * delete through the database and then refill the list, which carries user ids. The last part
 * follows the Caps Lock state from the key events of the whole application.
 */
#include "screens/admin/OxaUtils.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/FormRegistry.h"
#include "foundation/FormUtilities.h"
#include "foundation/Utils.h"
#include "foundation/basCommonDlg.h"
#include "foundation/basDiskFunctions1.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReason.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"
#include "reference/Users.h"
#include "screens/admin/AdminPanelHost.h"
#include "screens/admin/frmEditUser.h"
#include "screens/control/ControlArrays.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

namespace Quarn {

using namespace Qt::StringLiterals;

IAdminPanelHost::~IAdminPanelHost() = default;

namespace {

// Searches the whole tree of the window for a child with both this object name and this type; a
// control of another type under the name counts as lacking. Because it raises an error instead of
// returning null, the panel routines use the pointers without a test.
template<class Control>
Control *PanelControl(IAdminPanelHost &host, const QString &name)
{
    auto *control = host.HostWindow()->findChild<Control *>(name);
    if (!control)
        throw AppError(AppErrorBase, u"The window has no control "_s + name);
    return control;
}

} // namespace

QComboBox *NamedPanelHost::cboEnquirer()
{
    return PanelControl<QComboBox>(*this, u"cboEnquirer"_s);
}

QLabel *NamedPanelHost::lblEnquirerName()
{
    return PanelControl<QLabel>(*this, u"lblEnquirerName"_s);
}

QCheckBox *NamedPanelHost::chkIsDefaultEnquirer()
{
    return PanelControl<QCheckBox>(*this, u"chkIsDefaultEnquirer"_s);
}

QLabel *NamedPanelHost::lblEnquirerId()
{
    return PanelControl<QLabel>(*this, u"lblEnquirerId"_s);
}

QLabel *NamedPanelHost::lblIntermediaryId()
{
    return PanelControl<QLabel>(*this, u"lblIntermediaryId"_s);
}

QComboBox *NamedPanelHost::cboReasonForEnquiry()
{
    return PanelControl<QComboBox>(*this, u"cboReasonForEnquiry"_s);
}

QLabel *NamedPanelHost::lblDefaultReason()
{
    return PanelControl<QLabel>(*this, u"lblDefaultReason"_s);
}

QLineEdit *NamedPanelHost::txtEnqFolder(int index)
{
    return PanelControl<QLineEdit>(*this, ArrayElementName(u"txtEnqFolder"_s, index));
}

QListWidget *NamedPanelHost::lstUsers()
{
    return PanelControl<QListWidget>(*this, u"lstUsers"_s);
}

namespace {

const QString LineEnd = u"\r\n"_s;

// The user id each line of the user list carries.
constexpr int UserIdRole = Qt::UserRole;

} // namespace

// Keeps long names and reasons from widening the window. Meant to be called once for a host, since
// each call connects another tool tip handler. A text already shown at the call gets its tool tip
// only at the next change, so call it before the lists are filled.
void KeepEnquirerPanelWidth(IAdminPanelHost &host)
{
    // Room for the usual enquirer name or reason; longer lines are cut in
    // the box and shown whole in its list and tool tip.
    constexpr int ShownCharacters = 24;
    for (QComboBox *chooser : {host.cboEnquirer(), host.cboReasonForEnquiry()}) {
        // With this policy the width asked for depends on the minimum length set next, not on the
        // longest line in the list.
        chooser->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        chooser->setMinimumContentsLength(ShownCharacters);
        // sizePolicy returns a copy, so the changed policy has to be set back; the vertical part
        // stays as it was.
        QSizePolicy policy = chooser->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        chooser->setSizePolicy(policy);
        // The chooser, not the filler beside it, takes the row's spare room.
        for (QBoxLayout *row : chooser->parentWidget()->findChildren<QBoxLayout *>())
            row->setStretchFactor(chooser, 1);
        QObject::connect(chooser, &QComboBox::currentTextChanged, chooser, [chooser] {
            chooser->setToolTip(chooser->currentText());
        });
    }
    for (QLabel *label : {host.lblEnquirerName(), host.lblDefaultReason()}) {
        // Without wrapping, a label asks for the full width of its text as its minimum.
        label->setWordWrap(true);
        QSizePolicy policy = label->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        label->setSizePolicy(policy);
    }
}

// Shows a list for two or more enquirers and a plain label for fewer, then fills the details of
// the first. A null folderFrame is allowed for a host that has no frame to hide.
void FillEnquirerCombo(Enquirers &enquirers, IAdminPanelHost &host, QWidget *folderFrame)
{
    QComboBox *chooser = host.cboEnquirer();
    chooser->clear();
    if (enquirers.Count() >= 2) {
        chooser->show();
        host.lblEnquirerName()->hide();
        host.chkIsDefaultEnquirer()->show();
        for (const auto &enquirer : enquirers)
            chooser->addItem(enquirer->Name());
        // Adding the first line to an empty list has already made it current, so this may signal
        // no change. The details are therefore filled by the direct call that follows.
        chooser->setCurrentIndex(0);
        ShowEnquirerDetails(1, enquirers, host, folderFrame);
        return;
    }
    chooser->hide();
    host.lblEnquirerName()->show();
    if (enquirers.Count() == 1)
        host.lblEnquirerName()->setText(enquirers.Item(1)->Name());
    host.chkIsDefaultEnquirer()->hide();
    // With no more than one enquirer the count is also the position: 1 shows the only one, 0
    // clears the details.
    ShowEnquirerDetails(enquirers.Count(), enquirers, host, folderFrame);
}

void ShowEnquirerDetails(qsizetype position,
                         Enquirers &enquirers,
                         IAdminPanelHost &host,
                         QWidget *folderFrame)
{
    QCheckBox *isDefault = host.chkIsDefaultEnquirer();
    // Position 0 stands for no enquirer; Item counts from 1.
    if (position < 1) {
        isDefault->setEnabled(false);
        isDefault->setChecked(false);
        host.lblEnquirerId()->clear();
        host.lblIntermediaryId()->clear();
        host.cboReasonForEnquiry()->clear();
        if (folderFrame)
            folderFrame->hide();
        return;
    }
    isDefault->setEnabled(true);
    const auto enquirer = enquirers.Item(position);
    host.lblEnquirerId()->setText(enquirer->EnquirerId());
    host.lblIntermediaryId()->setText(enquirer->IntermediaryId());
    // setChecked emits toggled on a change but not clicked. A host that called
    // ChooseDefaultEnquirer on toggled would, on showing an enquirer that is not the default, take
    // the mark from the one that is.
    isDefault->setChecked(enquirer->IsDefault());
    const auto reasons = enquirer->EnquiryReasons();
    const auto defaultReason = reasons->DefaultReason();
    FillReasonCombo(*reasons, defaultReason.get(), host);
    host.txtEnqFolder(0)->setText(enquirer->ImportFolder());
    host.txtEnqFolder(1)->setText(enquirer->ExportFolder());
    // A list that had no enquirer hid the frame; one that has them again
    // (after a download) needs its folders seen and edited.
    if (folderFrame)
        folderFrame->show();
}

// Shows the reasons as a list when there are two or more, otherwise as a label. The reason to
// select is matched by its code and not by its address, so it may come from another collection;
// null selects nothing.
void FillReasonCombo(EnquiryReasons &reasons, const EnquiryReason *toSelect, IAdminPanelHost &host)
{
    const QString codeToSelect = toSelect ? toSelect->EnquiryCode() : QString();
    QComboBox *chooser = host.cboReasonForEnquiry();
    QLabel *label = host.lblDefaultReason();
    chooser->clear();
    if (reasons.Count() >= 2) {
        // Stays -1 when no code matches. Setting it below then takes away the selection that
        // adding the first line made, so that no reason looks chosen.
        int selected = -1;
        for (const auto &reason : reasons) {
            chooser->addItem(reason->DescriptionWithCode());
            if (reason->EnquiryCode() == codeToSelect)
                selected = chooser->count() - 1;
        }
        chooser->setCurrentIndex(selected);
        chooser->show();
        label->hide();
        return;
    }
    // Cleared first, so that an enquirer without reasons does not show the reason of the one
    // before.
    label->clear();
    chooser->hide();
    label->show();
    if (reasons.Count() == 1)
        label->setText(reasons.Item(1)->DescriptionWithCode());
}

// Gives the enquirer whose details the panel shows, or null when none is chosen. The changing
// routines below go through it or repeat its bounds test.
std::shared_ptr<Enquirer> ShownEnquirer(const Enquirers &enquirers, IAdminPanelHost &host)
{
    // A single enquirer is shown in the label and its list is empty, so the current index would be
    // -1 and find nothing.
    if (enquirers.Count() == 1)
        return enquirers.Item(qsizetype{1});
    const int chosen = host.cboEnquirer()->currentIndex();
    if (chosen < 0 || chosen >= enquirers.Count())
        return nullptr;
    return enquirers.Item(qsizetype{chosen} + 1);
}

// Marks the reason chosen in the list as the shown enquirer's default, in memory only. With a
// single reason the list is empty, the index is -1 and nothing changes.
void ChooseDefaultReason(const Enquirers &enquirers, IAdminPanelHost &host)
{
    const auto enquirer = ShownEnquirer(enquirers, host);
    const int chosen = host.cboReasonForEnquiry()->currentIndex();
    if (!enquirer || chosen < 0)
        return;
    const auto reasons = enquirer->EnquiryReasons();
    // The list may still hold the lines of a longer collection.
    if (chosen >= reasons->Count())
        return;
    for (const auto &reason : *reasons)
        reason->SetIsDefault(false);
    reasons->Item(qsizetype{chosen} + 1)->SetIsDefault(true);
}

// Copies the tick box to the chosen enquirer after clearing all the others. Clearing the tick
// therefore leaves no default at all, which EnquirerSettingsProblems reports later.
void ChooseDefaultEnquirer(const Enquirers &enquirers, IAdminPanelHost &host)
{
    const int chosen = host.cboEnquirer()->currentIndex();
    if (chosen < 0 || chosen >= enquirers.Count())
        return;
    for (const auto &enquirer : enquirers)
        enquirer->SetIsDefault(false);
    enquirers.Item(qsizetype{chosen} + 1)->SetIsDefault(host.chkIsDefaultEnquirer()->isChecked());
}

// Copies a folder box into the shown enquirer as typed; nothing is saved or tested here, the test
// being left to EnquirerSettingsProblems. A value of which other than 0 counts as the export
// folder.
void StoreEnquirerFolder(int which, const Enquirers &enquirers, IAdminPanelHost &host)
{
    const auto enquirer = ShownEnquirer(enquirers, host);
    if (!enquirer)
        return;
    if (which == 0)
        enquirer->SetImportFolder(host.txtEnqFolder(0)->text());
    else
        enquirer->SetExportFolder(host.txtEnqFolder(1)->text());
}

// which must be 0 or 1: the box is asked for before BrowseEnquirerFolder turns other values away,
// and NamedPanelHost raises an error for a box it cannot find.
void BrowseAndStoreEnquirerFolder(int which, const Enquirers &enquirers, IAdminPanelHost &host)
{
    const QString folder = BrowseEnquirerFolder(which, host.txtEnqFolder(which)->text(), host);
    if (folder.isEmpty())
        return;
    host.txtEnqFolder(which)->setText(folder);
    // setText emits neither textEdited nor editingFinished, so a host that stores on those would
    // miss the folder without this call.
    StoreEnquirerFolder(which, enquirers, host);
}

namespace {

class SelectAllOnFocus : public QObject
{
public:
    // The box is the filter's parent, so the filter is deleted together with it and needs no other
    // owner.
    explicit SelectAllOnFocus(QLineEdit *box)
        : QObject(box)
        , m_box(box)
    {}

protected:
    // Only schedules the selection. The box is the timer's context object, so a box destroyed
    // before the timer fires is not touched.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // After the click that gave the focus has placed the caret.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, m_box, [box = m_box] { SelectText(box, true, false); });
        // False lets the box handle the event itself; true would keep the focus change from it.
        return false;
    }

private:
    QLineEdit *m_box;
};

} // namespace

void InstallSelectAllOnFocus(QLineEdit *box)
{
    box->installEventFilter(new SelectAllOnFocus(box));
}

QString BrowseEnquirerFolder(int which, const QString &currentFolder, IAdminPanelHost &host)
{
    QString title;
    if (which == 0)
        title = u"Enquirer Import Folder"_s;
    else if (which == 1)
        title = u"Enquirer Export Folder"_s;
    else
        return QString();
    // Resolved in the same way as in CheckEnquirerFolder, so browsing starts from the folder that
    // the check would test.
    return BrowseForFolder(host.HostWindow(), title, ResolveAppPath(currentFolder));
}

// Adds at most one line to the message, which the caller passes from check to check so that the
// problems of all the enquirers gather in it.
void CheckEnquirerFolder(const QString &folder,
                         const QString &enquirerName,
                         const QString &kind,
                         QString &message)
{
    // Blankness is tested on the text as entered, before it is resolved and given a trailing
    // backslash, after which it could no longer be told.
    if (folder.isEmpty()) {
        AppendWithSeparator(
            message, kind + u" folder for "_s + enquirerName + u" cannot be blank"_s, LineEnd);
        return;
    }
    const QString problem = CheckFolderAccess(AddTrailingBackslash(ResolveAppPath(folder)), true);
    if (!problem.isEmpty())
        AppendWithSeparator(message,
                            kind + u" folder for "_s + enquirerName + u" cannot be written to: "_s
                                + problem,
                            LineEnd);
}

// Gathers every problem instead of stopping at the first, so one warning can list them all.
// Without enquirers there is nothing to refuse and the message stays empty.
QString EnquirerSettingsProblems(const Enquirers &enquirers)
{
    QString message;
    if (enquirers.Count() == 0)
        return message;
    const auto chosen = enquirers.DefaultEnquirer();
    // Being returned is not enough: the enquirer must itself carry the default mark. The reasons
    // are tested in the same way below.
    if (!chosen || !chosen->IsDefault())
        message = u"No default enquirer is set"_s;
    for (const auto &enquirer : enquirers) {
        CheckEnquirerFolder(enquirer->ImportFolder(), enquirer->Name(), u"Import"_s, message);
        CheckEnquirerFolder(enquirer->ExportFolder(), enquirer->Name(), u"Export"_s, message);
        const auto reason = enquirer->EnquiryReasons()->DefaultReason();
        if (!reason || !reason->IsDefault())
            AppendWithSeparator(message,
                                u"Enqurier "_s + enquirer->Name()
                                    + u" does not have a default reason for enquiry"_s,
                                LineEnd);
    }
    return message;
}

bool CheckEnquirerSettings(const Enquirers &enquirers)
{
    const QString message = EnquirerSettingsProblems(enquirers);
    if (message.isEmpty())
        return true;
    TellUserWarning(message);
    return false;
}

// True when one admin user alone may deal with every enquirer. With enquirers A and B, an admin
// permitted A and another permitted B do not satisfy it together. Without enquirers the first
// admin found is enough, but there must be one.
bool AdminCoversAllEnquirers(const Users &users, const Enquirers &enquirers)
{
    for (const auto &user : users) {
        if (!user->IsAdminUser())
            continue;
        // The user's permitted enquirers are read through this data source, so it is set before
        // they are asked for.
        user->SetDataSource(CurrentDatabase);
        const auto permitted = user->Enquirers();
        const bool coversAll =
            std::all_of(enquirers.begin(), enquirers.end(), [&permitted](const auto &enquirer) {
                return permitted->Exists(enquirer->EnquirerId());
            });
        if (coversAll)
            return true;
    }
    return false;
}

bool CheckAdminCoversAllEnquirers(const Users &users, const Enquirers &enquirers)
{
    if (AdminCoversAllEnquirers(users, enquirers))
        return true;
    TellUserWarning(u"You must have an Admin user that can access all the enquirers."_s);
    return false;
}

// Builds a line such as "CLERK1 (Front desk) - Disabled". The text is for display only;
// GetSelectedUser does not take it apart again.
QString UserListEntry(const User &user)
{
    QString entry = user.UserName() + u" ("_s + user.Description() + u")"_s;
    if (!user.Enabled())
        entry += u" - Disabled"_s;
    return entry;
}

// Reads the users again before listing them, so the list shows what is stored. Clearing the list
// also drops the selection.
void FillUserList(Users &users, IAdminPanelHost &host)
{
    QListWidget *list = host.lstUsers();
    list->clear();
    users.Load();
    for (const auto &user : users) {
        // Giving the list as parent appends the line and makes the list its owner.
        auto *item = new QListWidgetItem(UserListEntry(*user), list);
        item->setData(UserIdRole, user->UserId());
    }
}

// Returns the object held in the collection, not a copy; DeleteUserChecked depends on that when it
// marks the user and applies the collection. The database read may raise an error, which both
// callers catch.
std::shared_ptr<User> GetSelectedUser(Users &users, IAdminPanelHost &host)
{
    const QListWidgetItem *item = host.lstUsers()->currentItem();
    // A list can have a current line that is not selected, and that one must not be edited or
    // deleted.
    if (!item || !item->isSelected())
        return nullptr;
    // Found by the id its line carries: a name may hold anything the list
    // line is made of.
    const QString userId = item->data(UserIdRole).toString();
    if (userId.isEmpty() || !users.Exists(userId))
        return nullptr;
    const auto user = users.Item(userId);
    user->SetDataSource(CurrentDatabase);
    // Read again so that the work starts from the stored values, not from those of the last fill.
    user->Load();
    return user;
}

namespace {

// Opens the user editor over the host on the user and returns once it has
// closed and is unloaded; true when the user was saved.
bool EditInForm(const std::shared_ptr<Enquirers> &enquirers,
                const std::shared_ptr<User> &user,
                IAdminPanelHost &host)
{
    // Becomes null if the form is destroyed while it is open, so the clean-up never holds a
    // dangling pointer.
    QPointer<QWidget> form;
    try {
        form = LoadForm(u"frmEditUser"_s, host.HostWindow());
        auto *editor = qobject_cast<frmEditUser *>(form);
        if (!editor)
            throw AppError(AppErrorOffset::General, u"The user editor is not available"_s);
        // Enquirers and user are handed over before the form is shown, because ShowFormModal
        // returns only after the editing is done.
        editor->SetEnquirers(enquirers);
        editor->SetUser(user);
        ShowFormModal(editor);
        UnloadForm(form);
        // The user outlives the form through the shared pointer, so its state can still be asked
        // after the unload.
        return user->BeenApplied();
    } catch (...) {
        // Taken before the form is unloaded, so that the warning tells of the failure that led
        // here.
        const AppError error = CurrentAppError();
        UnloadForm(form);
        TellUserWarning(u"Unable to edit the user:"_s, error.Description());
        return false;
    }
}

} // namespace

void AddUserWithForm(const std::shared_ptr<Enquirers> &enquirers,
                     Users &users,
                     IAdminPanelHost &host)
{
    if (!enquirers || enquirers->Count() == 0) {
        TellUserWarning(u"You cannot add users until you have Enquirers."_s);
        return;
    }
    auto user = std::make_shared<User>();
    user->SetDataSource(CurrentDatabase);
    // The new user is not in the collection yet; the refill reads it from the database. After a
    // cancelled edit the list and its selection stay as they are.
    if (EditInForm(enquirers, user, host))
        FillUserList(users, host);
}

void EditUserWithForm(const std::shared_ptr<Enquirers> &enquirers,
                      Users &users,
                      IAdminPanelHost &host)
{
    std::shared_ptr<User> user;
    try {
        user = GetSelectedUser(users, host);
    } catch (...) {
        TellUserWarning(u"Unable to edit the user:"_s, CurrentAppError().Description());
        return;
    }
    if (!user)
        return;
    // EditInForm handles its own errors, but an error from the refill goes on to the caller.
    if (EditInForm(enquirers, user, host))
        FillUserList(users, host);
}

// Deletes the selected user after a chain of refusals and a question, each of which can end it
// with nothing changed. The selected user is read again first, so the tests judge the stored
// values.
void DeleteUserChecked(Users &users, IAdminPanelHost &host)
{
    std::shared_ptr<User> user;
    try {
        user = GetSelectedUser(users, host);
        if (!user)
            return;
        // Without a logged-in user this test is passed over, as there is no own account to
        // protect.
        if (CurrentUser && user->UserId() == CurrentUser->UserId()) {
            TellUser(
                u"You cannot delete your own user account."_s, QString(), MsgBoxStyle::Information);
            return;
        }
        if (user->IsSysAdminUser()) {
            TellUser(u"You cannot delete the System Administrator"_s,
                     QString(),
                     MsgBoxStyle::Information);
            return;
        }
        // Only an enabled admin is held back; once disabled, the same user can be deleted.
        if (user->Enabled() && user->IsAdminUser()) {
            TellUser(u"You must disable an Admin user before the user can be deleted."_s,
                     QString(),
                     MsgBoxStyle::Information);
            return;
        }
        if (AskUser(u"Delete user '"_s + user->UserName() + u"' ?"_s,
                    QString(),
                    MsgBoxStyle::YesNo,
                    MsgBoxAnswer::No)
            != MsgBoxAnswer::Yes)
            return;
        // The mark alone deletes nothing; applying the collection that holds this user writes it.
        user->SetIsDeleted(true);
        users.Apply();
    } catch (...) {
        const AppError error = CurrentAppError();
        // The user stays in the list as stored: a later save of the list
        // must not try the deletion again.
        if (user)
            user->SetIsDeleted(false);
        TellUserWarning(u"Unable to delete the user:"_s, error.Description());
        return;
    }
    FillUserList(users, host);
}

namespace {

// The Caps Lock state as the typed keys show it.
class CapsLockWatch : public QObject
{
public:
    // Creates the watcher and installs it on the application at the first call. The application
    // owns it, so an application object must exist before that call and for as long as the watcher
    // is used.
    static CapsLockWatch &Instance()
    {
        static CapsLockWatch *watch = [] {
            auto *made = new CapsLockWatch(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(made);
            return made;
        }();
        return *watch;
    }

    // Reads as off while the Caps Lock key is held down. From off, the press sets m_on but the
    // answer turns true only at the release.
    bool IsOn() const { return m_on && !m_keyDown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key reaches the application's filter once for each object it
        // passes on its way; only its first receiver, the widget with the
        // focus (or the window when none has it), counts.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return QObject::eventFilter(watched, event);
        // Receivers that are not widgets, such as the native window object, are passed over, so
        // one press does not toggle the state twice.
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *focus = QApplication::focusWidget();
        if (!widget || (focus ? widget != focus : !widget->isWindow()))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_CapsLock) {
            if (event->type() == QEvent::KeyPress) {
                // A held key sends repeated presses; counting them would flip the state back and
                // forth.
                if (!key->isAutoRepeat())
                    m_on = !m_on;
                m_keyDown = true;
            } else {
                m_keyDown = false;
            }
            return false;
        }
        // Any typed letter corrects the state, which covers a Caps Lock that was on at the start
        // or was switched in another program. Keys without text and control characters tell
        // nothing and are passed over.
        if (event->type() == QEvent::KeyPress && key->text().size() == 1) {
            const QChar typed = key->text().at(0);
            // Letters without case, as in many scripts, are neither upper nor lower and say
            // nothing about Caps Lock.
            if (typed.isLetter() && typed.isUpper() != typed.isLower()) {
                const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
                // An upper-case letter without Shift, or a lower-case one with it, means that Caps
                // Lock is on: "A" alone gives on, "A" with Shift gives off.
                m_on = typed.isUpper() != shift;
            }
        }
        return false;
    }

private:
    using QObject::QObject;

    bool m_on = false;
    bool m_keyDown = false;
};

} // namespace

// Starts the watcher ahead of the first question. It learns only from keys pressed after it is
// installed, and until then the state reads as off.
void WatchCapsLock()
{
    if (QCoreApplication::instance())
        CapsLockWatch::Instance();
}

bool IsCapsLockOn()
{
    if (!QCoreApplication::instance())
        return false;
    return CapsLockWatch::Instance().IsOn();
}

// Brings the notice and its optional picture in line with the Caps Lock state. It has to be called
// again after key events, as nothing here calls it by itself.
void ShowCapsLockNotice(QWidget *notice, QWidget *picture)
{
    const bool on = IsCapsLockOn();
    // isHidden tells the notice's own setting, whereas isVisible would also be false while the
    // window around it is not shown yet. When nothing changes, the picture is left alone too, so
    // both should start out alike.
    if (on == !notice->isHidden())
        return;
    notice->setVisible(on);
    if (picture)
        picture->setVisible(on);
}

} // namespace Quarn

#pragma once

#include "reference/RepairEnquirerDefaults.h"

#include <QString>

#include <memory>

class QLineEdit;
class QWidget;

namespace Quarn {

class Enquirer;
class Enquirers;
class EnquiryReason;
class EnquiryReasons;
class IAdminPanelHost;
class User;
class Users;

// The routines behind the enquirer panel and the user panel that Admin
// Functions and the set-up wizard both carry. They keep nothing between
// calls: each call is given the host and the host's lists. Errors of the
// database reach the caller, except where a routine says it reports them.

// The enquirer panel.

// Lets the panel's names and reasons, as long as they come, be cut or wrapped
// inside their controls instead of widening the host's window: the choosers
// keep one width whatever their lines and carry the chosen line as their tool
// tip, and the name and reason labels wrap. Called once by each host.
void KeepEnquirerPanelWidth(IAdminPanelHost &host);

// Fills the enquirer chooser in list order and shows the first enquirer;
// with fewer than two enquirers the name label stands in for the chooser
// (with none its caption is left alone) and the default box is hidden. The
// folder frame is hidden while no enquirer is shown.
void FillEnquirerCombo(Enquirers &enquirers, IAdminPanelHost &host, QWidget *folderFrame);
// Shows the enquirer at the 1-based position (0: none) of the list.
void ShowEnquirerDetails(qsizetype position,
                         Enquirers &enquirers,
                         IAdminPanelHost &host,
                         QWidget *folderFrame);
// Fills the reason chooser with the reasons in their order, the reason of
// the same code as the one given chosen (nothing chosen when none matches);
// with fewer than two reasons the label stands in for it.
void FillReasonCombo(EnquiryReasons &reasons, const EnquiryReason *toSelect, IAdminPanelHost &host);
// The folder browser for an enquirer's import (0) or export (1) folder,
// starting at the folder given ("+" meaning inside the program folder).
// The chosen folder, or an empty text when cancelled.
QString BrowseEnquirerFolder(int which, const QString &currentFolder, IAdminPanelHost &host);
// The browse button beside a folder box: the chosen folder goes into the
// box and becomes the shown enquirer's; a cancel changes nothing.
void BrowseAndStoreEnquirerFolder(int which, const Enquirers &enquirers, IAdminPanelHost &host);

// The enquirer the panel shows: the only one of the list, or the one chosen
// in the enquirer chooser; nothing when there is none.
std::shared_ptr<Enquirer> ShownEnquirer(const Enquirers &enquirers, IAdminPanelHost &host);
// The user chose a line of the reason chooser: that reason becomes the
// shown enquirer's only default. Nothing changes while no line is chosen.
void ChooseDefaultReason(const Enquirers &enquirers, IAdminPanelHost &host);
// The user ticked or cleared "Is the default": no enquirer of the list is
// the default any more, except the chosen one when the box is ticked.
void ChooseDefaultEnquirer(const Enquirers &enquirers, IAdminPanelHost &host);
// The text of the folder box (0 import, 1 export), as typed, becomes the
// shown enquirer's folder.
void StoreEnquirerFolder(int which, const Enquirers &enquirers, IAdminPanelHost &host);
// Folder boxes select their whole text when they get the focus, whatever the
// settings say of other boxes.
void InstallSelectAllOnFocus(QLineEdit *box);

// What is missing from the enquirer settings, one line each, joined by
// carriage return and line feed; empty when nothing is. Missing folders
// that can be made are made on the way.
QString EnquirerSettingsProblems(const Enquirers &enquirers);
// Appends to the message why an enquirer's folder cannot be used, if it
// cannot. kind: "Import" or "Export".
void CheckEnquirerFolder(const QString &folder,
                         const QString &enquirerName,
                         const QString &kind,
                         QString &message);
// EnquirerSettingsProblems shown in one warning box; true when nothing is
// missing.
bool CheckEnquirerSettings(const Enquirers &enquirers);

// True when some administrator, enabled or not, may deal with every
// enquirer of the list (each enquirer's id among its permitted ones).
bool AdminCoversAllEnquirers(const Users &users, const Enquirers &enquirers);
// The same, with the warning "You must have an Admin user that can access
// all the enquirers." when none does.
bool CheckAdminCoversAllEnquirers(const Users &users, const Enquirers &enquirers);

// The user panel.

// The line of a user in the user list: name, description in brackets, and
// " - Disabled" for a user who cannot log on.
QString UserListEntry(const User &user);
// Loads every user into the list and fills the user list, each line
// carrying its user's id.
void FillUserList(Users &users, IAdminPanelHost &host);
// The user of the chosen line, read again from the database; nothing when
// no line is chosen or its user is no longer held.
std::shared_ptr<User> GetSelectedUser(Users &users, IAdminPanelHost &host);
// Add, edit and delete through the user editor; each change is saved at
// once and the list refilled. They report their own failures.
void AddUserWithForm(const std::shared_ptr<Enquirers> &enquirers,
                     Users &users,
                     IAdminPanelHost &host);
void EditUserWithForm(const std::shared_ptr<Enquirers> &enquirers,
                      Users &users,
                      IAdminPanelHost &host);
void DeleteUserChecked(Users &users, IAdminPanelHost &host);

// Caps Lock. The key's state cannot be asked for, so it is inferred from the
// keys typed anywhere in the program: a letter whose case disagrees with
// Shift means Caps Lock is on, one that agrees means it is off, and the
// Caps Lock key itself turns a known state over. Off until a key tells.
//
// Starts watching the keys; hosts call it when they are made.
void WatchCapsLock();
// Off while the Caps Lock key is held down.
bool IsCapsLockOn();
// Shows or hides the notice and its picture to match IsCapsLockOn, when
// the notice does not match it already.
void ShowCapsLockNotice(QWidget *notice, QWidget *picture);

} // namespace Quarn

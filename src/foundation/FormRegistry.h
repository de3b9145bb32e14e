#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace Quarn {

// Windows opened by name, and the program's list of loaded forms.
//
// A screen opens another screen by its name ("frmVQ3"), never by its class,
// so that a screen of a lower layer (the main menu) opens screens of higher
// layers (the Send & Receive screen, Admin Functions) without including them.
// A name that nothing has registered yet opens a stand-in: a small window
// that says the screen is not part of this version yet, so that every route
// to it can be used and tested before the screen exists.
//
// How a screen registers:
//   1. The form's class derives from its Qt base (QDialog, QWidget) and from
//      NamedForm, and implements InitialiseForm(), which loads its data (it
//      may do nothing). Its constructor takes the owner as parent and sets
//      objectName to the form's name.
//   2. Its library's registration function (RegisterOperatorForms in
//      screens/operator/OperatorForms.h, RegisterControlForms in
//      screens/control/ControlForms.h, RegisterAdminForms in
//      screens/admin/AdminForms.h) gets one line:
//          RegisterForm(u"frmVQ3"_s, [](QWidget *owner) { return new frmVQ3(owner); });
//   3. The application calls each library's registration function once,
//      before the start (RegisterProgramForms in src/app); tests call the
//      ones they need.
// A screen that is opened with arguments of its own (the close dialog)
// registers in the same way; its opener casts the loaded form to an
// interface that the lower layer declares and the form implements.
//
// Loading, unloading and the end of the program:
//   - LoadForm makes the form (hidden) and adds it to the loaded forms; the
//     opener then calls InitialiseLoadedForm and shows it, when it is still
//     loaded.
//   - A form is loaded from its construction until it is unloaded: by
//     UnloadForm (at once), or by its window's close control (the form goes
//     when the event loop deletes it).
//   - When the last form goes, the program ends (SetProgramEnd).

// Whether nobody is at the screen: the automatic running mode, except while
// the unattended-run screen of "/autostart" is up, which a person may use.
// Then no window is shown and no box waits.
bool NobodyAtTheScreen();

// A form that the program opens by name.
class NamedForm
{
public:
    virtual ~NamedForm();
    // Prepares the loaded form before it is shown; may unload the form (then
    // it is not shown) or raise, which the opener reports.
    virtual void InitialiseForm() = 0;
};

// Makes a new form with the owner given (none for a window of its own). The
// form is the owner's child window, so it goes with its owner.
using FormMaker = std::function<QWidget *(QWidget *owner)>;

// Registers (or, with an empty maker, withdraws) the form of that name; a
// second registration replaces the first.
void RegisterForm(const QString &formName, FormMaker maker);
bool IsFormRegistered(const QString &formName);
// The names of the registered forms, sorted.
QStringList RegisteredFormNames();

// Makes the form of that name, or its stand-in, not yet shown, and adds it
// to the loaded forms; it is deleted when it is closed. Raises when the form
// cannot be made.
QWidget *LoadForm(const QString &formName, QWidget *owner = nullptr);

// Calls InitialiseForm when the form is a NamedForm; lets its errors through.
void InitialiseLoadedForm(QWidget *form);

// Shows the form modal and returns when it has been hidden or has gone. A
// dialog runs its own event loop; any other window is made application
// modal for the time. A form closed by its user stays loaded, hidden, for its
// opener to read and unload.
void ShowFormModal(QWidget *form);

// Unloads the form now: it counts as loaded no more, is hidden (without its
// close handling, which asks the user) and deleted once control returns to
// the event loop. Unloading a form twice does nothing.
void UnloadForm(QWidget *form);

// Adds a form that was made without LoadForm to the loaded forms, so that
// the program runs while it is there and UnloadAllForms closes it.
void TrackForm(QWidget *form);

// True when a window of exactly that object name is loaded (made and not
// unloaded).
bool IsFormLoaded(const QString &formName);
// The loaded window of that object name; the most recently loaded one when
// there are several; nullptr when none is.
QWidget *FindLoadedForm(const QString &formName);
// True when any form is loaded: a window whose object name begins "frm".
bool IsAnyFormLoaded();

// Unloads every loaded form, the most recently loaded first, letting window
// messages run after each.
void UnloadAllForms();

// What happens when no form is left: the application installs the end of its
// event loop; tests install a watch. Nothing is installed at first. The test
// runs after an unloading, once control returns to the event loop; the end is
// called once, and again only after a form has been loaded since.
void SetProgramEnd(std::function<void()> end);

// The text of the stand-in of a form that is not part of the program yet.
QString StandInFormText(const QString &formName);

} // namespace Quarn

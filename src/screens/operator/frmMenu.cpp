/*
 * Runs the main menu, from which the other screens are opened and the program is left.
 * InitialiseForm sets the buttons from the user's roles and the install mode. Most buttons go
 * through OpenChildForm, which loads a screen, initialises it and either runs it modally or shows
 * it and hides the menu. Exit and the window's close control both lead to ShutDown, which asks
 * what to do and unloads the menu itself. The free functions at the end let other screens bring
 * the menu back or unload it by its registered name.
 */
#include "screens/operator/frmMenu.h"

#include "batch/DatabaseRoutines.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/FormUtilities.h"
#include "foundation/GroupAndRole.h"
#include "foundation/PreservePointer.h"
#include "link/QuarnTransport.h"
#include "printing/HHelper.h"
#include "printing/HelpConstants.h"
#include "reference/User.h"
#include "reference/Users.h"
#include "screens/operator/MenuRules.h"
#include "screens/operator/frmLogon.h"
#include "screens/operator/frmSplash.h"
#include "store/CDataBase.h"
#include "store/CommsLock.h"
#include "ui_frmMenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QStyle>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr int PictureSize = 32;

// Enlarges only when both sides are short of 32: a picture of 16 by 16 becomes 32 by 32, while one
// of 32 by 20 stays as it is.
QPixmap Picture(QStyle::StandardPixmap kind, QIcon::Mode mode = QIcon::Normal)
{
    const QPixmap picture =
        QApplication::style()->standardIcon(kind).pixmap(PictureSize, PictureSize, mode);
    // Some styles draw a kind only small.
    if (picture.width() < PictureSize && picture.height() < PictureSize)
        return picture.scaled(
            PictureSize, PictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

// With nobody logged on the roles are an empty text, so the role tests can be made without a null
// check of their own.
QString UserRoles()
{
    return CurrentUser ? CurrentUser->Roles() : QString();
}

} // namespace

frmMenu::frmMenu(QWidget *owner)
    : QWidget(owner,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::frmMenu>())
{
    ui->setupUi(this);
    setObjectName(u"frmMenu"_s);
    setWindowIcon(MainWindowIcon());

    ui->imgVQ3->setPixmap(Picture(QStyle::SP_FileDialogDetailedView));
    ui->imgVQ7->setPixmap(Picture(QStyle::SP_DialogApplyButton));
    ui->imgDeb->setPixmap(Picture(QStyle::SP_FileIcon));
    ui->imgDebDisabled->setPixmap(Picture(QStyle::SP_FileIcon, QIcon::Disabled));
    ui->imgSendRec->setPixmap(Picture(QStyle::SP_BrowserReload));
    ui->imgSendRecDisabled->setPixmap(Picture(QStyle::SP_BrowserReload, QIcon::Disabled));
    ui->imgLog->setPixmap(Picture(QStyle::SP_FileDialogContentsView));
    ui->imgAdmin->setPixmap(Picture(QStyle::SP_ComputerIcon));
    ui->imgAdminDisabled->setPixmap(Picture(QStyle::SP_ComputerIcon, QIcon::Disabled));
    // A picture keeps its cell while hidden, so that its pair lies exactly
    // over it.
    for (QLabel *picture : {ui->imgDeb,
                            ui->imgDebDisabled,
                            ui->imgSendRec,
                            ui->imgSendRecDisabled,
                            ui->imgAdmin,
                            ui->imgAdminDisabled}) {
        QSizePolicy policy = picture->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        picture->setSizePolicy(policy);
    }
    // The banner keeps its place while hidden, so the window never changes size.
    QSizePolicy bannerPolicy = ui->lblTestMode->sizePolicy();
    bannerPolicy.setRetainSizeWhenHidden(true);
    ui->lblTestMode->setSizePolicy(bannerPolicy);
    ui->lblTestMode->hide();

    connect(ui->cmdEnq, &QPushButton::clicked, this, &frmMenu::cmdEnq_Click);
    connect(ui->cmdResp, &QPushButton::clicked, this, &frmMenu::cmdResp_Click);
    connect(ui->cmdDebit, &QPushButton::clicked, this, &frmMenu::cmdDebit_Click);
    connect(ui->cmdSend, &QPushButton::clicked, this, &frmMenu::cmdSend_Click);
    connect(ui->cmdStatus, &QPushButton::clicked, this, &frmMenu::cmdStatus_Click);
    connect(ui->cmdMaint, &QPushButton::clicked, this, &frmMenu::cmdMaint_Click);
    connect(ui->cmdAbout, &QPushButton::clicked, this, &frmMenu::cmdAbout_Click);
    connect(ui->cmdExit, &QPushButton::clicked, this, &frmMenu::cmdExit_Click);
    connect(
        ui->cmdMoreInformation, &QPushButton::clicked, this, &frmMenu::cmdMoreInformation_Click);
}

// An exception that left a destructor would end the program at once, so errors stop here.
frmMenu::~frmMenu()
{
    try {
        UnloadHttpComms();
        ReleaseHelp();
    } catch (...) {
        // The menu goes either way.
    }
}

void frmMenu::InitialiseForm()
{
    ui->lblUserName->setText(CurrentUser ? CurrentUser->UserName() : QString());
    const MenuButtonStates states =
        MenuButtonsFor(UserRoles(), ApplicationSettings::Instance().ProgramInstallMode());
    SetMenuButton(ui->cmdMaint, ui->imgAdmin, ui->imgAdminDisabled, states.adminFunctions);
    SetMenuButton(ui->cmdSend, ui->imgSendRec, ui->imgSendRecDisabled, states.sendAndReceive);
    SetMenuButton(ui->cmdDebit, ui->imgDeb, ui->imgDebDisabled, states.debitStatements);
    ShowTestModeBanner();
    // The order matters: the size is settled and fixed first, because centring depends on it.
    adjustSize();
    setFixedSize(sizeHint());
    CentreForm(this);
    // The Help button and F1 show the menu's topic.
    SetFormHelpContext(this, HelpContext::MainMenu);
}

// Shows exactly one of the two pictures, which share a place, so that the picture matches the
// state of the button.
void frmMenu::SetMenuButton(QPushButton *button,
                            QLabel *picture,
                            QLabel *disabledPicture,
                            bool enable)
{
    button->setEnabled(enable);
    picture->setVisible(enable);
    disabledPicture->setVisible(!enable);
}

void frmMenu::ShowTestModeBanner()
{
    ui->lblTestMode->setVisible(ApplicationSettings::Instance().RunInTestMode());
}

// Reads the test mode setting again whenever the menu is shown or activated, so a change made on
// another screen appears on return. The event then goes on to QWidget as usual.
bool frmMenu::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        ShowTestModeBanner();
    return QWidget::event(event);
}

// Returns the opened screen, or null when it failed or unloaded itself during initialisation.
// Errors are told here and not passed on, so callers need to handle only those of their own steps.
// A modal screen has been unloaded again by the time this returns, so the result is of use only
// for a modeless one.
QPointer<QWidget> frmMenu::OpenChildForm(const QString &formName, bool modal)
{
    QPointer<QWidget> form;
    try {
        form = LoadForm(formName, this);
        InitialiseLoadedForm(form);
        // A form may unload itself while it initialises. The menu has not been hidden yet, so it
        // simply stays.
        if (!form || FindLoadedForm(formName) != form)
            return nullptr;
        if (modal) {
            ShowFormModal(form);
            UnloadForm(form);
        } else {
            // The screen appears before the menu hides, so there is no moment without a window.
            form->show();
            hide();
        }
        return form;
    } catch (...) {
        const AppError error = CurrentAppError();
        // The title has to be read before the form is unloaded. It is empty when loading itself
        // failed and there is no form.
        const QString caption = form ? form->windowTitle() : QString();
        TellUserError(u"Error opening "_s + caption + u" ("_s + formName + u")"_s,
                      error.Description());
        UnloadForm(form);
        // The error may have come after the menu was hidden, and without this the user would have
        // no window to go on from.
        show();
        return nullptr;
    }
}

// Users with an administrator role first get a hint about old enquiries, if there is one to give.
// If the count fails, the error is told and the enquiry screen is not opened.
void frmMenu::cmdEnq_Click()
{
    try {
        PreservePointer pointer;
        pointer.SetGlobalHourGlass();
        if (HasRole(UserRoles(), AdministratorRoles)) {
            const QString hint = OldEnquiriesHint(CountOldEnquiries());
            if (!hint.isEmpty())
                TellUser(hint, OldDataHintDetail, MsgBoxStyle::Information);
        }
        OpenChildForm(u"frmVQ3"_s, false);
    } catch (...) {
        TellUserError(u"Error opening Enquiry form."_s, CurrentAppError().Description());
    }
}

void frmMenu::cmdResp_Click()
{
    try {
        PreservePointer pointer;
        pointer.SetGlobalHourGlass();
        if (HasRole(UserRoles(), AdministratorRoles)) {
            const QString hint = OldResponsesHint(CountOldResponses());
            if (!hint.isEmpty())
                TellUser(hint, OldDataHintDetail, MsgBoxStyle::Information);
        }
        OpenChildForm(u"frmVQ7"_s, false);
    } catch (...) {
        TellUserError(u"Could not start Response editing because:"_s,
                      CurrentAppError().Description());
    }
}

// Tests the role again, apart from the state of the button. Without a manager role nothing opens
// and no message appears.
void frmMenu::cmdDebit_Click()
{
    try {
        if (HasRole(UserRoles(), ManagerRoles))
            OpenChildForm(u"frmDEB"_s, false);
    } catch (...) {
        TellUserError(u"Error opening Debit Statement form."_s, CurrentAppError().Description());
    }
}

// Needs no error handling of its own, since OpenChildForm tells the user about a failure.
void frmMenu::cmdSend_Click()
{
    OpenChildForm(u"frmTransmissionControl"_s, false);
}

void frmMenu::cmdStatus_Click()
{
    OpenChildForm(u"frmTransmissionStatus"_s, true);
}

// Takes the admin lock before opening the screen and makes sure it is given back. If the lock
// cannot be had, the screen is not opened.
void frmMenu::cmdMaint_Click()
{
    const QString userName = CurrentUser ? CurrentUser->UserName() : QString();
    // Declared outside the try so that the catch can still ask it who holds the lock and on which
    // computer.
    CommsLock lock;
    try {
        lock.AquireAdminLock(userName, CurrentDatabase);
    } catch (...) {
        const AppError error = CurrentAppError();
        // A lock held by someone else is an ordinary case and gives a plain message naming the
        // holder. Any other error is shown as a warning.
        if (error.Number() == AppErrorNumber(AppErrorOffset::LockHeld)) {
            TellUser(u"Admin functions are currently being used by "_s + lock.LockedBy() + u" on "_s
                         + lock.ComputerName(),
                     QString(),
                     MsgBoxStyle::Information);
        } else {
            TellUserWarning(u"Could not aquire Admin lock because:"_s, error.Description());
        }
        return;
    }
    // The screen releases the lock when it closes; releasing it here too once
    // the screen is gone (or never opened) keeps a screen that fails, or one
    // not yet part of the program, from leaving it held.
    auto release = [userName] {
        // Runs after this method has returned, so it works with its own copy of the user name and
        // a new CommsLock. Errors stay inside because it is called while a screen is being
        // destroyed.
        try {
            CommsLock held;
            held.ReleaseAdminLock(userName, CurrentDatabase);
        } catch (...) {
            // A lock left held is cleared from Admin Functions or by /unlockadmin.
        }
    };
    const QPointer<QWidget> screen = OpenChildForm(u"frmParameters"_s, false);
    if (!screen) {
        release();
        return;
    }
    // The application object is the context here, so the release does not depend on the menu still
    // being there.
    connect(screen, &QObject::destroyed, qApp, release);
}

// Loads the splash form itself because SetIsAboutBox has to be called between loading and showing,
// and OpenChildForm leaves no room for that.
void frmMenu::cmdAbout_Click()
{
    QPointer<QWidget> about;
    try {
        about = LoadForm(u"frmSplash"_s, this);
        if (auto *splash = qobject_cast<frmSplash *>(about))
            splash->SetIsAboutBox(true);
        ShowFormModal(about);
        UnloadForm(about);
    } catch (...) {
        TellUserError(u"Error opening About form."_s, CurrentAppError().Description());
        UnloadForm(about);
    }
}

void frmMenu::cmdExit_Click()
{
    ShutDown();
}

void frmMenu::cmdMoreInformation_Click()
{
    OpenChildForm(u"frmInfo"_s, false);
}

// Asks how to leave and carries out the answer, unloading the menu for each choice but Cancel. The
// choice is also returned to the caller.
ShutDownChoice frmMenu::ShutDown()
{
    // While a database action is pending, nothing is closed and the answer is Cancel.
    if (CurrentDatabase && CurrentDatabase->ConnectionWaiting()) {
        TellUser(u"There is a database action pending.  Please click the Ok button"_s,
                 u"and wait a minute or two before trying again."_s);
        return ShutDownChoice::Cancel;
    }
    // After connection failures the question is skipped, as it needs the users from the database.
    // The forms are unloaded straight away.
    if (CurrentDatabase && CurrentDatabase->ConnectionFailures() > 0) {
        UnloadAllForms();
        return ShutDownChoice::ShutDown;
    }

    // Cancel stands unless the dialog gives an answer, so a dialog that vanishes leaves the menu
    // open.
    ShutDownChoice choice = ShutDownChoice::Cancel;
    QPointer<QWidget> dialog;
    try {
        Users users;
        users.SetDataSource(CurrentDatabase);
        users.Load();
        ApplicationSettings &settings = ApplicationSettings::Instance();
        dialog = LoadForm(u"frmShutDownMode"_s, this);
        auto *closeDialog = dynamic_cast<IShutDownModeDialog *>(dialog.data());
        // The dialog is reached through its interface. A form that lacks it raises an error, which
        // the catch below handles.
        if (!closeDialog)
            throw AppError(AppErrorBase, StandInFormText(u"frmShutDownMode"_s));
        closeDialog->InitialiseForm(OffersLogOff(users.Count()), settings.CameFromAutoExecute());
        ShowFormModal(dialog);
        // closeDialog points into the same object as dialog and does not turn null with it, so it
        // may be read only while dialog is still set.
        if (dialog)
            choice = closeDialog->ShutDownMode();
        UnloadForm(dialog);

        switch (choice) {
        case ShutDownChoice::ShutDown:
            UnloadForm(this);
            break;
        case ShutDownChoice::LogOff:
            // The log-on screen is opened before the menu goes, so one of them is loaded
            // throughout.
            OpenLogonScreen(true);
            UnloadForm(this);
            break;
        case ShutDownChoice::ReturnToAutoExecute:
            // Both settings are changed before the log-on screen opens, because its routing reads
            // the auto-execute mode to decide where to go.
            settings.SetCameFromAutoExecute(false);
            settings.SetIsInAutoExecuteMode(true);
            // With the bypass the log-on screen opens the unattended-run
            // screen by itself; without it an administrator logs on.
            OpenLogonScreen(!settings.BypassLogonSecurity());
            UnloadForm(this);
            break;
        case ShutDownChoice::Cancel:
            break;
        }
    } catch (...) {
        // After an error the forms are unloaded, so the user is not left with a menu that cannot
        // be closed.
        TellUserError(u"Error shutting down"_s, CurrentAppError().Description());
        UnloadForm(dialog);
        UnloadAllForms();
    }
    return choice;
}

void frmMenu::closeEvent(QCloseEvent *event)
{
    // Only the window's close control comes here: the program unloads the
    // menu without a close event. The choices that end the menu have
    // unloaded it already.
    event->ignore();
    ShutDown();
}

QIcon MainWindowIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
}

// Does nothing when the menu is not loaded, so a closing screen such as frmInfo can call it
// without asking first.
void ShowMainMenu()
{
    if (QWidget *menu = FindLoadedForm(u"frmMenu"_s))
        menu->show();
}

void UnloadMainMenu()
{
    UnloadForm(FindLoadedForm(u"frmMenu"_s));
}

} // namespace Quarn

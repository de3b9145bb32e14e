/*
 * Decides at start-up who has to log on and which screen follows, then checks the user and opens
 * that screen. Route gathers the set-up state, the administrators and the settings, and
 * ChooseLogonRoute turns them into m_route, which cmdOK_Click later reads to pick the next screen.
 * The typed and the scheduler log-on share CheckLogon, the one place here that sets CurrentUser.
 * The next screen is opened before this one is unloaded.
 */
#include "screens/operator/frmLogon.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/FormUtilities.h"
#include "foundation/GlobalDeclarations.h"
#include "foundation/PreservePointer.h"
#include "reference/User.h"
#include "reference/UserGroup.h"
#include "reference/Users.h"
#include "screens/operator/LogonRouting.h"
#include "screens/operator/frmSplash.h"
#include "store/CDataBase.h"
#include "store/SysParameters.h"
#include "ui_frmLogon.h"

#include <QPainter>
#include <QPointer>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString SchedulerUserName = u"AUTOEXECUTE"_s;
const QString AdministratorsGroupName = u"Administrators"_s;

// Shows a loaded form unless its initialisation has unloaded it.
void ShowIfStillLoaded(const QPointer<QWidget> &form)
{
    // The pointer alone is not enough: a form may still exist though it is no longer the one
    // registered under its name.
    if (form && FindLoadedForm(form->objectName()) == form)
        form->show();
}

void UnloadIfLoaded(const QString &formName)
{
    if (QWidget *form = FindLoadedForm(formName))
        UnloadForm(form);
}

} // namespace

frmLogon::frmLogon(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::frmLogon>())
    , m_route(LogonRoute::OperatorLogon)
{
    ui->setupUi(this);
    setObjectName(u"frmLogon"_s);
    setFixedSize(size());
    MaskPasswordBox(ui->txtPassword);
    InstallSelectTextOnFocus(ui->txtPartyCode);
    InstallSelectTextOnFocus(ui->txtPassword);
    connect(ui->cmdOK, &QPushButton::clicked, this, &frmLogon::cmdOK_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &frmLogon::cmdCancel_Click);
    CentreForm(this);
}

frmLogon::~frmLogon() = default;

// An error while routing ends in a box and does not reach the caller. Forms that routing may have
// left half opened are unloaded before the log-on screen itself.
void frmLogon::InitialiseForm()
{
    try {
        Route();
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUserError(u"Error loading logon form"_s, error.Description());
        UnloadIfLoaded(u"frmAutoExecute"_s);
        UnloadIfLoaded(u"frmSetup"_s);
        CloseLogon();
    }
}

void frmLogon::Route()
{
    ui->lblVersion->setText(frmSplash::VersionText());
    // Nobody counts as logged on from here until CheckLogon accepts a user.
    CurrentUser.reset();

    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    parameters.Load();
    UserGroup administrators;
    administrators.SetDataSource(CurrentDatabase);
    administrators.LoadByName(AdministratorsGroupName);
    const std::shared_ptr<Users> enabledAdministrators = administrators.Users(true);
    // Stays null when there is no enabled administrator, which is what hasEnabledAdministrator
    // reports below.
    const std::shared_ptr<User> firstAdministrator =
        enabledAdministrators && enabledAdministrators->Count() > 0
            ? enabledAdministrators->Item(qsizetype{1})
            : nullptr;

    ApplicationSettings &settings = ApplicationSettings::Instance();
    LogonState state;
    state.setupComplete = parameters.IsSetupComplete();
    state.hasEnabledAdministrator = firstAdministrator != nullptr;
    state.unattendedRequested =
        settings.IsInAutoExecuteMode() || settings.IsInAutoExecuteModeImmediateExecute();
    state.clientInstallation = settings.ProgramInstallMode() == InstallMode::Client;
    state.bypassLogonSecurity = settings.BypassLogonSecurity();
    m_route = ChooseLogonRoute(state);
    // Set before the route is acted on, so a screen opened from here already finds the new mode.
    settings.SetProgramRunningMode(RunningModeFor(m_route, state.bypassLogonSecurity));

    const bool setup = m_route == LogonRoute::SetupLogon;
    // Changes the name box only when it is not yet in the wanted state. It is read-only for set-up
    // and becomes editable again if a later routing gives another kind of log-on.
    if (ui->txtPartyCode->isReadOnly() != setup)
        SetTextBoxEditable(!setup, ui->txtPartyCode);
    switch (m_route) {
    // This route must be chosen only when hasEnabledAdministrator is true, because
    // firstAdministrator is used without a null test.
    case LogonRoute::SetupLogon:
        // Set-up is done by the first administrator, who proves it with the
        // password; nobody else can start it.
        ui->txtPartyCode->setText(firstAdministrator->UserName());
        ui->txtPassword->setFocus();
        m_attempts = 0;
        return;
    case LogonRoute::OperatorLogon:
    case LogonRoute::AdministratorLogon:
        m_attempts = 0;
        return;
    case LogonRoute::NoAdministratorForSetup:
        TellUserError(u"Unable to load Admin user for setup"_s);
        CloseLogon();
        return;
    case LogonRoute::ClientRefused:
        TellUser(ClientRefusedText(), QString(), MsgBoxStyle::Information);
        CloseLogon();
        return;
    // The screen closes whether or not the scheduler user could log on, as nobody is expected to
    // type here.
    case LogonRoute::AutoExecuteLogon:
        LogOnAsScheduler();
        CloseLogon();
        return;
    }
}

QString frmLogon::ClientRefusedText()
{
    return u"You cannot run the program in AUTO mode because this install is a client"_s;
}

// Logs on with the password kept in the settings and opens the unattended-run screen. When the
// check itself fails, the operator sees its warning first and then the error below.
void frmLogon::LogOnAsScheduler()
{
    bool loggedOn = false;
    try {
        loggedOn =
            CheckLogon(SchedulerUserName, ApplicationSettings::Instance().AutoExecutePassword())
            == LogonCheck::Accepted;
    } catch (...) {
        // The setting could not be read.
        TellUserWarning(u"Error logging on"_s, CurrentAppError().Description());
    }
    if (!loggedOn) {
        TellUserError(u"Could not log on as system admin to run autoexecute:"_s);
        return;
    }
    // The scheduler user's rights are not tested: it is the program's own.
    QPointer<QWidget> screen = LoadForm(u"frmAutoExecute"_s);
    // An error raised here is not caught in this method. It goes up through Route to
    // InitialiseForm, which unloads frmAutoExecute.
    InitialiseLoadedForm(screen);
    if (ApplicationSettings::Instance().IsInAutoExecuteModeImmediateExecute())
        UnloadForm(screen);
    else
        ShowIfStillLoaded(screen);
}

// Checks the typed name and password, counts the attempt and opens the screen that m_route calls
// for. The trimmed texts are put back into the boxes, so they show what was really checked.
void frmLogon::cmdOK_Click()
{
    try {
        const QString userName = ui->txtPartyCode->text().trimmed();
        const QString password = ui->txtPassword->text().trimmed();
        ui->txtPartyCode->setText(userName);
        ui->txtPassword->setText(password);
        if (userName.isEmpty()) {
            TellUser(u"You must enter a User Name."_s, QString(), MsgBoxStyle::Information);
            ui->txtPartyCode->setFocus();
            return;
        }
        if (password.isEmpty()) {
            TellUser(u"You must enter the logon password for '"_s + userName + u"'."_s,
                     QString(),
                     MsgBoxStyle::Information);
            ui->txtPassword->setFocus();
            return;
        }

        // A name turned down by RefusedAtTypedLogon never reaches the user check, yet it counts as
        // an attempt and gets the same message as a wrong password.
        const LogonCheck check =
            RefusedAtTypedLogon(userName) ? LogonCheck::Refused : CheckLogon(userName, password);
        // Nothing was checked: the box has said why, and the name and
        // password may well be right.
        if (check == LogonCheck::NotChecked)
            return;
        ++m_attempts;
        if (check == LogonCheck::Refused) {
            // With a maximum of 3, attempts 1 and 2 show the message and wait again, and attempt 3
            // ends through Cancel.
            if (m_attempts < MaximumLogonAttempts) {
                TellUser(u"The User Name or Password you entered is incorrect."_s,
                         QString(),
                         MsgBoxStyle::Information);
                return;
            }
            TellUserError(u"You have tried to logon "_s + QString::number(m_attempts)
                          + u" times unsuccessfully."_s);
            cmdCancel_Click();
            return;
        }

        // CurrentUser is set by now, since only an accepted check gets this far. Its rights are
        // asked for only on the administrator route.
        const bool isAdministrator =
            m_route == LogonRoute::AdministratorLogon && CurrentUser->IsAdminUser();
        switch (AfterLogonFor(m_route, isAdministrator)) {
        case AfterLogon::MainMenu:
            OpenMainMenu();
            break;
        case AfterLogon::SetupWizard:
            OpenSetupWizard();
            break;
        case AfterLogon::UnattendedRun:
            // The mode changes before the screen is loaded, so that its initialisation already
            // runs as automatic.
            ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
            OpenUnattendedRun();
            break;
        case AfterLogon::NotAnAdministrator:
            TellUser(u"You are not an Admin user on the system."_s,
                     u"To run in auto execute mode, you should be an Admin user and have access "
                     "to all enquirers.\nQuarn will shut down."_s,
                     MsgBoxStyle::Information);
            break;
        }
        CloseLogon();
    } catch (...) {
        TellUserError(u"Could not go on from the log-on."_s, CurrentAppError().Description());
        // CheckLogon leaves OK disabled after accepting a user, so it is enabled here for another
        // try.
        ui->cmdOK->setEnabled(true);
    }
}

// Disables OK during the check and enables it again unless the user is accepted. It then stays
// disabled, so a second click cannot start another log-on while the next screen opens.
frmLogon::LogonCheck frmLogon::CheckLogon(const QString &userName, const QString &password)
{
    ui->cmdOK->setEnabled(false);
    PreservePointer pointer;
    pointer.SetGlobalHourGlass();
    LogonCheck check = LogonCheck::Refused;
    try {
        auto user = std::make_shared<User>();
        user->SetDataSource(CurrentDatabase);
        user->LoadByUserNameAndPassword(userName, password);
        // A user still new after loading means that no name and password matched. A disabled user
        // is refused in the same way, without saying which it was.
        if (!user->IsNew() && user->Enabled()) {
            CurrentUser = user;
            return LogonCheck::Accepted;
        }
    } catch (...) {
        TellUserWarning(u"The User Name and Password could not be checked."_s,
                        CurrentAppError().Description());
        check = LogonCheck::NotChecked;
    }
    ui->cmdOK->setEnabled(true);
    return check;
}

void frmLogon::OpenSetupWizard()
{
    QPointer<QWidget> wizard = LoadForm(u"frmSetup"_s);
    InitialiseLoadedForm(wizard);
    ShowIfStillLoaded(wizard);
}

// Handles its own errors, unlike the other two openers: after a failure the caller carries on and
// closes the log-on screen.
void frmLogon::OpenUnattendedRun()
{
    QPointer<QWidget> screen = LoadForm(u"frmAutoExecute"_s);
    try {
        InitialiseLoadedForm(screen);
    } catch (...) {
        const AppError error = CurrentAppError();
        UnloadForm(screen);
        TellUserError(u"Could not open the unattended-run screen."_s, error.Description());
        return;
    }
    if (ApplicationSettings::Instance().IsInAutoExecuteModeImmediateExecute())
        UnloadForm(screen);
    else
        ShowIfStillLoaded(screen);
}

void frmLogon::OpenMainMenu()
{
    QPointer<QWidget> menu = LoadForm(u"frmMenu"_s);
    InitialiseLoadedForm(menu);
    ShowIfStillLoaded(menu);
}

void frmLogon::CloseLogon()
{
    UnloadForm(this);
}

// Ends the program in order: this screen, then the menu if it is loaded, and last the global
// objects, once neither screen is there to use them. No member is touched after CloseLogon.
void frmLogon::cmdCancel_Click()
{
    CloseLogon();
    UnloadIfLoaded(u"frmMenu"_s);
    try {
        ReleaseGlobals();
    } catch (...) {
        // The program ends either way.
    }
}

void frmLogon::reject()
{
    cmdCancel_Click();
}

// The picture is painted first so that it lies behind whatever else is drawn.
void frmLogon::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    PaintSplashPicture(painter, rect());
    QDialog::paintEvent(event);
}

// With show false the screen still routes, so an unattended run can start without the log-on
// screen appearing.
void OpenLogonScreen(bool show)
{
    QPointer<QWidget> logon = LoadForm(u"frmLogon"_s);
    InitialiseLoadedForm(logon);
    if (show)
        ShowIfStillLoaded(logon);
}

} // namespace Quarn

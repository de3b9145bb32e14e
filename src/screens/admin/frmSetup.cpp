/*
 * Runs the five-step set-up wizard: introduction, connection to the service, enquirers, users and
 * finish. InitialiseForm binds the data objects to the current database and must come before the
 * buttons are used. Next and Back go through MoveToStep, which asks LeaveStep to check and store
 * the old step and EnterStep to fill the new one. The shared log feeds the progress list while the
 * connection exchanges run. Finish repeats the checks that matter against stored data, records
 * set-up as complete and opens the main menu. Every way out passes through FormUnload, which does
 * its work once.
 */
#include "screens/admin/frmSetup.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/CrashTestStop.h"
#include "foundation/FormUtilities.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/PreservePointer.h"
#include "foundation/Validation.h"
#include "link/LinkLog.h"
#include "link/QuarnCommsTest.h"
#include "link/QuarnEnquirerRequest.h"
#include "link/QuarnParameters.h"
#include "link/QuarnSeedControlReferences.h"
#include "link/QuarnTransport.h"
#include "printing/HHelper.h"
#include "printing/HelpConstants.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/SchedulerAccount.h"
#include "reference/User.h"
#include "reference/Users.h"
#include "screens/admin/OxaUtils.h"
#include "screens/admin/upgrade/PredecessorUpgrade.h"
#include "screens/admin/upgrade/ScheduleConversion.h"
#include "screens/admin/upgrade/TakeOverRecord.h"
#include "screens/control/ControlArrays.h"
#include "screens/control/frmTransmissionStatus.h"
#include "screens/operator/frmMenu.h"
#include "store/CDataBase.h"
#include "store/LogLine.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"
#include "ui_frmSetup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QStyle>
#include <QTimer>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// The log-on password the program ships with for its administrator. It is
// printed in the README, so set-up does not end while a user still has it.
const QString ShippedPassword = u"QuarnAdmin1"_s;

// What the progress list shows in place of the password.
const QString PasswordMask = u"**********"_s;

const QString StepNames[frmSetup::StepCount] = {
    u"Introduction"_s, u"Connect to QUARN Service"_s, u"Enquirers"_s, u"Add Users"_s, u"Finish"_s};

const QString LogDetail = u"You can view the full log by clicking the Show Log button."_s;

// The help topic of a step: the set-up page, at the step's own section.
qint32 StepHelpContext(int step)
{
    switch (step) {
    case frmSetup::ConnectStep:
        return HelpContext::SetupConnect;
    case frmSetup::EnquirersStep:
        return HelpContext::SetupEnquirers;
    case frmSetup::UsersStep:
        return HelpContext::SetupUsers;
    case frmSetup::FinishStep:
        return HelpContext::SetupFinish;
    default:
        return HelpContext::SetupIntroduction;
    }
}

// The detail of a failed exchange's box: its cause as the log holds it, then
// where to read the rest.
QString FailureDetail(const LogLines &log)
{
    // If the log holds no error text, the box shows only the hint about the log button.
    const QString cause = LoggedErrors(log);
    return cause.isEmpty() ? LogDetail : cause + u"\n"_s + LogDetail;
}

} // namespace

// Only the window and its connections are made here. The handlers for enquirers and users
// dereference objects that InitialiseForm creates.
frmSetup::frmSetup(QWidget *owner)
    : QDialog(owner,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , ui(std::make_unique<Ui::frmSetup>())
    , m_tmrForCapsLocck(new QTimer(this))
{
    ui->setupUi(this);
    setObjectName(u"frmSetup"_s);
    // The position in both lists is the step number, so their order must match the step constants:
    // MoveToStep uses one number for the page and its progress label.
    m_frames = {ui->fraStepFrame_0,
                ui->fraStepFrame_1,
                ui->fraStepFrame_2,
                ui->fraStepFrame_3,
                ui->fraStepFrame_4};
    m_progress = {ui->lblProgress_0,
                  ui->lblProgress_1,
                  ui->lblProgress_2,
                  ui->lblProgress_3,
                  ui->lblProgress_4};
    NameControlArrays(this);

    // Every step takes the room of the largest, so the window keeps its
    // size from step to step.
    QSize room(612, 312);
    for (QWidget *frame : std::as_const(m_frames))
        room = room.expandedTo(frame->sizeHint());
    ui->fraSteps->setMinimumSize(room);
    // The wizard cannot be resized, and long names or reasons coming later
    // are cut or wrapped inside their controls, never widen it.
    KeepEnquirerPanelWidth(*this);
    // Taken before the optional controls below are hidden, because a hidden widget no longer
    // counts in a layout's size hint.
    setFixedSize(sizeHint());

    m_tmrForCapsLocck->setObjectName(u"tmrForCapsLocck"_s);
    // The interval is in milliseconds, so the notice follows the key within about a tenth of a
    // second. The timer is started only on entering the connection step.
    m_tmrForCapsLocck->setInterval(100);
    ui->imgCapLockOn->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    ui->lblCapsLockOn->hide();
    ui->imgCapLockOn->hide();
    ui->lstCommsProgress->hide();
    ui->cmdShowLog->hide();
    ui->lblAddUsersNewInstall->hide();
    ui->lblAddUserUpgrade->hide();
    ui->fraAdminPassword->hide();
    ui->cmdBack->hide();
    WatchCapsLock();

    for (QLineEdit *box : {ui->txtIEUserID,
                           ui->txtIEPassword,
                           ui->txtPartyName,
                           ui->txtAdminPassword,
                           ui->txtAdminConfirmPassword})
        InstallSelectTextOnFocus(box);
    for (QLineEdit *box : {ui->txtIEPassword, ui->txtAdminPassword, ui->txtAdminConfirmPassword})
        MaskPasswordBox(box);
    InstallSelectAllOnFocus(ui->txtEnqFolder_0);
    InstallSelectAllOnFocus(ui->txtEnqFolder_1);

    connect(ui->cmdNextFinsh, &QPushButton::clicked, this, &frmSetup::cmdNextFinsh_Click);
    connect(ui->cmdBack, &QPushButton::clicked, this, &frmSetup::cmdBack_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &frmSetup::cmdCancel_Click);
    connect(ui->cmdShowLog, &QPushButton::clicked, this, [this] {
        ShowTransmissionLog(mobjLog, this);
    });
    connect(m_tmrForCapsLocck, &QTimer::timeout, this, &frmSetup::tmrForCapsLocck_Timer);

    // The user's own choices only: filling the step changes no default.
    connect(ui->cboEnquirer, &QComboBox::activated, this, &frmSetup::cboEnquirer_Click);
    connect(ui->chkIsDefaultEnquirer, &QCheckBox::clicked, this, [this] {
        ChooseDefaultEnquirer(*m_enquirers, *this);
    });
    connect(ui->cboReasonForEnquiry, &QComboBox::activated, this, [this] {
        ChooseDefaultReason(*m_enquirers, *this);
    });
    // A folder is stored as it is typed, so that it is in the enquirer
    // whatever the administrator does next.
    connect(ui->txtEnqFolder_0, &QLineEdit::textEdited, this, [this] {
        StoreEnquirerFolder(0, *m_enquirers, *this);
    });
    connect(ui->txtEnqFolder_1, &QLineEdit::textEdited, this, [this] {
        StoreEnquirerFolder(1, *m_enquirers, *this);
    });
    connect(ui->cmdBrowse_0, &QPushButton::clicked, this, [this] { cmdBrowse_Click(0); });
    connect(ui->cmdBrowse_1, &QPushButton::clicked, this, [this] { cmdBrowse_Click(1); });

    // The notice is worked out again after each change to the users, since the change may add,
    // alter or remove the one who still has the shipped password.
    connect(ui->cmdAddUser, &QPushButton::clicked, this, [this] {
        AddUserWithForm(m_enquirers, *m_users, *this);
        ShowShippedPasswordNotice();
    });
    connect(ui->cmdEditUser, &QPushButton::clicked, this, [this] {
        EditUserWithForm(m_enquirers, *m_users, *this);
        ShowShippedPasswordNotice();
    });
    connect(ui->lstUsers, &QListWidget::itemClicked, this, [this](QListWidgetItem *line) {
        // A click that takes the selection off a line does not open the edit form.
        if (line && line->isSelected()) {
            EditUserWithForm(m_enquirers, *m_users, *this);
            ShowShippedPasswordNotice();
        }
    });
    connect(ui->cmdRemoveUser, &QPushButton::clicked, this, [this] {
        DeleteUserChecked(*m_users, *this);
        ShowShippedPasswordNotice();
    });
}

frmSetup::~frmSetup() = default;

// Opening ------------------------------------------------------------------

void frmSetup::InitialiseForm()
{
    for (QWidget *frame : std::as_const(m_frames))
        frame->hide();

    // The objects are only bound to the database here. The steps call Load as they are entered, so
    // each page shows what is stored at that moment.
    m_enquirers = std::make_shared<Enquirers>();
    m_enquirers->SetDataSource(CurrentDatabase);
    m_quarnParameters = std::make_shared<QuarnParameters>();
    m_quarnParameters->SetDataSource(CurrentDatabase);
    mobjLog = std::make_shared<LogLines>();
    mobjLog->SetDataSource(CurrentDatabase);
    // Connected before any exchange can run, so that each line logged reaches the progress list.
    // FormUnload takes the connection away again.
    connect(mobjLog.get(), &LogLines::LogLineAdded, this, &frmSetup::mobjLog_LogLineAdded);
    m_sysParameters = std::make_shared<SysParameters>();
    m_sysParameters->SetDataSource(CurrentDatabase);
    m_users = std::make_shared<Users>();
    m_users->SetDataSource(CurrentDatabase);

    // From here on one page is shown and one progress label enabled, both those of m_currentStep.
    // MoveToStep keeps it so.
    m_currentStep = IntroductionStep;
    for (int step = 0; step < StepCount; ++step)
        m_progress.at(step)->setEnabled(step == IntroductionStep);
    m_frames.at(IntroductionStep)->show();
    ui->cmdBack->hide();
    ui->cmdNextFinsh->setText(u"&Next"_s);

    ui->lblQuarnUsernameRules->setText(
        u"Party ID must be between 5 and 40 characters long and can contain a combination of "
        "digits, letters and : -/_#@"_s);
    ui->lblPasswordRule->setText(
        u"Password must be between 8 and 15 characters long and contain at least 1 digit, 1 "
        "capital letter and 1 small letter"_s);
    setWindowIcon(MainWindowIcon());
    SetFormHelpContext(this, StepHelpContext(IntroductionStep));
    ui->cmdNextFinsh->setFocus();
}

// Moving between the steps ---------------------------------------------------

void frmSetup::cmdNextFinsh_Click()
{
    // One button serves as Next and Finish; the step number decides which, not its caption.
    if (m_currentStep < FinishStep)
        MoveToStep(m_currentStep + 1);
    else
        Finish();
}

void frmSetup::cmdBack_Click()
{
    // Back is hidden on the first step, and this test also keeps the number from going below it.
    if (m_currentStep > IntroductionStep)
        MoveToStep(m_currentStep - 1);
}

void frmSetup::MoveToStep(int target)
{
    // A refusal or an exception from LeaveStep comes before anything on screen has changed, so the
    // old step stays. An exception from EnterStep comes after the switch, so the new step stays in
    // front and the warning is shown over it.
    try {
        if (!LeaveStep(target))
            return;
        const int leaving = m_currentStep;
        m_frames.at(target)->show();
        m_frames.at(leaving)->hide();
        m_progress.at(leaving)->setEnabled(false);
        m_progress.at(target)->setEnabled(true);
        m_currentStep = target;
        // The Caps Lock check is needed only on the connection step. It is stopped on every move,
        // and EnterStep starts it again for that step.
        m_tmrForCapsLocck->stop();
        // The state of a middle step is set first. EnterStep then makes the exceptions: no Back on
        // the first step, and Finish as the caption on the last.
        ui->cmdNextFinsh->setText(u"&Next"_s);
        ui->cmdBack->show();
        SetHelpContextId(ui->cmdHelp, StepHelpContext(target));
        EnterStep(target);
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUserWarning(u"Unable to move tabs because:"_s, error.Description());
        // The buttons may still be disabled from an exchange that was broken off. If they are
        // enabled already, the call returns at once.
        EnableWizardButtons(true);
    }
}

bool frmSetup::LeaveStep(int target)
{
    // Leaving a step is also what stores it, so true means that the step's data has been dealt
    // with. The introduction and the finish step store nothing here: a company name typed on the
    // last page is lost when going back, because entering that page fills it from the database.
    switch (m_currentStep) {
    case ConnectStep:
        ui->cmdShowLog->hide();
        // Going back from step 1 to step 0 passes the first test and contacts nobody. Going on to
        // step 2 fails it, so the exchanges run and their success decides the move.
        return target < EnquirersStep || LeaveConnectStepForward();
    case EnquirersStep:
        // Going back applies nothing, and the list is loaded afresh when the step is next entered.
        if (target < EnquirersStep)
            return true;
        if (!CheckEnquirerSettings(*m_enquirers))
            return false;
        m_enquirers->Apply();
        return true;
    case UsersStep:
        // Back to the enquirers as well as on: the enquirers may not be left
        // without an administrator who deals with all of them.
        if (!CheckAdminCoversAllEnquirers(*m_users, *m_enquirers))
            return false;
        // The user list is stored first and the new password after it. If the password is refused
        // the wizard stays on this step, but the users are already stored.
        m_users->Apply();
        return StoreNewShippedUserPassword();
    default:
        return true;
    }
}

bool frmSetup::LeaveConnectStepForward()
{
    // This also stores the party ID and password. It has to come first, because the exchanges
    // below are given only the log and not the credentials.
    if (!ValidatePartyCredentials())
        return false;

    ui->lstCommsProgress->clear();
    ui->lstCommsProgress->show();
    EnableWizardButtons(false);
    PreservePointer pointer;
    pointer.SetHourGlass(this);

    // The three exchanges run in order: communication test, seeding, enquirers. The first that
    // fails ends the sequence with its own box and the log button shown. Only the last one sets
    // success, and another press of Next starts again from the test.
    bool succeeded = false;
    try {
        ui->lstCommsProgress->addItem(u"Begining communication test with QUARN service"_s);
        if (!RunQuarnCommsTest(*mobjLog)) {
            ui->cmdShowLog->show();
            TellUser(u"Unable connect to or log-on to, the QUARN service."_s,
                     FailureDetail(*mobjLog),
                     MsgBoxStyle::Information);
        } else {
            ui->lstCommsProgress->addItem(u"Communication test completed"_s);
            ui->lstCommsProgress->addItem(QString());
            ui->lstCommsProgress->addItem(u"Seeding control reference"_s);
            // The seeding writes into a run of the caller's.
            const QString code = u"SCTL"_s;
            mobjLog->BeginLogging(
                code, ProcessDescription(code), CurrentUser ? CurrentUser->UserName() : QString());
            const bool seeded = RunSeedControlReferences(*mobjLog);
            // The run is closed before its result is looked at, for a successful and a refused
            // seeding alike, so the failure box below is built from a finished run.
            mobjLog->EndLogging();
            if (!seeded) {
                ui->cmdShowLog->show();
                TellUser(u"Unable to seed control references on the QUARN service."_s,
                         FailureDetail(*mobjLog),
                         MsgBoxStyle::Information);
            } else {
                ui->lstCommsProgress->addItem(u"Control references seeded successfully"_s);
                ui->lstCommsProgress->addItem(u"Getting Enquirers from QUARN service"_s);
                if (!RunQuarnEnquirerRequest(*mobjLog)) {
                    ui->cmdShowLog->show();
                    TellUser(u"Unable to get Enquirer details from the QUARN service."_s,
                             FailureDetail(*mobjLog),
                             MsgBoxStyle::Information);
                } else {
                    succeeded = true;
                }
            }
        }
    } catch (...) {
        // Only the buttons are put right here. The exception goes on to MoveToStep, which reports
        // it and stays on the connection step.
        EnableWizardButtons(true);
        throw;
    }
    EnableWizardButtons(true);
    return succeeded;
}

void frmSetup::EnterStep(int step)
{
    // Runs after the page has been shown and m_currentStep set. Pages are filled from stored data
    // on every entry, whether reached by Next or by Back.
    switch (step) {
    case IntroductionStep:
        ui->cmdBack->hide();
        break;
    case ConnectStep:
        m_quarnParameters->Load();
        ui->txtIEUserID->setText(m_quarnParameters->UserName());
        ui->txtIEPassword->setText(m_quarnParameters->Password());
        ui->txtIEUserID->setFocus();
        m_tmrForCapsLocck->start();
        // The list keeps its lines but stays out of sight until the next attempt, which clears and
        // shows it.
        ui->lstCommsProgress->hide();
        break;
    case EnquirersStep:
        EnterEnquirersStep();
        break;
    case UsersStep:
        EnterUsersStep();
        break;
    case FinishStep:
        ui->cmdNextFinsh->setText(u"&Finish"_s);
        // Loaded again because the enquirers step may have stored a company name since. What is
        // shown is a proposal that the administrator can overwrite before finishing.
        m_sysParameters->Load();
        ui->txtPartyName->setText(m_sysParameters->PartyName());
        ui->txtPartyName->setFocus();
        break;
    default:
        break;
    }
}

void frmSetup::EnterEnquirersStep()
{
    // Entered by Next, this picks up the enquirers just fetched from the service. Entered by Back,
    // it reads them again from the database.
    m_enquirers->Load();
    RepairEnquirerDefaults(*m_enquirers);
    ui->lstCommsProgress->addItem(QString::number(m_enquirers->Count()) + u" Enquirers obtained"_s);
    FillEnquirerCombo(*m_enquirers, *this, ui->frmEnqFolders);

    // Picks the enquirer whose name becomes the company name. With one enquirer it is that one,
    // and with three it is the default among them. With none, or with no default, the pointer
    // stays null and the stored name is left alone.
    std::shared_ptr<Enquirer> naming;
    if (m_enquirers->Count() == 0)
        TellUser(u"No Enquirers have been downloaded from the QUARN service."_s,
                 QString(),
                 MsgBoxStyle::Exclamation);
    else if (m_enquirers->Count() == 1)
        naming = m_enquirers->Item(qsizetype{1});
    else
        naming = m_enquirers->DefaultEnquirer();
    if (naming) {
        // The parameters are loaded before the name is set, so that Apply works on current values.
        // This happens on every entry to the step, so coming back here proposes the enquirer's
        // name again.
        m_sysParameters->Load();
        m_sysParameters->SetPartyName(naming->Name());
        m_sysParameters->Apply();
    }

    // The focus goes to the first of these controls that the panel shows. Asking for visibility
    // relative to the wizard gives the right answer even while the wizard itself is not on screen.
    if (ui->cboEnquirer->isVisibleTo(this))
        ui->cboEnquirer->setFocus();
    else if (ui->cboReasonForEnquiry->isVisibleTo(this))
        ui->cboReasonForEnquiry->setFocus();
    else
        ui->txtEnqFolder_0->setFocus();
}

void frmSetup::EnterUsersStep()
{
    const bool upgraded = ApplicationSettings::Instance().V2UpgradeResult() == 2;
    // One of the two texts is shown and the other hidden, decided anew on each entry.
    ui->lblAddUserUpgrade->setVisible(upgraded);
    ui->lblAddUsersNewInstall->setVisible(!upgraded);
    FillUserList(*m_users, *this);
    ShowShippedPasswordNotice();
}

void frmSetup::EnableWizardButtons(bool enabled)
{
    // The Next button stands for the whole group, which is switched only here. An unchanged state
    // returns early and so skips the event processing below as well.
    if (ui->cmdNextFinsh->isEnabled() == enabled)
        return;
    for (QPushButton *button : {ui->cmdNextFinsh, ui->cmdBack, ui->cmdCancel})
        button->setEnabled(enabled);
    // Without a help file the Help button stays disabled.
    ui->cmdHelp->setEnabled(enabled && HHelper::Instance().HasHelp());
    // Seen at once, before the exchanges keep the program busy.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Step 1 ---------------------------------------------------------------------

bool frmSetup::ValidatePartyCredentials()
{
    const QString partyId = ui->txtIEUserID->text();
    const QString password = ui->txtIEPassword->text();
    const QString partyIdProblem = ValidateQuarnUsername(partyId);
    const QString passwordProblem = ValidateQuarnPassword(password);
    // The focus goes to the first box with a problem, while the message lists the problems of
    // both, so that they can be put right in one go.
    if (!partyIdProblem.isEmpty())
        ui->txtIEUserID->setFocus();
    else if (!passwordProblem.isEmpty())
        ui->txtIEPassword->setFocus();
    if (!partyIdProblem.isEmpty() || !passwordProblem.isEmpty()) {
        QStringList problems;
        for (const QString &problem : {partyIdProblem, passwordProblem})
            if (!problem.isEmpty())
                problems.append(problem);
        TellUserWarning(problems.join(u"\r\n"_s));
        return false;
    }
    // Reached only when both values pass. They are stored before the connection is tried, so a
    // failed test leaves the new values in the database and the step shows them when it is entered
    // again.
    m_quarnParameters->SetPassword(password);
    m_quarnParameters->SetUserName(partyId);
    m_quarnParameters->Apply();
    return true;
}

void frmSetup::mobjLog_LogLineAdded(const std::shared_ptr<LogLine> &logLine, int /*addedWhen*/)
{
    if (!logLine)
        return;
    const qint16 level = logLine->EventCode();
    // Lines of other levels stay in the log and are not shown in the progress list.
    if (level != LogLines::ErrorLevel && level != LogLines::WarningLevel
        && level != LogLines::InformationLevel)
        return;
    const QString text = logLine->EventText();
    QListWidget *progress = ui->lstCommsProgress;
    // Two codes are replaced by advice the administrator can act on; other lines appear as logged.
    // The code is looked for anywhere in the text, and a line holding both gets the first advice
    // only.
    if (text.contains(u"QS050"_s)) {
        progress->addItem(u"The user name or password could not be matched on the QUARN service"_s);
        progress->addItem(
            u"Check that the user name and password that you entered is the one we supplied you with"_s);
        // The name shown is the one ValidatePartyCredentials has just stored. The password appears
        // only as a fixed mask, which does not give away its length either.
        progress->addItem(u"The user name & password being used are: "_s
                          + m_quarnParameters->UserName() + u", "_s + PasswordMask);
    } else if (text.contains(u"OX001"_s)) {
        progress->addItem(u"Unable to connect to the QUARN service"_s);
        progress->addItem(u"Check that you are able to get to the internet from this computer,"_s);
        progress->addItem(u"Attempting to connect to: "_s
                          + ApplicationSettings::Instance().QuarnHost());
    } else {
        progress->addItem(text);
    }
    // Keeps the newest line in view while the exchanges add more than the list can show.
    progress->scrollToBottom();
}

void frmSetup::tmrForCapsLocck_Timer()
{
    ShowCapsLockNotice(ui->lblCapsLockOn, ui->imgCapLockOn);
}

// Step 2 ---------------------------------------------------------------------

void frmSetup::cboEnquirer_Click()
{
    try {
        // The combo box counts from 0 and the enquirers from 1, so the first entry, index 0, asks
        // for enquirer 1.
        ShowEnquirerDetails(
            ui->cboEnquirer->currentIndex() + 1, *m_enquirers, *this, ui->frmEnqFolders);
    } catch (...) {
        TellUserWarning(u"Unable to show the enquirer because:"_s, CurrentAppError().Description());
    }
}

void frmSetup::cmdBrowse_Click(int index)
{
    BrowseAndStoreEnquirerFolder(index, *m_enquirers, *this);
}

// Step 3 ---------------------------------------------------------------------

std::shared_ptr<User> frmSetup::UserWithShippedPassword(Users &users) const
{
    // Returns the first match only. If two users have the shipped password, the first is changed
    // in the users step, and the check made by Finish then finds the second and leads back there.
    // A null result means that no user in the given list has it.
    for (const auto &user : users) {
        if (user->CheckPassword(ShippedPassword))
            return user;
    }
    return nullptr;
}

void frmSetup::ShowShippedPasswordNotice()
{
    const auto user = m_users ? UserWithShippedPassword(*m_users) : nullptr;
    if (!user) {
        // The boxes are emptied as they are hidden, so a half-typed password does not reappear
        // when the notice is shown again for another user.
        ui->fraAdminPassword->hide();
        ui->txtAdminPassword->clear();
        ui->txtAdminConfirmPassword->clear();
        return;
    }
    ui->fraAdminPassword->setTitle(u"New password for "_s + user->UserName());
    ui->lblAdminPasswordNote->setText(
        u"The user "_s + user->UserName()
        + u" still has the password this program was shipped with, which anyone can read. Enter a "
          "new password for it: setup cannot finish until it has been changed."_s);
    ui->fraAdminPassword->show();
}

bool frmSetup::StoreNewShippedUserPassword()
{
    const QString password = ui->txtAdminPassword->text();
    const QString confirmed = ui->txtAdminConfirmPassword->text();
    // Two empty boxes do not hold the administrator on this step, so it is possible to go back or
    // look ahead. The change is enforced at Finish, through ShippedPasswordStillInUse.
    if (ui->fraAdminPassword->isHidden() || (password.isEmpty() && confirmed.isEmpty()))
        return true;
    // The user is looked up again, not remembered from the notice, so the password goes to a user
    // who still has the shipped one.
    const auto user = UserWithShippedPassword(*m_users);
    if (!user)
        return true;
    QString refusal;
    // Trimming serves only the test for blanks. Spaces around a password count in the comparison,
    // and the text is passed on as typed.
    if (password.trimmed().isEmpty())
        refusal = u"Password cannot be blank."_s;
    else if (password != confirmed)
        refusal = u"Password does not match the confirmed password"_s;
    else if (password == ShippedPassword)
        refusal = u"The new password must not be the one this program was shipped with."_s;
    if (!refusal.isEmpty()) {
        TellUser(refusal, QString(), MsgBoxStyle::Information);
        ui->txtAdminPassword->setFocus();
        return false;
    }
    user->SetPassword(password);
    user->Apply();
    // The logged-on administrator's record must not carry the old password
    // into a later save.
    if (CurrentUser && CurrentUser->UserId().compare(user->UserId(), Qt::CaseInsensitive) == 0)
        CurrentUser->Load();
    ui->txtAdminPassword->clear();
    ui->txtAdminConfirmPassword->clear();
    // Hides the notice, or turns it to the next user who still has the shipped password.
    ShowShippedPasswordNotice();
    return true;
}

// Finish and the end of the wizard --------------------------------------------

bool frmSetup::ShippedPasswordStillInUse()
{
    // Reads the users from the database into a separate list, because what counts at this point is
    // what is stored and not what the wizard holds in memory.
    Users stored;
    stored.SetDataSource(CurrentDatabase);
    stored.Load();
    const auto user = UserWithShippedPassword(stored);
    if (!user)
        return false;
    TellUser(u"The user "_s + user->UserName()
                 + u" still has the password this program was shipped with."_s,
             u"Give it a new password in the Add Users step before you finish the setup."_s,
             MsgBoxStyle::Information);
    // The finish step lets itself be left without conditions, but entering the users step can
    // still fail. MoveToStep reports that itself, so the step number is tested before the focus is
    // moved.
    MoveToStep(UsersStep);
    if (m_currentStep == UsersStep && !ui->fraAdminPassword->isHidden())
        ui->txtAdminPassword->setFocus();
    return true;
}

void frmSetup::Finish()
{
    // The checks run from the cheapest to the one that changes most, and each return leaves the
    // wizard open for another try. The order is company name, shipped password, other copies, the
    // predecessor's settings and then completion.
    if (ui->txtPartyName->text().isEmpty()) {
        TellUser(u"You must have a Company Name"_s, QString(), MsgBoxStyle::Information);
        ui->txtPartyName->setFocus();
        return;
    }
    try {
        if (ShippedPasswordStillInUse())
            return;
    } catch (...) {
        TellUserWarning(u"Cannot complete setup because:"_s, CurrentAppError().Description());
        return;
    }
    if (!SetupStillThisCopys())
        return;
    // Set in memory only; CompleteSetup stores it together with the completion mark.
    m_sysParameters->SetPartyName(ui->txtPartyName->text());
    if (!ConvertPredecessorSettings())
        return;
    if (!CompleteSetup())
        return;

    // The closing work is done explicitly before the form is unloaded. After these two calls the
    // code uses only the local menu pointer and free functions, and no member of the wizard.
    FormUnload();
    UnloadForm(this);
    // A guarded pointer, because the menu may be destroyed while it is being initialised; it then
    // reads as null and is neither unloaded nor shown.
    QPointer<QWidget> menu;
    try {
        menu = LoadForm(u"frmMenu"_s);
        InitialiseLoadedForm(menu);
    } catch (...) {
        // Set-up is complete: the next start goes to the log-on.
        const AppError error = CurrentAppError();
        if (menu)
            UnloadForm(menu);
        TellUserError(error.Description(), error.Source());
        return;
    }
    // Initialising may have unloaded the menu again, so it is shown only if it still exists and is
    // still registered as loaded.
    if (menu && IsFormLoaded(u"frmMenu"_s))
        menu->show();
}

// Several copies may run on one folder: another may have completed the
// set-up, or put OXA back, since this one began. Then nothing is written,
// the predecessor's schedules included, and the box says what happened.
bool frmSetup::SetupStillThisCopys()
{
    QString refusal;
    try {
        // A take-over that waits for set-up is settled only by the copy that
        // holds it, its result read again.
        m_takeOverMet = m_takeOverMet || ApplicationSettings::Instance().V2UpgradeResult() == 2;
        if (m_takeOverMet) {
            // An empty text means that this copy may go on; any other text is the reason shown to
            // the administrator.
            refusal = HoldTakeOverForSetup();
        } else if (!m_completeStoredHere) {
            SysParameters stored;
            stored.SetDataSource(CurrentDatabase);
            stored.Load();
            if (stored.IsSetupComplete())
                refusal = u"Another copy of Quarn has completed the set-up since this one began "
                          "it. This copy has changed nothing: close its set-up (Cancel, then "
                          "Yes) and start Quarn again, which opens Quarn as that copy set it "
                          "up."_s;
        }
    } catch (...) {
        // A check that fails counts as a refusal, so nothing is written while the state is
        // unknown.
        refusal = CurrentAppError().Description();
    }
    if (refusal.isEmpty())
        return true;
    TellUserWarning(u"Cannot complete setup because:"_s, refusal);
    return false;
}

bool frmSetup::CompleteSetup()
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    // Kept so that the catch block can put the result back after MarkPredecessorUpgradeSettled or
    // a later step has failed.
    const std::int16_t upgradeResult = settings.V2UpgradeResult();
    // Tells the catch block whether the completion mark reached the database and has to be taken
    // back.
    bool savedComplete = false;
    try {
        // Unattended runs must not log on with the password the database
        // shipped with; nobody needs to know the new one.
        SchedulerAccount::GiveNewPassword(CurrentDatabase,
                                          settings,
                                          u"Set-up is complete: the unattended-run user "_s
                                              + SchedulerAccount::UserName
                                              + u" has a new password."_s);
        // The mark and the company name set by Finish are stored by the same Apply.
        m_sysParameters->SetIsSetupComplete(true);
        m_sysParameters->Apply();
        savedComplete = true;

        // The choice goes to the settings and at once to the open connection, so the program can
        // carry on without a restart.
        const InstallMode mode =
            ui->optInstalMode_0->isChecked() ? InstallMode::Standalone : InstallMode::Server;
        settings.SetProgramInstallMode(mode);
        CurrentDatabase->SetIsSingleUserConnection(mode == InstallMode::Standalone);
        settings.SetProgramRunningMode(RunningMode::Interactive);
        // The take-over of the predecessor is settled only together with
        // set-up itself: until then its backups and the way back stay.
        const bool settlesUpgrade = MarkPredecessorUpgradeSettled();
        settings.Apply();
        // The backups go only after the settings have been stored. If that storing fails, the
        // catch block runs while they are still there.
        if (settlesUpgrade) {
            DeletePredecessorUpgradeBackups();
            LetGoOfTakeOverLock();
        }
        return true;
    } catch (...) {
        const AppError error = CurrentAppError();
        settings.SetV2UpgradeResult(upgradeResult);
        settings.SetProgramRunningMode(RunningMode::Setup);
        if (savedComplete) {
            // Set-up stays incomplete, so that Finish can be tried again.
            m_completeStoredHere = true;
            try {
                m_sysParameters->SetIsSetupComplete(false);
                m_sysParameters->Apply();
                m_completeStoredHere = false;
            } catch (...) {
                // The warning below is what the administrator needs.
            }
        }
        TellUserWarning(u"Cannot complete setup because:"_s, error.Description());
        return false;
    }
}

bool frmSetup::ConfirmCancelSetup()
{
    // Both questions offer No as the default, so an absent-minded Enter neither stops the set-up
    // nor brings the previous version back.
    if (AskUser(u"Quarn Client cannot be run until the setup has been completed."_s,
                u"Do you want to stop now?"_s,
                MsgBoxStyle::YesNo,
                MsgBoxAnswer::No)
        != MsgBoxAnswer::Yes)
        return false;
    // The second question decides only about the previous version. The answer No, and a return
    // that fails, still end the set-up, because stopping has been confirmed already.
    if (ApplicationSettings::Instance().V2UpgradeResult() != 1
        && AskUser(u"Do you want to return to the previous version?"_s,
                   QString(),
                   MsgBoxStyle::YesNo,
                   MsgBoxAnswer::No)
               == MsgBoxAnswer::Yes) {
        StopOrPauseAtStep("setup-return-chosen");
        try {
            ReinstatePreviousVersion();
        } catch (...) {
            // It has told the user what went wrong.
        }
    }
    return true;
}

void frmSetup::cmdCancel_Click()
{
    if (!ConfirmCancelSetup())
        return;
    FormUnload();
    UnloadForm(this);
}

void frmSetup::reject()
{
    // Esc arrives here and gets the same questions as Cancel. While an exchange runs, Cancel is
    // disabled and Esc does nothing.
    if (ui->cmdCancel->isEnabled())
        cmdCancel_Click();
}

void frmSetup::closeEvent(QCloseEvent *event)
{
    // The close box ends set-up at once, without the questions of Cancel.
    FormUnload();
    event->accept();
}

void frmSetup::FormUnload()
{
    // Finish and Cancel call this before they unload the form, and closeEvent calls it too. The
    // flag is set before the work starts, so a second call on the way finds it set and returns.
    if (m_unloaded)
        return;
    m_unloaded = true;
    // The log is null if InitialiseForm never ran. Otherwise it is disconnected, because it is
    // shared and a later line must not reach a wizard that is closing.
    m_tmrForCapsLocck->stop();
    if (mobjLog)
        disconnect(mobjLog.get(), nullptr, this, nullptr);
    try {
        UnloadHttpComms();
    } catch (...) {
        // Nothing is left to send.
    }
    // Comes last and runs even when closing the communications has failed.
    UnloadMainMenu();
}

} // namespace Quarn

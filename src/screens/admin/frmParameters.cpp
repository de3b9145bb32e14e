/*
 * Runs the administration screen: six tabs over one set of objects read from the current database.
 * InitialiseForm loads those objects and fills the boxes, and opening a tab refills its list. OK
 * goes through SaveSettings, which checks the tabs, reads the boxes and writes enquirers, users
 * and system parameters in one transaction. Blacklist changes, a new service password and the
 * clearing of the communications lock take effect at once, so Cancel does not undo them.
 * FormUnload does the leaving work a single time: it drops the objects, releases the
 * administration lock and shows the main menu, so no handler may use the objects afterwards.
 */
#include "screens/admin/frmParameters.h"

#include "batch/DatabaseRoutines.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/DateText.h"
#include "foundation/FormUtilities.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/PreservePointer.h"
#include "foundation/Utils.h"
#include "foundation/Validation.h"
#include "foundation/basCommonDlg.h"
#include "foundation/basDiskFunctions1.h"
#include "link/LinkLog.h"
#include "link/QuarnChangePassword.h"
#include "link/QuarnEnquirerRequest.h"
#include "link/QuarnParameters.h"
#include "platform/Clock.h"
#include "printing/HelpConstants.h"
#include "records/BlackListedVRM.h"
#include "records/VRMBlackList.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReason.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"
#include "reference/Users.h"
#include "screens/admin/BlacklistEditor.h"
#include "screens/admin/OxaUtils.h"
#include "screens/admin/RecordFiles.h"
#include "screens/admin/TestModeSwitch.h"
#include "screens/control/ControlArrays.h"
#include "screens/control/frmTransmissionStatus.h"
#include "screens/operator/frmMenu.h"
#include "store/CDataBase.h"
#include "store/CommsLock.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"
#include "store/Transaction.h"
#include "ui_frmParameters.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QStyle>
#include <QTimer>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Name of the property by which the caps lock timer is marked as wanted; see sstParameters_Click.
constexpr char TagProperty[] = "tag";
const QString CapsTag = u"CAPS"_s;
const QString LineEnd = u"\r\n"_s;

// One help id for each tab, in tab order. Reading it with value() gives 0 for a tab number outside
// the list.
const QList<qint32> &TabHelpContexts()
{
    static const QList<qint32> ids{HelpContext::AdminDataMaintenance,
                                   HelpContext::AdminQuarnService,
                                   HelpContext::AdminEnquirers,
                                   HelpContext::AdminVehicleBlacklist,
                                   HelpContext::AdminUsers,
                                   HelpContext::AdminQuarnClient};
    return ids;
}

// Runs a handler, showing any failure as a warning with the error's text.
template<class Handler>
void Warned(const QString &prompt, Handler handler)
{
    // A return inside the handler ends only the handler: code after a call of Warned runs whether
    // the handler finished, returned early or failed.
    try {
        handler();
    } catch (...) {
        TellUserWarning(prompt, CurrentAppError().Description());
    }
}

} // namespace

// Builds the window and its connections but reads nothing from the database; InitialiseForm does
// that and must run before the buttons are used, since their handlers rely on the objects it
// creates.
frmParameters::frmParameters(QWidget *owner)
    : QDialog(owner,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)
    , ui(std::make_unique<Ui::frmParameters>())
    , m_tmrForCaps(new QTimer(this))
{
    ui->setupUi(this);
    setObjectName(u"frmParameters"_s);
    // The order of the pages is the order of the tabs.
    m_pages = {ui->fraParams_0,
               ui->fraParams_1,
               ui->fraParams_2,
               ui->fraParams_3,
               ui->fraParams_4,
               ui->fraParams_5};
    NameControlArrays(this);
    // The screen opens at the size its pages need and keeps it while their
    // contents change; the user may make it larger for the lists.
    KeepEnquirerPanelWidth(*this);

    m_tmrForCaps->setObjectName(u"tmrForCaps"_s);
    // Ten checks a second while the timer runs, which is only while the Quarn Service tab is in
    // front.
    m_tmrForCaps->setInterval(100);
    ui->lblCapsLockOn->hide();
    ui->imgCapLockOn->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    ui->imgCapLockOn->hide();
    ui->cmdUnlockComms->hide();
    ui->lblEnquirerName->clear();
    ui->lstBlackList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The duplicate folder's row keeps its place while hidden, so that
    // ticking "Export duplicates to a file" does not resize the window.
    for (QWidget *control : {static_cast<QWidget *>(ui->txtDuplicateFileLocation),
                             static_cast<QWidget *>(ui->lblDuplicateFileLocation),
                             static_cast<QWidget *>(ui->cmdBrowse_2)}) {
        QSizePolicy policy = control->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        control->setSizePolicy(policy);
    }
    // Called by hand to hide or show the row to begin with: the signal is not connected yet, and
    // it would come only on a change of the tick.
    chkDuplicatesToFile_Click();
    WatchCapsLock();

    for (QLineEdit *box : {ui->txtQuarnNewPassword,
                           ui->txtConfirmQuarnPassword,
                           ui->txtPartyName,
                           ui->txtDuplicateDays,
                           ui->TxtBatchSize,
                           ui->txtVQ3Term,
                           ui->txtVQ7Term,
                           ui->txtDEBTerm,
                           ui->txtTransLogTerm})
        InstallSelectTextOnFocus(box);
    for (QLineEdit *box : {ui->txtDuplicateFileLocation, ui->txtEnqFolder_0, ui->txtEnqFolder_1})
        InstallSelectAllOnFocus(box);

    connect(ui->cmdOk, &QPushButton::clicked, this, &frmParameters::cmdOk_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &frmParameters::cmdCancel_Click);
    // The signal carries only the new tab. m_currentTab still holds the one being left, so it is
    // copied before it is overwritten; the handler itself then works from m_currentTab.
    connect(ui->sstParameters, &QTabWidget::currentChanged, this, [this](int tab) {
        const int previousTab = m_currentTab;
        m_currentTab = tab;
        sstParameters_Click(previousTab);
    });
    connect(m_tmrForCaps, &QTimer::timeout, this, &frmParameters::tmrForCaps_Timer);

    connect(ui->cmdMaintenance, &QPushButton::clicked, this, &frmParameters::cmdMaintenance_Click);
    connect(ui->cmdSaveFiles, &QPushButton::clicked, this, &frmParameters::cmdSaveFiles_Click);

    connect(ui->cmdChangePasswordOnServer,
            &QPushButton::clicked,
            this,
            &frmParameters::cmdChangePasswordOnServer_Click);
    connect(ui->cmdUnlockComms, &QPushButton::clicked, this, &frmParameters::cmdUnlockComms_Click);

    // The user's own choices only: filling the panel changes no default.
    connect(ui->cboEnquirer, &QComboBox::activated, this, &frmParameters::cboEnquirer_Click);
    connect(ui->chkIsDefaultEnquirer,
            &QCheckBox::clicked,
            this,
            &frmParameters::chkIsDefaultEnquirer_Click);
    connect(ui->cboReasonForEnquiry,
            &QComboBox::activated,
            this,
            &frmParameters::cboReasonForEnquiry_Click);
    // A folder is stored as it is typed, so that it is in the enquirer
    // whatever the administrator does next.
    connect(ui->txtEnqFolder_0, &QLineEdit::textEdited, this, [this] {
        StoreEnquirerFolder(0, *m_enquirers, *this);
    });
    // textEdited comes from typing and not from setText, so filling the panel for another enquirer
    // stores nothing.
    connect(ui->txtEnqFolder_1, &QLineEdit::textEdited, this, [this] {
        StoreEnquirerFolder(1, *m_enquirers, *this);
    });
    connect(ui->cmdBrowse_0, &QPushButton::clicked, this, [this] { cmdBrowse_Click(0); });
    connect(ui->cmdBrowse_1, &QPushButton::clicked, this, [this] { cmdBrowse_Click(1); });
    // 0 and 1 are the folders of the enquirer shown; 2 is the folder for the duplicates file,
    // which belongs to the system parameters.
    connect(ui->cmdBrowse_2, &QPushButton::clicked, this, [this] { cmdBrowse_Click(2); });
    connect(
        ui->cmdShowDoeCutOff, &QPushButton::clicked, this, &frmParameters::cmdShowDoeCutOff_Click);
    connect(ui->cmdGetEnquirersFromQuarn,
            &QPushButton::clicked,
            this,
            &frmParameters::cmdGetEnquirersFromQuarn_Click);

    connect(ui->cmdAdd2BL, &QPushButton::clicked, this, &frmParameters::cmdAdd2BL_Click);
    connect(ui->cmdEditBL, &QPushButton::clicked, this, &frmParameters::cmdEditBL_Click);
    connect(ui->cmdRemoveBL, &QPushButton::clicked, this, &frmParameters::cmdRemoveBL_Click);
    // A double click does what the Edit button does. The handler looks up the selected line
    // itself, so the clicked item is not passed on.
    connect(ui->lstBlackList, &QListWidget::itemDoubleClicked, this, [this] { cmdEditBL_Click(); });

    connect(ui->cmdAddUser, &QPushButton::clicked, this, &frmParameters::cmdAddUser_Click);
    connect(ui->cmdEditUser, &QPushButton::clicked, this, &frmParameters::cmdEditUser_Click);
    connect(ui->cmdRemoveUser, &QPushButton::clicked, this, &frmParameters::cmdRemoveUser_Click);
    connect(ui->lstUsers, &QListWidget::itemDoubleClicked, this, [this] { cmdEditUser_Click(); });

    // Connected to toggled and not clicked, so that the row also follows a tick set by
    // InitialiseForm.
    connect(ui->chkDuplicatesToFile,
            &QCheckBox::toggled,
            this,
            &frmParameters::chkDuplicatesToFile_Click);
}

// Placed here because the unique_ptr needs the complete Ui::frmParameters to delete it.
frmParameters::~frmParameters() = default;

// Opening and closing ------------------------------------------------------

void frmParameters::InitialiseForm()
{
    // The logged-on user is read again first, so the screen starts from the stored details. There
    // may be no such user.
    if (CurrentUser)
        CurrentUser->Load();

    m_quarnParameters = std::make_shared<QuarnParameters>();
    m_quarnParameters->SetDataSource(CurrentDatabase);
    m_quarnParameters->Load();
    m_sysParameters = std::make_shared<SysParameters>();
    m_sysParameters->SetDataSource(CurrentDatabase);
    m_sysParameters->Load();
    m_enquirers = std::make_shared<Enquirers>();
    m_enquirers->SetDataSource(CurrentDatabase);
    m_enquirers->Load();
    m_blacklist = std::make_shared<VRMBlackList>();
    m_blacklist->SetDataSource(CurrentDatabase);
    m_blacklist->Load();
    // Only joined to the database here; the lock is read by ShowCommsLockState further down.
    m_lock = std::make_shared<CommsLock>();
    m_lock->SetDataSource(CurrentDatabase);
    m_users = std::make_shared<Users>();
    m_users->SetDataSource(CurrentDatabase);
    m_users->Load();

    {
        // With signals on, setting the tab could run the tab handler in the middle of filling the
        // screen. As the handler is silenced, m_currentTab has to be set by hand.
        const QSignalBlocker quiet(ui->sstParameters);
        ui->sstParameters->setCurrentIndex(DataMaintenanceTab);
        m_currentTab = DataMaintenanceTab;
    }
    PopulateDataMaintenance();

    ui->lblQuarnUsername->setText(m_quarnParameters->UserName());
    ui->txtQuarnNewPassword->clear();
    ui->txtConfirmQuarnPassword->clear();
    ui->lblPasswordRule->setText(
        u"Password must be between 8 and 15 characters long and contain at least 1 digit, 1 "
        "capital letter and 1 small letter"_s);
    ShowCommsLockState();
    // Kept for the life of the screen: log entries name this user, and FormUnload releases the
    // administration lock under this name even if CurrentUser has changed. It is empty when nobody
    // is logged on.
    m_openingUser = CurrentUser ? CurrentUser->UserName() : QString();

    const SysParameters &stored = *m_sysParameters;
    ui->txtPartyName->setText(stored.PartyName());
    ui->chkCompactAtStatuo->setChecked(stored.AutoCompactAtStartUp());
    ui->chkDoMainentanceAtStartup->setChecked(stored.AutoMaintenanceAtStartUp());
    ui->txtDuplicateDays->setText(QString::number(stored.DuplicateNumberOfDays()));
    ui->chkDuplicatesToPrint->setChecked(stored.DuplicatesToPrint());
    ui->chkDuplicatesToFile->setChecked(stored.DuplicatesToFile());
    ui->txtDuplicateFileLocation->setText(stored.DuplicateReportPath());
    ui->chkOnlyCurrentDuplicate->setChecked(stored.OnlyReportCurrentDuplicates());
    ui->chkImportVRMThatFail->setChecked(stored.ImportAutoExecuteVQ3Errors());
    ui->chkExcludeQUARNDataInExport->setChecked(stored.LegacyExport());
    ui->ChkTrimAsterisk->setChecked(stored.TrimAsterisk());
    // setChecked sends no signal when the tick already had that value, so the folder row is
    // brought into line here in any case.
    chkDuplicatesToFile_Click();

    const ApplicationSettings &settings = ApplicationSettings::Instance();
    if (settings.BespokeImportFormat()) {
        // The bespoke format gets a line of its own that is selected and cannot be changed.
        // StoreSettings does not read the list in this case but writes a fixed value.
        ui->cboExportFileFormat->addItem(u"Using bespoke format"_s);
        ui->cboExportFileFormat->setCurrentIndex(ui->cboExportFileFormat->count() - 1);
        ui->cboExportFileFormat->setEnabled(false);
    } else {
        const qint16 format = stored.ExportFormat();
        ui->cboExportFileFormat->setCurrentIndex(format == 2 ? 1 : format == 3 ? 2 : 0);
    }
    // A batch size of zero or less is shown as 99, and that is then what a save stores.
    ui->TxtBatchSize->setText(stored.BatchSize() > 0 ? QString::number(stored.BatchSize())
                                                     : u"99"_s);
    // The run mode comes from the settings and not from the stored system parameters. A client
    // installation shows it but cannot change it.
    ui->cboRunMode->setCurrentIndex(settings.RunInTestMode() ? 1 : 0);
    ui->cboRunMode->setEnabled(settings.ProgramInstallMode() != InstallMode::Client);

    setWindowIcon(MainWindowIcon());
    // The banner is taken from the main menu if that is loaded and has one. Without a picture the
    // label is hidden, so it leaves no empty space.
    if (QWidget *menu = FindLoadedForm(u"frmMenu"_s)) {
        const auto *strap = menu->findChild<QLabel *>(u"imgStrap"_s);
        if (strap && !strap->pixmap().isNull())
            ui->imgStrap->setPixmap(strap->pixmap());
    }
    ui->imgStrap->setVisible(!ui->imgStrap->pixmap().isNull());

    SetFormHelpContext(this, HelpContext::AdminDataMaintenance);
}

// Fills the four terms and periods from m_sysParameters as loaded, so anything typed into these
// controls is replaced.
void frmParameters::PopulateDataMaintenance()
{
    const SysParameters &stored = *m_sysParameters;
    ui->txtVQ3Term->setText(QString::number(stored.VQ3MaintenanceTerm()));
    ui->txtVQ7Term->setText(QString::number(stored.VQ7MaintenanceTerm()));
    ui->txtDEBTerm->setText(QString::number(stored.DEBMaintenanceTerm()));
    ui->txtTransLogTerm->setText(QString::number(stored.TransLogMaintenanceTerm()));
    // The third line of the first list serves as the default period for all four lists, so the
    // lines of that list must keep their order.
    const QString month = ui->cboVQ3Period->itemText(2);
    SetPeriodCombo(ui->cboVQ3Period, stored.VQ3MaintenancePeriod(), month);
    SetPeriodCombo(ui->cboVQ7Period, stored.VQ7MaintenancePeriod(), month);
    SetPeriodCombo(ui->cboDEBPeriod, stored.DEBMaintenancePeriod(), month);
    SetPeriodCombo(ui->cboTransLogPeriod, stored.TransLogMaintenancePeriod(), month);
    ui->chkDoMainentanceAtStartup->setChecked(stored.AutoMaintenanceAtStartUp());
}

// The stored text is matched without regard to letter case. An empty or unknown period falls back
// to the default; if the list lacks the default too, findText gives -1 and nothing is selected.
void frmParameters::SetPeriodCombo(QComboBox *list,
                                   const QString &storedPeriod,
                                   const QString &defaultPeriod)
{
    const QString period = storedPeriod.isEmpty() ? defaultPeriod : storedPeriod;
    const int line = list->findText(period, Qt::MatchFixedString);
    list->setCurrentIndex(line >= 0 ? line : list->findText(defaultPeriod));
}

// A refused or failed save returns false and leaves the screen open with its entries.
void frmParameters::cmdOk_Click()
{
    if (SaveSettings())
        CloseScreen();
}

void frmParameters::cmdCancel_Click()
{
    if (ConfirmCancel())
        CloseScreen();
}

// Esc takes the path of the Cancel button, so the same question is asked.
void frmParameters::reject()
{
    cmdCancel_Click();
}

void frmParameters::closeEvent(QCloseEvent *event)
{
    // Once FormUnload has run, the close comes from the program's own unloading, and asking again
    // would put the question to a user who has already left.
    if (!m_unloaded && !ConfirmCancel()) {
        event->ignore();
        return;
    }
    FormUnload();
    QDialog::closeEvent(event);
}

void frmParameters::CloseScreen()
{
    // Comes before UnloadForm because it sets m_unloaded, which keeps closeEvent from asking while
    // the form is being unloaded.
    FormUnload();
    UnloadForm(this);
}

// Both CloseScreen and closeEvent call this, and one may lead to the other. The flag is set before
// any work starts, so a second call returns at once.
void frmParameters::FormUnload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // From here on the objects are null; the timer is stopped as well, so it does not tick on a
    // screen that is finished.
    m_sysParameters.reset();
    m_quarnParameters.reset();
    m_enquirers.reset();
    m_blacklist.reset();
    m_lock.reset();
    m_users.reset();
    m_tmrForCaps->stop();
    try {
        if (CurrentUser)
            CurrentUser->Load();
    } catch (...) {
        // The user's rights are read again at the next log-on.
    }
    // The release is checked by reading the lock back. It counts as still held only if both user
    // and computer match this session, so a lock that someone else has taken in the meantime gives
    // no warning. A failure to release or to read does count as held, because the state is then
    // unknown.
    bool stillHeld = false;
    try {
        CommsLock lock;
        lock.ReleaseAdminLock(m_openingUser, CurrentDatabase);
        CommsLock check;
        check.SetDataSource(CurrentDatabase);
        check.Load(CommsLockType::Administration);
        stillHeld = !m_openingUser.isEmpty()
                    && check.LockedBy().compare(m_openingUser, Qt::CaseInsensitive) == 0
                    && check.ComputerName().compare(ComputerName(), Qt::CaseInsensitive) == 0;
    } catch (...) {
        stillHeld = true;
    }
    if (stillHeld)
        TellUserWarning(u"Unable to clear the Admin Lock when leaving Admin Functions."_s);
    // Reached even when the lock could not be released, so the user is not left without a window.
    ShowMainMenu();
}

// Runs after m_currentTab has been updated. The previous tab is not needed, because the caps lock
// timer is stopped for each change and started again only for the Quarn Service tab.
void frmParameters::sstParameters_Click(int /*previousTab*/)
{
    const int tab = m_currentTab;
    SetHelpContextId(ui->cmdHelp, TabHelpContexts().value(tab));
    m_tmrForCaps->setProperty(TagProperty, QString());
    m_tmrForCaps->stop();
    try {
        switch (tab) {
        case QuarnServiceTab:
            m_tmrForCaps->setProperty(TagProperty, CapsTag);
            m_tmrForCaps->start();
            break;
        case UsersTab:
            // The list is rebuilt at each opening of the tab, so it shows changes made to the
            // shared objects from other tabs. The enquirers and the blacklist work in the same
            // way.
            FillUserList(*m_users, *this);
            break;
        case EnquirersTab:
            FillEnquirerCombo(*m_enquirers, *this, ui->frmEnqFolders);
            break;
        case VehicleBlacklistTab:
            FillBlacklist();
            break;
        // The remaining two tabs were filled by InitialiseForm. Filling them again here would wipe
        // out what has been typed and not yet saved.
        default:
            break;
        }
    } catch (...) {
        // The ampersand in a tab title marks its shortcut key and would look out of place in a
        // message.
        TellUserWarning(u"Unable to show the "_s + ui->sstParameters->tabText(tab).remove(u'&')
                            + u" tab because:"_s,
                        CurrentAppError().Description());
    }
}

void frmParameters::tmrForCaps_Timer()
{
    // A tick that is delivered after the tab was left finds the mark gone and does nothing.
    if (m_tmrForCaps->property(TagProperty).toString() != CapsTag)
        return;
    ShowCapsLockNotice(ui->lblCapsLockOn, ui->imgCapLockOn);
}

// Data Maintenance tab -----------------------------------------------------

RetentionEntries frmParameters::RetentionOnScreen() const
{
    // The order must follow RetentionCategory, since cmdMaintenance_Click picks entries out by the
    // number of their category.
    return {RetentionEntry{ui->txtVQ3Term->text(), ui->cboVQ3Period->currentText()},
            RetentionEntry{ui->txtVQ7Term->text(), ui->cboVQ7Period->currentText()},
            RetentionEntry{ui->txtDEBTerm->text(), ui->cboDEBPeriod->currentText()},
            RetentionEntry{ui->txtTransLogTerm->text(), ui->cboTransLogPeriod->currentText()}};
}

// Works in two steps: an entry that is not acceptable is refused outright, while a short retention
// period only raises a question that the administrator may answer with Yes. Used by the
// maintenance button and by the save alike.
bool frmParameters::ValidateMaintenancePeriods()
{
    const RetentionEntries entries = RetentionOnScreen();
    RetentionCategory first = RetentionCategory::Enquiries;
    const QString message = MaintenancePeriodsMessage(entries, &first);
    if (!message.isEmpty()) {
        // The tab is brought to the front before the focus is set, because a box on a hidden page
        // cannot show the focus.
        ui->sstParameters->setCurrentIndex(DataMaintenanceTab);
        const QList<QLineEdit *> terms{
            ui->txtVQ3Term, ui->txtVQ7Term, ui->txtDEBTerm, ui->txtTransLogTerm};
        // The list has to keep the order of RetentionCategory, as the number of the first bad
        // category selects the box.
        terms.at(static_cast<int>(first))->setFocus();
        TellUserWarning(message);
        return false;
    }
    const QString notice = ThreeMonthNotice(entries);
    if (notice.isEmpty())
        return true;
    // No is the default, so pressing Enter does not accept the short periods.
    return AskUser(u"You are obliged to keep the TORV data for 3 months"_s + notice
                       + u"\r\rDo you want to use these maintenance period values anyway?"_s,
                   QString(),
                   MsgBoxStyle::YesNo,
                   MsgBoxAnswer::No)
           == MsgBoxAnswer::Yes;
}

// Works from the values on the screen, saved or not. The run itself does not store them as
// settings; that is left to OK.
void frmParameters::cmdMaintenance_Click()
{
    Warned(u"Error doing mainenance"_s, [this] {
        if (!ValidateMaintenancePeriods())
            return;
        const RetentionEntries entries = RetentionOnScreen();
        auto onScreen = [&entries](RetentionCategory category) {
            // The terms have passed ValidateMaintenancePeriods just before, so converting them to
            // numbers here works on checked text.
            const RetentionEntry &entry = entries.at(static_cast<std::size_t>(category));
            return RetentionTerm{entry.Period, QVariant(WholeNumberOf(entry.Term))};
        };
        MaintenanceRetention retention;
        retention.Enquiries = onScreen(RetentionCategory::Enquiries);
        retention.Responses = onScreen(RetentionCategory::Responses);
        retention.Statements = onScreen(RetentionCategory::Statements);
        std::shared_ptr<LogLines> run;
        bool succeeded = false;
        {
            // The block ends before any message is shown, so the hourglass is gone by the time the
            // user has to answer.
            PreservePointer pointer;
            pointer.SetHourGlass(this);
            succeeded = RunTableMaintenance(retention, run, false);
        }
        if (succeeded) {
            TellUser(u"Table maintenance completed successfully"_s);
            return;
        }
        // Without a log there are no counts to tell and nothing to show.
        if (!run)
            return;
        TellUser(QString::number(run->AllErrorsCount()) + u" errors and "_s
                     + QString::number(run->WarningCount())
                     + u" warnings occurred during table maintenance"_s,
                 QString(),
                 MsgBoxStyle::Information);
        ShowTransmissionLog(run, this);
    });
}

// Writes up to three files, one for each kind of record, and asks for a folder for each. A kind
// without lines is passed over without a question. Cancelling a folder ends the loop, yet files
// already written are still listed in the summary. A failure shows the warning in place of that
// summary.
void frmParameters::cmdSaveFiles_Click()
{
    QString summary;
    LogLines log;
    bool logging = false;
    try {
        for (const RecordFileType type :
             {RecordFileType::Enquiries, RecordFileType::Responses, RecordFileType::Statements}) {
            // The records are loaded before the folder is asked for, so nobody has to choose a
            // place for a file that would be empty.
            RecordFileContent content;
            {
                PreservePointer pointer;
                pointer.SetHourGlass(this);
                content = LoadRecordFileContent(type);
            }
            if (content.Lines.isEmpty())
                continue;
            const QString folder =
                BrowseForFolderOfWindow(windowTitle(), RecordFileFolderPrompt(type), QString());
            if (folder.isEmpty())
                break;
            const QString fileName = RecordFileName(type, Clock::Now());
            const QString path = AddTrailingBackslash(folder) + fileName;

            const QString code = RecordFileProcessCode(type);
            log.SetDataSource(CurrentDatabase);
            log.BeginLogging(code, ProcessDescription(code), m_openingUser);
            // The flag is true only between BeginLogging and the step before EndLogging. The catch
            // block uses it to decide whether an open log must be given the error and closed; when
            // closing is itself what failed, it is not tried a second time.
            logging = true;
            log.AddToLog(LogLines::InformationLevel, u"Exporting to "_s + path);
            WriteRecordFile(path, RecordFileTitle(type, Clock::Today()), content);
            AppendWithSeparator(summary, RecordFileSummary(type) + path, LineEnd);
            logging = false;
            log.EndLogging();
        }
    } catch (...) {
        const AppError error = CurrentAppError();
        if (logging) {
            try {
                log.AddToLog(LogLines::ErrorLevel, error.Description());
                log.EndLogging();
            } catch (...) {
                // The warning below is what the administrator needs.
            }
        }
        TellUserWarning(u"Unable to save data files because:"_s, error.Description());
        return;
    }
    if (!summary.isEmpty())
        TellUser(summary, QString(), MsgBoxStyle::Information);
}

// Quarn Service tab ----------------------------------------------------------

void frmParameters::ShowCommsLockState()
{
    // Reads the lock again at each call, so the label shows the present holder. An empty holder
    // name means that there is no lock.
    m_lock->Load(CommsLockType::Communications);
    if (!m_lock->LockedBy().isEmpty()) {
        ui->lblCommsLockInfo->setText(
            u"Comms have been locked by "_s + m_lock->LockedBy() + u" since "_s
            + FormatDateText(m_lock->LockedOn().toDateTime(), u"dd mmm yyyy hh:nn:ss"_s));
        ui->cmdUnlockComms->show();
    } else {
        ui->lblCommsLockInfo->setText(u"Communications are not locked"_s);
        ui->cmdUnlockComms->hide();
    }
    // Drawn at once instead of waiting for the next turn of the event loop.
    ui->lblCommsLockInfo->repaint();
    ui->cmdUnlockComms->repaint();
}

// Checks the password rule first, then the confirmation, then asks for consent; the server is
// contacted only after all three. Each refusal puts the focus back in the new password box.
void frmParameters::cmdChangePasswordOnServer_Click()
{
    Warned(u"Unable to change the password because:"_s, [this] {
        const QString newPassword = ui->txtQuarnNewPassword->text();
        const QString confirmed = ui->txtConfirmQuarnPassword->text();
        const QString refusal = ValidateQuarnPassword(newPassword);
        if (!refusal.isEmpty()) {
            TellUserWarning(refusal);
            ui->txtQuarnNewPassword->setFocus();
            return;
        }
        if (newPassword != confirmed) {
            TellUser(u"The new password and confirmed passwords do not match"_s,
                     QString(),
                     MsgBoxStyle::Information);
            ui->txtQuarnNewPassword->setFocus();
            return;
        }
        if (AskUser(u"Are you sure you want to change the password on the QUARN service?"_s,
                    QString(),
                    MsgBoxStyle::YesNo,
                    MsgBoxAnswer::No)
            != MsgBoxAnswer::Yes)
            return;
        // Shared because the same log is written by the run and may then be handed to the log
        // window.
        auto log = std::make_shared<LogLines>();
        log->SetDataSource(CurrentDatabase);
        const PasswordChangeResult result = RunQuarnNewPassword(*log, newPassword, confirmed);
        // Used by the two outcomes where the log explains more than the message does. No is the
        // default, so Enter skips the log.
        auto offerLog = [this, &log](const QString &prompt) {
            if (AskUser(
                    prompt, u"Do you want to view the log?"_s, MsgBoxStyle::YesNo, MsgBoxAnswer::No)
                == MsgBoxAnswer::Yes)
                ShowTransmissionLog(log, this);
        };
        // The parameters are read again in each case where the stored password may have changed.
        // After NotChanged nothing is read and the boxes keep their text, so that the same
        // password can be tried again.
        switch (result) {
        case PasswordChangeResult::Changed:
            m_quarnParameters->Load();
            ui->txtQuarnNewPassword->clear();
            ui->txtConfirmQuarnPassword->clear();
            TellUser(u"Password successfully changed on the server."_s,
                     QString(),
                     MsgBoxStyle::Information);
            break;
        case PasswordChangeResult::ChangedAtServerOnly:
            m_quarnParameters->Load();
            ui->txtQuarnNewPassword->clear();
            ui->txtConfirmQuarnPassword->clear();
            offerLog(u"Password change was successful but there were errors."_s);
            break;
        case PasswordChangeResult::NotChanged:
            offerLog(u"Password change was unsuccessful."_s);
            break;
        case PasswordChangeResult::OutcomeUnknown:
            // The administrator has been told; the new password is kept
            // beside the old one until the service takes one of them.
            m_quarnParameters->Load();
            ui->txtQuarnNewPassword->clear();
            ui->txtConfirmQuarnPassword->clear();
            break;
        }
    });
}

// Clears the lock whoever holds it, then records who did so.
void frmParameters::cmdUnlockComms_Click()
{
    Warned(u"Could not clear the communication lock because"_s, [this] {
        // Read again just before clearing, and copied into local values, because the log entry
        // below must name the holder as it was and not the state after clearing.
        m_lock->Load(CommsLockType::Communications);
        const QString holder = m_lock->LockedBy();
        const QString holderComputer = m_lock->ComputerName();
        const QVariant since = m_lock->LockedOn();
        m_lock->ForceClearLock(CommsLockType::Communications);
        // Who cleared a lock, and where from, shows in the log beside the
        // runs that held it.
        LogLines log;
        log.SetDataSource(CurrentDatabase);
        const QString code = u"CLRLCK"_s;
        log.BeginLogging(code, ProcessDescription(code), m_openingUser);
        log.AddToLog(LogLines::WarningLevel,
                     u"Communications lock of "_s + holder + u" on "_s + holderComputer
                         + u" since "_s
                         + FormatDateText(since.toDateTime(), u"dd mmm yyyy hh:nn:ss"_s)
                         + u" cleared by "_s + m_openingUser + u" on "_s + ComputerName());
        log.EndLogging();
        // Brings the label and the button into line with the cleared lock, or with a new one taken
        // in the meantime.
        ShowCommsLockState();
    });
}

// Enquirers tab ------------------------------------------------------------

void frmParameters::cboEnquirer_Click()
{
    Warned(u"Unable to show the enquirer because:"_s, [this] {
        ShowEnquirerDetails(
            ui->cboEnquirer->currentIndex() + 1, *m_enquirers, *this, ui->frmEnqFolders);
    });
}

void frmParameters::chkIsDefaultEnquirer_Click()
{
    ChooseDefaultEnquirer(*m_enquirers, *this);
}

void frmParameters::cboReasonForEnquiry_Click()
{
    ChooseDefaultReason(*m_enquirers, *this);
}

// The duplicates folder only goes into its box and is stored by OK. The folders of an enquirer are
// put into the enquirer object straight away.
void frmParameters::cmdBrowse_Click(int index)
{
    if (index == 2) {
        const QString folder = BrowseForFolderOfWindow(
            windowTitle(), u"Duplicate VRM File"_s, ui->txtDuplicateFileLocation->text());
        if (!folder.isEmpty())
            ui->txtDuplicateFileLocation->setText(folder);
        return;
    }
    BrowseAndStoreEnquirerFolder(index, *m_enquirers, *this);
}

void frmParameters::cmdShowDoeCutOff_Click()
{
    Warned(u"Unable to get Date Of Event cut-offs"_s, [this] {
        const auto enquirer = ShownEnquirer(*m_enquirers, *this);
        // With no enquirer shown there is nothing to list, and the button does nothing.
        if (!enquirer)
            return;
        QList<ReasonLimit> limits;
        for (const auto &reason : *enquirer->EnquiryReasons())
            limits.append({reason->DescriptionWithCode(), reason->DateOfEventCutOff()});
        // The limits are worked out against today's date, so the text shown can differ from one
        // day to the next.
        TellUser(DateOfEventLimitsText(enquirer->Name(), limits, Clock::Today()),
                 QString(),
                 MsgBoxStyle::Information);
    });
}

// Downloads the enquirers, then brings the screen's own objects up to date with the database. Its
// last steps store the repaired defaults at once, so Cancel does not take them back.
void frmParameters::cmdGetEnquirersFromQuarn_Click()
{
    Warned(u"Unable to get enquirers from server: "_s, [this] {
        if (AskUser(u"This will merge existing Enquirer data."_s,
                    u"Are you sure?"_s,
                    MsgBoxStyle::YesNo,
                    MsgBoxAnswer::No)
            != MsgBoxAnswer::Yes)
            return;
        auto log = std::make_shared<LogLines>();
        log->SetDataSource(CurrentDatabase);
        bool downloaded = false;
        {
            // The block limits the hourglass to the download, ahead of the messages and the log
            // window.
            PreservePointer pointer;
            pointer.SetHourGlass(this);
            downloaded = RunQuarnEnquirerRequest(*log);
        }
        if (!downloaded) {
            TellUserWarning(QString::number(log->AllErrorsCount()) + u" errors and "_s
                                + QString::number(log->WarningCount())
                                + u" warnings occurred while obtaining parameters"_s,
                            LoggedErrors(*log));
            ShowTransmissionLog(log, this);
            return;
        }
        // The order matters: the enquirers are read with the downloaded data, their defaults are
        // repaired, the repair is stored, and only then is the panel filled from the result. The
        // users are read again as well, so they too stand as stored.
        m_enquirers->Load();
        RepairEnquirerDefaults(*m_enquirers);
        m_enquirers->Apply();
        FillEnquirerCombo(*m_enquirers, *this, ui->frmEnqFolders);
        m_users->Load();
        TellUser(u"Parameters obtained successfully"_s);
    });
}

// Vehicle Blacklist tab ----------------------------------------------------

void frmParameters::FillBlacklist()
{
    // Entries marked as deleted are left out. The first line is selected afterwards, so Edit and
    // Remove have an entry to work on; this also means that the former selection is lost at each
    // refill.
    ui->lstBlackList->clear();
    for (const auto &entry : *m_blacklist) {
        if (!entry->IsDeleted())
            AddBlacklistLine(*entry);
    }
    if (ui->lstBlackList->count() > 0)
        ui->lstBlackList->setCurrentRow(0);
}

void frmParameters::AddBlacklistLine(const BlackListedVRM &entry)
{
    auto *item = new QListWidgetItem(BlacklistLine(entry.VRM(), entry.Reason()), ui->lstBlackList);
    // The entry is found again by its mark, kept apart from the line's text.
    item->setData(Qt::UserRole, entry.VRM());
}

std::shared_ptr<BlackListedVRM> frmParameters::SelectedBlacklistedVRM() const
{
    const QListWidgetItem *item = ui->lstBlackList->currentItem();
    // The current line can be without a selection, so both are tested. The result is also null if
    // the collection no longer holds the entry, and callers treat that as nothing selected.
    if (!item || !item->isSelected())
        return nullptr;
    return m_blacklist->Find(item->data(Qt::UserRole).toString());
}

// The entry joins the collection and the visible list only after the editor has accepted it and it
// has proved not to be a duplicate. The line is added after Apply, so the list does not show an
// entry whose storing failed.
void frmParameters::cmdAdd2BL_Click()
{
    std::shared_ptr<BlackListedVRM> entry;
    try {
        entry = std::make_shared<BlackListedVRM>();
        entry->SetDataSource(CurrentDatabase);
        // Who and when are filled in before EndSetDefaultsEdit, while the entry is still being
        // given its defaults. The opening user's name stands in when there is no current user.
        entry->SetBlacklistedBy(CurrentUser ? CurrentUser->UserName() : m_openingUser);
        entry->SetBlacklistedOn(Clock::Now());
        entry->EndSetDefaultsEdit();
        EditBlacklistedVRM(this, *entry, false, false);
        // The editor was left without accepting, so the new entry is simply dropped.
        if (!entry->BeenApplied())
            return;
        if (m_blacklist->Exists(entry->VRM())) {
            TellUser(
                u"This VRM is already in the blacklist"_s, QString(), MsgBoxStyle::Information);
            return;
        }
        m_blacklist->Add(entry);
        m_blacklist->Apply();
        AddBlacklistLine(*entry);
    } catch (...) {
        const AppError error = CurrentAppError();
        // An entry that was not stored does not stay in the list for a later
        // save to try again.
        if (entry && entry->IsNew() && m_blacklist->Find(entry->VRM()) == entry)
            m_blacklist->Remove(entry->VRM());
        TellUserWarning(u"Error adding to blacklist:"_s, error.Description());
    }
}

// The editor works on the object in the collection, not on a copy. The whole list is rebuilt after
// Apply because the edited VRM serves as the mark by which its line is found.
void frmParameters::cmdEditBL_Click()
{
    try {
        const auto entry = SelectedBlacklistedVRM();
        if (!entry)
            return;
        EditBlacklistedVRM(this, *entry, false, false);
        if (!entry->BeenApplied())
            return;
        m_blacklist->Apply();
        FillBlacklist();
    } catch (...) {
        TellBlacklistFailure(u"Unable to update the blacklist because:"_s);
    }
}

// Called while a failed change of the blacklist is being handled: the list
// is read again as stored, so that what it shows is what a save would keep.
void frmParameters::TellBlacklistFailure(const QString &prompt)
{
    // Copied first, because a failure while reading again would otherwise take the place of the
    // error to be told. If both fail, the user gets two warnings.
    const AppError error = CurrentAppError();
    Warned(prompt, [this] {
        m_blacklist->Load();
        FillBlacklist();
    });
    TellUserWarning(prompt, error.Description());
}

void frmParameters::cmdRemoveBL_Click()
{
    try {
        const auto entry = SelectedBlacklistedVRM();
        if (!entry)
            return;
        if (AskUser(u"Delete "_s + entry->VRM() + u" from the blacklist?"_s,
                    QString(),
                    MsgBoxStyle::YesNo,
                    MsgBoxAnswer::No)
            != MsgBoxAnswer::Yes)
            return;
        // Marking does not take the entry out of the collection by itself; Apply stores the
        // deletion, and FillBlacklist passes over entries that still carry the mark.
        entry->SetIsDeleted(true);
        m_blacklist->Apply();
        FillBlacklist();
    } catch (...) {
        TellBlacklistFailure(u"Unable to delete from blacklist because:"_s);
    }
}

// Users tab ----------------------------------------------------------------

void frmParameters::cmdAddUser_Click()
{
    // The enquirers go as a shared pointer, the form in which frmEditUser::SetEnquirers takes
    // them.
    AddUserWithForm(m_enquirers, *m_users, *this);
}

void frmParameters::cmdEditUser_Click()
{
    EditUserWithForm(m_enquirers, *m_users, *this);
}

void frmParameters::cmdRemoveUser_Click()
{
    DeleteUserChecked(*m_users, *this);
}

// Quarn Client tab and the save --------------------------------------------

void frmParameters::chkDuplicatesToFile_Click()
{
    // Besides the layout this decides a check: ValidateClientSettings has the folder examined only
    // while its box is not hidden.
    const bool shown = ui->chkDuplicatesToFile->isChecked();
    ui->txtDuplicateFileLocation->setVisible(shown);
    ui->lblDuplicateFileLocation->setVisible(shown);
    ui->cmdBrowse_2->setVisible(shown);
}

// Collects the texts, lets ClientSettingsMessage judge them, and then leads the user to the first
// box refused. An empty message means that all entries are accepted.
bool frmParameters::ValidateClientSettings()
{
    ClientSettingsEntries entries;
    entries.PartyName = ui->txtPartyName->text();
    entries.DuplicateDays = ui->txtDuplicateDays->text();
    // isHidden tells whether the box itself was hidden. isVisible would also be false whenever
    // another tab is in front, and a save started from there would miss the folder check.
    entries.DuplicateFolderShown = !ui->txtDuplicateFileLocation->isHidden();
    entries.DuplicateFolder = ui->txtDuplicateFileLocation->text();
    entries.BatchSize = ui->TxtBatchSize->text();
    const QString message = ClientSettingsMessage(entries);
    // Put back before the result is looked at, so the box shows the number of days as it stands
    // after the check, accepted or not.
    ui->txtDuplicateDays->setText(entries.DuplicateDays);
    if (message.isEmpty())
        return true;
    using Entry = ClientSettingsEntries::Entry;
    switch (entries.FirstRefused) {
    case Entry::DuplicateDays:
        ShowRefused(QuarnClientTab, ui->txtDuplicateDays);
        break;
    case Entry::DuplicateFolder:
        ShowRefused(QuarnClientTab, ui->txtDuplicateFileLocation);
        break;
    case Entry::BatchSize:
        ShowRefused(QuarnClientTab, ui->TxtBatchSize);
        break;
    default:
        ShowRefused(QuarnClientTab, ui->txtPartyName);
        break;
    }
    // Told after the tab and focus have moved, so the message appears over the box that it is
    // about.
    TellUserWarning(message);
    return false;
}

void frmParameters::ShowRefused(int tab, QWidget *control)
{
    // The user sees the refused value where it is entered, whichever tab the
    // save was started from.
    ui->sstParameters->setCurrentIndex(tab);
    // Comes after the change of tab, since the control has to be on the page in front to take the
    // keyboard.
    control->setFocus();
}

// Each failing case brings its own tab to the front before it returns false. The tabs without a
// case have nothing to check and pass.
bool frmParameters::RunTabCheck(int tab)
{
    switch (tab) {
    case DataMaintenanceTab:
        return ValidateMaintenancePeriods();
    case EnquirersTab:
        if (CheckEnquirerSettings(*m_enquirers))
            return true;
        // The enquirer's controls that the panel shows once filled: with one
        // enquirer its name stands in place of the list and the default tick.
        ui->sstParameters->setCurrentIndex(EnquirersTab);
        // Takes the first control that can be used. isVisibleTo asks about visibility within the
        // panel alone, so with a hidden list and tick the focus goes on to the reason list.
        for (QWidget *control : {static_cast<QWidget *>(ui->cboEnquirer),
                                 static_cast<QWidget *>(ui->chkIsDefaultEnquirer),
                                 static_cast<QWidget *>(ui->cboReasonForEnquiry),
                                 static_cast<QWidget *>(ui->txtEnqFolder_0)}) {
            if (control->isVisibleTo(ui->fraParams_2) && control->isEnabled()) {
                ShowRefused(EnquirersTab, control);
                break;
            }
        }
        return false;
    case UsersTab:
        if (CheckAdminCoversAllEnquirers(*m_users, *m_enquirers))
            return true;
        ShowRefused(UsersTab, ui->lstUsers);
        return false;
    case QuarnClientTab:
        return ValidateClientSettings();
    default:
        return true;
    }
}

// Only fills the object in memory; SaveSettings writes it with Apply. A number that cannot be read
// raises an error part of the way through, with the database still untouched.
void frmParameters::StoreSettings()
{
    SysParameters &parameters = *m_sysParameters;
    parameters.SetVQ3MaintenanceTerm(WholeNumberOf(ui->txtVQ3Term->text()));
    parameters.SetVQ7MaintenanceTerm(WholeNumberOf(ui->txtVQ7Term->text()));
    parameters.SetDEBMaintenanceTerm(WholeNumberOf(ui->txtDEBTerm->text()));
    parameters.SetTransLogMaintenanceTerm(WholeNumberOf(ui->txtTransLogTerm->text()));
    parameters.SetVQ3MaintenancePeriod(ui->cboVQ3Period->currentText());
    parameters.SetVQ7MaintenancePeriod(ui->cboVQ7Period->currentText());
    parameters.SetDEBMaintenancePeriod(ui->cboDEBPeriod->currentText());
    parameters.SetTransLogMaintenancePeriod(ui->cboTransLogPeriod->currentText());
    parameters.SetPartyName(ui->txtPartyName->text());
    parameters.SetAutoCompactAtStartUp(ui->chkCompactAtStatuo->isChecked());
    parameters.SetAutoMaintenanceAtStartUp(ui->chkDoMainentanceAtStartup->isChecked());
    parameters.SetDuplicateNumberOfDays(WholeNumberOf(ui->txtDuplicateDays->text()));
    parameters.SetDuplicatesToPrint(ui->chkDuplicatesToPrint->isChecked());
    parameters.SetDuplicatesToFile(ui->chkDuplicatesToFile->isChecked());
    parameters.SetOnlyReportCurrentDuplicates(ui->chkOnlyCurrentDuplicate->isChecked());
    // Unticking the export clears the stored folder, even though the hidden box still holds its
    // text.
    parameters.SetDuplicateReportPath(
        ui->chkDuplicatesToFile->isChecked() ? ui->txtDuplicateFileLocation->text() : QString());
    parameters.SetImportAutoExecuteVQ3Errors(ui->chkImportVRMThatFail->isChecked());
    parameters.SetLegacyExport(ui->chkExcludeQUARNDataInExport->isChecked());
    parameters.SetExportFormat(
        ApplicationSettings::Instance().BespokeImportFormat()
            ? qint16{4}
            : static_cast<qint16>(ui->cboExportFileFormat->currentIndex() + 1));
    // Decided by the text of the line, not its position, so the wording in the list must stay
    // "YES".
    parameters.SetRunningInTestMode(ui->cboRunMode->currentText() == u"YES"_s);
    parameters.SetBatchSize(WholeNumberOf(ui->TxtBatchSize->text()));
    parameters.SetTrimAsterisk(ui->ChkTrimAsterisk->isChecked());
}

// Returns true only when everything is stored and the screen may close. The order is: repair the
// lists if needed, check the tabs, read the boxes, write in one transaction, then deal with the
// test mode.
bool frmParameters::SaveSettings()
{
    // Tells the catch block whether the failure came while objects were being written. A failed
    // check, an unreadable number or a transaction that could not begin leaves it false, and the
    // lists then keep their unsaved changes.
    bool writing = false;
    try {
        // An earlier save failed and the lists could not be read afterwards. If they still cannot
        // be read, this raises an error and nothing is written.
        if (m_listsToReadAgain)
            ReadListsAgain();
        // The order of the checks depends on the tab in front; the first tab that fails ends the
        // save and the later ones are not examined.
        for (const int tab : SaveCheckOrder(m_currentTab, TabCount)) {
            if (!RunTabCheck(tab))
                return false;
        }
        // The boxes are read before anything is written: a number that
        // cannot be read fails the save while the enquirers and users still
        // hold their changes for the next try.
        StoreSettings();
        {
            // A transaction that could not begin wrote nothing.
            Transaction transaction(*CurrentDatabase);
            writing = true;
            m_enquirers->Apply();
            m_users->Apply();
            m_sysParameters->Apply();
            transaction.Commit();
            // Cleared after the commit, so a failure in the steps below does not throw away lists
            // that were stored properly.
            writing = false;
        }
        ApplicationSettings &settings = ApplicationSettings::Instance();
        const bool storedTestMode = m_sysParameters->RunningInTestMode();
        // Applies only when the test mode goes from on to off on an installation that is not a
        // client. With the stored value false and the setting true, LeaveTestMode runs; turning
        // the mode on, or leaving it as it was, goes straight to the setting.
        if (!storedTestMode && settings.RunInTestMode()
            && settings.ProgramInstallMode() != InstallMode::Client) {
            // A program that is ending leaves the screen as it stands.
            if (LeaveTestMode())
                return false;
        }
        // Set last, because the condition above still needs the former value.
        settings.SetRunInTestMode(storedTestMode);
        return true;
    } catch (...) {
        // Copied before the rollback and the reading, so the warning tells the error that stopped
        // the save.
        const AppError error = CurrentAppError();
        if (CurrentDatabase)
            CurrentDatabase->RollbackAll();
        TellUserWarning(u"Unable to save settings because:"_s, error.Description());
        if (writing)
            ReloadAfterFailedSave();
        return false;
    }
}

void frmParameters::ReloadAfterFailedSave()
{
    // The enquirers and users written before the failure take themselves
    // for saved, though the database has rolled their rows back: they are
    // read again as stored, so that the screen shows what is kept and a
    // later save writes over rows that exist.
    // A read that fails is no answer: the lists are read again before the
    // next save rather than taken for what is stored.
    m_listsToReadAgain = true;
    Warned(u"Unable to read the enquirers and users again because:"_s,
           [this] { ReadListsAgain(); });
}

void frmParameters::ReadListsAgain()
{
    m_enquirers->Load();
    m_users->Load();
    // Lowered only when both loads have succeeded; an error in either one leaves before this line.
    // Just the list in front is filled again, since the other tabs fill theirs when they are
    // opened.
    m_listsToReadAgain = false;
    if (m_currentTab == EnquirersTab)
        FillEnquirerCombo(*m_enquirers, *this, ui->frmEnqFolders);
    else if (m_currentTab == UsersTab)
        FillUserList(*m_users, *this);
}

} // namespace Quarn

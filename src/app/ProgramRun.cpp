#include "app/ProgramRun.h"

#include "app/ConsoleMessagePresenter.h"
#include "app/ScriptedInput.h"
#include "app/UnattendedStart.h"
#include "batch/DatabaseRoutines.h"
#include "batch/DebitStatementExport.h"
#include "batch/EnquiryImportRun.h"
#include "batch/VQ7Export.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/FormRegistry.h"
#include "foundation/GlobalDeclarations.h"
#include "foundation/TextLogFile.h"
#include "foundation/basCommonDlg.h"
#include "link/ImportExportSteps.h"
#include "link/LinkEnvironment.h"
#include "link/QuarnEnquirerRequest.h"
#include "link/QuarnTransport.h"
#include "printing/DuplicateReportPrint.h"
#include "printing/HHelper.h"
#include "reference/Enquirers.h"
#include "reference/RepairEnquirerDefaults.h"
#include "reference/SchedulerAccount.h"
#include "reference/User.h"
#include "screens/admin/AdminForms.h"
#include "screens/admin/frmOxaClient.h"
#include "screens/admin/frmSelectEnquirer.h"
#include "screens/admin/upgrade/PredecessorMigration.h"
#include "screens/admin/upgrade/PredecessorUpgrade.h"
#include "screens/control/ControlForms.h"
#include "screens/control/frmAutoExecute.h"
#include "screens/operator/OperatorForms.h"
#include "screens/operator/frmMessage.h"
#include "screens/operator/frmProgress.h"
#include "screens/operator/frmSplash.h"
#include "screens/operator/frmWorkInProgress.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/StartUp.h"
#include "store/SysParameters.h"

#include <QApplication>
#include <QPointer>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

QPointer<frmSplash> &Splash()
{
    static QPointer<frmSplash> splash;
    return splash;
}

// Set-up gives the scheduler user a new password when it finishes; an
// installation set up without that still has the shipped one, which goes at
// its next start. A client leaves it to the server, whose settings file its
// unattended runs read.
void ReplaceShippedSchedulerPassword()
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    if (!CurrentDatabase || settings.ProgramInstallMode() == InstallMode::Client)
        return;
    try {
        SysParameters parameters;
        parameters.SetDataSource(CurrentDatabase);
        parameters.Load();
        if (parameters.IsSetupComplete())
            SchedulerAccount::ReplaceShippedPassword(CurrentDatabase, settings);
    } catch (...) {
        TellUserWarning(
            u"Could not replace the password the unattended-run user was shipped with:"_s,
            CurrentAppError().Description());
    }
}

} // namespace

StartupServices MakeStartupServices()
{
    StartupServices services;
    services.ShowSplash = [] {
        auto *splash = qobject_cast<frmSplash *>(LoadForm(u"frmSplash"_s));
        Splash() = splash;
        // An unattended run shows no window; the hidden splash still opens
        // the log-on screen that starts the run.
        if (splash && !NobodyAtTheScreen())
            splash->show();
        QCoreApplication::processEvents();
    };
    services.SplashGoAway = [](bool hasError) {
        if (!Splash())
            return;
        if (hasError)
            Splash()->SetHasError(true);
        Splash()->SetGoAway(true);
    };
    services.SetCurrentUser = [](const QString &userName) {
        if (userName.isEmpty()) {
            CurrentUser.reset();
            return;
        }
        CurrentUser = std::make_shared<User>();
        CurrentUser->SetUserName(userName);
    };
    services.AdjustForNewEnquirers = [](TextLogFile &upgradeLog) {
        auto enquirers = std::make_shared<Enquirers>();
        enquirers->SetDataSource(CurrentDatabase);
        enquirers->Load();
        upgradeLog.WriteToLog(QStringLiteral("Adjusting For New Enquirers"));
        RepairEnquirerDefaults(*enquirers);
        upgradeLog.WriteToLog(QStringLiteral("Applying New Enquirers"));
        enquirers->Apply();
    };
    services.RunQuarnEnquirerRequest = &RunQuarnEnquirerRequest;
    services.UnloadHttpComms = [] {
        UnloadHttpComms();
    };
    services.RunTableMaintenance = [] {
        std::shared_ptr<LogLines> run;
        return RunTableMaintenance(MaintenanceRetention(), run, true);
    };
    services.UpgradeFromPreviousVersion = [] {
        PredecessorLocations locations = PredecessorLocations::Standard();
        // Where a trial or a test keeps an installation of the predecessor
        // of its own, instead of the one place it is installed.
        const QString trialFolder = qEnvironmentVariable("QUARN_PREDECESSOR_FOLDER");
        if (!trialFolder.isEmpty()) {
            locations.FixedFolder = trialFolder;
            locations.ProgramFilesFolder.clear();
        }
        // The splash owns the folder browser, as it owns the start.
        locations.BrowseForFolder = [](const QString &title, const QString &initialFolder) {
            return BrowseForFolder(Splash(), title, initialFolder);
        };
        UpgradeFromPreviousVersion(locations);
    };
    services.ReinstatePreviousVersion = &ReinstateAfterFailedTakeOver;
    services.FinishPendingPutBack = &FinishPendingPutBack;
    services.RefuseStartNobodyCanAnswer = [](const std::function<StoredSetup()> &storedSetup) {
        return JudgeStartNobodyCanAnswer(storedSetup, false).kind == StartVerdict::Kind::Ends;
    };
    services.DoAnyChangesV3 = &DoAnyChangesV3;
    services.AskClientInstallMode = [](bool allowClientConfigOnly) {
        return AskClientInstallMode(allowClientConfigOnly, Splash());
    };
    services.SetHelpFile = [](const QString &helpFile) {
        SetProgramHelpFile(helpFile);
    };
    return services;
}

void InstallImportExportSteps()
{
    ImportExportSteps steps;
    steps.RunEnquiryFileImport = &RunEnquiryFileImport;
    steps.ExportVQ7s = &ExportVQ7s;
    steps.ExportDebs = &ExportDebs;
    ImportExportSteps::Install(std::move(steps));
}

void RegisterProgramForms()
{
    RegisterOperatorForms();
    RegisterControlForms();
    RegisterAdminForms();
}

void InstallProgramServices()
{
    InstallWorkInProgressWindow();
    InstallProgressWindow();
    InstallImportWarningDialog();
    InstallDuplicateReportPrinting();
    InstallEnquirerPicker();
    LinkEnvironment environment;
    environment.ClientVersionText = &ClientVersionText;
    LinkEnvironment::Install(environment);
    InstallImportExportSteps();
}

int RunProgram(QApplication &application)
{
    // The program runs while a form is loaded, also one that is hidden.
    application.setQuitOnLastWindowClosed(false);
    SetProgramEnd([] { QCoreApplication::quit(); });
    RegisterProgramForms();
    InstallProgramServices();

    ConsoleMessagePresenter console;
    if (ConsoleMessagePresenter::Requested())
        InstallMessagePresenter(&console);

    std::unique_ptr<ScriptedInput> input;
    try {
        input = std::make_unique<ScriptedInput>();
    } catch (...) {
        TellUserError(CurrentAppError().Description());
        InstallMessagePresenter(nullptr);
        return 1;
    }

    EchoUnattendedRunErrors();
    const QStringList arguments = application.arguments().mid(1);
    // Before anything can report an error: nobody may be there to read it.
    UnattendedStartGuard unattended;
    unattended.Begin(arguments, input->Drives(u"frmLogon"_s));
    StartupServices services = MakeStartupServices();
    services.StartModeKnown = [&unattended](bool unattendedStart) {
        unattended.Decide(unattendedStart);
    };
    const bool unlockAdministration = CommandLineHas(arguments, u"/unlockadmin"_s);
    StartVerdict verdict;
    services.RefuseStartNobodyCanAnswer =
        [&verdict, unlockAdministration](const std::function<StoredSetup()> &storedSetup) {
            verdict = JudgeStartNobodyCanAnswer(storedSetup, unlockAdministration);
            return verdict.kind == StartVerdict::Kind::Ends;
        };
    const StartOutcome outcome = Main(services, arguments);
    const bool started = outcome.HandedToSplash && !outcome.Failed;
    // "/unlockadmin" where nobody sees the log-on screen: its work is done.
    const bool endsOnceUnlocked = started && verdict.kind == StartVerdict::Kind::EndsOnceUnlocked;
    if (started && !outcome.UnlockedAdministration.isEmpty())
        TellAdministrationUnlocked(outcome.UnlockedAdministration,
                                   endsOnceUnlocked ? verdict.reason : QString());
    if (started) {
        ReplaceShippedSchedulerPassword();
        MaskServerPasswordInEcho();
    }
    if (outcome.HandedToSplash && !endsOnceUnlocked && !QuestionMetNobody()
        && (Splash() || IsAnyFormLoaded()))
        application.exec();

    SetProgramEnd({});
    // A start that asks for an immediate run (the switch matches anywhere,
    // in any case, or the settings ask for it) tells the system's scheduler
    // whether the run went without a fatal error; a run that never happened
    // (another copy running, the log-on refused) failed as well.
    const bool immediateRunFailed =
        (CommandLineHas(arguments, u"/immediate"_s)
         || ApplicationSettings::Instance().IsInAutoExecuteModeImmediateExecute())
        && LastImmediateRunOutcome() != ImmediateRunOutcome::Succeeded;
    try {
        ReleaseGlobals();
    } catch (...) {
        // The program is ending; there is nobody left to tell.
    }
    InstallMessagePresenter(nullptr);
    return outcome.Failed || QuestionMetNobody() || immediateRunFailed ? 1 : 0;
}

} // namespace Quarn

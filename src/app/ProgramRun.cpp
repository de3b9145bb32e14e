#include "app/ProgramRun.h"

#include "app/ConsoleMessagePresenter.h"
#include "app/StandInServices.h"
#include "batch/DatabaseRoutines.h"
#include "batch/DebitStatementExport.h"
#include "batch/EnquiryImportRun.h"
#include "batch/VQ7Export.h"
#include "foundation/GlobalDeclarations.h"
#include "foundation/TextLogFile.h"
#include "link/ImportExportSteps.h"
#include "link/LinkEnvironment.h"
#include "link/QuarnEnquirerRequest.h"
#include "link/QuarnTransport.h"
#include "printing/HHelper.h"
#include "reference/Enquirers.h"
#include "reference/RepairEnquirerDefaults.h"
#include "reference/User.h"
#include "screens/admin/frmSelectEnquirer.h"
#include "screens/operator/frmMessage.h"
#include "screens/operator/frmProgress.h"
#include "screens/operator/frmSplash.h"
#include "screens/operator/frmWorkInProgress.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/StartUp.h"

#include <QApplication>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

namespace Quarn {

namespace {

QPointer<frmSplash> &Splash()
{
    static QPointer<frmSplash> splash;
    return splash;
}

bool IsAnyFormLoaded()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (window->objectName().startsWith(QLatin1String("frm")))
            return true;
    }
    return false;
}

// The program ends when no form is loaded. A form that goes asks for this
// check once the event loop has destroyed it.
void EndWhenNoFormIsLoaded()
{
    QTimer::singleShot(0, qApp, [] {
        if (!IsAnyFormLoaded())
            QCoreApplication::quit();
    });
}

} // namespace

StartupServices MakeStartupServices()
{
    StartupServices services;
    services.ShowSplash = [] {
        auto *splash = new frmSplash;
        Splash() = splash;
        QObject::connect(splash, &QObject::destroyed, qApp, &EndWhenNoFormIsLoaded);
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
    services.UpgradeFromPreviousVersion = &UpgradeFromPreviousVersionStandIn;
    services.AskClientInstallMode = &AskClientInstallModeStandIn;
    services.SetHelpFile = [](const QString &helpFile) {
        HHelper::Instance().SetHelpFile(helpFile);
    };
    services.ViewTextFile = &ViewTextFile;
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

void InstallProgramServices()
{
    InstallWorkInProgressWindow();
    InstallProgressWindow();
    InstallImportWarningDialog();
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
    InstallProgramServices();

    ConsoleMessagePresenter console;
    if (ConsoleMessagePresenter::Requested())
        InstallMessagePresenter(&console);

    const StartOutcome outcome = Main(MakeStartupServices(), application.arguments().mid(1));
    if (outcome.HandedToSplash && (Splash() || IsAnyFormLoaded()))
        application.exec();

    try {
        ReleaseGlobals();
    } catch (...) {
        // The program is ending; there is nobody left to tell.
    }
    InstallMessagePresenter(nullptr);
    return outcome.Failed ? 1 : 0;
}

} // namespace Quarn

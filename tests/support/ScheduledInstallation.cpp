/*
 * Builds, inside a fixture's program folder, an installation that can run with nobody at the
 * screen, and supplies the environment to run it in. The work goes from files to records:
 * database, folders and settings first, then the enquirer, the users and the service account
 * through one shared connection. Each record is given its data source before it is loaded or
 * saved, and what a later record reads back from the tables has to be applied before it.
 */
#include "ScheduledInstallation.h"

#include "link/QuarnParameters.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReason.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"
#include "reference/UserGroup.h"

#include <QDir>

namespace Quarn {

void PrepareScheduledInstallation(ProgramFolderFixture &folder,
                                  const QString &serverAddress,
                                  const ScheduledAccounts &accounts,
                                  bool setUp,
                                  int upgradeResult)
{
    folder.CreateDatabase();
    // mkpath makes the missing parents too, so Acme needs no step of its own.
    QDir().mkpath(folder.FilePath(QStringLiteral("Acme/Import")));
    QDir().mkpath(folder.FilePath(QStringLiteral("Acme/Export")));
    folder.WriteSettings(
        [&](ApplicationSettings &settings) {
            settings.SetV2UpgradeResult(upgradeResult);
            settings.SetProgramInstallMode(InstallMode::Standalone);
            settings.SetQuarnHost(serverAddress);
            // The same password is set on the AUTOEXECUTE user further down; the two have to agree
            // for the scheduler's log-on to match.
            settings.SaveAutoExecutePassword(accounts.autoExecutePassword);
        },
        QStringLiteral("quarn.INI"));

    auto database = folder.Connect();
    if (setUp)
        database->ExecuteUpdate("UPDATE System_Parameters SET SetupComplete=1");
    Enquirer enquirer;
    enquirer.SetDataSource(database);
    enquirer.SetEnquirerId(QStringLiteral("AB123"));
    enquirer.SetName(QStringLiteral("Acme Parking"));
    // Names the directory made above, relative and with a leading plus.
    enquirer.SetImportFolder(QStringLiteral("+Acme/Import"));
    enquirer.SetExportFolder(QStringLiteral("+Acme/Export"));
    enquirer.SetIsEnabled(true);
    auto reason = std::make_shared<EnquiryReason>();
    reason->SetID(QStringLiteral("AB123001"));
    reason->SetEnquirerId(QStringLiteral("AB123"));
    reason->SetEnquiryCode(QStringLiteral("01PK"));
    reason->SetDescription(QStringLiteral("Parking contravention"));
    reason->SetDateOfEventCutOff(180);
    reason->SetIsDefault(true);
    reason->SetIsEnabled(true);
    enquirer.EnquiryReasons()->Add(reason);
    // Saved before the permitted list is loaded below, because that list is read from the database
    // and would otherwise lack this enquirer.
    enquirer.Apply();

    User scheduler;
    scheduler.SetDataSource(database);
    // This user is loaded by name, not made here, so the database has to hold it already.
    scheduler.LoadByUserName(QStringLiteral("AUTOEXECUTE"));
    auto permitted = std::make_shared<Enquirers>();
    permitted->SetDataSource(database);
    permitted->Load();
    scheduler.ReplaceEnquirers(permitted);
    scheduler.SetPassword(accounts.autoExecutePassword);
    scheduler.Apply();
    User clerk;
    clerk.SetDataSource(database);
    clerk.SetUserName(accounts.clerkName);
    clerk.SetPassword(accounts.clerkPassword);
    clerk.SetEnabled(true);
    clerk.ReplaceEnquirers(permitted);
    clerk.Apply();
    // The group is likewise looked up by name, and the clerk joins it only after being saved.
    UserGroup normalUsers;
    normalUsers.SetDataSource(database);
    normalUsers.LoadByName(QStringLiteral("Normal Users"));
    normalUsers.AddUser(clerk);
    QuarnParameters account;
    account.SetDataSource(database);
    // Loaded first, so that saving changes the name and password and leaves the other stored
    // values as they were.
    account.Load();
    account.SetUserName(accounts.serverUser);
    account.SetPassword(accounts.serverPassword);
    account.Apply();
}

QProcessEnvironment CronEnvironment(const QString &home, const QString &programFolder)
{
    // A default-constructed environment starts empty and inherits nothing, so the program sees
    // just the variables inserted here.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/London"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUARN_PROGRAM_FOLDER"), programFolder);
    return environment;
}

} // namespace Quarn

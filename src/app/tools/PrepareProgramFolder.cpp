// Prepares a program folder as an installer leaves it: the settings file of
// the executable "quarn" (with the unattended run's password of the shipped
// scheduler user), the shipped database and the information file of the main
// menu. Nothing that exists is overwritten.
//
//     quarn-prepare-folder [--setup-complete] <folder>
//
// --setup-complete marks the installation's set-up complete in its database,
// as the set-up wizard does when it ends, so that the screens behind the
// log-on can be tried before the wizard is part of the program.

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "platform/ProgramFolder.h"
#include "store/CDataBase.h"
#include "store/DatabaseSchema.h"
#include "store/SysParameters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

void PrepareSettings(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    ApplicationSettings settings;
    settings.SetV2IniLocation(path);
    // A standalone installation without a predecessor: start-up asks
    // neither about Oxa nor about the install mode, and the set-up wizard
    // does the rest.
    settings.SetV2UpgradeResult(1);
    settings.SetProgramInstallMode(InstallMode::Standalone);
    settings.Apply();
    // The password the shipped database stores for its scheduler user.
    settings.SaveAutoExecutePassword(u"QuarnAuto1"_s);
}

void PrepareInformationFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    if (!QFile::copy(u":/install/IMPORTANT_INFORMATION.html"_s, path))
        throw AppError(AppErrorBase, u"Could not write "_s + path);
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                              | QFileDevice::ReadOther);
}

void MarkSetupComplete(const QString &databasePath)
{
    auto database = std::make_shared<CDataBase>();
    database->SetConnectionParams(
        databasePath, u"Microsoft.Jet.OLEDB.4.0"_s, QString(), QString(), QString());
    SysParameters parameters;
    parameters.SetDataSource(database);
    parameters.Load();
    if (parameters.IsSetupComplete())
        return;
    parameters.SetIsSetupComplete(true);
    parameters.Apply();
}

void PrepareDatabase(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    DatabaseSchema::CreateDatabase(path);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream error(stderr);
    QStringList arguments = application.arguments().mid(1);
    const bool setupComplete = arguments.removeAll(u"--setup-complete"_s) > 0;
    if (arguments.size() != 1) {
        error << "usage: quarn-prepare-folder [--setup-complete] <folder>" << Qt::endl;
        return 2;
    }
    const QString folder = QDir(arguments.at(0)).absolutePath();
    try {
        if (!QDir().mkpath(folder))
            throw AppError(AppErrorBase, u"Could not create "_s + folder);
        PrepareSettings(FileInFolderAnyCase(folder, u"quarn.INI"_s));
        const QString databasePath = FileInFolderAnyCase(folder, u"Quarn.MDB"_s);
        PrepareDatabase(databasePath);
        PrepareInformationFile(FileInFolderAnyCase(folder, u"IMPORTANT_INFORMATION.html"_s));
        if (setupComplete)
            MarkSetupComplete(databasePath);
    } catch (const AppError &failure) {
        error << failure.Description() << Qt::endl;
        return 1;
    }
    return 0;
}

// Prepares a program folder as an installer leaves it: the settings file of
// the executable "quarn" (with the unattended run's password of the shipped
// scheduler user), the shipped database and the information file of the main
// menu. Nothing that exists is overwritten. The folder is writable by its
// owner only, whatever the umask: whoever could write there could replace
// the database or the settings file.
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
    // A standalone installation, so start-up does not ask for the install
    // mode. No take-over of a predecessor is settled (V2UpgradeResult stays
    // absent, 0), as an installer leaves it: the first start keeps the
    // test-mode copies of the database and the settings file, which leaving
    // test mode puts back, then looks for Oxa.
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

// Owner: everything; group and others: read and enter.
constexpr QFileDevice::Permissions FolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::ExeOther;

// Makes the folder and the folders above it that are missing, each
// FolderPermissions whatever the umask. An existing folder that others may
// write loses that right: the tool prepares a folder that only its owner
// changes.
void PrepareFolder(const QString &folder)
{
    QStringList missing;
    for (QString path = folder; !QFileInfo::exists(path); path = QFileInfo(path).path())
        missing.prepend(path);
    for (const QString &path : std::as_const(missing)) {
        if (!QDir().mkdir(path) && !QFileInfo(path).isDir())
            throw AppError(AppErrorBase, u"Could not create "_s + path);
        if (!QFile::setPermissions(path, FolderPermissions))
            throw AppError(AppErrorBase, u"Could not set the permissions of "_s + path);
    }
    const QFileInfo info(folder);
    if (!info.isDir())
        throw AppError(AppErrorBase, folder + u" is not a folder"_s);
    const QFileDevice::Permissions others = QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if ((info.permissions() & others)
        && !QFile::setPermissions(folder, info.permissions() & ~others))
        throw AppError(AppErrorBase, u"Could not set the permissions of "_s + folder);
}

const char Usage[] = "usage: quarn-prepare-folder [--setup-complete] <folder>";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream output(stdout);
    QTextStream error(stderr);
    bool setupComplete = false;
    QStringList folders;
    bool optionsEnded = false;
    for (const QString &argument : application.arguments().mid(1)) {
        if (optionsEnded || !argument.startsWith(u'-')) {
            folders << argument;
        } else if (argument == u"--"_s) {
            optionsEnded = true;
        } else if (argument == u"--setup-complete"_s) {
            setupComplete = true;
        } else if (argument == u"--help"_s || argument == u"-h"_s) {
            output << Usage << Qt::endl
                   << "Prepares <folder> as an installer leaves a standalone installation of "
                      "quarn: its settings file, the shipped database and the information file; "
                      "nothing that exists is overwritten."
                   << Qt::endl
                   << "  --setup-complete  mark the set-up of the installation complete" << Qt::endl
                   << "  --help            show this text" << Qt::endl;
            return 0;
        } else {
            error << "quarn-prepare-folder: unknown option " << argument << Qt::endl
                  << Usage << Qt::endl;
            return 2;
        }
    }
    if (folders.size() != 1) {
        error << Usage << Qt::endl;
        return 2;
    }
    const QString folder = QDir(folders.at(0)).absolutePath();
    try {
        PrepareFolder(folder);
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

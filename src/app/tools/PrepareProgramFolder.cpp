// Prepares a program folder as an installer leaves it: the settings file of
// the executable "quarn" and the shipped database. Nothing that exists is
// overwritten.
//
//     quarn-prepare-folder <folder>

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "platform/ProgramFolder.h"
#include "store/DatabaseSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace Quarn;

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
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        error << "usage: quarn-prepare-folder <folder>" << Qt::endl;
        return 2;
    }
    const QString folder = QDir(arguments.at(1)).absolutePath();
    try {
        if (!QDir().mkpath(folder))
            throw AppError(AppErrorBase, QStringLiteral("Could not create ") + folder);
        PrepareSettings(FileInFolderAnyCase(folder, QStringLiteral("quarn.INI")));
        PrepareDatabase(FileInFolderAnyCase(folder, QStringLiteral("Quarn.MDB")));
    } catch (const AppError &failure) {
        error << failure.Description() << Qt::endl;
        return 1;
    }
    return 0;
}

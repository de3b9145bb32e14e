// Prepares a program folder as an installer leaves it: the settings file of
// the executable "quarn" (with the unattended run's password of the shipped
// scheduler user), the shipped database and the information file of the main
// menu. Nothing that exists is overwritten. The folder is writable by its
// owner only, whatever the umask: whoever could write there could replace
// the database or the settings file. A symbolic link given as the folder, or
// met on its way, is refused with status 2 and nothing is changed: the tool
// never acts on what a link points at.
//
//     quarn-prepare-folder [--setup-complete] <folder>
//
// --setup-complete marks the installation's set-up complete in its database,
// as the set-up wizard does when it ends, so that the screens behind the
// log-on can be tried before the wizard is part of the program.

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "platform/OwnFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/SaveFileWhole.h"
#include "store/CDataBase.h"
#include "store/DatabaseSchema.h"
#include "store/SysParameters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <sys/stat.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// A file of the program's resources, written whole at the path with the
// mode; a link at the path is replaced, never followed.
void InstallResourceFile(const QString &resource, const QString &path, mode_t mode)
{
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        throw AppError(AppErrorBase, u"Could not read "_s + resource);
    const QByteArray contents = source.readAll();
    WholeFile file(path, mode);
    QString failure = file.Open();
    if (failure.isEmpty())
        failure = file.write(contents) != contents.size() ? file.errorString() : file.Commit();
    if (!failure.isEmpty())
        throw AppError(AppErrorBase, u"Could not write "_s + path + u": "_s + failure);
}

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
    InstallResourceFile(u":/install/IMPORTANT_INFORMATION.html"_s, path, 0644);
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
constexpr mode_t FolderMode = 0755;

// Given when the folder or a folder on its way is a symbolic link: the tool
// acts on the folders named, never on what a link points at.
struct LinkRefused
{
    QString description;
};

// The folder's path from the root, each folder on the way.
QStringList FoldersOnTheWay(const QString &folder)
{
    QStringList folders;
    for (QString path = folder; path != QFileInfo(path).path(); path = QFileInfo(path).path())
        folders.prepend(path);
    return folders;
}

// Whether an account other than the folder's owner may add entries to it,
// and so may have left a link there.
bool OthersMayWrite(const QString &folder)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return false;
    return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Makes the folder and the folders above it that are missing, each
// FolderMode whatever the umask. An existing folder that others may write
// loses that right (its set-group-ID and sticky bits stay): the tool prepares
// a folder that only its owner changes. A link named as the folder, or met on
// the way in a folder where another account could have left it, is refused
// before anything is changed; a link in a folder only its owner writes (a
// home folder moved to another disk) is the administrator's own.
void PrepareFolder(const QString &folder)
{
    const QStringList folders = FoldersOnTheWay(folder);
    for (const QString &path : folders) {
        if (IsLinkEntry(path) && (path == folder || OthersMayWrite(QFileInfo(path).path())))
            throw LinkRefused{path + u" is a symbolic link; give the folder it stands for"_s};
    }
    for (const QString &path : folders) {
        if (QFileInfo::exists(path))
            continue;
        if (::mkdir(QFile::encodeName(path).constData(), FolderMode) != 0)
            throw AppError(AppErrorBase,
                           u"Could not create "_s + path + u": "_s + qt_error_string(errno));
        if (::chmod(QFile::encodeName(path).constData(), FolderMode) != 0)
            throw AppError(AppErrorBase, u"Could not set the permissions of "_s + path);
    }
    if (!QFileInfo(folder).isDir())
        throw AppError(AppErrorBase, folder + u" is not a folder"_s);
    if (const QString failure = NarrowMode(folder, 0755); !failure.isEmpty())
        throw AppError(AppErrorBase, failure);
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
    } catch (const LinkRefused &refusal) {
        error << "quarn-prepare-folder: " << refusal.description << Qt::endl;
        return 2;
    } catch (const AppError &failure) {
        error << failure.Description() << Qt::endl;
        return 1;
    }
    return 0;
}

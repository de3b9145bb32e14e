// Prepares a program folder as an installer leaves it: the settings file of
// the executable "quarn" (with the unattended run's password of the shipped
// scheduler user), the shipped database and the information file of the main
// menu. Nothing that exists is overwritten. The folder is writable by its
// owner only, whatever the umask: whoever could write there could replace
// the database or the settings file. The folder is reached from the root one
// folder at a time through descriptors, and its files are made relative to
// it. A symbolic link given as the folder, or met on its way in a folder that
// another account owns or may write, is refused with status 2 and nothing is
// changed: such a link may be anybody's. A link in a folder of root's or of
// the account running the tool that no other account writes is the
// administrator's own, and is followed by the same rule.
//
//     quarn-prepare-folder [--setup-complete] <folder>
//
// --setup-complete marks the installation's set-up complete in its database,
// as the set-up wizard does when it ends, so that the screens behind the
// log-on can be tried before the wizard is part of the program.

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "platform/FolderEntries.h"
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
#include <QTemporaryDir>
#include <QTextStream>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Writes the file at the source (one of the program's resources, or one the
// tool built) whole at the path with the mode; a link there is replaced,
// never followed. A file found there keeps its mode and its owner.
void InstallWhole(const QString &source, const QString &path, mode_t mode)
{
    struct stat found = {};
    const bool replaced =
        ::lstat(QFile::encodeName(path).constData(), &found) == 0 && S_ISREG(found.st_mode);
    WholeFile file(path, mode, WholeFile::FoundMode::Kept);
    QString failure = file.Open();
    QFile built(source);
    if (failure.isEmpty() && !built.open(QIODevice::ReadOnly))
        failure = u"Could not read "_s + source + u": "_s + built.errorString();
    while (failure.isEmpty() && !built.atEnd()) {
        const QByteArray block = built.read(1024 * 1024);
        if (block.isEmpty() || file.write(block) != block.size())
            failure = block.isEmpty() ? built.errorString() : file.errorString();
    }
    if (failure.isEmpty() && replaced && found.st_uid != ::geteuid()
        && ::fchown(file.handle(), found.st_uid, found.st_gid) != 0)
        failure = u"could not give it to its owner: "_s + qt_error_string(errno);
    if (failure.isEmpty())
        failure = file.Commit();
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
    InstallWhole(u":/install/IMPORTANT_INFORMATION.html"_s, path, 0644);
}

// Marks the set-up complete in the database at the path; false when it was
// marked already.
bool MarkSetupComplete(const QString &databasePath)
{
    auto database = std::make_shared<CDataBase>();
    database->SetConnectionParams(
        databasePath, u"Microsoft.Jet.OLEDB.4.0"_s, QString(), QString(), QString());
    SysParameters parameters;
    parameters.SetDataSource(database);
    parameters.Load();
    if (parameters.IsSetupComplete())
        return false;
    parameters.SetIsSetupComplete(true);
    parameters.Apply();
    return true;
}

// The database is built, or marked set up, in a folder only this account can
// reach and then written whole into the prepared folder through its
// descriptor. SQLite is never given a file in the prepared folder: it turns
// the name of a descriptor back into the folder's path and makes its journal
// by that path, which another account that may write a folder above can
// point elsewhere while the tool runs (as root, at any folder of root's).
void PrepareDatabase(const QString &path, bool setupComplete)
{
    const bool found = EntryExists(path);
    if (found && !setupComplete)
        return;
    const QTemporaryDir work;
    if (!work.isValid())
        throw AppError(AppErrorBase, u"Could not make a private folder: "_s + work.errorString());
    const QString built = work.filePath(u"Quarn.MDB"_s);
    if (found) {
        if (const QString failure = ReplaceWithCopy(path, built); !failure.isEmpty())
            throw AppError(AppErrorBase, failure);
    } else {
        DatabaseSchema::CreateDatabase(built);
    }
    const bool marked = setupComplete && MarkSetupComplete(built);
    if (!found || marked)
        InstallWhole(built, path, OwnerOnlyFileMode);
}

// Owner: everything; group and others: read and enter.
constexpr mode_t FolderMode = 0755;

// Links met on the way, at most, as the system allows.
constexpr int MostLinks = 40;

// Given when the folder or a folder on its way is a symbolic link the tool
// does not follow, or when a folder it made was replaced: the tool acts on
// the folders named, never on what a link points at.
struct LinkRefused
{
    QString description;
};

QByteArray Native(const QString &name)
{
    return QFile::encodeName(name);
}

QString Joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Whether a link in the folder is the administrator's own: the folder
// belongs to root or to the account running the tool, and no other account
// may write it (and so may have left the link there).
bool OnlyTrustedWrite(int folder)
{
    struct stat status = {};
    if (::fstat(folder, &status) != 0)
        return false;
    return (status.st_uid == 0 || status.st_uid == ::geteuid())
           && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Descriptor OpenChild(int folder, const QString &name)
{
    return Descriptor(::openat(
        folder, Native(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Makes the folder in its parent, writable by the account running the tool
// alone until its mode is set on the descriptor opened on it: whatever is
// put at the name in between (a link) is refused, never followed.
Descriptor MakeFolder(int parent, const QString &name, const QString &path)
{
    if (::mkdirat(parent, Native(name).constData(), 0700) != 0)
        throw AppError(AppErrorBase,
                       u"Could not create "_s + path + u": "_s + qt_error_string(errno));
    Descriptor made = OpenChild(parent, name);
    struct stat status = {};
    if (!made.IsOpen() || ::fstat(made.Get(), &status) != 0 || status.st_uid != ::geteuid())
        throw LinkRefused{path
                          + u" was replaced by another entry while it was made; nothing was "
                            "written into it"_s};
    if (::fchmod(made.Get(), FolderMode) != 0)
        throw AppError(AppErrorBase, u"Could not set the permissions of "_s + path);
    return made;
}

// Opens the folder from the root, one folder at a time through the
// descriptor of the one above, making those that are missing (each
// FolderMode, whatever the umask). A link on the way is followed only where
// it is the administrator's own (OnlyTrustedWrite), and its target is walked
// by the same rule; a link named as the folder itself is refused.
Descriptor WalkToFolder(const QString &folder)
{
    QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    Descriptor current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QString path = u"/"_s;
    int links = 0;
    while (!parts.isEmpty()) {
        const QString part = parts.takeFirst();
        const bool named = parts.isEmpty();
        if (part == u"."_s)
            continue;
        const QString inside = part == u".."_s ? QFileInfo(path).path() : Joined(path, part);
        struct stat status = {};
        if (part != u".."_s
            && ::fstatat(current.Get(), Native(part).constData(), &status, AT_SYMLINK_NOFOLLOW)
                   != 0) {
            if (errno != ENOENT)
                throw AppError(AppErrorBase,
                               u"Could not look at "_s + inside + u": "_s + qt_error_string(errno));
            current = MakeFolder(current.Get(), part, inside);
            path = inside;
            continue;
        }
        if (part != u".."_s && S_ISLNK(status.st_mode)) {
            if (named)
                throw LinkRefused{inside + u" is a symbolic link; give the folder it stands for"_s};
            if (!OnlyTrustedWrite(current.Get()))
                throw LinkRefused{inside
                                  + u" is a symbolic link in a folder that another account owns "
                                    "or may write; give the folder it stands for"_s};
            if (++links > MostLinks)
                throw AppError(AppErrorBase, inside + u": too many symbolic links"_s);
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t length =
                ::readlinkat(current.Get(), Native(part).constData(), target.data(), target.size());
            if (length < 0 || length >= target.size())
                throw AppError(AppErrorBase, u"Could not read the link "_s + inside);
            target.truncate(length);
            const QString to = QFile::decodeName(target);
            parts = to.split(u'/', Qt::SkipEmptyParts) + parts;
            if (to.startsWith(u'/')) {
                current = Descriptor(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                path = u"/"_s;
            }
            continue;
        }
        if (part != u".."_s && !S_ISDIR(status.st_mode))
            throw AppError(AppErrorBase, inside + u" is not a folder"_s);
        Descriptor next = OpenChild(current.Get(), part);
        if (!next.IsOpen()) {
            if (errno == ELOOP || errno == ENOTDIR)
                throw LinkRefused{inside
                                  + u" was replaced by a symbolic link or a file; give the "
                                    "folder it stands for"_s};
            throw AppError(AppErrorBase,
                           u"Could not open "_s + inside + u": "_s + qt_error_string(errno));
        }
        current = std::move(next);
        path = inside;
    }
    return current;
}

// The prepared folder, held open: its files are made relative to it, through
// the system's name of the descriptor, so that nothing put at the folder's
// name since it was opened receives them.
class PreparedFolder
{
public:
    explicit PreparedFolder(const QString &folder)
        : m_folder(WalkToFolder(folder))
        , m_named(folder)
    {
        // An existing folder loses only the write rights of group and
        // others: its set-group-ID and sticky bits stay.
        struct stat status = {};
        if (::fstat(m_folder.Get(), &status) != 0)
            throw AppError(AppErrorBase, u"Could not look at "_s + folder);
        const mode_t found = status.st_mode & 07777;
        const mode_t narrowed = found & (FolderMode | S_ISGID | S_ISVTX);
        if (narrowed != found && ::fchmod(m_folder.Get(), narrowed) != 0)
            throw AppError(AppErrorBase, u"Could not set the permissions of "_s + folder);
    }

    QString Inside() const { return u"/proc/self/fd/"_s + QString::number(m_folder.Get()); }

    // The folder's name still leads to the folder prepared.
    void CheckStillNamed() const
    {
        struct stat held = {};
        struct stat named = {};
        if (::fstat(m_folder.Get(), &held) != 0 || ::lstat(Native(m_named).constData(), &named) != 0
            || held.st_dev != named.st_dev || held.st_ino != named.st_ino)
            throw LinkRefused{m_named + u" was replaced by another entry while it was prepared"_s};
    }

private:
    Descriptor m_folder;
    QString m_named;
};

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
        const PreparedFolder prepared(folder);
        const QString inside = prepared.Inside();
        PrepareSettings(FileInFolderAnyCase(inside, u"quarn.INI"_s));
        PrepareDatabase(FileInFolderAnyCase(inside, u"Quarn.MDB"_s), setupComplete);
        PrepareInformationFile(FileInFolderAnyCase(inside, u"IMPORTANT_INFORMATION.html"_s));
        prepared.CheckStillNamed();
    } catch (const LinkRefused &refusal) {
        error << "quarn-prepare-folder: " << refusal.description << Qt::endl;
        return 2;
    } catch (const AppError &failure) {
        error << failure.Description() << Qt::endl;
        return 1;
    }
    return 0;
}

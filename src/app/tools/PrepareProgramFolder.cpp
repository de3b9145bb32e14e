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
// The tool may run as root on a folder of another account's. It builds what
// it installs in a private folder of its own in TMPDIR (PrivateWorkFolder:
// refused where another account could move it) and reads nothing in the
// prepared folder by a path: the database that --setup-complete marks is
// opened through the folder's descriptor and taken only as a plain file of
// the folder's owner, never beside a journal of an unfinished write. The
// files it puts in place are whole, belong to the folder's owner and carry
// the modes decided here, whatever stood at their names. Anything refused
// ends the tool with status 2 before any file of the folder is written or
// its mode changed.
//
//     quarn-prepare-folder [--setup-complete] <folder>
//
// --setup-complete marks the installation's set-up complete in its database,
// as the set-up wizard does when it ends, so that the screens behind the
// log-on can be tried before the wizard is part of the program.

#include "FolderWalk.h"
#include "PrivateWorkFolder.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "platform/FolderEntries.h"
#include "platform/OwnFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/SaveFileWhole.h"
#include "store/CDataBase.h"
#include "store/DatabaseError.h"
#include "store/DatabaseSchema.h"
#include "store/SysParameters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

const QString SettingsName = u"quarn.INI"_s;
const QString DatabaseName = u"Quarn.MDB"_s;
const QString InformationName = u"IMPORTANT_INFORMATION.html"_s;
const QString InformationSource = u":/install/IMPORTANT_INFORMATION.html"_s;

constexpr qint64 CopyBlockBytes = 1024 * 1024;

// The prepared folder, held open: its entries are looked at and its files
// made relative to it, through the system's name of the descriptor, so that
// nothing put at the folder's name since it was opened receives them. A link
// given as the folder, or met on its way in a folder that another account
// owns or may write, is refused.
class PreparedFolder
{
public:
    explicit PreparedFolder(const QString &folder)
        : m_folder(WalkToFolder(folder, WalkRules{}))
        , m_named(folder)
    {
        if (::fstat(m_folder.Get(), &m_status) != 0)
            throw AppError(AppErrorBase, u"Could not look at "_s + folder);
    }

    // An existing folder loses only the write rights of group and others:
    // its set-group-ID and sticky bits stay.
    void Narrow() const
    {
        const mode_t found = m_status.st_mode & 07777;
        const mode_t narrowed = found & (FolderMode | S_ISGID | S_ISVTX);
        if (narrowed != found && ::fchmod(m_folder.Get(), narrowed) != 0)
            throw AppError(AppErrorBase, u"Could not set the permissions of "_s + m_named);
    }

    int Handle() const { return m_folder.Get(); }
    QString Inside(const QString &name) const
    {
        return u"/proc/self/fd/"_s + QString::number(m_folder.Get()) + u'/' + name;
    }
    // The name of the folder's entry of that name, whatever its case.
    QString NameAnyCase(const QString &name) const
    {
        return QFileInfo(FileInFolderAnyCase(Inside(QString()), name)).fileName();
    }
    QString Named(const QString &name) const { return Joined(m_named, name); }
    // Whether anything (a link, a pipe too) stands at the name.
    bool Holds(const QString &name) const
    {
        struct stat status = {};
        return ::fstatat(m_folder.Get(), Native(name).constData(), &status, AT_SYMLINK_NOFOLLOW)
               == 0;
    }
    // Who the files put in the folder belong to: whoever owns the folder,
    // which is whoever may replace them anyway. An account other than root
    // can give its files to nobody else: they stay its own.
    uid_t Owner() const { return ::geteuid() == 0 ? m_status.st_uid : ::geteuid(); }
    gid_t Group() const { return ::geteuid() == 0 ? m_status.st_gid : ::getegid(); }

    // The folder's name still leads to the folder prepared.
    void CheckStillNamed() const
    {
        struct stat held = {};
        struct stat named = {};
        if (::fstat(m_folder.Get(), &held) != 0 || ::lstat(Native(m_named).constData(), &named) != 0
            || held.st_dev != named.st_dev || held.st_ino != named.st_ino)
            throw Refusal{m_named + u" was replaced by another entry while it was prepared"_s};
    }

private:
    Descriptor m_folder;
    QString m_named;
    struct stat m_status = {};
};

// Reads the descriptor to its end, giving each block to the writer, which
// returns why it failed, or nothing; a failure to read names the file with
// the system's reason.
QString CopyFrom(int from,
                 const QString &fromPath,
                 const std::function<QString(const char *, qint64)> &write)
{
    QByteArray block(CopyBlockBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t read = ::read(from, block.data(), static_cast<size_t>(block.size()));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return u"Could not read "_s + fromPath + u": "_s + qt_error_string(errno);
        if (read == 0)
            return QString();
        if (QString failure = write(block.constData(), read); !failure.isEmpty())
            return failure;
    }
}

// A file the tool puts in the prepared folder: built in the private folder,
// or one of its own resources, with the mode decided here.
struct ToInstall
{
    QString name;
    QString builtName;
    mode_t mode;
};

// Writes the file whole at its name in the prepared folder with the owner
// and the mode decided here, never those of what stands at the name (a link
// there is replaced, never followed).
void InstallWhole(const PreparedFolder &prepared,
                  const PrivateWorkFolder &work,
                  const ToInstall &file)
{
    const QString named = prepared.Named(file.name);
    QString failure;
    Descriptor source;
    QFile resource(file.builtName);
    if (file.builtName.startsWith(u':')) {
        if (!resource.open(QIODevice::ReadOnly))
            failure = u"Could not read "_s + file.builtName + u": "_s + resource.errorString();
    } else {
        source = work.OpenFile(file.builtName, failure);
    }
    WholeFile installed(prepared.Inside(file.name), file.mode);
    if (failure.isEmpty())
        failure = installed.Open();
    const bool givenAway = prepared.Owner() != ::geteuid() || prepared.Group() != ::getegid();
    if (failure.isEmpty()
        && (::fchmod(installed.handle(), file.mode) != 0
            || (givenAway
                && ::fchown(installed.handle(), prepared.Owner(), prepared.Group()) != 0)))
        failure = u"could not set its owner and permissions: "_s + qt_error_string(errno);
    if (failure.isEmpty() && source.IsOpen())
        failure = CopyFrom(source.Get(),
                           work.FilePath(file.builtName),
                           [&installed](const char *data, qint64 length) {
                               return installed.write(data, length) == length
                                          ? QString()
                                          : installed.errorString();
                           });
    while (failure.isEmpty() && resource.isOpen() && !resource.atEnd()) {
        const QByteArray block = resource.read(CopyBlockBytes);
        if (installed.write(block) != block.size())
            failure = installed.errorString();
    }
    if (failure.isEmpty())
        failure = installed.Commit();
    if (!failure.isEmpty())
        throw AppError(AppErrorBase, u"Could not write "_s + named + u": "_s + failure);
}

void BuildSettings(const QString &path)
{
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

// SQLite keeps the pages a write replaces in the database's journal until
// the write ends: a journal with anything in it holds a write that another
// copy of Quarn is making or one that stopped in the middle, and the
// database beside it is torn until SQLite finishes or rolls that write
// back. An empty journal holds nothing.
void RefuseBesideJournal(const PreparedFolder &prepared, const QString &databaseName)
{
    const QString journal = databaseName + u"-journal"_s;
    struct stat status = {};
    if (::fstatat(prepared.Handle(), Native(journal).constData(), &status, AT_SYMLINK_NOFOLLOW)
        != 0) {
        if (errno == ENOENT)
            return;
        throw AppError(AppErrorBase,
                       u"Could not look at "_s + prepared.Named(journal) + u": "_s
                           + qt_error_string(errno));
    }
    if (S_ISREG(status.st_mode) && status.st_size == 0)
        return;
    const QString what =
        S_ISREG(status.st_mode)
            ? u"the journal of a write that has not finished"_s
            : EntryKindInWords(status.st_mode) + u" at the name of the database's journal"_s;
    throw Refusal{prepared.Named(databaseName) + u" stands beside "_s + prepared.Named(journal)
                  + u", "_s + what
                  + u"; the database is not marked set up. Start Quarn on this folder once, "
                    "which finishes or rolls back that write (or wait for the copy of Quarn "
                    "that writes it to end), then run the tool again."_s};
}

// The database found in the prepared folder, read through one descriptor
// opened from the folder's, never by a path: only a plain file with no other
// name, of the account the prepared files go to, is taken. A link (which
// may lead to root's own database), a pipe (which would hold the tool), a
// device or another account's file is refused.
Descriptor OpenFoundDatabase(const PreparedFolder &prepared, const QString &name)
{
    const QString named = prepared.Named(name);
    const QString notMarked = u"; the database is not marked set up"_s;
    PlainFileAt opened = OpenPlainFileAt(prepared.Handle(), Native(name));
    const struct stat &status = opened.status;
    switch (opened.outcome) {
    case PlainFileAt::Outcome::Open:
        break;
    case PlainFileAt::Outcome::NotPlain:
        throw Refusal{NotPlainFile(named, status.st_mode) + notMarked};
    case PlainFileAt::Outcome::NotLookedAt:
        throw AppError(AppErrorBase,
                       u"Could not look at "_s + named + u": "_s + qt_error_string(opened.error));
    case PlainFileAt::Outcome::NotOpened:
        throw AppError(AppErrorBase,
                       u"Could not open "_s + named + u": "_s + qt_error_string(opened.error));
    }
    if (status.st_nlink != 1)
        throw Refusal{named
                      + u" has other names (hard links), which may be another account's "
                        "file"_s
                      + notMarked};
    if (status.st_uid != prepared.Owner())
        throw Refusal{named + u" belongs to "_s + AccountNameOrNumber(status.st_uid)
                      + u", and the prepared files go to "_s + AccountNameOrNumber(prepared.Owner())
                      + notMarked};
    return std::move(opened.file);
}

// A copy of the database found, in the private folder, for SQLite to mark.
void CopyFoundDatabase(const PreparedFolder &prepared,
                       const QString &name,
                       const PrivateWorkFolder &work)
{
    RefuseBesideJournal(prepared, name);
    const Descriptor found = OpenFoundDatabase(prepared, name);
    const QString copyPath = work.FilePath(DatabaseName);
    QString failure;
    const Descriptor copy = work.CreateFile(DatabaseName, failure);
    if (failure.isEmpty())
        failure = CopyFrom(
            found.Get(), prepared.Named(name), [&copy, &copyPath](const char *data, qint64 length) {
                const QString reason = WriteAll(copy.Get(), data, length);
                return reason.isEmpty() ? reason
                                        : u"Could not write "_s + copyPath + u": "_s + reason;
            });
    if (!failure.isEmpty())
        throw AppError(AppErrorBase, failure);
    // A write that began while the copy was made may have torn it.
    RefuseBesideJournal(prepared, name);
}

// Builds in the private folder what the prepared folder lacks, and what
// --setup-complete changes, before anything is put in place: a refusal or a
// failure leaves the prepared folder as it was.
std::vector<ToInstall>
Build(const PreparedFolder &prepared, const PrivateWorkFolder &work, bool setupComplete)
{
    std::vector<ToInstall> built;
    const QString settingsName = prepared.NameAnyCase(SettingsName);
    if (!prepared.Holds(settingsName)) {
        BuildSettings(work.FilePath(SettingsName));
        built.push_back({settingsName, SettingsName, OwnerOnlyFileMode});
    }
    const QString databaseName = prepared.NameAnyCase(DatabaseName);
    const bool found = prepared.Holds(databaseName);
    if (!found || setupComplete) {
        if (found)
            CopyFoundDatabase(prepared, databaseName, work);
        else
            DatabaseSchema::CreateDatabase(work.FilePath(DatabaseName));
        const bool marked = setupComplete && MarkSetupComplete(work.FilePath(DatabaseName));
        if (!found || marked)
            built.push_back({databaseName, DatabaseName, OwnerOnlyFileMode});
    }
    const QString informationName = prepared.NameAnyCase(InformationName);
    if (!prepared.Holds(informationName))
        built.push_back({informationName, InformationSource, 0644});
    return built;
}

// SQLite says "database or disk is full" of a disk without room; the tool
// names the folder that has none.
std::vector<ToInstall> BuildOrNameFullDisk(const PreparedFolder &prepared,
                                           const PrivateWorkFolder &work,
                                           bool setupComplete)
{
    try {
        return Build(prepared, work, setupComplete);
    } catch (const DatabaseError &error) {
        if (!error.IsDiskFull())
            throw;
        throw AppError(AppErrorBase,
                       u"Could not build the database in "_s + work.Path() + u": "_s
                           + qt_error_string(ENOSPC) + u" (TMPDIR "_s + work.Tmpdir()
                           + u" is full); make room there, or set TMPDIR to a folder with room"_s);
    }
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
        // Before anything is made or changed: a TMPDIR others could move is
        // refused first.
        const PrivateWorkFolder work(QDir(QDir::tempPath()).absolutePath());
        const PreparedFolder prepared(folder);
        const std::vector<ToInstall> built = BuildOrNameFullDisk(prepared, work, setupComplete);
        prepared.Narrow();
        for (const ToInstall &file : built)
            InstallWhole(prepared, work, file);
        prepared.CheckStillNamed();
    } catch (const Refusal &refusal) {
        error << "quarn-prepare-folder: " << refusal.description << Qt::endl;
        return 2;
    } catch (const AppError &failure) {
        error << failure.Description() << Qt::endl;
        return 1;
    }
    return 0;
}

/*
 * Wraps the system's file calls to make and test folders, to probe, list, mark and delete files,
 * and to let the user pick a file. Paths pass through NormalisePath before their bytes reach the
 * system, and errno is read straight after the call that failed. CreateFolder and WriteMarkerFile
 * throw, while CheckFolderAccess, FileReadRefusal and DeleteFileChecked return a text that is
 * empty on success. In the dialog half, ShowFileDialog fills a CommonDialog, whose Show calls
 * Present and stores the chosen path; a cancel comes back as an exception.
 */
#include "foundation/basDiskFunctions1.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/basCommonDlg.h"
#include "platform/FileNames.h"
#include "platform/FolderEntries.h"
#include "platform/OwnFiles.h"
#include "platform/SaveFileWhole.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Quarn {

namespace {

// Gives the bytes for a system call. The array must outlive the pointer taken from it: a temporary
// lasts to the end of its statement, which is enough for a single stat, and a function that uses
// the name in several calls keeps the array in a local.
QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

QString SystemErrorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// Sorts errno into the numbers callers know; a code outside the cases keeps the default, so EEXIST
// from mkdir becomes PathFileAccess, 75. The default argument is evaluated where FileError is
// called, so the error records the line that reports it and not this function.
AppError FileError(int error,
                   const QString &path,
                   const QString &source,
                   std::source_location where = std::source_location::current())
{
    FileErrorNumber number = FileErrorNumber::PathFileAccess;
    QString text = QStringLiteral("Path/File access error");
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        number = FileErrorNumber::PathNotFound;
        text = QStringLiteral("Path not found");
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        number = FileErrorNumber::PermissionDenied;
        text = QStringLiteral("Permission denied");
        break;
    case ENOSPC:
    case EDQUOT:
        number = FileErrorNumber::DiskFull;
        text = QStringLiteral("Disk full");
        break;
    default:
        break;
    }
    // One arg call substitutes all three texts in a single pass, so a path that itself contains %1
    // or %3 stays as it is.
    return AppError(static_cast<std::int32_t>(number),
                    QStringLiteral("%1: %2 (%3)").arg(text, path, SystemErrorText(error)),
                    source,
                    where);
}

// 0 when the folder was made, else the system's error number.
int MakeDirectory(const QString &path)
{
    // The process umask still takes bits away from 0777. errno has a meaning only after a failure,
    // since a successful call does not reset it.
    return ::mkdir(Native(path).constData(), 0777) == 0 ? 0 : errno;
}

// One level of CreateFolder: a folder whose parent is missing makes the
// parent first. The first failure other than a missing parent is remembered
// and ends the climb; a failure once the parent is there is raised at once.
void CreateFolderLevel(const QString &folder, std::optional<AppError> &remembered)
{
    if (remembered)
        return;
    const QString path = StripTrailingBackslash(folder);
    const int error = MakeDirectory(path);
    if (error == 0)
        return;
    // ENOENT is the one error that making the parent can cure; EEXIST, for instance, stops here.
    if (error != ENOENT) {
        remembered = FileError(error, path, QStringLiteral("CreateFolder"));
        return;
    }
    // With /a present, /a/b/c fails first, the call for /a/b/ makes that folder, and the second
    // attempt below makes c. A path without a separator has no parent to make, which ends the
    // recursion.
    const QString parent = ParentFolder(path);
    if (parent.isEmpty())
        throw FileError(error, path, QStringLiteral("CreateFolder"));
    CreateFolderLevel(parent, remembered);
    if (const int again = MakeDirectory(path); again != 0)
        throw FileError(again, path, QStringLiteral("CreateFolder"));
}

} // namespace

QString NormalisePath(const QString &path)
{
    return QString(path).replace(u'\\', u'/');
}

QString CheckFolderAccess(const QString &folder, bool create)
{
    const QString path = StripTrailingBackslash(folder);

    struct stat status
    {};
    // stat follows links, so a link to a folder counts as the folder. Only the two "not there"
    // errors lead on to creation; a path that cannot be examined is refused at once. A plain file
    // at the path passes this test and is caught by the test file, which cannot be created beneath
    // it.
    if (::stat(Native(path).constData(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return QStringLiteral("Cannot access the required folder: ") + path;
        if (!create)
            return QStringLiteral("Folder does not exist");
        try {
            CreateFolder(path);
        } catch (const AppError &) {
            return QStringLiteral("Cannot create the required folder: ") + path;
        }
    }

    // The test file is made afresh: a link left at its name by whoever else
    // can write the folder goes itself and is never written through.
    const QString testPath = path + QStringLiteral("/ZLQTEST.$$$");
    QFile testFile(testPath);
    // The order matters: nothing is written unless the file was created. QFile buffers the write,
    // so a full disk may show only at flush.
    if (!CreateAfresh(testFile, GroupReadFileMode).isEmpty()
        || testFile.write("TESTING WRITE ACCESS TO FOLDER\r\n") < 0 || !testFile.flush()) {
        return QStringLiteral("Cannot access (write) the required folder: ") + path;
    }
    testFile.close();
    // Closing can still fail after a good flush, so the error state is read once the file is
    // closed.
    if (testFile.error() != QFileDevice::NoError)
        return QStringLiteral("Cannot access (write) the required folder: ") + path;
    if (!RemoveEntry(testPath).isEmpty())
        return QStringLiteral("Cannot delete files from the required folder: ") + path;
    return QString();
}

bool CheckFolder(const QString &folder, bool create, bool warn)
{
    const QString reason = CheckFolderAccess(folder, create);
    if (!reason.isEmpty() && warn)
        TellUserWarning(reason);
    return reason.isEmpty();
}

void CreateFolder(const QString &folder)
{
    const QString path = NormalisePath(folder);
    // Trimming serves this test alone; the path that goes on to CreateFolderLevel keeps its
    // spaces.
    if (path.trimmed().isEmpty()) {
        throw AppError(static_cast<std::int32_t>(FileErrorNumber::DeviceUnavailable),
                       QStringLiteral("Device unavailable"),
                       QStringLiteral("CreateFolder"));
    }
    std::optional<AppError> remembered;
    CreateFolderLevel(path, remembered);
    // What is remembered at this point is the failure of the requested folder itself, typically
    // that it exists already.
    if (remembered)
        throw *remembered;
}

// A failure such as EACCES gives false, because it does not show that the file is absent. A link
// whose target is gone counts as missing, since stat follows it.
bool IsMissingFile(const QString &path)
{
    struct stat status
    {};
    return ::stat(Native(NormalisePath(path)).constData(), &status) != 0
           && (errno == ENOENT || errno == ENOTDIR);
}

QString FileReadRefusal(const QString &path)
{
    const QByteArray file = Native(NormalisePath(path));
    struct stat status
    {};
    if (::stat(file.constData(), &status) != 0)
        return QString::fromStdString(std::generic_category().message(errno));
    // The type is tested before the open, because a folder can be opened read-only and would
    // otherwise pass as a readable file.
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("Not a file");
    // O_NONBLOCK keeps the open from waiting if a pipe has taken the name since the stat.
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int descriptor = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return QString::fromStdString(std::generic_category().message(errno));
    ::close(descriptor);
    return QString();
}

// A file that is there but unreadable gives false here as well; IsMissingFile tells the two cases
// apart.
bool FileExists(const QString &path, bool warn)
{
    const QString refusal = FileReadRefusal(path);
    if (!refusal.isEmpty() && warn)
        TellUserWarning(QStringLiteral("Cannot find or access ") + path, QString());
    return refusal.isEmpty();
}

// The answer holds for the moment of the call, since neither the opened file nor its lock is kept
// for the caller.
bool IsFileFree(const QString &path)
{
    // Opened as the import opens it: a link or a pipe at the name is not
    // followed or waited on. Closing releases the lock.
    return ReadOnceFile::AtPath(NormalisePath(path))->IsOpen();
}

void WriteMarkerFile(const QString &path)
{
    const QString file = NormalisePath(path);
    WholeFile marker(file, GroupReadFileMode);
    QString failure = marker.Open();
    // Commit runs only after a good write, and its own failure text becomes the result. Whichever
    // step fails, the error raised below carries PathFileAccess, with the cause in the text.
    if (failure.isEmpty())
        failure = marker.write("MARKER-FILE\r\n") < 0 ? marker.errorString() : marker.Commit();
    if (!failure.isEmpty())
        throw AppError(static_cast<std::int32_t>(FileErrorNumber::PathFileAccess),
                       QStringLiteral("Path/File access error: %1 (%2)").arg(file, failure),
                       QStringLiteral("WriteMarkerFile"));
}

QString DeleteFileChecked(const QString &path)
{
    const QByteArray file = Native(NormalisePath(path));
    struct stat status
    {};
    // lstat looks at the name itself, so a link with a lost target is still found, and unlink then
    // removes the link and leaves its target alone. A folder is refused by unlink and comes back
    // as the system's error text.
    if (::lstat(file.constData(), &status) != 0)
        return QString();
    if (::unlink(file.constData()) != 0)
        return SystemErrorText(errno);
    if (::access(file.constData(), F_OK) == 0)
        return QStringLiteral("File still found after apparent deletion");
    return QString();
}

QStringList ListRegularFiles(const QString &folder, const QStringList &patterns)
{
    const QDir dir(NormalisePath(folder));
    // Patterns are compiled once, before the folder is read. fromWildcard anchors them to the
    // whole name: *.exp matches A.EXP but not A.EXP.bak.
    QList<QRegularExpression> wanted;
    for (const QString &pattern : patterns)
        wanted << QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive);
    // Listed by the bytes of each name, which need not be valid UTF-8 (a
    // file from an older system): every file is listed under a name that
    // gives its bytes back (FileNameFromBytes), never dropped or changed.
    DIR *listing = ::opendir(FileNameBytes(dir.path()).constData());
    // An unreadable or missing folder gives the same empty list as a folder without files, so a
    // caller that must know the difference has to test the folder itself.
    if (!listing)
        return {};
    // The descriptor belongs to the listing and ends with closedir; it must not be closed
    // separately.
    const int descriptor = ::dirfd(listing);
    QStringList names;
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QString name = FileNameFromBytes(entry->d_name);
        if (!wanted.isEmpty()
            && std::none_of(wanted.cbegin(), wanted.cend(), [&](const QRegularExpression &match) {
                   return match.match(name).hasMatch();
               }))
            continue;
        // Plain files alone: never a link, a folder, a pipe, a device.
        struct stat status
        {};
        // Looking the raw name up relative to the open folder avoids converting it back from text.
        // An entry deleted since readdir fails here and is skipped.
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode))
            names << name;
    }
    ::closedir(listing);
    // readdir gives no useful order. This comparison goes by character code, so "B.txt" comes
    // before "a.txt" although the patterns ignore case.
    std::sort(names.begin(), names.end());
    QStringList files;
    // filePath puts the folder as given in front, so a relative folder yields relative paths.
    for (const QString &name : std::as_const(names))
        files << dir.filePath(name);
    return files;
}

bool NamedFileExists(const QString &path)
{
    struct stat status
    {};
    return ::stat(FileNameBytes(NormalisePath(path)).constData(), &status) == 0;
}

QString FileAsListed(const QString &path)
{
    if (path.isEmpty() || NamedFileExists(path))
        return path;
    const QFileInfo chosen(NormalisePath(path));
    QString found;
    for (const QString &listed : ListRegularFiles(chosen.path())) {
        const QString name = QFileInfo(listed).fileName();
        // Decoding the listed name's bytes repeats the loss the dialog text went through: a stray
        // byte E9 in a name turns into the replacement mark, and the two texts then compare equal.
        if (QFile::decodeName(FileNameBytes(name)) != chosen.fileName())
            continue;
        // A second match makes the choice ambiguous, and returning the first could open the wrong
        // file.
        if (!found.isEmpty())
            return path;
        found = listed;
    }
    return found.isEmpty() ? path : found;
}

QString AddTrailingBackslash(const QString &path)
{
    QString result = NormalisePath(path);
    // An empty path stays empty; with a separator added it would turn into the root.
    if (!result.isEmpty() && !result.endsWith(u'/'))
        result += u'/';
    return result;
}

QString StripTrailingBackslash(const QString &path)
{
    QString result = NormalisePath(path);
    // The size test spares the root. One separator goes per call, so "a//" becomes "a/".
    if (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

QString StripLeadingBackslash(const QString &path)
{
    QString result = NormalisePath(path);
    if (result.startsWith(u'/'))
        result.remove(0, 1);
    return result;
}

QString StripBothBackslashes(const QString &path)
{
    return StripTrailingBackslash(StripLeadingBackslash(path));
}

QString LastPathPart(const QString &path)
{
    const QString trimmed = NormalisePath(path).trimmed();
    // Without a separator lastIndexOf gives -1, and mid(0) then returns the whole text.
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// A path that ends in "/" is its own result: "a/b/" gives "a/b/". Code that climbs must strip the
// separator before each step, as CreateFolderLevel does, or it would never get higher.
QString ParentFolder(const QString &path)
{
    const QString trimmed = NormalisePath(path).trimmed();
    const qsizetype separator = trimmed.lastIndexOf(u'/');
    return separator < 0 ? QString() : trimmed.left(separator + 1);
}

// The owner is borrowed as parent for the dialogs and is not deleted here; it must be null or
// still exist when one is shown.
CommonDialog::CommonDialog(QWidget *owner)
    : m_owner(owner)
{}

CommonDialog::~CommonDialog() = default;

void CommonDialog::ShowOpen()
{
    Show(true);
}

void CommonDialog::ShowSave()
{
    Show(false);
}

QStringList CommonDialog::NameFilters() const
{
    // "All files (*.*)" already names its patterns; they are added back once.
    static const QRegularExpression namedPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = m_filter.split(u'|');
    QStringList filters;
    // Parts are taken in pairs, so a last description without a pattern is dropped, and an empty
    // filter gives no entries. "Export files (*.EXP)|*.EXP" is cut to "Export files" and "*.EXP"
    // before NameFilter joins them.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = QString(parts.at(i)).remove(namedPatterns).trimmed();
        filters.append(NameFilter({description, parts.at(i + 1)}));
    }
    return filters;
}

void CommonDialog::Show(bool open)
{
    const QString chosen = Present(open);
    // On a cancel m_fileName keeps the proposed name, so without CancelError a caller cannot tell
    // from FileName that nothing was chosen.
    if (chosen.isEmpty()) {
        if (m_cancelError) {
            throw AppError(CancelErrorNumber,
                           QStringLiteral("Cancel was selected."),
                           QStringLiteral("CommonDialog"));
        }
        return;
    }
    m_fileName = chosen;
}

// Builds a new dialog for each call from the stored settings. An override may supply the path in
// another way, but an empty text must keep meaning a cancel, because Show relies on it.
QString CommonDialog::Present(bool open)
{
    QFileDialog dialog(m_owner, m_dialogTitle, m_initDir);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The screens ask their own question before they overwrite a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !open);
    JudgeFilesByName(dialog);
    const QStringList filters = NameFilters();
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // A proposed name with a wildcard ("*.*") only stands for the filter.
    if (!m_fileName.isEmpty() && !m_fileName.contains(u'*'))
        dialog.selectFile(m_fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString ShowFileDialog(CommonDialog &dialog,
                       int mode,
                       const QString &title,
                       const QString &initialFile,
                       const QString &filter)
{
    try {
        QString name = QStringLiteral("*");
        QString extension = QStringLiteral("*");
        const QString initial = NormalisePath(initialFile);
        if (!initial.isEmpty()) {
            name = initial;
            const qsizetype separator = initial.lastIndexOf(u'/');
            if (separator >= 0) {
                // "/data/list.exp" starts in "/data" with "list.exp" proposed. For "/list.exp" the
                // part before the separator is empty, so the root is named outright. A name
                // without a separator leaves the dialog's earlier folder in place.
                dialog.SetInitDir(separator == 0 ? QStringLiteral("/") : initial.left(separator));
                name = initial.mid(separator + 1);
                if (name.isEmpty())
                    name = QStringLiteral("*");
            }
            // Splitting at the first dot loses nothing, as the halves are joined again below:
            // "a.tar.gz" becomes "a" and "tar.gz".
            const qsizetype dot = name.indexOf(u'.');
            if (dot >= 0) {
                extension = name.mid(dot + 1);
                name = name.left(dot);
            }
        }
        dialog.SetFileName(name + u'.' + extension);
        dialog.SetFilter(filter.isEmpty() ? QStringLiteral("All files (*.*) | *.*") : filter);
        dialog.SetDialogTitle(title);
        // Needed for the return below: without the exception a cancel would fall through and hand
        // back the proposed name as if it had been chosen.
        dialog.SetCancelError(true);
        if (mode == 1)
            dialog.ShowOpen();
        else
            dialog.ShowSave();
        return dialog.FileName();
    } catch (const AppError &error) {
        // A cancel is the user's decision and passes without a message.
        if (error.Number() != CommonDialog::CancelErrorNumber)
            TellUserWarning(QStringLiteral("Unable to get/set file name."), error.Description());
    } catch (const std::exception &error) {
        TellUserWarning(QStringLiteral("Unable to get/set file name."),
                        QString::fromLocal8Bit(error.what()));
    }
    return QString();
}

} // namespace Quarn

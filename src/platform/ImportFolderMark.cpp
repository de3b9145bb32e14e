#include "platform/ImportFolderMark.h"

#include "platform/FolderEntries.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

const char ImportFolderMarkName[] = ".~quarn-import-installation~";

namespace {

const QByteArray FirstLine = "Quarn import folder of one installation\n";
const QByteArray InstallationKey = "Installation: ";
const QByteArray ComputerKey = "Computer: ";
const QByteArray ProgramFolderKey = "Program folder: ";
// "Imported: <size> <modifiedMs> <digest> <putAway> <name, percent-encoded>"
const QByteArray ImportedKey = "Imported: ";
// The last line: a mark without it is not whole.
const QByteArray RenewalKey = "Renewal: ";

// A mark is a few lines, and one for each file left imported; anything
// longer is no mark of this program's.
constexpr qint64 LongestMark = 1 << 20;

// One line's value: a line break in a name would end it early.
QByteArray OnOneLine(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('\n', ' ').replace('\r', ' ');
    return bytes;
}

QByteArray RandomHex()
{
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
}

// A new mark's name while it is written: the mark's own, with a part no
// two writers share.
QByteArray TemporaryName()
{
    return QByteArray(ImportFolderMarkName) + RandomHex() + '~';
}

QByteArray MarkContents(const MarkingInstallation &installation, const QList<MarkedFile> &files)
{
    QByteArray contents = FirstLine + InstallationKey + OnOneLine(installation.id) + '\n'
                          + ComputerKey + OnOneLine(installation.computer) + '\n' + ProgramFolderKey
                          + OnOneLine(installation.programFolder) + '\n';
    for (const MarkedFile &file : files)
        contents += ImportedKey + QByteArray::number(file.size) + ' '
                    + QByteArray::number(file.modifiedMs) + ' '
                    + (file.digest.isEmpty() ? QByteArray("-") : file.digest) + ' '
                    + QByteArray::number(file.putAway) + ' '
                    + QFile::encodeName(file.name).toPercentEncoding() + '\n';
    return contents + RenewalKey + RandomHex() + '\n';
}

std::optional<MarkedFile> ParseFile(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 5)
        return std::nullopt;
    MarkedFile file;
    bool sized = false;
    bool timed = false;
    bool told = false;
    file.size = fields.at(0).toLongLong(&sized);
    file.modifiedMs = fields.at(1).toLongLong(&timed);
    file.digest = fields.at(2) == "-" ? QByteArray() : fields.at(2);
    file.putAway = fields.at(3).toInt(&told);
    file.name = QFile::decodeName(QByteArray::fromPercentEncoding(fields.at(4)));
    if (!sized || !timed || !told || file.name.isEmpty() || file.name.contains(u'/'))
        return std::nullopt;
    return file;
}

// The installation of a whole mark; nothing when it is not.
bool ParseMark(const QByteArray &contents, ImportFolderMark &mark)
{
    if (!contents.startsWith(FirstLine) || !contents.endsWith('\n'))
        return false;
    MarkingInstallation &installation = mark.installation;
    bool renewal = false;
    for (const QByteArray &line : contents.split('\n')) {
        if (line.startsWith(InstallationKey))
            installation.id = QString::fromUtf8(line.mid(InstallationKey.size()));
        else if (line.startsWith(ComputerKey))
            installation.computer = QString::fromUtf8(line.mid(ComputerKey.size()));
        else if (line.startsWith(ProgramFolderKey))
            installation.programFolder = QString::fromUtf8(line.mid(ProgramFolderKey.size()));
        else if (line.startsWith(ImportedKey)) {
            if (const auto file = ParseFile(line.mid(ImportedKey.size())))
                mark.files << *file;
        } else if (line.startsWith(RenewalKey))
            renewal = true;
    }
    return renewal && !installation.id.isEmpty();
}

// Writes the whole mark to the new file and onto the disk.
QString WriteMark(int descriptor, const QByteArray &contents, const QString &path)
{
    // Whatever the umask: each installation that may import the folder, of
    // whatever account, must be able to read whose it is.
    (void)::fchmod(descriptor, 0644);
    if (QString failure = WriteAll(descriptor, contents.constData(), contents.size());
        !failure.isEmpty())
        return failure;
    return SyncDescriptor(descriptor, path);
}

// Removes the file made at the name, unless another entry took the name
// since.
void RemoveMade(const OpenFolder &folder, const char *name, int made)
{
    struct stat opened
    {};
    struct stat named
    {};
    if (::fstat(made, &opened) == 0
        && ::fstatat(folder.Handle(), name, &named, AT_SYMLINK_NOFOLLOW) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        (void)::unlinkat(folder.Handle(), name, 0);
}

// A new file made at the name, only where nothing stands there, holding the
// whole mark; nothing is left at the name when it cannot be written.
// nameTaken: whether the name was taken already.
Descriptor MadeWithMark(const OpenFolder &folder,
                        const char *name,
                        const QByteArray &contents,
                        QString &why,
                        bool *nameTaken = nullptr)
{
    Descriptor made(::openat(folder.Handle(),
                             name,
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                             0644));
    if (!made.IsOpen()) {
        const int error = errno;
        if (nameTaken)
            *nameTaken = error == EEXIST;
        why = qt_error_string(error);
        return made;
    }
    why = WriteMark(made.Get(), contents, folder.PathOf(QString::fromLatin1(name)));
    if (why.isEmpty())
        return made;
    RemoveMade(folder, name, made.Get());
    return Descriptor();
}

} // namespace

ImportFolderMark ReadImportFolderMark(const OpenFolder &folder)
{
    ImportFolderMark mark;
    struct stat status
    {};
    // Looked at before it is opened: opening a device may itself act.
    if (::fstatat(folder.Handle(), ImportFolderMarkName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            mark.state = ImportFolderMark::State::Refused;
            mark.why = qt_error_string(errno);
        }
        return mark;
    }
    mark.state = ImportFolderMark::State::Refused;
    if (!S_ISREG(status.st_mode)) {
        mark.why = EntryKindInWords(status.st_mode) + u" stands at its name"_s;
        return mark;
    }
    const Descriptor file(::openat(folder.Handle(),
                                   ImportFolderMarkName,
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0) {
        if (errno == ENOENT) {
            mark.state = ImportFolderMark::State::None;
            return mark;
        }
        mark.why = errno == ELOOP ? EntryKindInWords(S_IFLNK) + u" stands at its name"_s
                                  : qt_error_string(errno);
        return mark;
    }
    if (!S_ISREG(status.st_mode)) {
        mark.why = EntryKindInWords(status.st_mode) + u" stands at its name"_s;
        return mark;
    }
    QByteArray contents(LongestMark + 1, Qt::Uninitialized);
    qint64 read = 0;
    while (read < contents.size()) {
        const ssize_t got =
            ::read(file.Get(), contents.data() + read, size_t(contents.size() - read));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            mark.why = qt_error_string(errno);
            return mark;
        }
        if (got == 0)
            break;
        read += got;
    }
    contents.truncate(read);
    mark.contents = contents;
    mark.state = read <= LongestMark && ParseMark(contents, mark)
                     ? ImportFolderMark::State::Marked
                     : ImportFolderMark::State::Unfinished;
    return mark;
}

MarkWritten CreateImportFolderMark(const OpenFolder &folder,
                                   const MarkingInstallation &installation,
                                   const QList<MarkedFile> &files,
                                   QByteArray &written,
                                   QString &why)
{
    why.clear();
    // Written whole beside it, then linked at the name, which fails when
    // anything stands there: no other installation ever reads it in part.
    written = MarkContents(installation, files);
    const QByteArray name = TemporaryName();
    {
        const Descriptor made = MadeWithMark(folder, name.constData(), written, why);
        if (!made.IsOpen())
            return MarkWritten::Failed;
        if (::linkat(folder.Handle(), name.constData(), folder.Handle(), ImportFolderMarkName, 0)
            == 0) {
            RemoveMade(folder, name.constData(), made.Get());
            return MarkWritten::Written;
        }
        const int error = errno;
        RemoveMade(folder, name.constData(), made.Get());
        if (error == EEXIST)
            return MarkWritten::NameTaken;
    }
    // A file system without links: made at the name by an exclusive create,
    // which another installation may read in part for a moment (it then
    // waits for the next run). A mark cut short is removed: it would keep
    // others away for nothing.
    bool taken = false;
    if (MadeWithMark(folder, ImportFolderMarkName, written, why, &taken).IsOpen())
        return MarkWritten::Written;
    if (taken) {
        why.clear();
        return MarkWritten::NameTaken;
    }
    return MarkWritten::Failed;
}

MarkWritten ReplaceImportFolderMark(const OpenFolder &folder,
                                    const MarkingInstallation &installation,
                                    const QList<MarkedFile> &files,
                                    QByteArray &written,
                                    QString &why)
{
    why.clear();
    written = MarkContents(installation, files);
    const QByteArray name = TemporaryName();
    const Descriptor made = MadeWithMark(folder, name.constData(), written, why);
    if (!made.IsOpen())
        return MarkWritten::Failed;
    if (::renameat(folder.Handle(), name.constData(), folder.Handle(), ImportFolderMarkName) == 0)
        return MarkWritten::Written;
    why = qt_error_string(errno);
    RemoveMade(folder, name.constData(), made.Get());
    return MarkWritten::Failed;
}

BootMoment BootClockNow()
{
    BootMoment now;
    now.bootId = QString::fromLatin1(QSysInfo::bootUniqueId());
    timespec time{};
    if (::clock_gettime(CLOCK_BOOTTIME, &time) != 0)
        now.bootId.clear();
    now.milliseconds = qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
    return now;
}

} // namespace Quarn

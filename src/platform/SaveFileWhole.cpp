#include "platform/SaveFileWhole.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

QString SystemReason(int error)
{
    return qt_error_string(error);
}

// A file system that cannot flush a descriptor of this kind (some do not
// for folders) has nothing more to write: that is no failure.
bool FlushedOrUnsupported(int descriptor)
{
    if (::fsync(descriptor) == 0)
        return true;
    return errno == EINVAL || errno == ENOTSUP;
}

QString FlushFile(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return u"Could not open "_s + path + u": "_s + SystemReason(errno);
    const bool flushed = FlushedOrUnsupported(descriptor);
    const int error = errno;
    ::close(descriptor);
    if (!flushed)
        return u"Could not write "_s + path + u" to the disk: "_s + SystemReason(error);
    return QString();
}

QString FolderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

QString CommitWhole(QSaveFile &file)
{
    if (!file.flush())
        return file.errorString();
    if (!FlushedOrUnsupported(file.handle())) {
        const QString reason = SystemReason(errno);
        file.cancelWriting();
        return u"Could not write "_s + file.fileName() + u" to the disk: "_s + reason;
    }
    if (!file.commit())
        return file.errorString();
    return SyncFolder(FolderOf(file.fileName()));
}

QString SyncFolder(const QString &folder)
{
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return u"Could not open the folder "_s + folder + u": "_s + SystemReason(errno);
    const bool flushed = FlushedOrUnsupported(descriptor);
    const int error = errno;
    ::close(descriptor);
    if (!flushed)
        return u"Could not write the folder "_s + folder + u" to the disk: "_s
               + SystemReason(error);
    return QString();
}

QString RenameDurably(const QString &from, const QString &to)
{
    if (QString failure = FlushFile(from); !failure.isEmpty())
        return failure;
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return u"Could not rename "_s + from + u" to "_s + to + u": "_s + SystemReason(errno);
    const QString toFolder = FolderOf(to);
    if (QString failure = SyncFolder(toFolder); !failure.isEmpty())
        return failure;
    const QString fromFolder = FolderOf(from);
    return fromFolder == toFolder ? QString() : SyncFolder(fromFolder);
}

QString ReplaceWithCopy(const QString &source, const QString &target)
{
    const QString copy = target + u".copying"_s;
    // A copy left by an interrupted replacement is no one's.
    if (QFileInfo::exists(copy) && !QFile::remove(copy))
        return u"Could not remove "_s + copy;
    QFile sourceFile(source);
    if (!sourceFile.copy(copy))
        return u"Could not copy "_s + source + u" to "_s + copy + u": "_s
               + sourceFile.errorString();
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString failure = RenameDurably(copy, target);
    if (!failure.isEmpty())
        QFile::remove(copy);
    return failure;
}

} // namespace Quarn

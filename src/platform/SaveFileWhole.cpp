#include "platform/SaveFileWhole.h"

#include "platform/OwnFiles.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 CopyBlockBytes = 1024 * 1024;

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

WholeFile::WholeFile(QString path, mode_t mode, FoundMode found)
    : m_target(std::move(path))
    , m_mode(mode)
    , m_found(found)
{}

WholeFile::~WholeFile()
{
    Cancel();
}

QString WholeFile::Open()
{
    struct stat status
    {};
    const bool keep = m_found == FoundMode::Kept
                      && ::lstat(QFile::encodeName(m_target).constData(), &status) == 0
                      && S_ISREG(status.st_mode);
    // A name nobody else can have chosen, made only if nothing stands there.
    int descriptor = -1;
    QByteArray temporary;
    for (int attempt = 0; descriptor < 0 && attempt < 100; ++attempt) {
        temporary = QFile::encodeName(
            m_target + u"."_s
            + QString::number(QRandomGenerator::system()->generate64(), 36).right(8));
        descriptor = ::open(temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            keep ? status.st_mode & 0777 : m_mode);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0)
        return u"Could not create a file beside "_s + m_target + u": "_s + SystemReason(errno);
    m_temporary = QFile::decodeName(temporary);
    // A file found keeps its mode whatever the umask, as it was.
    if ((keep && ::fchmod(descriptor, status.st_mode & 0777) != 0)
        || !QFile::open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = SystemReason(errno);
        ::close(descriptor);
        ::unlink(temporary.constData());
        m_temporary.clear();
        return u"Could not write "_s + m_target + u": "_s + reason;
    }
    return QString();
}

QString WholeFile::Commit()
{
    QString failure;
    if (!isOpen())
        failure = u"Could not write "_s + m_target + u": it was not opened"_s;
    else if (!flush() || error() != QFileDevice::NoError)
        failure = u"Could not write "_s + m_target + u": "_s + errorString();
    else if (!FlushedOrUnsupported(handle()))
        failure = u"Could not write "_s + m_target + u" to the disk: "_s + SystemReason(errno);
    if (!failure.isEmpty()) {
        Cancel();
        return failure;
    }
    close();
    if (std::rename(QFile::encodeName(m_temporary).constData(),
                    QFile::encodeName(m_target).constData())
        != 0) {
        failure = u"Could not rename "_s + m_temporary + u" to "_s + m_target + u": "_s
                  + SystemReason(errno);
        Cancel();
        return failure;
    }
    m_temporary.clear();
    return SyncFolder(FolderOf(m_target));
}

void WholeFile::Cancel()
{
    close();
    if (m_temporary.isEmpty())
        return;
    ::unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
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
    // A copy left by an interrupted replacement is no one's: it is made afresh.
    const QString copyPath = target + u".copying"_s;
    QFile copy(copyPath);
    if (QString failure = CreateAfresh(copy, OwnerOnlyFileMode); !failure.isEmpty())
        return failure;
    QFile sourceFile(source);
    QString failure;
    if (!sourceFile.open(QIODevice::ReadOnly))
        failure = u"Could not read "_s + source + u": "_s + sourceFile.errorString();
    while (failure.isEmpty() && !sourceFile.atEnd()) {
        const QByteArray block = sourceFile.read(CopyBlockBytes);
        if (block.isEmpty() && sourceFile.error() != QFileDevice::NoError)
            failure = u"Could not read "_s + source + u": "_s + sourceFile.errorString();
        else if (copy.write(block) != block.size())
            failure =
                u"Could not copy "_s + source + u" to "_s + copyPath + u": "_s + copy.errorString();
    }
    if (failure.isEmpty() && !copy.flush())
        failure =
            u"Could not copy "_s + source + u" to "_s + copyPath + u": "_s + copy.errorString();
    copy.close();
    if (failure.isEmpty())
        failure = RenameDurably(copyPath, target);
    if (!failure.isEmpty())
        (void)RemoveEntry(copyPath);
    return failure;
}

} // namespace Quarn

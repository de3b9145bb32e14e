#include "platform/RunningCopyLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// What kind of entry stands at the name, in words, when it cannot be the
// lock file; empty for a plain file with no other name.
QString ForeignEntry(const struct stat &entry)
{
    if (S_ISLNK(entry.st_mode))
        return u"a symbolic link"_s;
    if (S_ISDIR(entry.st_mode))
        return u"a folder"_s;
    if (S_ISFIFO(entry.st_mode))
        return u"a named pipe"_s;
    if (S_ISSOCK(entry.st_mode))
        return u"a socket"_s;
    if (S_ISCHR(entry.st_mode) || S_ISBLK(entry.st_mode))
        return u"a device"_s;
    if (!S_ISREG(entry.st_mode))
        return u"no plain file"_s;
    // Another name of the same file may be anyone's file; locking or
    // changing it would reach that file too.
    if (entry.st_nlink > 1)
        return u"a file with other names (a hard link)"_s;
    return QString();
}

} // namespace

RunningCopyLock::RunningCopyLock(QString path)
    : m_path(std::move(path))
{}

RunningCopyLock::~RunningCopyLock()
{
    // The file stays: removing it would let a copy that opened it just before
    // lock a file that no longer has the name, beside one that makes it anew.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

RunningCopyLock::Outcome RunningCopyLock::Take()
{
    const QByteArray name = QFile::encodeName(m_path);
    const auto refuse = [this](const QString &what) {
        m_refusal = m_path + u" is "_s + what
                    + u", where Quarn keeps the lock file that tells whether a copy of it runs. "
                      "Remove it (no copy of Quarn uses it) and start Quarn again."_s;
        return Outcome::Refused;
    };
    struct stat entry
    {};
    if (::lstat(name.constData(), &entry) == 0) {
        if (const QString foreign = ForeignEntry(entry); !foreign.isEmpty())
            return refuse(foreign);
    }
    // Without following a link and without waiting on a pipe that was put at
    // the name since; close-on-exec, so that no child keeps the lock alive.
    const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int descriptor = ::open(name.constData(), O_RDWR | flags, 0644);
    if (descriptor < 0 && errno == EACCES)
        descriptor = ::open(name.constData(), O_RDONLY | flags, 0644);
    if (descriptor < 0) {
        if (errno == ELOOP)
            return refuse(u"a symbolic link"_s);
        if (errno == EISDIR)
            return refuse(u"a folder"_s);
        return Outcome::NotMade;
    }
    struct stat opened
    {};
    if (::fstat(descriptor, &opened) != 0) {
        ::close(descriptor);
        return Outcome::NotMade;
    }
    if (const QString foreign = ForeignEntry(opened); !foreign.isEmpty()) {
        ::close(descriptor);
        return refuse(foreign);
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        return error == EWOULDBLOCK ? Outcome::HeldByAnotherCopy : Outcome::NotMade;
    }
    m_descriptor = descriptor;
    return Outcome::Held;
}

} // namespace Quarn

#include "platform/RunningCopyLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// What kind of entry stands at the name, in words, when it cannot be the
// lock file; empty for a plain file with no other name.
QString ForeignEntry(const struct stat &entry)
{
    if (!S_ISREG(entry.st_mode))
        return EntryKindInWords(entry.st_mode);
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
    Descriptor descriptor(::open(name.constData(), O_RDWR | flags, 0644));
    if (!descriptor.IsOpen() && errno == EACCES)
        descriptor = Descriptor(::open(name.constData(), O_RDONLY | flags, 0644));
    if (!descriptor.IsOpen()) {
        if (errno == ELOOP)
            return refuse(u"a symbolic link"_s);
        if (errno == EISDIR)
            return refuse(u"a folder"_s);
        return Outcome::NotMade;
    }
    struct stat opened
    {};
    if (::fstat(descriptor.Get(), &opened) != 0)
        return Outcome::NotMade;
    if (const QString foreign = ForeignEntry(opened); !foreign.isEmpty())
        return refuse(foreign);
    if (::flock(descriptor.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Outcome::HeldByAnotherCopy : Outcome::NotMade;
    m_descriptor = std::move(descriptor);
    return Outcome::Held;
}

} // namespace Quarn

#include "platform/RunningCopyLock.h"

#include "platform/Accounts.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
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
    if (!S_ISREG(entry.st_mode))
        return EntryKindInWords(entry.st_mode);
    // Another name of the same file may be anyone's file; locking or
    // changing it would reach that file too.
    if (entry.st_nlink > 1)
        return u"a file with other names (a hard link)"_s;
    return QString();
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

RunningCopyLock::RunningCopyLock(QString path, LockCall lockCall, QString whatItKeeps)
    : m_path(std::move(path))
    , m_lockCall(lockCall ? lockCall : &::flock)
    , m_whatItKeeps(whatItKeeps.isEmpty() ? RunningCopyLockKeeps() : std::move(whatItKeeps))
{}

QString RunningCopyLock::RunningCopyLockKeeps()
{
    return u"a second copy of Quarn from working on the same program folder"_s;
}

QString RunningCopyLock::WhatTheLockIs() const
{
    return u"It is the lock that keeps "_s + m_whatItKeeps
           + u", and Quarn does not start without it"_s;
}

RunningCopyLock::Outcome RunningCopyLock::Refuse(const QString &refusal)
{
    m_refusal = refusal;
    return Outcome::Refused;
}

RunningCopyLock::Outcome RunningCopyLock::Take()
{
    const QByteArray name = QFile::encodeName(m_path);
    const auto foreignEntry = [this](const QString &what) {
        return Refuse(m_path + u" is "_s + what + u", at the name of the lock that keeps "_s
                      + m_whatItKeeps
                      + u". Remove it (no copy of Quarn uses it) and start Quarn again."_s);
    };
    struct stat entry
    {};
    const bool existed = ::lstat(name.constData(), &entry) == 0;
    if (existed) {
        if (const QString foreign = ForeignEntry(entry); !foreign.isEmpty())
            return foreignEntry(foreign);
    }
    // Without following a link and without waiting on a pipe that was put at
    // the name since; close-on-exec, so that no child keeps the lock alive.
    const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    Descriptor descriptor(::open(name.constData(), O_RDWR | flags, 0644));
    // Another account's lock file is locked through a descriptor that only
    // reads it.
    if (!descriptor.IsOpen() && errno == EACCES)
        descriptor = Descriptor(::open(name.constData(), O_RDONLY | flags, 0644));
    if (!descriptor.IsOpen()) {
        const int error = errno;
        if (error == ELOOP)
            return foreignEntry(u"a symbolic link"_s);
        if (error == EISDIR)
            return foreignEntry(u"a folder"_s);
        const QString account = ThisAccountName();
        if (existed || error != EACCES) {
            const QString owner = OwnerOf(m_path);
            return Refuse(
                m_path + u" cannot be opened by the account "_s + account + u" ("_s
                + ErrorText(error) + u")"_s
                + (owner.isEmpty() ? QString() : u"; it belongs to the account "_s + owner)
                + u". "_s + WhatTheLockIs()
                + (error == EACCES && !owner.isEmpty()
                       ? u": start Quarn as "_s + owner
                             + u", or let every account that runs Quarn read the file "
                               "(chmod a+r "_s
                             + m_path + u")."_s
                       : u": mend the cause and start Quarn again."_s));
        }
        const QString folder = QFileInfo(m_path).absolutePath();
        return Refuse(m_path + u" cannot be made by the account "_s + account + u" ("_s
                      + ErrorText(error) + u") in the folder "_s + folder
                      + u", which belongs to the account "_s + OwnerOf(folder) + u". "_s
                      + WhatTheLockIs()
                      + u": give the account that runs Quarn write access to that folder."_s);
    }
    struct stat opened
    {};
    if (::fstat(descriptor.Get(), &opened) != 0) {
        const int error = errno;
        return Refuse(m_path + u" cannot be read ("_s + ErrorText(error) + u"). "_s
                      + WhatTheLockIs() + u": mend the cause and start Quarn again."_s);
    }
    if (const QString foreign = ForeignEntry(opened); !foreign.isEmpty())
        return foreignEntry(foreign);
    // Readable by every account that may run the program, whatever the
    // umask of the copy that made it (cron's may be 077): an account that
    // cannot open the file could not tell that a copy runs.
    if (opened.st_uid == ::geteuid() && (opened.st_mode & 0444) != 0444)
        (void)::fchmod(descriptor.Get(), (opened.st_mode & 07777) | 0444);
    if (m_lockCall(descriptor.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return Outcome::HeldByAnotherCopy;
        return Refuse(m_path + u" of the account "_s + AccountName(opened.st_uid)
                      + u" cannot be locked ("_s + ErrorText(error)
                      + u"): the file system of the program folder gives no file locks. "_s
                      + WhatTheLockIs()
                      + u": keep the program folder on a file system with locks (a local disk, "
                        "or a network share whose lock service runs)."_s);
    }
    m_descriptor = std::move(descriptor);
    return Outcome::Held;
}

} // namespace Quarn

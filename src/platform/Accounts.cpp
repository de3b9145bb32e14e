#include "platform/Accounts.h"

#include "platform/FolderEntries.h"

#include <QFile>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Quarn {

using namespace Qt::StringLiterals;

QString AccountName(uid_t account)
{
    std::vector<char> buffer(16384);
    struct passwd entry
    {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(account, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return u"with the number "_s + QString::number(account);
}

QString ThisAccountName()
{
    return AccountName(::geteuid());
}

QString OwnerOf(const QString &path)
{
    struct stat entry
    {};
    if (::stat(QFile::encodeName(path).constData(), &entry) != 0)
        return QString();
    return AccountName(entry.st_uid);
}

QString HolderOfLock(const QString &path, qint64 start, qint64 length)
{
    // Only asked: a descriptor that only reads takes no lock, and closing it
    // gives up none, as this copy holds none on the file.
    const Descriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsOpen())
        return QString();
    struct flock wanted
    {};
    wanted.l_type = F_WRLCK;
    wanted.l_whence = SEEK_SET;
    wanted.l_start = static_cast<off_t>(start);
    wanted.l_len = static_cast<off_t>(length);
    if (::fcntl(file.Get(), F_GETLK, &wanted) != 0 || wanted.l_type == F_UNLCK || wanted.l_pid <= 0)
        return QString();
    const QString number = QString::number(wanted.l_pid);
    const QString process = u"/proc/"_s + number;
    struct stat owner
    {};
    if (::stat(QFile::encodeName(process).constData(), &owner) != 0)
        return u"process "_s + number;
    QFile name(process + u"/comm"_s);
    const QString program = name.open(QIODevice::ReadOnly)
                                ? QString::fromLocal8Bit(name.readAll()).trimmed()
                                : QString();
    const QString account = u" of the account "_s + AccountName(owner.st_uid);
    if (program.isEmpty())
        return u"process "_s + number + account;
    return program + u" (process "_s + number + u")"_s + account;
}

} // namespace Quarn

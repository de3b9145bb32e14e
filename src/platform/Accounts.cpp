#include "platform/Accounts.h"

#include <QFile>
#include <QList>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

namespace {

// A lock of another process on a file, as the kernel lists it.
struct ListedLock
{
    qint64 process = 0;
    qint64 first = 0;
    qint64 last = -1; // below 0: to the end of the file
};

// The record locks (fcntl's, as SQLite takes them) that other processes
// hold on the file with the identity given: read from the kernel's list,
// because asking through a descriptor of the file's own would, on its
// close, give up every lock this process holds on the file.
std::vector<ListedLock> LocksOfOthers(dev_t device, ino_t inode)
{
    std::vector<ListedLock> locks;
    QFile listing(u"/proc/locks"_s);
    if (!listing.open(QIODevice::ReadOnly))
        return locks;
    const QByteArray identity = QByteArray::number(major(device), 16).rightJustified(2, '0') + ':'
                                + QByteArray::number(minor(device), 16).rightJustified(2, '0') + ':'
                                + QByteArray::number(quint64(inode));
    const qint64 self = ::getpid();
    // "1: POSIX  ADVISORY  WRITE 4242 08:01:1234 1073741824 1073742335";
    // a process blocked on a lock is listed with "->" and holds nothing.
    for (const QByteArray &line : listing.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || fields.at(1) != "POSIX" || fields.at(5) != identity)
            continue;
        ListedLock lock;
        lock.process = fields.at(4).toLongLong();
        lock.first = fields.at(6).toLongLong();
        lock.last = fields.at(7) == "EOF" ? -1 : fields.at(7).toLongLong();
        if (lock.process > 0 && lock.process != self)
            locks.push_back(lock);
    }
    return locks;
}

} // namespace

QString HolderOfLock(const QString &path, qint64 start, qint64 length)
{
    struct stat file
    {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return QString();
    const qint64 end = start + length - 1;
    qint64 holder = 0;
    for (const ListedLock &lock : LocksOfOthers(file.st_dev, file.st_ino)) {
        if (lock.first <= end && (lock.last < 0 || lock.last >= start)) {
            holder = lock.process;
            break;
        }
    }
    if (holder <= 0)
        return QString();
    const QString number = QString::number(holder);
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

#include "DatabaseHolder.h"
#include "TestMain.h"
#include "platform/Accounts.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The bytes SQLite locks in a database file.
constexpr qint64 LockBytesStart = 0x40000000;
constexpr qint64 LockBytesLength = 512;

// Whether the kernel lists a record lock of this process on the file.
bool OwnLockListed(const QString &path)
{
    struct stat status
    {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    QFile locks(u"/proc/locks"_s);
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inode = ':' + QByteArray::number(quint64(status.st_ino)) + ' ';
    const QByteArray self = ' ' + QByteArray::number(::getpid()) + ' ';
    for (const QByteArray &line : locks.readAll().split('\n')) {
        if (line.contains("POSIX") && line.contains(inode) && line.contains(self))
            return true;
    }
    return false;
}

} // namespace

class tst_Accounts : public QObject
{
    Q_OBJECT

private slots:
    // Who holds a database: the program, its process and its account, while
    // the record lock this process holds on the same file stays held (a
    // descriptor of the file opened and closed to ask would give it up).
    void holderOfALockLeavesOurOwnLocks()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"Quarn.MDB"_s);
        QProcess make;
        make.start(u"sqlite3"_s, {path, u"CREATE TABLE System_Parameters(SetupComplete);"_s});
        QVERIFY(make.waitForFinished());
        const int own = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(own >= 0);
        struct flock lock
        {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 100;
        QCOMPARE(::fcntl(own, F_SETLK, &lock), 0);
        QVERIFY(OwnLockListed(path));
        QCOMPARE(HolderOfLock(path, LockBytesStart, LockBytesLength), QString());

        DatabaseHolder holder(path, DatabaseHolder::Writer, -1);
        QVERIFY(holder.TakeNow());
        const QString holderText = HolderOfLock(path, LockBytesStart, LockBytesLength);

        QCOMPARE(holderText,
                 u"sqlite3 (process "_s + QString::number(holder.ProcessId())
                     + u") of the account "_s + ThisAccountName());
        QVERIFY(OwnLockListed(path));
        QVERIFY(holder.ReleaseNow());
        QCOMPARE(HolderOfLock(path, LockBytesStart, LockBytesLength), QString());
        ::close(own);
    }
};

QUARN_TEST_MAIN(tst_Accounts)
#include "tst_Accounts.moc"

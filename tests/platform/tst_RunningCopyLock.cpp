#include "FileContents.h"
#include "TestMain.h"
#include "platform/RunningCopyLock.h"

#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The account "nobody" of Debian systems: another account than the test's.
constexpr uid_t NobodyAccount = 65534;

mode_t ModeOf(const QString &path)
{
    struct stat status
    {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

QString ThisAccount()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// A file system without locks, as a network folder without its lock
// service gives.
int NoLocks(int, int)
{
    errno = ENOLCK;
    return -1;
}

// The lock taken by the account "nobody", in a process of its own: the
// refusal, or "held" when it got the lock.
QString TakenByNobody(const QString &path)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return u"no pipe"_s;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QByteArray told = "not the account nobody";
        if (::setgroups(0, nullptr) == 0 && ::setgid(NobodyAccount) == 0
            && ::setuid(NobodyAccount) == 0) {
            RunningCopyLock lock(path);
            told = lock.Take() == RunningCopyLock::Outcome::Held ? "held" : lock.Refusal().toUtf8();
        }
        (void)!::write(channel[1], told.constData(), static_cast<size_t>(told.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray told;
    char block[4096];
    for (ssize_t read; (read = ::read(channel[0], block, sizeof block)) > 0;)
        told.append(block, read);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return QString::fromUtf8(told);
}

} // namespace

class tst_RunningCopyLock : public QObject
{
    Q_OBJECT

private slots:
    // Every account that may run the program can open the file, whatever
    // the umask of the copy that made it or made it last: an account that
    // cannot open it could not tell that a copy runs.
    void readableByEveryAccountWhateverTheUmask_data()
    {
        QTest::addColumn<bool>("leftUnreadable");
        QTest::newRow("made under umask 077") << false;
        QTest::newRow("left 0600 by an earlier copy") << true;
    }
    void readableByEveryAccountWhateverTheUmask()
    {
        QFETCH(bool, leftUnreadable);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"Quarn.lock"_s);
        if (leftUnreadable) {
            WriteFileContents(path, QByteArray());
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        }
        const mode_t umaskBefore = ::umask(077);
        RunningCopyLock lock(path);
        const RunningCopyLock::Outcome outcome = lock.Take();
        ::umask(umaskBefore);
        QCOMPARE(outcome, RunningCopyLock::Outcome::Held);
        QCOMPARE(ModeOf(path), mode_t(0644));
    }

    // A lock that cannot be had stops the start, in words that name the
    // file, its owner and what to do: the file of another account that this
    // one cannot read, a folder it cannot make the file in, a file system
    // without locks.
    void lockThatCannotBeHadIsRefused_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("another account's unreadable file")
            << u"unreadable"_s
            << QStringList{u" cannot be opened by the account nobody (Permission denied); it "
                           "belongs to the account "_s
                               + ThisAccount(),
                           u"start Quarn as "_s + ThisAccount()
                               + u", or let every account that runs Quarn read the file "
                                 "(chmod a+r "_s};
        QTest::newRow("a folder the account cannot write")
            << u"folder"_s
            << QStringList{u" cannot be made by the account nobody (Permission denied) in the "
                           "folder "_s,
                           u", which belongs to the account "_s + ThisAccount(),
                           u"give the account that runs Quarn write access to that folder."_s};
        QTest::newRow("a file system without locks")
            << u"no-locks"_s
            << QStringList{u" of the account "_s + ThisAccount()
                               + u" cannot be locked (No locks available)"_s,
                           u"keep the program folder on a file system with locks"_s};
    }
    void lockThatCannotBeHadIsRefused()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, told);
        QTemporaryDir folder;
        QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0);
        const QString path = folder.filePath(u"Quarn.lock"_s);
        QString refusal;
        if (situation == u"no-locks"_s) {
            RunningCopyLock lock(path, &NoLocks);
            QCOMPARE(lock.Take(), RunningCopyLock::Outcome::Refused);
            QVERIFY(!lock.IsHeld());
            refusal = lock.Refusal();
        } else {
            if (::geteuid() != 0)
                QSKIP("only the superuser can start a copy as another account");
            if (situation == u"unreadable"_s) {
                const int made = ::open(
                    QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                QVERIFY(made >= 0);
                ::close(made);
            }
            refusal = TakenByNobody(path);
        }
        QVERIFY2(refusal.startsWith(path), qPrintable(refusal));
        for (const QString &part : std::as_const(told))
            QVERIFY2(refusal.contains(part), qPrintable(refusal));
        QVERIFY2(!refusal.contains(u'\n'), qPrintable(refusal));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_RunningCopyLock)
#include "tst_RunningCopyLock.moc"

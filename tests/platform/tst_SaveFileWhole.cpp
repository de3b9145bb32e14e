#include "CopyWithoutLocks.h"
#include "FileContents.h"
#include "FileSizeLimit.h"
#include "FolderWatcher.h"
#include "PipeHangGuard.h"
#include "SmallFileSystem.h"
#include "TestMain.h"
#include "platform/SaveFileWhole.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

class tst_SaveFileWhole : public QObject
{
    Q_OBJECT

private slots:
    // A replacement puts the whole new file in place or leaves the old one:
    // nothing of a failed copy stays beside it, and a copy left by an
    // interrupted replacement does not stop the next.
    void replaceWithCopy_data()
    {
        QTest::addColumn<bool>("leftoverCopy");
        QTest::addColumn<bool>("targetIsFolder");
        QTest::newRow("replaced") << false << false;
        QTest::newRow("after-an-interrupted-copy") << true << false;
        QTest::newRow("target-cannot-be-replaced") << false << true;
    }
    void replaceWithCopy()
    {
        QFETCH(bool, leftoverCopy);
        QFETCH(bool, targetIsFolder);
        QTemporaryDir folder;
        const QString source = folder.filePath(u"source"_s);
        const QString target = folder.filePath(u"target"_s);
        WriteFileContents(source, "new contents");
        if (targetIsFolder)
            QVERIFY(QDir(folder.path()).mkpath(u"target/inside"_s));
        else
            WriteFileContents(target, "old");
        if (leftoverCopy)
            WriteFileContents(target + u".~quarn-unfinished~00000000000000aa"_s, "part");

        const QString failure = ReplaceWithCopy(source, target);
        QCOMPARE(failure.isEmpty(), !targetIsFolder);
        QCOMPARE(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{u"source"_s, u"target"_s}));
        QCOMPARE(FileContents(source), "new contents");
        if (targetIsFolder) {
            QVERIFY(QFileInfo(target).isDir());
            return;
        }
        QCOMPARE(FileContents(target), "new contents");
        QCOMPARE(QFile::permissions(target),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                     | QFileDevice::WriteUser);
    }

    // A copy the disk cannot hold says why in the system's words, whether
    // the system took part of a write or none of it, and leaves the target
    // as it was. A small file system of its own stands for the full disk
    // (where the system lets the test mount one); a limit on the size of
    // the process's files cuts a write short in the same way.
    void copyTooLargeForTheDisk_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk-full-in-a-write")
            << true << qint64(96 * 1024) << u"No space left on device"_s;
        QTest::newRow("disk-full-at-the-end")
            << true << qint64(3 * 1024 * 1024) << u"No space left on device"_s;
        QTest::newRow("file-size-limit") << false << qint64(1536 * 1024) << u"File too large"_s;
    }
    void copyTooLargeForTheDisk()
    {
        QFETCH(bool, fullDisk);
        QFETCH(qint64, room);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString source = folder.filePath(u"source"_s);
        const QString disk = folder.filePath(u"disk"_s);
        const QString target = disk + u"/target"_s;
        QVERIFY(QDir().mkdir(disk));
        QByteArray contents(3 * 1024 * 1024 + 5000, Qt::Uninitialized);
        for (qsizetype i = 0; i < contents.size(); ++i)
            contents[i] = char(i * 7919 % 251);
        WriteFileContents(source, contents);
        std::optional<FileSizeLimit> limit;
        std::optional<SmallFileSystem> full;
        if (fullDisk && !full.emplace(disk, room).Mounted())
            QSKIP("no small file system can be mounted here");
        WriteFileContents(target, "old");
        if (!fullDisk)
            limit.emplace(static_cast<rlim_t>(room));

        const QString failure = ReplaceWithCopy(source, target);
        limit.reset();
        QVERIFY2(failure.contains(reason) && !failure.contains(u"Unknown error"_s),
                 qPrintable(failure));
        QCOMPARE(FileContents(target), "old");
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{u"target"_s});
    }

    // A commit that cannot take the file's name says why and leaves what
    // stood there.
    void commitReportsAFailedRename()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"file"_s);
        WholeFile file(path, 0640);
        QCOMPARE(file.Open(), QString());
        QVERIFY(QDir(folder.path()).mkpath(u"file/inside"_s));
        QVERIFY(file.write("text") == 4);
        QVERIFY(!file.Commit().isEmpty());
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());

        WholeFile second(folder.filePath(u"second"_s), 0640);
        QCOMPARE(second.Open(), QString());
        QVERIFY(second.write("whole") == 5);
        QCOMPARE(second.Commit(), QString());
        QCOMPARE(FileContents(folder.filePath(u"second"_s)), "whole");
        QCOMPARE(QFileInfo(folder.filePath(u"second"_s)).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                     | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    }

    // A written export file's ".part" is given its name through the
    // descriptor it is flushed by. A link or a named pipe that another
    // account put at the ".part" name is refused with the reason: no byte of
    // the link's target is read or moved, the pipe is not waited on, and the
    // name keeps what stood there.
    void renameRefusesWhatIsNoPlainFile_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("link") << false;
        QTest::newRow("named-pipe") << true;
    }
    void renameRefusesWhatIsNoPlainFile()
    {
        QFETCH(bool, pipe);
        QTemporaryDir folder;
        const QString secret = folder.filePath(u"secret"_s);
        WriteFileContents(secret, "root only");
        QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
        const QString target = folder.filePath(u"VQ7X.EXP"_s);
        const QString part = target + u".part"_s;
        WriteFileContents(target, "earlier export");
        {
            // Swapped the moment the export closes what it wrote.
            const FolderWatcher swapper(
                folder.path(),
                IN_CLOSE_WRITE,
                [name = QFile::encodeName(part), to = QFile::encodeName(secret), pipe] {
                    ::unlink(name.constData());
                    return (pipe ? ::mkfifo(name.constData(), 0666)
                                 : ::symlink(to.constData(), name.constData()))
                           == 0;
                });
            WriteFileContents(part, "the new export");
            QTRY_VERIFY(swapper.Acted());
        }

        QString failure;
        {
            PipeHangGuard guard(part);
            failure = RenameDurably(part, target);
            QVERIFY2(!guard.Hung(), "the rename waited on the named pipe");
        }
        QCOMPARE(failure,
                 part + (pipe ? u" is a named pipe"_s : u" is a symbolic link"_s)
                     + u", not a plain file; it is not put in place"_s);
        QCOMPARE(FileContents(target), "earlier export");
        QCOMPARE(FileContents(secret), "root only");
    }

    // A write stopped before or at its rename leaves its temporary file, of
    // the program's own mark, beside the name; the next write in the folder,
    // of that name or any other, a copy put in place, or the start's clean-up
    // of the program folder removes it, whatever name it was written for.
    // Nothing else is touched: an administrator's copies, names of the form
    // temporary names once had, a link of the mark (never followed), a file
    // a live write holds, another account's file of the mark.
    void onlyLeftoversOfTheOwnMarkGo_data()
    {
        QTest::addColumn<QString>("by");
        QTest::newRow("written") << u"write"_s;
        QTest::newRow("another-name-written") << u"other-write"_s;
        QTest::newRow("replaced-with-a-copy") << u"copy"_s;
        QTest::newRow("folder-cleared-at-a-start") << u"start"_s;
    }
    void onlyLeftoversOfTheOwnMarkGo()
    {
        QFETCH(QString, by);
        QTemporaryDir folder;
        const QString target = folder.filePath(u"quarn.INI"_s);
        const QString outside = folder.filePath(u"outside"_s);
        const QString source = folder.filePath(u"source"_s);
        const QString mark = u".~quarn-unfinished~"_s;
        WriteFileContents(outside, "not ours to remove");
        WriteFileContents(source, "[Settings]\r\n");
        WriteFileContents(target, "[Old]\r\n");
        QMap<QString, QByteArray> kept;
        for (const QString &copy : {u".original"_s,
                                    u".previous"_s,
                                    u".backup01"_s,
                                    u".bak"_s,
                                    u"~"_s,
                                    u".20261216"_s,
                                    u".2026-12-16"_s,
                                    u".ab12cd34"_s,
                                    u".copying"_s,
                                    mark + u"0123456789ABCDEF"_s,
                                    mark + u"0123456789abcde"_s}) {
            kept.insert(target + copy, "copy " + copy.toUtf8());
            WriteFileContents(target + copy, kept.value(target + copy));
        }
        WriteFileContents(target + mark + u"00000000000000aa"_s, "stopped write");
        WriteFileContents(target + mark + u"00000000000000bb"_s, "live write");
        WriteFileContents(folder.filePath(u"other.INI"_s + mark + u"00000000000000aa"_s),
                          "another name's");
        QVERIFY(QFile::link(outside, target + mark + u"00000000000000cc"_s));
        // Another account's (nobody's): never this account's leftover.
        WriteFileContents(target + mark + u"00000000000000dd"_s, "another account's");
        QCOMPARE(::chown(QFile::encodeName(target + mark + u"00000000000000dd"_s).constData(),
                         65534,
                         65534),
                 0);
        const int live =
            ::open(QFile::encodeName(target + mark + u"00000000000000bb"_s).constData(),
                   O_RDONLY | O_CLOEXEC);
        QVERIFY(live >= 0 && ::flock(live, LOCK_EX | LOCK_NB) == 0);
        const QStringList before =
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDir::Name);

        const QString written = by == u"other-write"_s ? folder.filePath(u"written.log"_s) : target;
        if (by == u"copy"_s) {
            QCOMPARE(ReplaceWithCopy(source, target), QString());
        } else if (by == u"start"_s) {
            RemoveUnfinishedWholeFilesIn(folder.path());
        } else {
            WholeFile file(written, 0640);
            QCOMPARE(file.Open(), QString());
            QVERIFY(file.write("[Settings]\r\n") > 0);
            QCOMPARE(file.Commit(), QString());
        }
        ::close(live);

        QStringList expected = before;
        expected.removeOne(u"quarn.INI"_s + mark + u"00000000000000aa"_s);
        expected.removeOne(u"other.INI"_s + mark + u"00000000000000aa"_s);
        if (written != target) {
            expected.append(u"written.log"_s);
            expected.sort();
        }
        QCOMPARE(
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDir::Name),
            expected);
        const bool targetWritten = by == u"write"_s || by == u"copy"_s;
        QCOMPARE(FileContents(target), targetWritten ? "[Settings]\r\n" : "[Old]\r\n");
        if (written != target)
            QCOMPARE(FileContents(written), "[Settings]\r\n");
        for (auto copy = kept.cbegin(); copy != kept.cend(); ++copy)
            QCOMPARE(FileContents(copy.key()), copy.value());
        QCOMPARE(FileContents(outside), "not ours to remove");
    }

    // Where flock fails (a share whose lock service is down: ENOLCK, or a
    // mount that passes no locks: EOPNOTSUPP), a write puts its file in
    // place as anywhere else and leaves no temporary file; a start's
    // clean-up meanwhile, which cannot lock the live temporary file either,
    // leaves it be.
    void writesWhereLocksFail_data()
    {
        QTest::addColumn<QString>("error");
        QTest::newRow("no-lock-service") << u"ENOLCK"_s;
        QTest::newRow("locks-not-supported") << u"EOPNOTSUPP"_s;
    }
    void writesWhereLocksFail()
    {
        QFETCH(QString, error);
        if (!InCopyWithoutLocks()) {
            const QString fault = RunRowInCopyWithoutLocks(error);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            return;
        }
        const QString folder = FolderWithoutLocks();
        const QString target = folder + u"/quarn.INI"_s;
        const QString source = folder + u"/source"_s;
        WriteFileContents(source, "[Copied]\r\n");
        WriteFileContents(target, "[Old]\r\n");
        {
            const int probe = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(probe >= 0);
            const bool locked = ::flock(probe, LOCK_EX | LOCK_NB) == 0;
            const int refused = errno;
            ::close(probe);
            QVERIFY2(!locked && refused == (error == u"ENOLCK"_s ? ENOLCK : EOPNOTSUPP),
                     "the preloaded library is not in place");
        }
        const auto names = [&] {
            return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                          QDir::Name);
        };

        WholeFile file(target, 0640);
        QCOMPARE(file.Open(), QString());
        QVERIFY(file.write("[Settings]\r\n") > 0);
        QCOMPARE(names().filter(u".~quarn-unfinished~"_s).size(), 1);
        RemoveUnfinishedWholeFilesIn(folder);
        QCOMPARE(names().filter(u".~quarn-unfinished~"_s).size(), 1);
        QCOMPARE(file.Commit(), QString());
        QCOMPARE(FileContents(target), "[Settings]\r\n");
        QCOMPARE(names(), (QStringList{u"quarn.INI"_s, u"source"_s}));

        QCOMPARE(ReplaceWithCopy(source, target), QString());
        QCOMPARE(FileContents(target), "[Copied]\r\n");
        QCOMPARE(names(), (QStringList{u"quarn.INI"_s, u"source"_s}));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_SaveFileWhole)
#include "tst_SaveFileWhole.moc"

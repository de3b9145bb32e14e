#include "FileContents.h"
#include "TestMain.h"
#include "platform/SaveFileWhole.h"

#include <QDir>
#include <QTemporaryDir>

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
            WriteFileContents(target + u".copying"_s, "part");

        const QString failure = ReplaceWithCopy(source, target);
        QCOMPARE(failure.isEmpty(), !targetIsFolder);
        QVERIFY(!QFile::exists(target + u".copying"_s));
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
};

QUARN_TEST_GUILESS_MAIN(tst_SaveFileWhole)
#include "tst_SaveFileWhole.moc"

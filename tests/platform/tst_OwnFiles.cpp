/*
 * Exercises the file routines against a real temporary folder, where a symbolic link, a hard link
 * or a pipe may stand at the name they are given. One data-driven test runs seven routines over
 * links to a file and to a folder; Targets makes what the links point at and checks afterwards
 * that it is unchanged. The other tests cover links inside a removed tree, the arithmetic of
 * narrowing a mode, and what appending accepts. Modes are read from disk through ModeOf, so a
 * routine's own report is not taken as proof.
 */
#include "FileContents.h"
#include "TestMain.h"
#include "platform/OwnFiles.h"
#include "platform/SaveFileWhole.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Uses lstat, so a link gives its own mode rather than its target's. The mask 07777 drops the file
// type and keeps the set-ID and sticky bits along with the rights. An entry that cannot be
// examined gives 0.
mode_t ModeOf(const QString &path)
{
    struct stat status
    {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A file and a folder outside the folder the routines are given, each with
// known contents and modes, that a link left in that folder points at.
struct Targets
{
    // The modes are set by chmod after each entry exists, because the umask would cut the mode of
    // a new file or folder but does not touch chmod. The rights are left wide open so that a
    // routine narrowing the target by mistake would show.
    Targets()
    {
        WriteFileContents(File(), "someone else's file\n");
        ::chmod(QFile::encodeName(File()).constData(), 0666);
        QDir().mkpath(Folder());
        WriteFileContents(Folder() + u"/inside"_s, "someone else's folder\n");
        ::chmod(QFile::encodeName(Folder()).constData(), 0777);
        // Read back from disk once everything is written, to serve as the reference for
        // VerifyUntouched.
        fileBefore = FileContents(File());
    }
    QString File() const { return outside.filePath(u"file"_s); }
    QString Folder() const { return outside.filePath(u"folder"_s); }
    // Byte for byte and mode for mode as they were made.
    void VerifyUntouched() const
    {
        QCOMPARE(FileContents(File()), fileBefore);
        QCOMPARE(ModeOf(File()), mode_t(0666));
        // An exact list, so a file created inside the folder through the link fails the check as
        // surely as a lost one.
        QCOMPARE(QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{u"inside"_s});
        QCOMPARE(FileContents(Folder() + u"/inside"_s), "someone else's folder\n");
        QCOMPARE(ModeOf(Folder()), mode_t(0777));
    }

    // Initialised before the constructor's body runs, which File() and Folder() depend on. Its
    // destructor removes both targets.
    QTemporaryDir outside;
    QByteArray fileBefore;
};

} // namespace

class tst_OwnFiles : public QObject
{
    Q_OBJECT

private slots:
    // Each routine meets a link at the name it is given, to a file and to a
    // folder elsewhere: it works beside the link or refuses, and what the
    // link points at stays as it was.
    void linkAtTheNameIsNotFollowed_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<bool>("toFolder");
        QTest::addColumn<bool>("refused");
        for (const bool toFolder : {false, true}) {
            const char *to = toFolder ? "-to-a-folder" : "-to-a-file";
            // The last column tells whether the routine must refuse the link. With two kinds of
            // target and seven routines there are fourteen rows.
            QTest::addRow("create-afresh%s", to) << u"create"_s << toFolder << false;
            QTest::addRow("whole-file%s", to) << u"whole"_s << toFolder << false;
            QTest::addRow("replace-with-copy%s", to) << u"copy"_s << toFolder << false;
            QTest::addRow("append%s", to) << u"append"_s << toFolder << true;
            QTest::addRow("remove-entry%s", to) << u"remove"_s << toFolder << false;
            QTest::addRow("remove-folder-tree%s", to) << u"tree"_s << toFolder << true;
            QTest::addRow("narrow-mode%s", to) << u"narrow"_s << toFolder << true;
        }
    }
    void linkAtTheNameIsNotFollowed()
    {
        QFETCH(QString, routine);
        QFETCH(bool, toFolder);
        QFETCH(bool, refused);
        const Targets targets;
        QTemporaryDir folder;
        const QString name = folder.filePath(u"name"_s);
        // The first argument is what the link points at, the second the link itself.
        QVERIFY(QFile::link(toFolder ? targets.Folder() : targets.File(), name));

        QString failure;
        if (routine == u"create"_s) {
            QFile file(name);
            failure = CreateAfresh(file, GroupReadFileMode);
            // Writing proves that the file was left open and usable. The QFile closes at the end
            // of this branch, which flushes the four bytes before the contents are compared below.
            QVERIFY(file.write("mine") == 4);
        } else if (routine == u"whole"_s) {
            WholeFile file(name, GroupReadFileMode, WholeFile::FoundMode::Kept);
            failure = file.Open();
            QVERIFY(file.write("mine") == 4);
            // Commit runs only after a successful Open, so the first failure is the one reported.
            if (failure.isEmpty())
                failure = file.Commit();
        } else if (routine == u"copy"_s) {
            const QString source = folder.filePath(u"source"_s);
            WriteFileContents(source, "mine");
            failure = ReplaceWithCopy(source, name);
        } else if (routine == u"append"_s) {
            QFile file(name);
            failure = OpenToAppend(file, OwnerOnlyFileMode);
            // A refusal must also leave the file closed, or the caller could still write through
            // it.
            QVERIFY(!file.isOpen());
        } else if (routine == u"remove"_s) {
            failure = RemoveEntry(name);
        } else if (routine == u"tree"_s) {
            failure = RemoveFolderTree(name);
        } else if (routine == u"narrow"_s) {
            failure = NarrowMode(name, 0700);
        }

        targets.VerifyUntouched();
        if (refused) {
            QVERIFY2(failure.contains(u"symbolic link"_s), qPrintable(failure));
            // A refusal leaves the link in place; the routine may not clear it away first.
            QVERIFY(IsLinkEntry(name));
        } else {
            QCOMPARE(failure, QString());
            QVERIFY(!IsLinkEntry(name));
            // After a removal nothing is left at the name, so there are no contents to compare.
            // The other accepted routines must have put a plain file where the link was.
            if (routine != u"remove"_s) {
                QCOMPARE(FileContents(name), "mine");
                QVERIFY(IsPlainFileEntry(name));
            }
        }
    }

    // A folder tree is removed with everything in it; a link inside goes
    // itself, and what it points at stays.
    void removeFolderTreeRemovesLinksInside()
    {
        const Targets targets;
        QTemporaryDir folder;
        const QString tree = folder.filePath(u"JetCopy.here.1.abcdef"_s);
        QVERIFY(QDir().mkpath(tree + u"/deeper"_s));
        WriteFileContents(tree + u"/copy.sqlite"_s, "copy");
        // One link lies a level down and the other at the top, so both the descent and the top
        // level meet one.
        QVERIFY(QFile::link(targets.Folder(), tree + u"/deeper/to-folder"_s));
        QVERIFY(QFile::link(targets.File(), tree + u"/to-file"_s));

        QCOMPARE(RemoveFolderTree(tree), QString());
        QVERIFY(!QFileInfo::exists(tree));
        targets.VerifyUntouched();
    }

    // Narrowing keeps the set-group-ID and sticky bits and never adds a right.
    void narrowModeKeepsSpecialBits_data()
    {
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("allowed");
        QTest::addColumn<int>("left");
        // The rights are ANDed and the special bit is carried over: 0775 & 0755 is 0755, and with
        // 02000 that makes 02755.
        QTest::newRow("set-group-id-folder") << 02775 << 0755 << 02755;
        QTest::newRow("sticky-folder") << 01777 << 0755 << 01755;
        // A right the folder lacks is not granted: 0700 & 0755 stays 0700 although 0755 is
        // allowed.
        QTest::newRow("narrower-than-allowed") << 0700 << 0755 << 0700;
        QTest::newRow("already-so") << 0755 << 0755 << 0755;
    }
    void narrowModeKeepsSpecialBits()
    {
        QFETCH(int, found);
        QFETCH(int, allowed);
        QFETCH(int, left);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"folder"_s);
        QVERIFY(QDir().mkdir(path));
        // Set apart from mkdir, whose mode would pass through the umask.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(found)), 0);
        mode_t before = 0;
        mode_t after = 0;
        QCOMPARE(NarrowMode(path, mode_t(allowed), &before, &after), QString());
        QCOMPARE(int(before), found);
        QCOMPARE(int(after), left);
        // Checks the folder itself as well as the mode reported through the last argument.
        QCOMPARE(int(ModeOf(path)), left);
    }

    // Appending narrows a wider file to the mode given, and refuses a name
    // with another name of the same file (a hard link) and a pipe.
    void appendRefusesWhatIsNoFileOfItsOwn()
    {
        QTemporaryDir folder;
        const QString log = folder.filePath(u"log"_s);
        WriteFileContents(log, "first\n");
        QCOMPARE(::chmod(QFile::encodeName(log).constData(), 0666), 0);
        {
            QFile file(log);
            QCOMPARE(OpenToAppend(file, OwnerOnlyFileMode), QString());
            QVERIFY(file.write("second\n") == 7);
        }
        QCOMPARE(FileContents(log), "first\nsecond\n");
        // The file had 0666, and opening it for appending took away the rights of group and
        // others.
        QCOMPARE(ModeOf(log), mode_t(0600));

        // A second name for the same file raises its link count to two, which is what the next
        // open must notice.
        QVERIFY(::link(QFile::encodeName(log).constData(),
                       QFile::encodeName(folder.filePath(u"other"_s)).constData())
                == 0);
        QFile twice(log);
        QVERIFY(OpenToAppend(twice, OwnerOnlyFileMode).contains(u"hard links"_s));

        const QString pipe = folder.filePath(u"pipe"_s);
        // Nothing reads from this pipe, so a plain blocking open for writing would wait for ever;
        // the refusal has to come without such a wait.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QFile toPipe(pipe);
        QVERIFY(OpenToAppend(toPipe, OwnerOnlyFileMode).contains(u"not a plain file"_s));
        // The refused open through the doubly linked name has changed nothing in the file.
        QCOMPARE(FileContents(log), "first\nsecond\n");
    }
};

QUARN_TEST_GUILESS_MAIN(tst_OwnFiles)
#include "tst_OwnFiles.moc"

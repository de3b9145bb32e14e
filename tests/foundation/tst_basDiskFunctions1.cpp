/*
 * Runs the path and file helpers of basDiskFunctions1 against a real file system, with a fresh
 * temporary folder for each test. Faults come from real obstacles, such as a regular file where a
 * folder is needed, a link to itself, a held lock or a pipe, so the reasons checked are those the
 * system leads to. Warnings are caught by a ScriptedMessagePresenter and the file dialog is
 * replaced by ScriptedDialog, so no test waits for a user. The helpers that only rework path text
 * share one table, which picks the function by its name.
 */
#include "FileContents.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/AppError.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Quarn;

namespace {

// A dialog whose user is scripted: it records how it was set up and gives
// the scripted choice (empty: cancel), or fails as a broken dialog would.
class ScriptedDialog : public CommonDialog
{
public:
    // Returned unchanged by Present(). Left unset it is an empty text, which ShowFileDialog has to
    // pass on as an empty file name.
    QString choice;
    // When set, Present() throws instead of giving the choice. The call is still recorded, because
    // the count and the mode are stored before the throw.
    bool fail = false;
    bool shownOpen = false;
    int shown = 0;

protected:
    // Stands in for the window on screen. ShowFileDialog sets up the title, folder and filters on
    // the base class and gets here with the mode it derived from its number.
    QString Present(bool open) override
    {
        ++shown;
        shownOpen = open;
        // The text comes back as the second part of the warning that brokenFileDialogWarns()
        // expects.
        if (fail)
            throw AppError(20476, QStringLiteral("Buffer too small"));
        return choice;
    }
};

} // namespace

class tst_basDiskFunctions1 : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before each test and each data row. Replacing the pointer destroys the previous
        // QTemporaryDir, which removes its folder, so files of one case cannot reach the next.
        m_dir = std::make_unique<QTemporaryDir>();
        // A failed check in init() makes Qt Test skip the test function, so no test works on a
        // folder that could not be made.
        QVERIFY(m_dir->isValid());
    }

    void folderThatIsUsableLeavesNoTestFile()
    {
        const QString folder = m_dir->path();
        // An empty text means that the folder can be used; a fault is given as its reason.
        // CheckFolder() turns the same answer into true or false.
        QCOMPARE(CheckFolderAccess(folder + u'/'), QString());
        QVERIFY(CheckFolder(folder));
        // Hidden entries are counted too, so a leftover file fails the test whatever its name is.
        // Only "." and ".." are left out, as they are in any folder.
        QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void missingFoldersAreCreated()
    {
        // Neither "In" nor "Archive" exists yet, so one call has to create two levels.
        const QString folder = m_dir->filePath(QStringLiteral("In/Archive"));
        // Settings written on the old platform name folders with "\".
        QCOMPARE(CheckFolderAccess(QString(folder + u'/').replace(u'/', u'\\')), QString());
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(!QFile::exists(folder + QStringLiteral("/ZLQTEST.$$$")));
    }

    void folderFaultsGiveTheirReason_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("reason");

        // The path runs through a regular file, so no folder can be made below it and the fault
        // arises while creating.
        QTest::newRow("under-a-regular-file") << "file.txt/In/"
                                              << "Cannot create the required folder: ";
        // Something with this name exists, so there is nothing to create; the fault shows only
        // when a file is to be written inside it.
        QTest::newRow("regular-file-as-folder") << "file.txt"
                                                << "Cannot access (write) the required folder: ";
        // "taken" is a proper folder, but the name of the test file is occupied by a folder inside
        // it, so that file cannot be written.
        QTest::newRow("test-file-name-taken-by-a-folder")
            << "taken"
            << "Cannot access (write) the required folder: ";
        // The system gives up resolving the link, so it cannot even be told whether the folder
        // exists. The reason therefore names neither creating nor writing.
        QTest::newRow("symbolic-link-loop") << "loop/In"
                                            << "Cannot access the required folder: ";
    }

    // Sets up all the obstacles for each row and lets "relative" pick the one to run into. The
    // reason is checked twice: as the text returned by CheckFolderAccess() and as the warning
    // shown by CheckFolder().
    void folderFaultsGiveTheirReason()
    {
        QFETCH(QString, relative);
        QFETCH(QString, reason);

        WriteFileContents(m_dir->filePath(QStringLiteral("file.txt")), "x");
        // Creates both levels at once: "taken" and, inside it, a folder bearing the name of the
        // test file.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("taken/ZLQTEST.$$$")));
        // The link points to itself, so following it never arrives at a file or folder.
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("loop")),
                            m_dir->filePath(QStringLiteral("loop"))));

        const QString folder = m_dir->filePath(relative);
        // The message names the folder without its closing slash: "file.txt/In/" is reported as
        // ending in "file.txt/In".
        QCOMPARE(CheckFolderAccess(folder), reason + StripTrailingBackslash(folder));

        // Set up after the call above, so the one box counted below belongs to CheckFolder().
        ScriptedMessagePresenter user;
        QVERIFY(!CheckFolder(folder, true, true));
        QCOMPARE(user.Boxes().size(), 1);
        QCOMPARE(user.Boxes().constFirst().text, reason + StripTrailingBackslash(folder));
        QCOMPARE(user.Boxes().constFirst().style, MsgBoxStyle::Exclamation);
    }

    void checkWithoutCreateLeavesMissingFolder()
    {
        const QString folder = m_dir->filePath(QStringLiteral("Out"));
        // With creation switched off, a missing folder is a fault of its own, and its text does
        // not carry the folder name.
        QCOMPARE(CheckFolderAccess(folder, false), QStringLiteral("Folder does not exist"));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void createFolderRaisesFileErrors_data()
    {
        QTest::addColumn<QString>("relative"); // "-": the empty path
        QTest::addColumn<int>("number");

        // The empty path gets its own error number, different from that of a path with a missing
        // or unusable parent.
        QTest::newRow("empty-path") << "-" << int(FileErrorNumber::DeviceUnavailable);
        // "." leads to the temporary folder itself, which exists, so creating it must fail rather
        // than pass silently.
        QTest::newRow("folder-exists") << "." << int(FileErrorNumber::PathFileAccess);
        QTest::newRow("under-a-regular-file")
            << "file.txt/a/b" << int(FileErrorNumber::PathNotFound);
    }

    void createFolderRaisesFileErrors()
    {
        QFETCH(QString, relative);
        QFETCH(int, number);

        WriteFileContents(m_dir->filePath(QStringLiteral("file.txt")), "x");
        // An empty name joined to the temporary folder would give that folder again, which is the
        // "folder-exists" case. The marker "-" keeps the two apart.
        const QString folder = relative == u'-' ? QString() : m_dir->filePath(relative);
        // The exception is caught by hand because its number is compared as well as its type. A
        // call that returns normally runs into QFAIL.
        try {
            CreateFolder(folder);
            QFAIL("CreateFolder must raise");
        } catch (const AppError &error) {
            QCOMPARE(error.Number(), number);
        }
    }

    // Accepts a regular file, also through a link or when spelled with backslashes. A folder is
    // refused, and so is a path that treats a file as a folder.
    void fileExistsOnlyForReadableRegularFiles()
    {
        const QString file = m_dir->filePath(QStringLiteral("VQ3A.TXT"));
        WriteFileContents(file, "x");
        QVERIFY(QFile::link(file, m_dir->filePath(QStringLiteral("link.txt"))));

        ScriptedMessagePresenter user;
        QVERIFY(FileExists(file));
        QVERIFY(FileExists(QString(file).replace(u'/', u'\\')));
        QVERIFY(FileExists(m_dir->filePath(QStringLiteral("link.txt"))));
        QVERIFY(!FileExists(m_dir->path()));
        QVERIFY(!FileExists(file + QStringLiteral("/inside")));
        // Two of the calls above gave false, yet nothing was shown: without the second argument
        // the check stays quiet.
        QVERIFY(user.Boxes().isEmpty());

        const QString missing = m_dir->filePath(QStringLiteral("missing.txt"));
        // The second argument asks for a warning, so the same false answer now comes with exactly
        // one box that names the file.
        QVERIFY(!FileExists(missing, true));
        QCOMPARE(user.Boxes().size(), 1);
        QCOMPARE(user.Boxes().constFirst().text,
                 QStringLiteral("Cannot find or access ") + missing);
        QCOMPARE(user.Boxes().constFirst().style, MsgBoxStyle::Exclamation);
    }

    void fileHeldLockedIsNotFree()
    {
        const QString file = m_dir->filePath(QStringLiteral("VQ3A.TXT"));
        WriteFileContents(file, "x");
        QVERIFY(IsFileFree(file));

        // A lock made with flock() belongs to the open file, not to the process. A second,
        // separate open within this one program is therefore enough to play another user of the
        // file.
        const int holder = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        QVERIFY(holder >= 0);
        // A shared lock already has to make the file count as not free. LOCK_NB makes the call
        // fail at once instead of waiting if the lock cannot be had.
        QCOMPARE(::flock(holder, LOCK_SH | LOCK_NB), 0);
        QVERIFY(!IsFileFree(file));
        ::close(holder);
        // Closing the only descriptor gave the lock back, so the file is free again without an
        // explicit unlock.
        QVERIFY(IsFileFree(file));

        // Only an existing file can be free; a folder and a missing file both answer false rather
        // than raising an error.
        QVERIFY(!IsFileFree(m_dir->path()));
        QVERIFY(!IsFileFree(m_dir->filePath(QStringLiteral("missing.txt"))));
    }

    void markerFileHoldsOneLine()
    {
        const QString file = m_dir->filePath(QStringLiteral("MARKER.TXT"));
        WriteFileContents(file, "older and longer content");
        WriteMarkerFile(file);
        // The line ends in CR LF on this platform too, so the bytes are compared and not just the
        // text.
        QCOMPARE(FileContents(file), QByteArray("MARKER-FILE\r\n"));

        WriteFileContents(m_dir->filePath(QStringLiteral("file.txt")), "x");
        // The path goes through a regular file and cannot be opened. Unlike DeleteFileChecked(),
        // which returns a reason, this function raises the fault.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 WriteMarkerFile(m_dir->filePath(QStringLiteral("file.txt/M"))));
    }

    void deleteFileCheckedReportsWhatHappened()
    {
        const QString file = m_dir->filePath(QStringLiteral("old.EXP"));
        WriteFileContents(file, "x");
        QCOMPARE(DeleteFileChecked(file), QString());
        QVERIFY(!QFileInfo::exists(file));
        // Deleting a file that is already gone counts as success, so a caller may repeat the call.
        QCOMPARE(DeleteFileChecked(file), QString());

        // The link's target does not exist. A check that follows links would see nothing here and
        // report success while the link stayed, so the link itself must be removed.
        const QString dangling = m_dir->filePath(QStringLiteral("dangling"));
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone")), dangling));
        QCOMPARE(DeleteFileChecked(dangling), QString());
        // isSymLink() looks at the link and not at its target, so it would still be true if the
        // link had been left.
        QVERIFY(!QFileInfo(dangling).isSymLink());

        // The system's own text, and the folder stays.
        const QString folder = m_dir->filePath(QStringLiteral("Folder"));
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(DeleteFileChecked(folder), QStringLiteral("Is a directory"));
        QVERIFY(QFileInfo(folder).isDir());
    }

    // Fills a folder with entries whose names all fit the pattern, apart from other.csv, but whose
    // kinds differ, so that kind and name are shown to be checked separately.
    void importFolderListsRegularFilesOnly()
    {
        const QDir dir(m_dir->path());
        WriteFileContents(dir.filePath(QStringLiteral("VQ3b.txt")), "x");
        // The ending is in capitals while the pattern is "VQ3*.txt", so this file is found only if
        // case is ignored.
        WriteFileContents(dir.filePath(QStringLiteral("VQ3A.TXT")), "x");
        WriteFileContents(dir.filePath(QStringLiteral("other.csv")), "x");
        QVERIFY(dir.mkdir(QStringLiteral("VQ3dir.txt")));
        // Leads to a regular file but is a link itself, so it is left out of the list, although
        // FileExists() accepts such a link.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("VQ3A.TXT")),
                            dir.filePath(QStringLiteral("VQ3link.txt"))));
        // A named pipe has a fitting name but no content of its own; opening one for reading
        // normally waits for a writer, so it must not be taken for an import file.
        QCOMPARE(
            ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("VQ3pipe.txt"))).constData(),
                     0600),
            0);

        // A name from an older system, in Latin-1: listed by its bytes.
        const QByteArray latin1 = QFile::encodeName(dir.path()) + "/VQ3\xe9t\xe9.txt";
        // The byte E9 followed by "t" is not valid UTF-8, so the file is made from the raw bytes
        // instead of a QString. O_EXCL makes the call fail if the name is already there.
        const int file = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(file >= 0);
        ::close(file);

        // The order counts, as whole lists are compared. The last name is built with
        // FileNameFromBytes(), the form in which the listing has to give it.
        const QStringList expected{dir.filePath(QStringLiteral("VQ3A.TXT")),
                                   dir.filePath(QStringLiteral("VQ3b.txt")),
                                   FileNameFromBytes(latin1)};
        QCOMPARE(ListRegularFiles(m_dir->path(), {QStringLiteral("VQ3*.txt")}), expected);
        // Turning the listed name back must give the very bytes on disk, or the file could be
        // listed but not opened.
        QCOMPARE(FileNameBytes(expected.last()), latin1);
        // Without a pattern other.csv joins the three files above, which makes four. The folder,
        // the link and the pipe still stay out.
        QCOMPARE(ListRegularFiles(m_dir->path()).size(), 4);
        // Qt's own removal of the folder cannot reach such a name.
        QCOMPARE(::unlink(latin1.constData()), 0);
    }

    void pathTexts_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        // Empty stays empty: a slash added here would turn "no folder" into the root folder.
        QTest::newRow("add-to-empty") << "AddTrailingBackslash"
                                      << ""
                                      << "";
        QTest::newRow("add") << "AddTrailingBackslash"
                             << "/data"
                             << "/data/";
        QTest::newRow("add-present") << "AddTrailingBackslash"
                                     << "/data/"
                                     << "/data/";
        // Backslashes inside the path are turned into slashes as well. The last one then already
        // closes the path, so nothing is added.
        QTest::newRow("add-backslash-read-as-slash") << "AddTrailingBackslash"
                                                     << "Data\\In\\"
                                                     << "Data/In/";
        QTest::newRow("strip") << "StripTrailingBackslash"
                               << "/data/"
                               << "/data";
        // Without its slash the root would become an empty path, so this one is kept.
        QTest::newRow("strip-keeps-root") << "StripTrailingBackslash"
                                          << "/"
                                          << "/";
        // One slash is taken off, not the whole run: "/data//" becomes "/data/".
        QTest::newRow("strip-one-only") << "StripTrailingBackslash"
                                        << "/data//"
                                        << "/data/";
        // Only the first separator goes. The one at the end stays and is merely turned into a
        // slash.
        QTest::newRow("strip-leading") << "StripLeadingBackslash"
                                       << "\\In\\"
                                       << "In/";
        QTest::newRow("strip-both") << "StripBothBackslashes"
                                    << "/In/Archive/"
                                    << "In/Archive";
        QTest::newRow("last-part") << "LastPathPart"
                                   << "/a/b.txt"
                                   << "b.txt";
        QTest::newRow("last-part-bare") << "LastPathPart"
                                        << " b.txt "
                                        << "b.txt";
        // Nothing follows the last slash, so a path that ends in one has no last part.
        QTest::newRow("last-part-of-folder") << "LastPathPart"
                                             << "/a/"
                                             << "";
        QTest::newRow("last-part-backslash") << "LastPathPart"
                                             << "a\\b.txt"
                                             << "b.txt";
        QTest::newRow("parent") << "ParentFolder"
                                << "/a/b"
                                << "/a/";
        QTest::newRow("parent-of-bare-name") << "ParentFolder"
                                             << "b.txt"
                                             << "";
        // The text is trimmed and then kept up to its last slash. "/a/" therefore gives itself,
        // not "/", while "/a/b" also gives "/a/".
        QTest::newRow("parent-of-folder") << "ParentFolder"
                                          << " /a/ "
                                          << "/a/";
        QTest::newRow("parent-of-empty") << "ParentFolder"
                                         << ""
                                         << "";
    }

    void pathTexts()
    {
        QFETCH(QString, function);
        QFETCH(QString, path);
        QFETCH(QString, expected);

        // Maps the names used in the table to the functions. A row must use one of these keys,
        // since value() gives a null pointer for any other name.
        static const QHash<QString, QString (*)(const QString &)> functions{
            {QStringLiteral("AddTrailingBackslash"), &AddTrailingBackslash},
            {QStringLiteral("StripTrailingBackslash"), &StripTrailingBackslash},
            {QStringLiteral("StripLeadingBackslash"), &StripLeadingBackslash},
            {QStringLiteral("StripBothBackslashes"), &StripBothBackslashes},
            {QStringLiteral("LastPathPart"), &LastPathPart},
            {QStringLiteral("ParentFolder"), &ParentFolder},
        };
        QCOMPARE(functions.value(function)(path), expected);
    }

    void fileDialogStartsFromInitialFile_data()
    {
        QTest::addColumn<QString>("initialFile");
        QTest::addColumn<QString>("initDir");
        QTest::addColumn<QString>("proposed");

        QTest::newRow("folder-and-name") << "/Exp/VQ7.EXP"
                                         << "/Exp"
                                         << "VQ7.EXP";
        // With no name after the last separator, the dialog proposes "*.*". The folder is handed
        // over with slashes and without the closing one.
        QTest::newRow("old-style-folder") << "\\Exp\\"
                                          << "/Exp"
                                          << "*.*";
        // A name without a dot gets ".*" added; without a folder part the start folder stays
        // empty.
        QTest::newRow("bare-name-without-dot") << "VQ7"
                                               << ""
                                               << "VQ7.*";
        // One dot anywhere is enough for the name to be taken as it stands, so nothing is added
        // after ".EXP".
        QTest::newRow("name-with-two-dots") << "/Exp/VQ7.2016.EXP"
                                            << "/Exp"
                                            << "VQ7.2016.EXP";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "*.*";
    }

    // Goes through the dialog twice for each row: once in mode 2 with a choice made, and once in
    // mode 1, cancelled.
    void fileDialogStartsFromInitialFile()
    {
        QFETCH(QString, initialFile);
        QFETCH(QString, initDir);
        QFETCH(QString, proposed);

        ScriptedDialog dialog;
        dialog.choice = QStringLiteral("/Exp/chosen.EXP");
        QCOMPARE(
            ShowFileDialog(dialog, 2, QStringLiteral("Export Debit Statements"), initialFile, {}),
            QStringLiteral("/Exp/chosen.EXP"));
        QCOMPARE(dialog.InitDir(), initDir);
        // Mode 2 asks for a name to save to, so Present() is called with open false; mode 1 below
        // gives true.
        QVERIFY(!dialog.shownOpen);
        QCOMPARE(dialog.DialogTitle(), QStringLiteral("Export Debit Statements"));
        // No filter was passed, so the dialog falls back to showing all files.
        QCOMPARE(dialog.NameFilters(), QStringList{QStringLiteral("All files (*)")});

        ScriptedDialog cancelled;
        ScriptedMessagePresenter user;
        QCOMPARE(ShowFileDialog(cancelled,
                                1,
                                QStringLiteral("Import vehicle enquiries"),
                                initialFile,
                                QStringLiteral("Import files (*.TXT)|*.TXT")),
                 QString());
        QVERIFY(cancelled.shownOpen);
        // The name proposed to the user is looked at here, where no choice was made.
        QCOMPARE(cancelled.FileName(), proposed);
        // The filter is given as "text|pattern". Only the text before the bar goes to the dialog,
        // as it already holds the pattern in brackets.
        QCOMPARE(cancelled.NameFilters(), QStringList{QStringLiteral("Import files (*.TXT)")});
        // Cancelling is an ordinary outcome and gives an empty name without a warning.
        QVERIFY(user.Boxes().isEmpty());
    }

    // An AppError from the dialog stops inside ShowFileDialog. The caller gets the same empty name
    // as after a cancel, and the user is told the reason in one box.
    void brokenFileDialogWarns()
    {
        ScriptedDialog dialog;
        dialog.fail = true;
        ScriptedMessagePresenter user;
        QCOMPARE(
            ShowFileDialog(dialog, 1, QStringLiteral("Import"), QStringLiteral("/In/a.txt"), {}),
            QString());
        QCOMPARE(user.Boxes().size(), 1);
        QCOMPARE(user.Boxes().constFirst().text,
                 QStringLiteral("Unable to get/set file name.\rBuffer too small"));
    }

private:
    // Held by pointer so that init() can replace the folder before each case.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QUARN_TEST_GUILESS_MAIN(tst_basDiskFunctions1)
#include "tst_basDiskFunctions1.moc"

/*
 * Opens the folder and file dialogs and answers them from handlers that are set up beforehand. A
 * dialog call does not return until the dialog is closed, so each test must arrange its answer
 * before making the call. The handler notes the title, folder, filters and owner in a SeenDialog,
 * then chooses a path or cancels, and the test compares those notes with the result. Each test
 * works in a new temporary folder holding an imports/ENQ01 folder and an empty Quarn.MDB.
 */
#include "ModalDriver.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/basCommonDlg.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

using namespace Quarn;

namespace {

// What the test saw of a file dialog while it was open.
struct SeenDialog
{
    QString title;
    QString directory;
    QStringList nameFilters;
    // Kept for comparing addresses; the window belongs to the test or may be null.
    QWidget *owner = nullptr;
    bool foldersOnly = false;
    // Adds up over several dialogs, whereas the other fields describe the last one shown.
    int showings = 0;
};

// Looks at the next file dialogs, one pick for each showing: a path (relative
// to the dialog's folder, or absolute) is chosen, an empty pick cancels.
void AnswerNextDialogs(SeenDialog &seen, QStringList picks)
{
    // The handler runs after this function has returned. It therefore copies the picks, and is
    // mutable so it can remove one, while the SeenDialog it refers to must live until the dialogs
    // are done.
    WhenModalShown<QFileDialog>([&seen, picks](QFileDialog *dialog) mutable {
        ++seen.showings;
        seen.title = dialog->windowTitle();
        seen.directory = dialog->directory().absolutePath();
        seen.nameFilters = dialog->nameFilters();
        seen.owner = dialog->parentWidget();
        seen.foldersOnly = dialog->fileMode() == QFileDialog::Directory;
        // Taking the first pick requires a list that is not empty; the check below keeps that true
        // for the following handlers.
        const QString pick = picks.takeFirst();
        // The next handler has to be in place before this dialog closes, because the code under
        // test may open another one straight away. For the picks New.MDB and empty, the first
        // showing chooses the file and passes on a list with the one empty pick.
        if (!picks.isEmpty())
            AnswerNextDialogs(seen, picks);
        if (pick.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(pick);
        // QFileDialog declares accept as protected, but it is public in QDialog. Calling it
        // through the base class compiles and still runs the override of the file dialog.
        static_cast<QDialog *>(dialog)->accept();
    });
}

void AnswerNextDialog(SeenDialog &seen, const QString &pick)
{
    // An empty pick still makes a list with one entry, which the handler reads as a cancel.
    AnswerNextDialogs(seen, {pick});
}

} // namespace

class tst_basCommonDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void browseForFolderReturnsTheChoice();
    void browseForFolderCancelled();
    void browseForFolderOfWindowFindsTheOwner();
    void showOpenFileReturnsTheFile();
    void showOpenFileOffersAllFilesWithoutFilters();
    void showOpenFileConfirmsANewName();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

void tst_basCommonDlg::init()
{
    // Replacing the pointer destroys the folder of the previous test, which removes it from disk
    // with its contents.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir(m_folder->path()).mkpath(QStringLiteral("imports/ENQ01")));
    QFile database(m_folder->filePath(QStringLiteral("Quarn.MDB")));
    // Opening for writing is enough to create the file. It must exist so that choosing it does not
    // raise the question about creating a new one.
    QVERIFY(database.open(QIODevice::WriteOnly));
}

void tst_basCommonDlg::browseForFolderReturnsTheChoice()
{
    const QString imports = m_folder->filePath(QStringLiteral("imports"));
    SeenDialog seen;
    AnswerNextDialog(seen, imports + QStringLiteral("/ENQ01"));
    const QString chosen = BrowseForFolder(nullptr, QStringLiteral("Import folder"), imports);

    QCOMPARE(chosen, imports + QStringLiteral("/ENQ01"));
    QCOMPARE(seen.title, QStringLiteral("Import folder"));
    QCOMPARE(seen.directory, imports);
    QVERIFY(seen.foldersOnly);
}

void tst_basCommonDlg::browseForFolderCancelled()
{
    SeenDialog seen;
    AnswerNextDialog(seen, QString());
    QCOMPARE(BrowseForFolder(nullptr, QStringLiteral("Export folder"), m_folder->path()),
             QString());
    // An empty result alone could also mean that no dialog appeared; the count proves that it was
    // shown, and shown once.
    QCOMPARE(seen.showings, 1);
}

void tst_basCommonDlg::browseForFolderOfWindowFindsTheOwner()
{
    QWidget hidden;
    hidden.setWindowTitle(QStringLiteral("Admin Functions"));
    QWidget frmParameters;
    frmParameters.setWindowTitle(QStringLiteral("Admin Functions"));
    // Both windows have the same title but just this one is shown, so the owner must be the
    // visible window even though the hidden one was created first.
    frmParameters.show();

    SeenDialog seen;
    AnswerNextDialog(seen, QString());
    BrowseForFolderOfWindow(
        QStringLiteral("Admin Functions"), QStringLiteral("Duplicate VRM File"), m_folder->path());
    QCOMPARE(seen.owner, &frmParameters);

    SeenDialog unowned;
    AnswerNextDialog(unowned, QString());
    // The title differs in the case of one letter. It matches no window, and the dialog still
    // opens, without an owner.
    BrowseForFolderOfWindow(QStringLiteral("Admin functions"), QStringLiteral("Folder"), QString());
    QCOMPARE(unowned.owner, nullptr);
}

void tst_basCommonDlg::showOpenFileReturnsTheFile()
{
    SeenDialog seen;
    AnswerNextDialog(seen, QStringLiteral("Quarn.MDB"));
    // A folder written with backslashes, as a settings file may hold it.
    const QString folder = QString(m_folder->path()).replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString chosen =
        ShowOpenFile(QString(),
                     QStringLiteral("Browse for database"),
                     folder,
                     {{QStringLiteral("Quarn Database"), QStringLiteral("Quarn.MDB")},
                      {QStringLiteral("All databases"), QStringLiteral("*.mdb")}});

    // The folder went in with backslashes, but the chosen path comes back with forward slashes.
    QCOMPARE(chosen, m_folder->filePath(QStringLiteral("Quarn.MDB")));
    QCOMPARE(seen.title, QStringLiteral("Browse for database"));
    QCOMPARE(seen.directory, m_folder->path());
    // Each pair becomes a description with its pattern in brackets, in the order given.
    QCOMPARE(seen.nameFilters,
             (QStringList{QStringLiteral("Quarn Database (Quarn.MDB)"),
                          QStringLiteral("All databases (*.mdb)")}));
}

void tst_basCommonDlg::showOpenFileOffersAllFilesWithoutFilters()
{
    SeenDialog seen;
    AnswerNextDialog(seen, QString());
    QCOMPARE(ShowOpenFile(QString(), QStringLiteral("Open"), m_folder->path()), QString());
    QCOMPARE(seen.nameFilters, QStringList{QStringLiteral("All Files (*)")});
}

void tst_basCommonDlg::showOpenFileConfirmsANewName()
{
    ScriptedMessagePresenter user;
    const QString newFile = m_folder->filePath(QStringLiteral("New.MDB"));

    // Declined: the dialog comes back, and a cancel there ends with nothing.
    user.ScriptAnswer(MsgBoxAnswer::No);
    SeenDialog first;
    // The first showing picks a file that does not exist, and the second, reached after the answer
    // No, is cancelled.
    AnswerNextDialogs(first, {newFile, QString()});
    QCOMPARE(ShowOpenFile(QString(), QStringLiteral("Open"), m_folder->path()), QString());
    QCOMPARE(first.showings, 2);
    QCOMPARE(user.Boxes().size(), 1);
    // The question names the file without its folder and separates its lines with carriage
    // returns.
    QCOMPARE(user.Boxes().first().text,
             QStringLiteral("New.MDB\rThis file does not exist.\rDo you want to create it?"));
    QCOMPARE(user.Boxes().first().defaultButton, 1);

    // Confirmed: the name comes back and nothing is created.
    user.ScriptAnswer(MsgBoxAnswer::Yes);
    SeenDialog second;
    AnswerNextDialog(second, newFile);
    QCOMPARE(ShowOpenFile(QString(), QStringLiteral("Open"), m_folder->path()), newFile);
    // Confirming returns the path and nothing more, so creating the file is left to the caller.
    QVERIFY(!QFile::exists(newFile));
}

QUARN_TEST_MAIN(tst_basCommonDlg)
#include "tst_basCommonDlg.moc"

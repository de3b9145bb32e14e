#include "FileContents.h"
#include "FileOpenings.h"
#include "FolderWatcher.h"
#include "ModalDriver.h"
#include "NoPlainFile.h"
#include "ReportFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TestRows.h"
#include "printing/ShowPrinters.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

// Qt's print dialog, as the program shows it for "Another Printer", and its
// "Print to File": the "..." browse and the completion of the file name box
// list a folder, and a file there whose name gives no type is judged by its
// name alone, never opened (a named pipe put at a listed name would hold the
// program for good); a pipe or a device chosen or typed as the file to print
// to is refused with a box that names it, never opened or written. Run at
// both screen sizes the program is used on.

namespace {

// A folder of files whose names give no type, and another program that puts
// a named pipe at each of their names, one after the other, the moment the
// folder is first opened to be listed. Each pipe is made aside and renamed
// over its name in one step.
class FolderTurningToPipes
{
public:
    FolderTurningToPipes()
    {
        for (int number = 0; number < 40; ++number) {
            const QString name = u"report%1"_s.arg(number, 2, 10, QChar(u'0'));
            names << name;
            WriteFileContents(m_folder.filePath(name), "%PDF-1.4\n");
        }
        m_swapper = std::make_unique<FolderWatcher>(m_folder.path(), IN_OPEN, [this] {
            bool swapped = true;
            for (const QString &name : std::as_const(names)) {
                const QByteArray aside = QFile::encodeName(m_aside.filePath(name));
                swapped = swapped && ::mkfifo(aside.constData(), 0600) == 0
                          && ::rename(aside.constData(),
                                      QFile::encodeName(m_folder.filePath(name)).constData())
                                 == 0;
            }
            return swapped;
        });
    }

    QString Path() const { return m_folder.path(); }
    QString FilePath(const QString &name) const { return m_folder.filePath(name); }
    bool Swapped() const { return m_swapper->Acted(); }

    // Frees a reader held opening one of the pipes (a writer's open lets it
    // go on): true when one was held.
    bool FreeReaders() const
    {
        bool held = false;
        for (const QString &name : names) {
            const int writer = ::open(QFile::encodeName(m_folder.filePath(name)).constData(),
                                      O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                held = true;
                ::close(writer);
            }
        }
        return held;
    }

    QStringList names;

private:
    QTemporaryDir m_folder;
    QTemporaryDir m_aside;
    std::unique_ptr<FolderWatcher> m_swapper;
};

// Should the test not have ended a minute after it began, frees whatever the
// program waits on in the folders' pipes, so that the test fails instead of
// hanging.
class HangWatch
{
public:
    explicit HangWatch(QList<const FolderTurningToPipes *> folders)
        : m_thread([this, folders] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!m_ended) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (std::chrono::steady_clock::now() < deadline)
                    continue;
                for (const FolderTurningToPipes *folder : folders)
                    if (folder->FreeReaders())
                        m_hung = true;
            }
        })
    {}
    ~HangWatch()
    {
        m_ended = true;
        m_thread.join();
    }
    HangWatch(const HangWatch &) = delete;
    HangWatch &operator=(const HangWatch &) = delete;

    bool Hung() const { return m_hung; }

private:
    std::atomic<bool> m_ended = false;
    std::atomic<bool> m_hung = false;
    std::thread m_thread;
};

template<class T>
T *Find(QWidget *dialog, const QString &name)
{
    T *found = dialog->findChild<T *>(name);
    if (!found)
        qWarning("%s not found in the print dialog", qPrintable(name));
    return found;
}

// The types a listing of the model shows for the names in the folder, once
// it shows one for each.
QStringList
ListedTypes(const QFileSystemModel &model, const QString &folder, const QStringList &names)
{
    QStringList types;
    const auto listed = [&] {
        types.clear();
        for (const QString &name : names) {
            const QModelIndex file = model.index(folder + u'/' + name);
            const QString type = file.siblingAtColumn(2).data().toString();
            if (type.isEmpty())
                return false;
            types << type;
        }
        return true;
    };
    if (!QTest::qWaitFor(listed, 30000))
        qWarning("the folder was not listed: %s", qPrintable(types.join(u',')));
    return types;
}

} // namespace

class tst_PrintToFile : public QObject
{
    Q_OBJECT

private slots:
    void browseAndCompletionJudgeFilesByName();
    void noPlainFileToPrintTo_data();
    void noPlainFileToPrintTo();
    void reportToNoPlainFileIsRefused_data();
    void reportToNoPlainFileIsRefused();
};

// While the print dialog completes a typed name over the folder, and its
// "..." browse lists it, another program keeps swapping the folder's files,
// whose names give no type, for named pipes: neither dialog opens a file of
// the folder, and so nothing waits on a pipe.
void tst_PrintToFile::browseAndCompletionJudgeFilesByName()
{
    ReportFixture fixture;
    ScriptedMessagePresenter boxes;
    FolderTurningToPipes completedFolder;
    FolderTurningToPipes browsedFolder;
    FileOpenings completedOpenings(completedFolder.Path());
    FileOpenings browsedOpenings(browsedFolder.Path());
    const HangWatch watch({&completedFolder, &browsedFolder});

    QStringList completed;
    QStringList browsed;
    WhenModalShown<QPrintDialog>([&](QPrintDialog *dialog) {
        auto *fileName = Find<QLineEdit>(dialog, u"filename"_s);
        auto *browse = Find<QAbstractButton>(dialog, u"fileBrowser"_s);
        if (!fileName || !browse) {
            dialog->reject();
            return;
        }
        // Typed: the box completes the name over the folder.
        fileName->setFocus();
        fileName->clear();
        QTest::keyClicks(fileName, completedFolder.Path() + u"/rep"_s);
        if (const auto *model = dialog->findChild<QFileSystemModel *>())
            completed = ListedTypes(*model, completedFolder.Path(), completedFolder.names);
        fileName->setText(browsedFolder.FilePath(u"out.pdf"_s));
        WhenModalShown<QFileDialog>([&](QFileDialog *files) {
            files->setViewMode(QFileDialog::Detail);
            if (const auto *model = files->findChild<QFileSystemModel *>())
                browsed = ListedTypes(*model, browsedFolder.Path(), browsedFolder.names);
            files->reject();
        });
        browse->click();
        dialog->reject();
    });
    QVERIFY(!ShowPrinter(nullptr));
    QVERIFY2(!watch.Hung(), "the print dialog waited on a named pipe");
    QVERIFY(completedFolder.Swapped());
    QVERIFY(browsedFolder.Swapped());
    const QStringList files(completedFolder.names.size(), u"File"_s);
    QCOMPARE(completed, files);
    QCOMPARE(browsed, files);
    QCOMPARE(completedOpenings.Take(), QStringList());
    QCOMPARE(browsedOpenings.Take(), QStringList());
    QCOMPARE(boxes.Boxes().size(), 0);
    // Cancelled: the printer is as it was.
    QCOMPARE(ApplicationPrinter().outputFileName(), fixture.PdfPath());
}

void tst_PrintToFile::noPlainFileToPrintTo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("browsed");
    AddRow("named-pipe-typed", u"a named pipe"_s, false);
    AddRow("device-typed", u"a device"_s, false);
    AddRow("named-pipe-browsed", u"a named pipe"_s, true);
    // Qt's printer writes where a link leads.
    AddRow("link-to-a-named-pipe-typed", u"a symbolic link to a named pipe"_s, false);
}

// A named pipe or a device typed in the file name box and printed to (the
// dialog's Print, here OK), or chosen in its "..." browse: refused with a
// box that names it, the dialog (or the browse) stays, and the pipe or
// device is neither opened nor replaced.
void tst_PrintToFile::noPlainFileToPrintTo()
{
    QFETCH(QString, kind);
    QFETCH(bool, browsed);
    ReportFixture fixture;
    ScriptedMessagePresenter boxes;
    QTemporaryDir folder;
    const QString path = folder.filePath(u"out.pdf"_s);
    const QString linkTo = u"a symbolic link to "_s;
    if (kind.startsWith(linkTo)) {
        MakeNoPlainFile(kind.mid(linkTo.size()), folder.filePath(u"aside"_s));
        QVERIFY(QFile::link(folder.filePath(u"aside"_s), path));
    } else {
        MakeNoPlainFile(kind, path);
    }
    const QString before = EntryIdentity(path);
    FileOpenings openings(folder.path());

    int browsings = 0;
    bool stayed = false;
    WhenModalShown<QPrintDialog>([&](QPrintDialog *dialog) {
        auto *fileName = Find<QLineEdit>(dialog, u"filename"_s);
        auto *printers = Find<QComboBox>(dialog, u"printers"_s);
        auto *buttons =
            dialog->findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly);
        if (!fileName || !printers || !buttons) {
            dialog->reject();
            return;
        }
        if (browsed) {
            fileName->setText(folder.filePath(u"other.pdf"_s));
            WhenModalShown<QFileDialog>([&](QFileDialog *files) {
                ++browsings;
                // Shown again after the box: cancelled there.
                WhenModalShown<QFileDialog>([&browsings](QFileDialog *again) {
                    ++browsings;
                    again->reject();
                });
                files->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(u"out.pdf"_s);
                files->findChild<QDialogButtonBox *>(u"buttonBox"_s)
                    ->button(QDialogButtonBox::Save)
                    ->click();
            });
            Find<QAbstractButton>(dialog, u"fileBrowser"_s)->click();
            stayed = fileName->text() == folder.filePath(u"other.pdf"_s);
        } else {
            printers->setCurrentIndex(printers->count() - 1);
            fileName->setText(path);
            buttons->button(QDialogButtonBox::Ok)->click();
            stayed = dialog->isVisible();
        }
        dialog->reject();
    });
    QVERIFY(!ShowPrinter(nullptr));
    QVERIFY(stayed);
    QCOMPARE(browsings, browsed ? 2 : 0);
    const QString refusal =
        path + u" is "_s + kind + u", not a plain file; "_s
        + (browsed ? u"it is not written over."_s : u"nothing is printed to it."_s);
    QCOMPARE(boxes.Boxes().size(), 1);
    QCOMPARE(boxes.Boxes().first().text, refusal + u"\rPlease choose a different file name."_s);
    QCOMPARE(EntryIdentity(path), before);
    QCOMPARE(openings.Take(), QStringList());
    QCOMPARE(ApplicationPrinter().outputFileName(), fixture.PdfPath());
}

void tst_PrintToFile::reportToNoPlainFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    AddRow("named-pipe", u"a named pipe"_s);
    AddRow("device", u"a device"_s);
}

// The printer's file became a pipe or a device after it was chosen: the
// report is refused with the reason before the printer opens it.
void tst_PrintToFile::reportToNoPlainFileIsRefused()
{
    QFETCH(QString, kind);
    ReportFixture fixture;
    MakeNoPlainFile(kind, fixture.PdfPath());
    FileOpenings openings(fixture.Folder());
    ReportSurface surface(ApplicationPrinter());
    QString refused;
    try {
        surface.Print(u"Vehicle Enquiries"_s);
    } catch (const AppError &error) {
        refused = error.Description();
    }
    QCOMPARE(refused,
             u"The printer could not write the file "_s + fixture.PdfPath() + u": "_s + kind
                 + u" of that name stands there."_s);
    QCOMPARE(openings.Take(), QStringList());
}

QUARN_TEST_MAIN(tst_PrintToFile)
#include "tst_PrintToFile.moc"

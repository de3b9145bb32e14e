/*
 * Exercises the dialog in which an installation chooses its mode and, as a client, the path of the
 * shared database. Installation provides a program folder with its own database and settings file,
 * plus a separate server database; Dialog then loads the form by name and works its controls.
 * Boxes are recorded by a ScriptedMessagePresenter, and saved values are read from the settings
 * file, not from the form. An Installation must be declared before the Dialog, so that the
 * settings are in place when the form opens and the form is unloaded before they go.
 */
#include "FileContents.h"
#include "FreshDatabase.h"
#include "ModalDriver.h"
#include "ProgramFolderFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/FormRegistry.h"
#include "foundation/IProperty.h"
#include "screens/admin/AdminForms.h"
#include "screens/admin/frmOxaClient.h"
#include "store/CDataBase.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The expected texts include the carriage returns, since the boxes are compared as whole strings.
const QString NotSetUp = u"The database has not been setup yet.\rInstall this program as a SERVER "
                         "first and then add the CLIENT programs"_s;
const QString Connected = u"Connected successfully."_s;
// Only the first part of the box: a carriage return and the cause of the failure follow it, as the
// last rows of refusedPaths_data() show.
const QString NotQuarn = u"Unable to read database system information - is this an older "
                         "version of the database ?."_s;

// A new installation's program folder (its own shipped database, its
// settings file) and the shared database of a server installation.
struct Installation
{
    ProgramFolderFixture folder;
    FreshDatabase server;

    // The folder is filled before the settings are loaded. ApplicationSettings is a single shared
    // instance, so the one left by an earlier test is released first; otherwise it could still
    // describe that test's folder. The server database starts as set up, and a test that needs the
    // opposite calls SetServerSetUp(false).
    Installation()
    {
        folder.CreateDatabase();
        folder.WriteSettings();
        ApplicationSettings::ReleaseInstance();
        ApplicationSettings::Instance().Load();
        SetServerSetUp(true);
    }
    void SetServerSetUp(bool complete)
    {
        server.Connect()->Execute(complete ? "UPDATE System_Parameters SET SetupComplete=1"
                                           : "UPDATE System_Parameters SET SetupComplete=0");
    }
    // What the settings file holds now.
    QString Stored(const QString &key, const QString &section) const
    {
        IProperty file;
        file.SetINILocation(ProgramSettingsFile());
        return file.GetProperty(key, section, u"<none>"_s);
    }
};

// The dialog as start-up opens it, shown but not modal, so that the test
// acts on it.
class Dialog
{
public:
    // The forms must be registered before LoadForm() can find one by name, and the form is
    // initialised before it is shown. The default, true, is the restricted start-up case.
    explicit Dialog(bool clientOnly = true)
    {
        RegisterAdminForms();
        form = qobject_cast<frmOxaClient *>(LoadForm(u"frmOxaClient"_s));
        form->InitialiseForm(clientOnly);
        form->show();
    }
    ~Dialog() { UnloadForm(form); }
    // A copy would unload the same form a second time in its destructor.
    Dialog(const Dialog &) = delete;
    Dialog &operator=(const Dialog &) = delete;

    template<class T>
    T *Control(const QString &name) const
    {
        // Gives null for a wrong name or type, and the helpers below dereference the result
        // unchecked, so the names must match the form's object names exactly.
        return form->findChild<T *>(name);
    }
    QLineEdit *Path() const { return Control<QLineEdit>(u"txtDatabaseLocation"_s); }
    QRadioButton *Option(int index) const
    {
        return Control<QRadioButton>(u"optInstalMode(%1)"_s.arg(index));
    }
    void Click(const QString &button) const
    {
        QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton);
    }
    // True only when all four controls of the row are visible. isVisible() also needs a visible
    // parent, so this is false once the dialog is hidden.
    bool PathRowShown() const
    {
        return Control<QLabel>(u"lblServerLocation"_s)->isVisible() && Path()->isVisible()
               && Control<QPushButton>(u"cmdBrowse"_s)->isVisible()
               && Control<QPushButton>(u"cmdTestConnection"_s)->isVisible();
    }

    // The form is released through UnloadForm(), not with delete. A QPointer becomes null if the
    // form is destroyed earlier, where a plain pointer would dangle.
    QPointer<frmOxaClient> form;
};

// Keeps the order in which the boxes appeared, so comparing the lists checks their number, order
// and wording at once.
QStringList BoxTexts(const ScriptedMessagePresenter &boxes)
{
    QStringList texts;
    for (const ScriptedMessagePresenter::Box &box : boxes.Boxes())
        texts.append(box.text);
    return texts;
}

} // namespace

class TestFrmOxaClient : public QObject
{
    Q_OBJECT

private slots:
    void startUpAllowsOnlyTheClientChoice()
    {
        Installation installation;
        Dialog dialog(true);
        QVERIFY(!dialog.Option(1)->isEnabled());
        QVERIFY(!dialog.Option(2)->isEnabled());
        QVERIFY(dialog.Option(3)->isChecked());
        QVERIFY(dialog.PathRowShown());
        QCOMPARE(dialog.form->windowTitle(), u"CLIENT DATABASE PATH"_s);
        QCOMPARE(dialog.Option(2)->text(),
                 u"SERVER.  Other installations will share the database.  This installation will "
                 "be the one that communicates with the QUARN service.  This installation must be "
                 "done before any CLIENT installations."_s);
        // The option checked in advance is not yet a choice: the mode stays NotChosen until
        // Continue accepts it.
        QCOMPARE(dialog.form->InstallMode(), InstallMode::NotChosen);
    }

    // Without the restriction all three are offered; the path row belongs to
    // the client choice alone, and standalone is saved without a path.
    void everyOptionWhenNotRestricted()
    {
        Installation installation;
        Dialog dialog(false);
        QVERIFY(dialog.Option(1)->isEnabled() && dialog.Option(1)->isChecked());
        QVERIFY(!dialog.PathRowShown());
        // Client shows the path row and server hides it again, so both directions of the switch
        // are covered.
        QTest::mouseClick(dialog.Option(3), Qt::LeftButton);
        QVERIFY(dialog.PathRowShown());
        QTest::mouseClick(dialog.Option(2), Qt::LeftButton);
        QVERIFY(!dialog.PathRowShown());
        ScriptedMessagePresenter boxes;
        dialog.Click(u"cmdOk"_s);
        QCOMPARE(BoxTexts(boxes), QStringList());
        QCOMPARE(dialog.form->InstallMode(), InstallMode::Server);
        QVERIFY(dialog.form->isHidden());
        // The number saved equals the index of the chosen option: 2 for the server here, 3 for the
        // client in goodDatabaseIsSaved().
        QCOMPARE(installation.Stored(u"ProgramInstallMode"_s, u"QuarnClient"_s), u"2"_s);
        QCOMPARE(installation.Stored(u"Database"_s, u"Database"_s), u"+Quarn.MDB"_s);
    }

    // Each path that cannot serve is told why, and nothing is saved: the
    // dialog stays open with the path as it was (trimmed).
    void refusedPaths_data()
    {
        QTest::addColumn<QString>("path"); // "{server}", "{own}" and "{folder}" are replaced
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expectedBoxes");

        QTest::newRow("empty-continue")
            << QString() << u"cmdOk"_s
            << QStringList{u"You must enter the path and filename of the database this program is "
                           "going to share"_s};
        QTest::newRow("empty-test") << QString() << u"cmdTestConnection"_s
                                    << QStringList{u"You must specify a database."_s};
        // On Continue, three blanks do not give the same message as an empty box. They get the one
        // that Test Connection gives for an empty path.
        QTest::newRow("blanks-continue")
            << u"   "_s << u"cmdOk"_s << QStringList{u"You must specify a database."_s};
        // The only row with two boxes: first the file that was not found, then the general
        // refusal, in that order.
        QTest::newRow("missing-file")
            << u"{folder}/nowhere/Quarn.MDB"_s << u"cmdTestConnection"_s
            << QStringList{u"Cannot find or access {folder}/nowhere/Quarn.MDB"_s,
                           u"You must specify a valid QUARN database."_s};
        QTest::newRow("database-in-use")
            << u"{own}"_s << u"cmdOk"_s
            << QStringList{u"You cannot connect to the database you are already using."_s};
        // Differs from the installation's own path only in letter case and must still be
        // recognised as the same database.
        QTest::newRow("database-in-use-other-case")
            << u"{folder}/QUARN.mdb"_s << u"cmdTestConnection"_s
            << QStringList{u"You cannot connect to the database you are already using."_s};
        // For a folder /tmp/abc this becomes /tmp/abc/../abc/Quarn.MDB. It is the same file
        // spelled differently, which a plain comparison of the two texts would miss.
        QTest::newRow("in-use-through-a-detour")
            << u"{folder}/../{foldername}/Quarn.MDB"_s << u"cmdOk"_s
            << QStringList{u"You cannot connect to the database you are already using."_s};
        QTest::newRow("not-a-database") << u"{folder}/notes.mdb"_s << u"cmdTestConnection"_s
                                        << QStringList{NotQuarn + u"\rFile is not a database"_s};
        QTest::newRow("another-programs-database")
            << u"{folder}/other.mdb"_s << u"cmdOk"_s
            << QStringList{NotQuarn + u"\rNo such table: System_Parameters"_s};
    }
    void refusedPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, button);
        QFETCH(QStringList, expectedBoxes);
        Installation installation;
        const QString folder = installation.folder.Path();
        // Both files are written for every row, though only the last two rows use them.
        WriteFileContents(installation.folder.FilePath(u"notes.mdb"_s),
                          "These are notes, not a database.\n");
        CreateSqliteFile(installation.folder.FilePath(u"other.mdb"_s));
        // The real folder is known only once the Installation exists, after the rows were built,
        // so placeholders are filled in here. The closing brace keeps "{folder}" from matching
        // inside "{foldername}".
        path.replace(u"{own}"_s, installation.folder.DatabasePath())
            .replace(u"{foldername}"_s, QFileInfo(folder).fileName())
            .replace(u"{folder}"_s, folder);
        for (QString &expected : expectedBoxes)
            expected.replace(u"{folder}"_s, folder);

        Dialog dialog;
        dialog.Path()->setText(path);
        ScriptedMessagePresenter boxes;
        dialog.Click(button);
        QStringList texts = BoxTexts(boxes);
        // The reader's text may say more than SQLite's own words.
        for (qsizetype index = 0; index < texts.size() && index < expectedBoxes.size(); ++index)
            if (texts[index].startsWith(NotQuarn)
                && texts[index].contains(expectedBoxes[index].section(QLatin1Char('\r'), 1)))
                texts[index] = expectedBoxes[index];
        // A box that starts with NotQuarn was replaced above by the expected text if it contains
        // the expected cause, the part after the first carriage return. Extra words around "File
        // is not a database" therefore do no harm, while a missing or additional box still fails.
        QCOMPARE(texts, expectedBoxes);
        QVERIFY(dialog.form->isVisible());
        // The row with three blanks ends up with an empty box here.
        QCOMPARE(dialog.Path()->text(), path.trimmed());
        QCOMPARE(installation.Stored(u"ProgramInstallMode"_s, u"QuarnClient"_s), u"<none>"_s);
        QCOMPARE(installation.Stored(u"Database"_s, u"Database"_s), u"<none>"_s);
    }

    // A database whose set-up is not complete cannot be shared: Test
    // Connection says so and claims no success; Continue stays.
    void databaseNotSetUp()
    {
        Installation installation;
        // Undoes what the Installation constructor did, before the dialog first looks at the
        // server database.
        installation.SetServerSetUp(false);
        Dialog dialog;
        dialog.Path()->setText(installation.server.Path());
        ScriptedMessagePresenter boxes;
        dialog.Click(u"cmdTestConnection"_s);
        QCOMPARE(BoxTexts(boxes), QStringList{NotSetUp});
        QCOMPARE(boxes.Boxes().constFirst().style, MsgBoxStyle::OkOnly | MsgBoxStyle::Exclamation);
        // Emptied so that the next comparison sees only the boxes raised by Continue.
        boxes.Clear();
        dialog.Click(u"cmdOk"_s);
        QCOMPARE(BoxTexts(boxes), QStringList{NotSetUp});
        QVERIFY(dialog.form->isVisible());
        QCOMPARE(dialog.form->InstallMode(), InstallMode::NotChosen);
        QCOMPARE(installation.Stored(u"ProgramInstallMode"_s, u"QuarnClient"_s), u"<none>"_s);
    }

    // The server's database, set up: the test succeeds, Continue stores the
    // path (trimmed) and the client mode and hides the dialog.
    void goodDatabaseIsSaved()
    {
        Installation installation;
        Dialog dialog;
        dialog.Path()->setText(u"  "_s + installation.server.Path() + u" "_s);
        ScriptedMessagePresenter boxes;
        dialog.Click(u"cmdTestConnection"_s);
        QCOMPARE(BoxTexts(boxes), QStringList{Connected});
        // Test Connection already puts the trimmed path back into the box, before anything is
        // saved.
        QCOMPARE(dialog.Path()->text(), installation.server.Path());
        boxes.Clear();
        dialog.Click(u"cmdOk"_s);
        QCOMPARE(BoxTexts(boxes), QStringList());
        QVERIFY(dialog.form->isHidden());
        QCOMPARE(dialog.form->InstallMode(), InstallMode::Client);
        QCOMPARE(installation.Stored(u"ProgramInstallMode"_s, u"QuarnClient"_s), u"3"_s);
        // On Windows the rename would fail while SQLite still had the file open, so it shows that
        // both clicks let go of the database.
        QCOMPARE(installation.Stored(u"Database"_s, u"Database"_s), installation.server.Path());
        // The test's connection is closed: the file can be taken over at once.
        QVERIFY(QFile::rename(installation.server.Path(), installation.server.Path() + u"2"_s));
    }

    // Browse offers the databases and puts the chosen file into the box.
    void browseFillsThePath()
    {
        Installation installation;
        Dialog dialog;
        QStringList filters;
        // Has to be registered before the click on cmdBrowse, which returns only after the file
        // dialog has closed.
        WhenModalShown<QFileDialog>([&](QFileDialog *files) {
            filters = files->nameFilters();
            files->selectFile(installation.server.Path());
            // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
            // possible, and being virtual it still runs the file dialog's version.
            static_cast<QDialog *>(files)->accept();
        });
        dialog.Click(u"cmdBrowse"_s);
        QCOMPARE(filters,
                 (QStringList{u"Quarn Database (Quarn.MDB)"_s, u"All databases (*.mdb)"_s}));
        QCOMPARE(dialog.Path()->text(), installation.server.Path());
    }

    // The close box (and Escape) asks; No keeps the dialog, Yes chooses
    // nothing and saves nothing.
    void closingAsks()
    {
        Installation installation;
        Dialog dialog;
        dialog.Path()->setText(installation.server.Path());
        ScriptedMessagePresenter boxes;
        // The answers are scripted one at a time: No for Escape, which must leave the dialog open,
        // then Yes for the close box.
        boxes.ScriptAnswer(MsgBoxAnswer::No);
        QTest::keyClick(dialog.form, Qt::Key_Escape);
        QVERIFY(dialog.form->isVisible());
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        dialog.form->close();
        QVERIFY(dialog.form->isHidden());
        // Builds a list with the same text twice, since Escape and the close box must ask the same
        // question.
        QCOMPARE(BoxTexts(boxes),
                 QStringList(2,
                             u"If you do not select a type of install the setup process will "
                             "end\rDo you want to end the setup?"_s));
        QCOMPARE(boxes.Boxes().constFirst().answer, MsgBoxAnswer::No);
        QCOMPARE(boxes.Boxes().constFirst().defaultButton, 2);
        QCOMPARE(dialog.form->InstallMode(), InstallMode::NotChosen);
        QCOMPARE(installation.Stored(u"ProgramInstallMode"_s, u"QuarnClient"_s), u"<none>"_s);
    }

    // Start-up's question runs the dialog modal and returns the choice.
    void askClientInstallModeReturnsTheChoice()
    {
        Installation installation;
        // Needed here because no Dialog object is used; AskClientInstallMode() loads the form
        // itself.
        RegisterAdminForms();
        const QString server = installation.server.Path();
        // The call below blocks until the dialog closes, so the clicks are queued beforehand and
        // run from the modal event loop, when the form is already loaded. The path is captured by
        // value.
        QTimer::singleShot(0, [server] {
            auto *dialog = qobject_cast<frmOxaClient *>(FindLoadedForm(u"frmOxaClient"_s));
            dialog->findChild<QLineEdit *>(u"txtDatabaseLocation"_s)->setText(server);
            dialog->findChild<QPushButton *>(u"cmdOk"_s)->click();
        });
        QCOMPARE(AskClientInstallMode(true), InstallMode::Client);
        QVERIFY(!IsFormLoaded(u"frmOxaClient"_s));
        // The settings in memory must follow the choice too, not only the file.
        QCOMPARE(ApplicationSettings::Instance().Database(), server);
    }

private:
    // Starts from an empty file, which SQLite accepts as a new database. Creating the table then
    // gives it real content, so it opens normally and fails only for lack of System_Parameters.
    static void CreateSqliteFile(const QString &path)
    {
        // A database of some other program: SQLite, without our tables.
        QFile file(path);
        // On failure QVERIFY returns from this helper alone; the calling test is marked as failed
        // but runs on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        CDataBase other;
        other.SetConnectionParams(path, QString(), QString(), QString(), QString());
        other.Execute("CREATE TABLE Notes (Id INTEGER)");
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its .moc file is included below.
QUARN_TEST_MAIN(TestFrmOxaClient)
#include "tst_frmOxaClient.moc"

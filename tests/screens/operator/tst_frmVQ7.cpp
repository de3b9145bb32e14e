#include "CloseDuringWork.h"
#include "DatabaseHolder.h"
#include "DatabaseWaitAtTheScreen.h"
#include "FileContents.h"
#include "KeeperResponseFixture.h"
#include "ModalDriver.h"
#include "NoPlainFile.h"
#include "PipeHangGuard.h"
#include "ProgramFolderFixture.h"
#include "RecordQueries.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TestRows.h"
#include "batch/ImportWindows.h"
#include "foundation/ApplicationSettings.h"
#include "printing/PrintTypeChooser.h"
#include "records/BlackListedVRM.h"
#include "records/VQ7Responses.h"
#include "screens/operator/EnquirerPicker.h"
#include "screens/operator/OperatorForms.h"
#include "screens/operator/frmAnonymiseVq7.h"
#include "screens/operator/frmEditBlackListVrm.h"
#include "screens/operator/frmProgress.h"
#include "screens/operator/frmVQ7.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QToolTip>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Enquirer ids. init() logs the user on for City and Retail but not Elsewhere, so a response
// stored for Elsewhere shows that the screen filters by permission.
const QString City = u"PK001"_s;
const QString Retail = u"PK002"_s;
const QString Elsewhere = u"PK003"_s;

// The print options dialog as the screen opens it, recorded instead of shown.
struct PrintRecorder : IPrintTypeChooser
{
    // Stays 0 if the screen never opens the print options, which a check of the other fields alone
    // would not tell.
    int calls = 0;
    QString current;
    QStringList listed;
    // Installing the recorder hands back the chooser that was there before. The destructor puts
    // that one back, so it is restored even when a failed check leaves the test early.
    IPrintTypeChooser *previous = InstallPrintTypeChooser(this);

    ~PrintRecorder() override { InstallPrintTypeChooser(previous); }
    void ShowForVQ3(QWidget *, const std::shared_ptr<VQ3> &, VQ3Enquiries &) override {}
    void ShowForVQ7(QWidget *, const std::shared_ptr<VQ7> &response, VQ7Responses &list) override
    {
        ++calls;
        // A null response is recorded as an empty VRM instead of being dereferenced.
        current = response ? response->VRM() : QString();
        for (const auto &held : list)
            listed << held->VRM();
    }
    void ShowForDebs(QWidget *, const std::shared_ptr<DebitStatement> &, DebitStatements &) override
    {}
};

// A progress window whose Cancel the operator presses at once.
class CancellingProgress : public IProgressWindow
{
public:
    void SetCaption(const QString &) override {}
    void SetInfo(const QString &) override {}
    // The status reads as cancelled from the first time it is asked for, so the export meets the
    // cancel at its first look, whatever was set through SetStatus().
    QString Status() const override { return u"CANCEL"_s; }
    void SetStatus(const QString &) override {}
    void SetProgress(double) override {}
    void ShowModeless() override {}
};

// Turns plain literals into a QStringList, so that expected grids can be written as short lists
// and compared in order, duplicates included.
QStringList Texts(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

} // namespace

// Qt Test runs each private slot as a test, apart from init(), cleanup() and initTestCase(), and
// takes the rows of a slot from the one of the same name ending in _data. The helpers are ordinary
// private methods so that they are not run as tests.
class tst_frmVQ7 : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test; Open() afterwards asks for the screen by its form name.
    void initTestCase() { RegisterOperatorForms(); }
    void init();
    void cleanup();

    void opensWithEveryVisibleResponse();
    void enquirerNoticeFollowsThePermittedEnquirers();
    void searches_data();
    void searches();
    void searchTextIsTidiedFirst();
    void errorsOnlySearchesAtOnceAndClearKeepsIt();
    void searchFindingNothing();
    void sortSequence();
    void showsEveryField();
    void keeperLayouts();
    void aValueWiderThanItsBoxShowsWholeOnHover();
    void messagesList();
    void commentSavedWhenLeft();
    void commentConflictReloads();
    void closingSavesTheDaysAndShowsTheMenu();
    void showEnquirers();
    void blacklistAddThenDelete();
    void blacklistCancelWritesNothing();
    void anonymise_data();
    void anonymise();
    void print();
    void exportPaths_data();
    void exportPaths();
    void closingDuringTheExport();
    void exportCancelledInProgress();
    void exportAsksForTheEnquirer();
    void exportWithNothingToExport();
    void exportToATypedNameHoldingNoPlainFile_data();
    void exportToATypedNameHoldingNoPlainFile();
    void exportWhileAnotherProgramHoldsTheDatabase();
    void exportCancelledDuringItsFirstWait_data();
    void exportCancelledDuringItsFirstWait();

private:
    frmVQ7 *Open();
    // The screen of the user of City Parking alone, whose export goes to
    // out.EXP in its export folder with its progress window; that file's
    // path.
    QString OpenToExport();
    // Looks through the children of the open screen at any depth. The result is null when the name
    // or the type does not match, and callers use it unchecked, so Open() must have run and the
    // names must be those of the form.
    template<class T>
    T *Find(const QString &name) const
    {
        return m_screen->findChild<T *>(name);
    }
    // The text a detail box shows: a line, or the keeper's title or name,
    // which may take several.
    QString Text(const QString &box) const
    {
        // The line edit is tried first; a box that is not one is taken to be a plain text edit. A
        // name that fits neither ends in a null pointer.
        if (const auto *line = Find<QLineEdit>(box))
            return line->text();
        return Find<QPlainTextEdit>(box)->toPlainText();
    }
    bool IsReadOnly(const QString &box) const
    {
        if (const auto *line = Find<QLineEdit>(box))
            return line->isReadOnly();
        return Find<QPlainTextEdit>(box)->isReadOnly();
    }
    void Click(const QString &button) const
    {
        // The click goes to the middle of the button. A disabled button swallows it without
        // emitting clicked, which searchFindingNothing() relies on.
        QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
    }
    QStringList GridVrms() const;
    QString Heading() const;
    void Select(const QString &vrm);
    void ClickHeading();
    QStringList BoxTexts() const;

    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<KeeperResponseFixture> m_fixture;
    std::unique_ptr<MainMenuStandIn> m_menu;
    std::unique_ptr<ScriptedMessagePresenter> m_boxes;
    // Becomes null by itself when the screen is destroyed. Tests may therefore delete the screen
    // and open another, and cleanup() can delete it again without harm.
    QPointer<frmVQ7> m_screen;
    // Not owned: the screen owns the dialog once Open() has handed it over. Giving the screen
    // another dialog leaves this pointer stale, which is why tests that do so set it to null.
    ScriptedFileDialog *m_fileDialog = nullptr;
    std::shared_ptr<Enquirer> m_city;
    // Not reset in cleanup(); the next init() replaces it, and the old QTemporaryDir then removes
    // its folder from disk.
    std::unique_ptr<QTemporaryDir> m_exportFolder;
};

// Runs before every test and every data row, so each starts from the same stored responses and no
// test sees what another changed.
void tst_frmVQ7::init()
{
    m_folder = std::make_unique<ProgramFolderFixture>();
    m_folder->WriteSettings();
    m_fixture = std::make_unique<KeeperResponseFixture>();
    m_menu = std::make_unique<MainMenuStandIn>();
    m_boxes = std::make_unique<ScriptedMessagePresenter>();
    m_exportFolder = std::make_unique<QTemporaryDir>();
    KeeperResponseFixture &f = *m_fixture;
    m_city = f.StoredEnquirer(City, u"City Parking"_s);
    // Only City gets an export folder here; exportPaths() expects the save dialog to start in it.
    f.SetExportFolder(m_city, m_exportFolder->path());
    f.StoredEnquirer(Retail, u"Retail Park"_s);
    f.StoredEnquirer(Elsewhere, u"Elsewhere"_s);
    f.LogOn({City, Retail});

    // Dates are counted back from the screen's own clock, not the computer's, so the day limits
    // and the generated file name come out the same on any day the tests run.
    const QDate today = ScreenNow().date();
    // City's AB12CDE is the only one of these with messages, and it is received today. Retail
    // stores the same VRM two days earlier, and this pair is what tests the order of equal marks.
    f.StoreResponse(
        u"AB12CDE"_s,
        City,
        [](VQ7 &r) {
            r.SetTORVERRCode(u"X"_s);
            r.AddError(u"E2203"_s, u"Exported"_s);
            r.AddError(u"QS601"_s, u"Hardcopy response to follow"_s);
        },
        today);
    f.StoreResponse(u"AB12CDF"_s, Retail, {}, today.addDays(-1));
    f.StoreResponse(u"AB12CDE"_s, Retail, {}, today.addDays(-2));
    // Belongs to no enquirer, so every user sees it, and it is ten days old, so short day limits
    // drop it. anonymise() searches the whole database file for this address text, so it must not
    // be stored anywhere else.
    f.StoreResponse(
        u"BD51SMR"_s,
        QString(),
        [](VQ7 &r) { r.SetKeeperAddress4(u"QUIXOTEPLACE"_s); },
        today.addDays(-10));
    // Neither of the last two should appear for the usual user: this one belongs to an enquirer
    // that is not permitted, and AA11AAA is a test response while the screen shows live ones.
    f.StoreResponse(u"CE09XYZ"_s, Elsewhere, {}, today);
    f.StoreResponse(
        u"AA11AAA"_s, City, [](VQ7 &r) { r.SetIsTest(true); }, today);
}

// Qt Test calls this after a failed test too. The screen is destroyed first, while the menu, the
// message presenter and the database it was opened with still exist.
void tst_frmVQ7::cleanup()
{
    delete m_screen;
    m_boxes.reset();
    m_menu.reset();
    m_fixture.reset();
    m_folder.reset();
    // Empty functions drop what a test installed. The pickers in exportPaths() and
    // exportAsksForTheEnquirer() hold references to locals of those tests, so they must not
    // outlive them.
    SetEnquirerPicker({});
    SetProgressWindowFactory({});
}

// Loads the screen in two steps, so that the scripted file dialog is in place before the form is
// initialised. The menu must exist already, and the new screen becomes the one that Find()
// searches.
frmVQ7 *tst_frmVQ7::Open()
{
    auto *screen = qobject_cast<frmVQ7 *>(LoadForm(u"frmVQ7"_s, m_menu->menu));
    // The empty path makes this dialog act as cancelled. A test that wants a file replaces it
    // through SetFileDialog().
    auto dialog = std::make_unique<ScriptedFileDialog>(QString());
    m_fileDialog = dialog.get();
    screen->SetFileDialog(std::move(dialog));
    InitialiseLoadedForm(screen);
    screen->show();
    screen->activateWindow();
    // Widgets get the focus only in an active window, and several tests check hasFocus() or save
    // by leaving a box. A timeout here just warns; the test goes on and such checks may then fail.
    if (!QTest::qWaitForWindowActive(screen))
        qWarning("The screen did not become the active window");
    // With the menu hidden now, closingSavesTheDaysAndShowsTheMenu() can tell that closing the
    // screen brought it back.
    m_menu->menu->hide();
    m_screen = screen;
    return screen;
}

QStringList tst_frmVQ7::GridVrms() const
{
    // The VRM is in column 1, because column 0 is a hidden one. A search without results leaves a
    // single blank row, so this returns a list with one empty string then, not an empty list.
    const QAbstractItemModel *model = Find<QTableView>(u"grdVQ7"_s)->model();
    QStringList vrms;
    for (int row = 0; row < model->rowCount(); ++row)
        vrms << model->index(row, 1).data().toString();
    return vrms;
}

QString tst_frmVQ7::Heading() const
{
    return Find<QTableView>(u"grdVQ7"_s)->model()->headerData(1, Qt::Horizontal).toString();
}

// Clicks the first row with this VRM in the present order. Of the two AB12CDE rows, which one is
// hit therefore depends on the sort. A failed check leaves only this helper; the test is marked
// failed but runs on.
void tst_frmVQ7::Select(const QString &vrm)
{
    QTableView *grid = Find<QTableView>(u"grdVQ7"_s);
    const int row = static_cast<int>(GridVrms().indexOf(vrm));
    QVERIFY(row >= 0);
    // visualRect() is given in viewport coordinates, so the click has to go to the viewport and
    // not to the table itself.
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // Confirms that the click landed on the row meant, so that later checks do not read the
    // details of another response.
    QCOMPARE(grid->currentIndex().row(), row);
}

void tst_frmVQ7::ClickHeading()
{
    QHeaderView *header = Find<QTableView>(u"grdVQ7"_s)->horizontalHeader();
    // Aims at the middle of the VRM heading, since a press near its edge would start resizing the
    // column. A section at 0 that is 100 wide gives x = 50.
    const int x = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

// Returns the object names of the line edits that still hold text, so a failure says which box was
// not emptied. The two search boxes are left out because the search text stays in them.
QStringList tst_frmVQ7::BoxTexts() const
{
    QStringList texts;
    for (const QLineEdit *box : m_screen->findChildren<QLineEdit *>()) {
        if (box->objectName() != u"txtVRMSearch"_s && box->objectName() != u"txtLastDays"_s
            && !box->text().isEmpty())
            texts << box->objectName();
    }
    return texts;
}

// The responses of the test mode, the user's enquirers and none, by VRM; the
// first is shown in full.
void tst_frmVQ7::opensWithEveryVisibleResponse()
{
    Open();
    QCOMPARE(m_screen->windowTitle(), u"QUARN - VEHICLE RESPONSES"_s);
    // CE09XYZ and AA11AAA are missing: the first is not permitted to this user and the second is a
    // test response. BD51SMR is there although it has no enquirer.
    QCOMPARE(GridVrms(), Texts({"AB12CDE", "AB12CDE", "AB12CDF", "BD51SMR"}));
    QCOMPARE(Heading(), u"VRM"_s);
    QCOMPARE(Find<QLabel>(u"lblCounter"_s)->text(), u"4 Responses"_s);
    QCOMPARE(Text(u"txtVRM"_s), u"AB12CDE"_s);
    QVERIFY(Find<QTableView>(u"grdVQ7"_s)->hasFocus());
    QVERIFY(Find<QTableView>(u"grdVQ7"_s)->isColumnHidden(0));
    QVERIFY(Find<QPushButton>(u"cmdAddToBlacklist"_s)->isEnabled());
    QVERIFY(Find<QPushButton>(u"cmdAnonymise"_s)->isEnabled());
    QVERIFY(Find<QPushButton>(u"cmdPrint"_s)->isEnabled());
    QVERIFY(Find<QPushButton>(u"cmdExport"_s)->isEnabled());
    QVERIFY(Find<QPlainTextEdit>(u"txtComments"_s)->isEnabled());
    // Opening must not raise any message box.
    QVERIFY(m_boxes->Boxes().isEmpty());
}

// The notice tells the user that some enquirers are filtered out. It shows while Elsewhere is not
// permitted and goes once all three enquirers are.
void tst_frmVQ7::enquirerNoticeFollowsThePermittedEnquirers()
{
    Open();
    QVERIFY(Find<QLabel>(u"lblEnquirerFilters"_s)->isVisible());
    QVERIFY(Find<QPushButton>(u"cmdShowEnquirers"_s)->isVisible());
    // The first screen is removed before the log on changes, so the second one reads the new
    // permissions from the start.
    delete m_screen;

    m_fixture->LogOn({City, Retail, Elsewhere}, u"ALLOWED"_s);
    Open();
    QVERIFY(!Find<QLabel>(u"lblEnquirerFilters"_s)->isVisible());
    QVERIFY(!Find<QPushButton>(u"cmdShowEnquirers"_s)->isVisible());
    // The usual four and CE09XYZ, which is now permitted; the test response stays out.
    QCOMPARE(GridVrms().size(), 5);
}

void tst_frmVQ7::searches_data()
{
    QTest::addColumn<QString>("vrm");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QStringList>("found");
    // The typed text matches the start of the VRM, so AB12CD finds both AB12CDE rows and AB12CDF.
    AddRow("prefix", u"AB12CD"_s, QString(), Texts({"AB12CDE", "AB12CDE", "AB12CDF"}));
    // A percent sign is an ordinary character to the search. Passed on as an SQL wildcard it would
    // find every response.
    AddRow("prefix-only-no-wildcard", u"%"_s, QString(), QStringList());
    // Today counts as the first day, and 0 is treated like 1. With 2 the limit reaches yesterday,
    // so AB12CDF joins, while Retail's AB12CDE of two days ago stays out.
    AddRow("today-by-1", QString(), u"1"_s, Texts({"AB12CDE"}));
    AddRow("today-by-0", QString(), u"0"_s, Texts({"AB12CDE"}));
    AddRow("two-days", QString(), u"2"_s, Texts({"AB12CDE", "AB12CDF"}));
    AddRow("no-days-no-limit",
           QString(),
           QString(),
           Texts({"AB12CDE", "AB12CDE", "AB12CDF", "BD51SMR"}));
}

void tst_frmVQ7::searches()
{
    QFETCH(QString, vrm);
    QFETCH(QString, days);
    QFETCH(QStringList, found);
    Open();
    Find<QLineEdit>(u"txtVRMSearch"_s)->setText(vrm);
    Find<QLineEdit>(u"txtLastDays"_s)->setText(days);
    Click(u"cmdSearch"_s);
    // An expected list without entries stands for the one blank row that GridVrms() reports when
    // nothing is found.
    QCOMPARE(found.isEmpty() ? QStringList{QString()} : found, GridVrms());
    // After a search the focus goes back to the grid, away from the button just pressed.
    QVERIFY(Find<QTableView>(u"grdVQ7"_s)->hasFocus());
}

// Leaving the box tidies the typed text; the box takes digits only; Enter
// in the VRM box searches.
void tst_frmVQ7::searchTextIsTidiedFirst()
{
    Open();
    QLineEdit *vrm = Find<QLineEdit>(u"txtVRMSearch"_s);
    vrm->setFocus();
    // Real key presses are used here, since setText() would bypass both the filtering of keys and
    // the focus change that tidies the text.
    QTest::keyClicks(vrm, u"ab 12"_s);
    QLineEdit *days = Find<QLineEdit>(u"txtLastDays"_s);
    days->setFocus();
    QCOMPARE(vrm->text(), u"AB12"_s);
    // The minus sign and the letter are refused as they are typed, so "-1a2" leaves "12" in the
    // box.
    QTest::keyClicks(days, u"-1a2"_s);
    QCOMPARE(days->text(), u"12"_s);

    vrm->setFocus();
    // Enter works through the default button, so cmdSearch has to be the default while the VRM box
    // has the focus.
    QVERIFY(Find<QPushButton>(u"cmdSearch"_s)->isDefault());
    vrm->setText(u"bd 5"_s);
    // Enter does not leave the box first, so the search has to tidy the text itself: "bd 5"
    // becomes "BD5", which finds BD51SMR.
    QTest::keyClick(vrm, Qt::Key_Return);
    QCOMPARE(GridVrms(), QStringList{u"BD51SMR"_s});
    QCOMPARE(vrm->text(), u"BD5"_s);
}

void tst_frmVQ7::errorsOnlySearchesAtOnceAndClearKeepsIt()
{
    Open();
    QCheckBox *errors = Find<QCheckBox>(u"chkShowErrs"_s);
    // Ticking the box is enough; cmdSearch is not pressed. Only City's AB12CDE carries messages.
    QTest::mouseClick(errors, Qt::LeftButton);
    QCOMPARE(GridVrms(), QStringList{u"AB12CDE"_s});
    // The counter uses the singular for exactly one response.
    QCOMPARE(Find<QLabel>(u"lblCounter"_s)->text(), u"1 Response"_s);

    // Both limits are filled so that Clear has something to empty. If ZZ were still applied
    // afterwards, the grid would be blank instead of showing AB12CDE.
    Find<QLineEdit>(u"txtVRMSearch"_s)->setText(u"ZZ"_s);
    Find<QLineEdit>(u"txtLastDays"_s)->setText(u"3"_s);
    Click(u"cmdClearSearch"_s);
    QVERIFY(errors->isChecked());
    QCOMPARE(Text(u"txtVRMSearch"_s), QString());
    QCOMPARE(Text(u"txtLastDays"_s), QString());
    QCOMPARE(GridVrms(), QStringList{u"AB12CDE"_s});

    // Unticking searches at once as well, and with the other limits cleared all four responses
    // return.
    QTest::mouseClick(errors, Qt::LeftButton);
    QCOMPARE(GridVrms().size(), 4);
}

void tst_frmVQ7::searchFindingNothing()
{
    Open();
    Find<QLineEdit>(u"txtVRMSearch"_s)->setText(u"ZZ"_s);
    Click(u"cmdSearch"_s);
    QCOMPARE(Find<QLabel>(u"lblCounter"_s)->text(), u"No Responses"_s);
    // The grid keeps one blank row when nothing is found.
    QCOMPARE(GridVrms(), QStringList{QString()});
    // The button's name is passed as the message, so a failure inside the loop says which one was
    // left enabled.
    for (const char *button : {"cmdAddToBlacklist", "cmdAnonymise", "cmdPrint", "cmdExport"})
        QVERIFY2(!Find<QPushButton>(QString::fromLatin1(button))->isEnabled(), button);
    QVERIFY(!Find<QPlainTextEdit>(u"txtComments"_s)->isEnabled());
    QCOMPARE(Find<QPlainTextEdit>(u"txtComments"_s)->toPlainText(), QString());
    // Covers the single-line detail boxes, which must not go on showing the response of the search
    // before.
    QCOMPARE(BoxTexts(), QStringList());
    QCOMPARE(Find<QListWidget>(u"lstErrors"_s)->count(), 0);
    QVERIFY(!Find<QLabel>(u"lblBlackList"_s)->isVisible());

    // The button is disabled, so the click must come to nothing, not even a message.
    Click(u"cmdPrint"_s);
    QVERIFY(m_boxes->Boxes().isEmpty());
}

// A to Z first (equal marks by date of response), then Z to A; a search in
// between shows "VRM" and leaves the alternation where it was. A sort
// changes neither the focus nor the response shown.
void tst_frmVQ7::sortSequence()
{
    Open();
    // Selects a response other than the first, so that a sort which jumped back to the first row
    // would be noticed.
    Select(u"BD51SMR"_s);
    ClickHeading();
    QCOMPARE(Heading(), u"VRM (A to Z)"_s);
    QCOMPARE(GridVrms(), Texts({"AB12CDE", "AB12CDE", "AB12CDF", "BD51SMR"}));
    QCOMPARE(Text(u"txtVRM"_s), u"BD51SMR"_s);
    QTableView *grid = Find<QTableView>(u"grdVQ7"_s);
    // The first of the two is now Retail's, which is two days older than City's. Before the sort
    // City's came first, so this shows that the date decides between equal marks.
    Select(u"AB12CDE"_s);
    QCOMPARE(Text(u"txtEnquirerName"_s), u"Enquirer PK002"_s);

    ClickHeading();
    QCOMPARE(Heading(), u"VRM (Z to A)"_s);
    QCOMPARE(GridVrms(), Texts({"BD51SMR", "AB12CDF", "AB12CDE", "AB12CDE"}));
    // Equal marks still by date of response: the earlier (Retail's) first.
    QTest::mouseClick(grid->viewport(),
                      Qt::LeftButton,
                      {},
                      grid->visualRect(grid->model()->index(2, 1)).center());
    QCOMPARE(Text(u"txtEnquirerName"_s), u"Enquirer PK002"_s);

    // A search drops the sort mark from the heading. The last sort was Z to A, so the next click
    // gives A to Z again.
    Click(u"cmdSearch"_s);
    QCOMPARE(Heading(), u"VRM"_s);
    ClickHeading();
    QCOMPARE(Heading(), u"VRM (A to Z)"_s);
}

void tst_frmVQ7::showsEveryField()
{
    // The dates differ from one another, so two boxes wired to each other's field would show up as
    // a mismatch.
    m_fixture->StoreResponse(
        u"EF34GHI"_s,
        City,
        [](VQ7 &r) {
            r.SetEnquiryReference(u"PCN0001"_s);
            // 23:30 UTC on the 19th is the 20th in British Summer Time.
            r.SetWhenReceived(QDateTime(QDate(2016, 5, 19), QTime(23, 30), Qt::UTC));
            r.SetDateOfResponse(QDate(2016, 5, 19));
            r.SetVIN(u"WF0AXXGCDA1234567"_s);
            r.SetEngineCapacity(u"1596"_s);
            r.SetSeatingCapacity(u"5"_s);
            r.SetTaxationCategory(u"PLG"_s);
            r.SetDateFirstRegistered(QDate(2012, 3, 1));
            r.SetDateOfLicenseExpiry(QDate(2016, 9, 30));
            r.SetDateOfRecovery(QDate(2015, 1, 2));
            r.SetDateofExport(QDate(2015, 1, 3));
            r.SetDateofScrap(QDate(2015, 1, 4));
            r.SetDateOfTheft(QDate(2015, 1, 5));
            r.SetDateLastKeeperChange(QDate(2015, 6, 12));
            // Zero keepers is a real value and must show as "0", not as an empty box.
            r.SetNumberOfKeepers(0);
            r.SetKeeperAddress2(u"NEWTOWN"_s);
            r.SetKeeperAddress3(u"WEST YORKSHIRE"_s);
            r.SetKeeperAddress4(u"ENGLAND"_s);
            r.SetComment(u"First line\r\nSecond line"_s);
        },
        QDate(2016, 5, 19));
    Open();
    Select(u"EF34GHI"_s);
    // Values not set above, such as the make, the model and the keeper's name, come from the
    // fixture's own response.
    const QList<std::pair<const char *, const char *>> expected{
        {"txtVRM", "EF34GHI"},
        {"txtReference", "PCN0001"},
        {"txtWhenReceived", "20/05/2016"},
        {"txtDateOfResponse", "19/05/2016"},
        {"txtDateOfEvent", "01/04/2016"},
        {"txtEnquirerName", "Enquirer PK001"},
        {"txtMake", "FORD"},
        {"txtModel", "FOCUS"},
        {"txtColour", "BLUE"},
        {"txtVIN", "WF0AXXGCDA1234567"},
        {"txtEngineCapacity", "1596"},
        {"txtSeatingCapacity", "5"},
        {"txtTaxCategory", "PLG"},
        {"txtFirstRegistered", "01/03/2012"},
        {"txtLicenceExpiry", "30/09/2016"},
        {"txtDateOfRecovery", "02/01/2015"},
        {"txtDateOfExport", "03/01/2015"},
        {"txtDateOfScrappage", "04/01/2015"},
        {"txtDateOfTheft", "05/01/2015"},
        {"txtPreviousKeepers", "0"},
        {"txtLastKeeperChange", "12/06/2015"},
        {"txtKeeperTitle", "Mr."},
        {"txtKeeperName", "SMITH"},
        {"txtKeeperForename", "JOHN"},
        {"txtKeeperAddress1", "1 HIGH STREET"},
        {"txtKeeperAddress2", "NEWTOWN"},
        {"txtKeeperAddress3", "WEST YORKSHIRE"},
        {"txtKeeperAddress4", "ENGLAND"},
        {"txtKeeperPostTown", "LEEDS"},
        {"txtKeeperPostCode", "LS1 1AA"},
    };
    // The boxes must be read-only as well as right; the box's name is the failure message of that
    // second check.
    for (const auto &[box, text] : expected) {
        QCOMPARE(Text(QString::fromLatin1(box)), QString::fromUtf8(text));
        QVERIFY2(IsReadOnly(QString::fromLatin1(box)), box);
    }
    // The text edit returns a stored carriage return and line feed as a single line feed.
    QCOMPARE(Find<QPlainTextEdit>(u"txtComments"_s)->toPlainText(), u"First line\nSecond line"_s);
    QVERIFY(!Find<QLabel>(u"lblBlackList"_s)->isVisible());
    QCOMPARE(Find<QPushButton>(u"cmdAddToBlacklist"_s)->text(), u"Add to &Blacklist"_s);
}

// Person, company and other layouts; a response without any name keeps the
// layout of the one before with empty name boxes.
void tst_frmVQ7::keeperLayouts()
{
    KeeperResponseFixture &f = *m_fixture;
    // The title OTHER is not shown as a title: the title box stays empty while the person layout
    // is kept.
    f.StoreResponse(u"KA11AAA"_s, City, [](VQ7 &r) { r.SetTitle(u"OTHER"_s); });
    f.StoreResponse(u"KB11AAA"_s, City, [](VQ7 &r) {
        r.SetKeeperName1(QString());
        r.SetCompanyName(u"ACME LTD"_s);
    });
    f.StoreResponse(u"KC11AAA"_s, City, [](VQ7 &r) {
        r.SetKeeperName1(QString());
        r.SetKeeperName2(QString());
    });
    f.StoreResponse(u"KD11AAA"_s, City, [](VQ7 &r) {
        r.SetKeeperName1(QString());
        r.SetOtherName(u"TRUSTEES"_s);
    });
    // Without a title text the box falls back to the title code, here "4".
    f.StoreResponse(u"KE11AAA"_s, City, [](VQ7 &r) {
        r.SetTitle(QString());
        r.SetKeeperTitleCode(u"4"_s);
    });
    // The test screen is narrower than any the program is used on: the
    // window gets the width it starts with on a real one.
    Open()->resize(1210, 725);
    QLabel *label = Find<QLabel>(u"lblKeeperTitle"_s);
    QPlainTextEdit *title = Find<QPlainTextEdit>(u"txtKeeperTitle"_s);
    QLineEdit *surname = Find<QLineEdit>(u"txtKeeperName"_s);

    Select(u"KA11AAA"_s);
    QCOMPARE(label->text(), u"Title"_s);
    QCOMPARE(title->toPlainText(), QString());
    QCOMPARE(surname->text(), u"SMITH"_s);
    QVERIFY(surname->isVisible());
    // Lets pending layout work run before the width is read; without it the width could be that of
    // the layout before.
    QCoreApplication::processEvents();
    // The width of the title box in the person layout, the measure for the two checks below: the
    // company layout must be wider, and a return to a person must bring exactly this width back.
    const int narrow = title->width();

    Select(u"KB11AAA"_s);
    QCOMPARE(label->text(), u"Company"_s);
    QCOMPARE(title->toPlainText(), u"ACME LTD"_s);
    QVERIFY(!surname->isVisible());
    QVERIFY(!Find<QLabel>(u"lblKeeperSurname"_s)->isVisible());
    QVERIFY(!Find<QLineEdit>(u"txtKeeperForename"_s)->isVisible());
    QCoreApplication::processEvents();
    QVERIFY(title->width() > narrow);

    // This response has no name to choose a layout by, so "Company" comes from KB11AAA just above.
    // Selecting in another order would change the expected label.
    Select(u"KC11AAA"_s);
    QCOMPARE(label->text(), u"Company"_s);
    QCOMPARE(title->toPlainText(), QString());
    QVERIFY(!surname->isVisible());

    Select(u"KD11AAA"_s);
    QCOMPARE(label->text(), u"Other"_s);
    QCOMPARE(title->toPlainText(), u"TRUSTEES"_s);

    Select(u"KE11AAA"_s);
    QCOMPARE(label->text(), u"Title"_s);
    QCOMPARE(title->toPlainText(), u"4"_s);
    QVERIFY(surname->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(title->width(), narrow);
}

// Thirty of the widest capital do not fit the box at the window's least
// width: the pointer resting on the box shows the value whole.
void tst_frmVQ7::aValueWiderThanItsBoxShowsWholeOnHover()
{
    const QString widest(30, u'W');
    m_fixture->StoreResponse(
        u"KW11WWW"_s, City, [&widest](VQ7 &r) { r.SetKeeperAddress1(widest); });
    frmVQ7 *screen = Open();
    // The least width is forced so that the value is sure to be cut off, whatever size the window
    // opened with.
    screen->resize(screen->minimumSizeHint());
    Select(u"KW11WWW"_s);
    QCoreApplication::processEvents();
    QLineEdit *address = Find<QLineEdit>(u"txtKeeperAddress1"_s);
    QCOMPARE(address->text(), widest);
    // Makes sure that the text really is wider than the box; otherwise the hover check would prove
    // nothing.
    QVERIFY(address->fontMetrics().horizontalAdvance(widest) > address->contentsRect().width());
    // The tooltip event is sent directly, with the box's centre in local and global coordinates,
    // so the test need not move the pointer and wait for it to rest.
    QHelpEvent hover(
        QEvent::ToolTip, address->rect().center(), address->mapToGlobal(address->rect().center()));
    QCoreApplication::sendEvent(address, &hover);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), widest);
    // The tooltip is shared by the whole application and would otherwise stay up into the next
    // test.
    QToolTip::hideText();
}

void tst_frmVQ7::messagesList()
{
    KeeperResponseFixture &f = *m_fixture;
    // The TORVERR code decides what is listed: with X the stored messages show, with A one fixed
    // line takes their place. MB11AAA has a stored message but is given no code, so its list stays
    // empty.
    f.StoreResponse(u"MA11AAA"_s, City, [](VQ7 &r) { r.SetTORVERRCode(u"A"_s); });
    f.StoreResponse(u"MB11AAA"_s, City, [](VQ7 &r) { r.AddError(u"E2200"_s, u"No trace"_s); });
    Open();
    // Reads the list afresh at each call, since every Select() refills it.
    const auto lines = [this] {
        QStringList texts;
        const QListWidget *list = Find<QListWidget>(u"lstErrors"_s);
        for (int row = 0; row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    };
    QCOMPARE(lines(), Texts({"Exported", "Hardcopy response to follow"}));
    Select(u"MA11AAA"_s);
    QCOMPARE(lines(), QStringList{u"No trace of VRM at TORV"_s});
    Select(u"MB11AAA"_s);
    QCOMPARE(lines(), QStringList());
}

// The comment is saved when its box is left, trimmed; an unchanged one
// writes nothing; Close saves it too.
void tst_frmVQ7::commentSavedWhenLeft()
{
    Open();
    Select(u"BD51SMR"_s);
    CDataBase &database = *m_fixture->database;
    // The stamp changes whenever the row is written, so an equal stamp proves that nothing was
    // saved. BD51SMR is used because that VRM is stored only once, so the lookup by VRM cannot
    // meet the wrong row.
    const auto stamp = [&database] {
        return ColumnText(database, "VQ7_Responses", "VRM", "TmStamp", u"BD51SMR"_s);
    };
    const QString before = stamp();
    QPlainTextEdit *comments = Find<QPlainTextEdit>(u"txtComments"_s);
    QTableView *grid = Find<QTableView>(u"grdVQ7"_s);

    // Enters and leaves the box without typing, which must not count as a change.
    comments->setFocus();
    grid->setFocus();
    QCOMPARE(stamp(), before);

    comments->setFocus();
    // While the comment has the focus, Enter must start a new line and not press Search.
    QVERIFY(!Find<QPushButton>(u"cmdSearch"_s)->isDefault());
    // Typed with two blanks before and after. Both ends are trimmed on saving but the line break
    // inside is kept; ColumnText() gives it back as a backslash and an n.
    QTest::keyClicks(comments, u"  Letter sent"_s);
    QTest::keyClick(comments, Qt::Key_Return);
    QTest::keyClicks(comments, u"Paid  "_s);
    grid->setFocus();
    QVERIFY(stamp() != before);
    QCOMPARE(ColumnText(database, "VQ7_Responses", "VRM", "Comment", u"BD51SMR"_s),
             u"Letter sent\\nPaid"_s);
    QCOMPARE(comments->toPlainText(), u"Letter sent\nPaid"_s);

    // The box still holds unsaved text when the screen is closed, so the close itself must lead to
    // the save.
    comments->setFocus();
    QTest::keyClicks(comments, u" today"_s);
    Click(u"cmdReturn"_s);
    QCOMPARE(ColumnText(database, "VQ7_Responses", "VRM", "Comment", u"BD51SMR"_s),
             u"Letter sent\\nPaid today"_s);
    QVERIFY(m_boxes->Boxes().isEmpty());
}

// Another computer changed the response since it was shown: the information
// box, and that computer's values on show.
void tst_frmVQ7::commentConflictReloads()
{
    Open();
    Select(u"BD51SMR"_s);
    // A second connection plays the other computer. It changes the stamp as well as the comment,
    // so the stamp the screen has loaded is out of date.
    auto other = m_fixture->fresh.Connect();
    other->ExecuteUpdate("UPDATE VQ7_Responses SET Comment='Changed elsewhere', TmStamp='x' "
                         "WHERE VRM='BD51SMR'");

    QPlainTextEdit *comments = Find<QPlainTextEdit>(u"txtComments"_s);
    comments->setFocus();
    QTest::keyClicks(comments, u"Mine"_s);
    // Leaving the box starts the save, which must find the conflict instead of overwriting the
    // row.
    Find<QTableView>(u"grdVQ7"_s)->setFocus();

    QCOMPARE(m_boxes->Boxes().size(), 1);
    QCOMPARE(m_boxes->Boxes().at(0).text,
             u"Unable to save the response because it has been modified by another user since "
             "you loaded it.\rThe values changed by that user will be loaded."_s);
    // The typed "Mine" is given up in the box as well as in the database, so the screen and the
    // row agree again.
    QCOMPARE(comments->toPlainText(), u"Changed elsewhere"_s);
    QCOMPARE(ColumnText(*m_fixture->database, "VQ7_Responses", "VRM", "Comment", u"BD51SMR"_s),
             u"Changed elsewhere"_s);
}

void tst_frmVQ7::closingSavesTheDaysAndShowsTheMenu()
{
    Open();
    // Checked first, because the menu being visible after the close means something only if it was
    // hidden before.
    QVERIFY(m_menu->menu->isHidden());
    Find<QLineEdit>(u"txtLastDays"_s)->setText(u"7"_s);
    m_screen->close();
    QVERIFY(m_menu->menu->isVisible());

    // A fresh object reads the settings from storage, so this proves that the value was saved and
    // not merely set on the shared instance.
    ApplicationSettings saved;
    saved.Load();
    QCOMPARE(saved.VQ7SearchRecievedInLastDays(), u"7"_s);

    // Drops the shared settings and loads them again, as a new start of the program would, before
    // the screen is opened a second time.
    ApplicationSettings::ReleaseInstance();
    ApplicationSettings::Instance().Load();
    Open();
    QCOMPARE(Text(u"txtLastDays"_s), u"7"_s);
    // The remembered limit applies on opening: seven days keep the three recent responses and drop
    // BD51SMR, which is ten days old.
    QCOMPARE(GridVrms(), Texts({"AB12CDE", "AB12CDE", "AB12CDF"}));
}

void tst_frmVQ7::showEnquirers()
{
    Open();
    Click(u"cmdShowEnquirers"_s);
    QCOMPARE(m_boxes->Boxes().at(0).text,
             u"Your user name allows you to raise and import Enquiries for the following "
             "Enquirers\rCity Parking\r\nRetail Park"_s);
    delete m_screen;

    // A user without enquirers still sees the response that belongs to none, and nothing else.
    m_fixture->LogOn({}, u"NOBODY"_s);
    Open();
    QCOMPARE(GridVrms(), QStringList{u"BD51SMR"_s});
    Click(u"cmdShowEnquirers"_s);
    // The presenter keeps its boxes while the screen is replaced, so the second message is at
    // index 1.
    QCOMPARE(m_boxes->Boxes().at(1).text, u"You have not been allocated an enquirer."_s);
}

// A new entry proposes the selected message (or the first) and offers no
// Delete; once saved the label shows and the button reads "Blacklist
// Entry"; the stored entry opens with Delete, and deleting it turns both back.
void tst_frmVQ7::blacklistAddThenDelete()
{
    Open();
    QListWidget *messages = Find<QListWidget>(u"lstErrors"_s);
    // Chooses the second message, so a proposal that merely took the first would fail.
    messages->setCurrentRow(1);
    QString proposed;
    // Starts with the value that fails the check below, so the test cannot pass if the dialog
    // never opened.
    bool deleteOffered = true;
    // Has to be set up before the click: the dialog is modal, so Click() does not return until
    // this function has closed it.
    WhenModalShown<frmEditBlackListVrm>([&](frmEditBlackListVrm *dialog) {
        proposed = dialog->findChild<QLineEdit *>(u"txtReason"_s)->text();
        deleteOffered = dialog->findChild<QPushButton *>(u"cmdDelete"_s)->isVisible();
        QVERIFY(dialog->findChild<QLineEdit *>(u"txtVRM"_s)->isReadOnly());
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"cmdOk"_s), Qt::LeftButton);
    });
    Click(u"cmdAddToBlacklist"_s);
    QCOMPARE(proposed, u"Hardcopy response to follow"_s);
    QVERIFY(!deleteOffered);
    CDataBase &database = *m_fixture->database;
    QCOMPARE(ColumnText(database, "VRM_BLACKLIST", "VRM", "Reason", u"AB12CDE"_s),
             u"Hardcopy response to follow"_s);
    QCOMPARE(ColumnText(database, "VRM_BLACKLIST", "VRM", "BlacklistedBy", u"AB12CDE"_s),
             u"OPERATOR"_s);
    QVERIFY(Find<QLabel>(u"lblBlackList"_s)->isVisible());
    QCOMPARE(Find<QPushButton>(u"cmdAddToBlacklist"_s)->text(), u"&Blacklist Entry"_s);

    // Answers the question that the deletion asks. It must be scripted before the dialog opens,
    // for the same reason.
    m_boxes->ScriptAnswer(MsgBoxAnswer::Yes);
    WhenModalShown<frmEditBlackListVrm>([&](frmEditBlackListVrm *dialog) {
        deleteOffered = dialog->findChild<QPushButton *>(u"cmdDelete"_s)->isVisible();
        proposed = dialog->findChild<QLineEdit *>(u"txtReason"_s)->text();
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"cmdDelete"_s), Qt::LeftButton);
    });
    Click(u"cmdAddToBlacklist"_s);
    QVERIFY(deleteOffered);
    QCOMPARE(proposed, u"Hardcopy response to follow"_s);
    QCOMPARE(TableRows(database, "VRM_BLACKLIST"), 0);
    QVERIFY(!Find<QLabel>(u"lblBlackList"_s)->isVisible());
    QCOMPARE(Find<QPushButton>(u"cmdAddToBlacklist"_s)->text(), u"Add to &Blacklist"_s);
}

void tst_frmVQ7::blacklistCancelWritesNothing()
{
    Open();
    Select(u"BD51SMR"_s);
    // A value no dialog would propose. BD51SMR has no messages, so the proposal must be empty, and
    // only a dialog that really opened can turn this into an empty text.
    QString proposed = u"unset"_s;
    WhenModalShown<frmEditBlackListVrm>([&](frmEditBlackListVrm *dialog) {
        proposed = dialog->findChild<QLineEdit *>(u"txtReason"_s)->text();
        dialog->close();
    });
    Click(u"cmdAddToBlacklist"_s);
    QCOMPARE(proposed, QString());
    // No row, no label and no message box: closing the dialog must leave everything as it was.
    QCOMPARE(TableRows(*m_fixture->database, "VRM_BLACKLIST"), 0);
    QVERIFY(!Find<QLabel>(u"lblBlackList"_s)->isVisible());
    QVERIFY(m_boxes->Boxes().isEmpty());
}

void tst_frmVQ7::anonymise_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("anonymise") << true;
    QTest::newRow("cancel") << false;
}

// Anonymised: the stored row keeps no trace of the keeper's names and
// address, and its comment says who did it, when and why. Cancelled: the
// row is as it was.
void tst_frmVQ7::anonymise()
{
    QFETCH(bool, confirm);
    Open();
    Select(u"BD51SMR"_s);
    CDataBase &database = *m_fixture->database;
    // Taken before the dialog opens, so the cancelled row can prove that the response was not even
    // rewritten with the same values.
    const QString stamp = ColumnText(database, "VQ7_Responses", "VRM", "TmStamp", u"BD51SMR"_s);
    // Both rows type a reason, so the cancelled one shows that the button and not an empty reason
    // prevents the change.
    WhenModalShown<frmAnonymiseVq7>([confirm](frmAnonymiseVq7 *dialog) {
        QTest::keyClicks(dialog->findChild<QLineEdit *>(u"txtReason"_s), u"Not pursued"_s);
        const QString button = confirm ? u"cmdOk"_s : u"cmdCancel"_s;
        QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
    });
    Click(u"cmdAnonymise"_s);
    // Carries out deletions still waiting from deleteLater(), so a dialog that frees itself that
    // way is gone before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!IsFormLoaded(u"frmAnonymiseVq7"_s));

    // Joins the columns into one text for a single comparison. Joining with NULL gives NULL in
    // SQL, so the columns that may be empty go through IFNULL; otherwise one of them would blank
    // the whole result.
    const QStringList row = QueryColumn(
        database,
        Sql("SELECT Keeper_Name_1 || '|' || Keeper_Name_2 || '|' || Keeper_Address_1 || '|' || "
            "IFNULL(Keeper_Post_Code,'') || '|' || IFNULL(Keeper_Title_Code,'') || '|' || "
            "IFNULL(Comment,'') FROM VQ7_Responses WHERE VRM='BD51SMR'"));
    if (!confirm) {
        QCOMPARE(ColumnText(database, "VQ7_Responses", "VRM", "TmStamp", u"BD51SMR"_s), stamp);
        QCOMPARE(row, QStringList{u"SMITH|JOHN|1 HIGH STREET|LS1 1AA|1|"_s});
        // Shows that the search through the file's bytes does find the address while it is stored.
        // Without this the opposite check after anonymising could pass for the wrong reason.
        QVERIFY(FileContents(m_fixture->fresh.Path()).contains("QUIXOTEPLACE"));
        QCOMPARE(Text(u"txtKeeperName"_s), u"SMITH"_s);
        return;
    }
    // The names and the first address line are replaced by the dated mark, the post code and title
    // code are empty, hence the three bars in a row, and the comment follows.
    QCOMPARE(row,
             QStringList{u"{Anonymised 20-May-16}|{Anonymised 20-May-16}|{Anonymised 20-May-16}"
                         "|||Made anonymous by OPERATOR on 20-May-16, Reason: Not pursued"_s});
    // Looks for the former values anywhere inside the columns, and takes in the post town, which
    // the joined text leaves out. No row may match.
    const QStringList traces = QueryColumn(
        database,
        Sql("SELECT VQ7ID FROM VQ7_Responses WHERE VRM='BD51SMR' AND (Keeper_Name_1 LIKE "
            "'%SMITH%' OR Keeper_Name_2 LIKE '%JOHN%' OR Keeper_Address_1 LIKE '%HIGH%' OR "
            "Keeper_Post_Town LIKE '%LEEDS%' OR Keeper_Post_Code IS NOT NULL)"));
    QCOMPARE(traces, QStringList());
    // Nor does the file, in the space the old row's text took.
    QVERIFY(!FileContents(m_fixture->fresh.Path()).contains("QUIXOTEPLACE"));
    QCOMPARE(Text(u"txtKeeperName"_s), u"{Anonymised 20-May-16}"_s);
    QCOMPARE(Text(u"txtKeeperPostTown"_s), u"{Anonymised 20-May-16}"_s);
    QVERIFY(m_boxes->Boxes().isEmpty());
}

// The dialog gets the selected response and the whole list of the search.
void tst_frmVQ7::print()
{
    // Must exist before the print button is clicked, since it takes the place of the real dialog
    // for as long as this test lasts.
    PrintRecorder printing;
    Open();
    Find<QLineEdit>(u"txtVRMSearch"_s)->setText(u"AB"_s);
    Click(u"cmdSearch"_s);
    Select(u"AB12CDF"_s);
    Click(u"cmdPrint"_s);
    QCOMPARE(printing.calls, 1);
    QCOMPARE(printing.current, u"AB12CDF"_s);
    // The list holds what the search found, not only the selected row and not all the stored
    // responses: BD51SMR is missing.
    QCOMPARE(printing.listed, Texts({"AB12CDE", "AB12CDE", "AB12CDF"}));
    QVERIFY(m_boxes->Boxes().isEmpty());
}

void tst_frmVQ7::exportPaths_data()
{
    QTest::addColumn<QString>("chosen"); // empty: the dialog cancelled
    QTest::addColumn<bool>("exists");
    // 0 means that no question is expected, so no answer is scripted.
    QTest::addColumn<int>("answer"); // to the overwrite question
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("exported");
    AddRow("save-dialog-cancelled", QString(), false, 0, u"No responses were exported."_s, 0);
    AddRow("overwrite-no", u"out.EXP"_s, true, int(MsgBoxAnswer::No), u"Export cancelled."_s, 0);
    AddRow("overwrite-yes",
           u"out.EXP"_s,
           true,
           int(MsgBoxAnswer::Yes),
           u"2 Responses exported successfuly."_s,
           2);
    // City's user can export two responses: City's own live AB12CDE and BD51SMR, which has no
    // enquirer. The test response and those of other enquirers do not count.
    AddRow("new-file", u"out.EXP"_s, false, 0, u"2 Responses exported successfuly."_s, 2);
}

// One permitted enquirer needs no picker; the dialog proposes the generated
// name in the enquirer's export folder; what happened is told in one box.
void tst_frmVQ7::exportPaths()
{
    QFETCH(QString, chosen);
    QFETCH(bool, exists);
    QFETCH(int, answer);
    QFETCH(QString, outcome);
    QFETCH(int, exported);
    m_fixture->LogOn({City});
    int picked = 0;
    // Returns no enquirer and counts its calls. With a single permitted enquirer it must not be
    // asked at all.
    SetEnquirerPicker([&picked](QWidget *, EnquirerChoice) {
        ++picked;
        return QString();
    });
    const QString path = chosen.isEmpty() ? QString() : m_exportFolder->filePath(chosen);
    // Opening for writing creates an empty file, which is enough to bring up the overwrite
    // question.
    if (exists)
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    if (answer != 0)
        m_boxes->ScriptAnswer(static_cast<MsgBoxAnswer>(answer));
    Open();
    m_fileDialog = nullptr;
    auto dialog = std::make_unique<ScriptedFileDialog>(path);
    // Kept because the screen takes over the dialog in the next step; it is used below to read
    // what the dialog was asked to show.
    ScriptedFileDialog *shown = dialog.get();
    m_screen->SetFileDialog(std::move(dialog));

    Click(u"cmdExport"_s);
    QCOMPARE(picked, 0);
    // Refusing to overwrite ends the export; the save dialog does not come up a second time.
    QCOMPARE(shown->shown, 1);
    QCOMPARE(shown->title, u"Export enquiry responses"_s);
    QCOMPARE(shown->initDir, m_exportFolder->path());
    QCOMPARE(shown->fileName, u"VQ7_200516_1300.EXP"_s);
    QCOMPARE(shown->nameFilters, QStringList{u"Export files (*.EXP)"_s});
    const QList<ScriptedMessagePresenter::Box> &boxes = m_boxes->Boxes();
    // An existing file brings the question first and then the outcome, so two boxes; otherwise
    // only the outcome shows.
    QCOMPARE(boxes.size(), exists ? 2 : 1);
    if (exists) {
        QCOMPARE(boxes.at(0).text,
                 u"The file "_s + path + u" already exists.\rDo you want to over-write it?"_s);
        // The second button is the default, so pressing Enter without thinking does not overwrite
        // the file.
        QCOMPARE(boxes.at(0).defaultButton, 2);
    }
    QCOMPARE(boxes.last().text, outcome);
    CDataBase &database = *m_fixture->database;
    // Counts what City's user could still export. After "overwrite-yes" this is 2 - 2 = 0, after
    // "overwrite-no" 2 - 0 = 2.
    const int left = QueryValue(database,
                                Sql("SELECT COUNT(*) FROM VQ7_Responses WHERE IsTest=0 AND "
                                    "OxaExportedDate IS NULL AND (EnquirerId IS NULL OR "
                                    "EnquirerId='PK001')"))
                         .toInt();
    QCOMPARE(left, 2 - exported);
    if (exported > 0) {
        // One line for each exported response.
        QCOMPARE(FileContents(path).count('\n'), 2);
        QVERIFY(!Find<QPushButton>(u"cmdExport"_s)->isEnabled());
    } else {
        QVERIFY(Find<QPushButton>(u"cmdExport"_s)->isEnabled());
        // Without an export the file is there only if it was there before and the operator
        // answered No. A cancelled dialog gives an empty path, for which exists() is false.
        QCOMPARE(QFileInfo::exists(path), exists && answer == int(MsgBoxAnswer::No));
    }
}

void tst_frmVQ7::exportCancelledInProgress()
{
    m_fixture->LogOn({City});
    // A factory is installed and not a window, because each request gets a window of its own and
    // owns it.
    SetProgressWindowFactory([] { return std::make_unique<CancellingProgress>(); });
    Open();
    m_screen->SetFileDialog(
        std::make_unique<ScriptedFileDialog>(m_exportFolder->filePath(u"x.EXP"_s)));
    Click(u"cmdExport"_s);
    QCOMPARE(m_boxes->Boxes().last().text, u"Export cancelled."_s);
    // A cancelled export must not leave a started file behind.
    QVERIFY(!QFileInfo::exists(m_exportFolder->filePath(u"x.EXP"_s)));
    QVERIFY(Find<QPushButton>(u"cmdExport"_s)->isEnabled());
}

// With two permitted enquirers the operator picks one; a cancelled picker
// ends the export without a word.
void tst_frmVQ7::exportAsksForTheEnquirer()
{
    // Captured by reference, so changing it between the two clicks changes what the picker
    // returns. Empty at first, it stands for a cancelled picker.
    QString answer;
    QList<EnquirerChoice> asked;
    SetEnquirerPicker([&](QWidget *, EnquirerChoice choice) {
        asked << choice;
        return answer;
    });
    Open();
    Click(u"cmdExport"_s);
    QCOMPARE(asked, QList<EnquirerChoice>{EnquirerChoice::Export});
    // The enquirer is asked for before the file, so a cancelled picker means that the save dialog
    // is never reached.
    QCOMPARE(m_fileDialog->shown, 0);
    QVERIFY(m_boxes->Boxes().isEmpty());

    answer = City;
    m_screen->SetFileDialog(
        std::make_unique<ScriptedFileDialog>(m_exportFolder->filePath(u"y.EXP"_s)));
    Click(u"cmdExport"_s);
    QCOMPARE(asked.size(), 2);
    // City's own response and the one without an enquirer go out together.
    QCOMPARE(m_boxes->Boxes().last().text, u"2 Responses exported successfuly."_s);
    // Retail's response is still there to export.
    QVERIFY(Find<QPushButton>(u"cmdExport"_s)->isEnabled());
}

void tst_frmVQ7::exportWithNothingToExport()
{
    // Marks every response before the screen opens, so the screen finds nothing left when it
    // decides whether to enable Export.
    m_fixture->database->ExecuteUpdate("UPDATE VQ7_Responses SET OxaExportedDate='2016-05-01'");
    Open();
    QVERIFY(!Find<QPushButton>(u"cmdExport"_s)->isEnabled());
    // Pressed all the same (by its access key while enabled elsewhere).
    QMetaObject::invokeMethod(Find<QPushButton>(u"cmdExport"_s), "clicked");
    // The signal was raised directly, since a click on a disabled button would not raise it. The
    // handler must therefore check for itself that there is something to export.
    QCOMPARE(m_boxes->Boxes().size(), 1);
    QCOMPARE(m_boxes->Boxes().at(0).text, u"There are no Responses to be exported"_s);
}

// While the export runs (its progress window up), the operator closes the
// screen through the window manager and clicks its Close button: the
// screen stays until the export has ended, every response in the file and
// marked exported once.
QString tst_frmVQ7::OpenToExport()
{
    // With City alone permitted the picker does not come up, so a click on Export leads straight
    // to the scripted file name.
    m_fixture->LogOn({City});
    // cleanup() takes the progress window away again.
    InstallProgressWindow();
    const QString path = m_exportFolder->filePath(u"out.EXP"_s);
    Open();
    m_screen->SetFileDialog(std::make_unique<ScriptedFileDialog>(path));
    m_fileDialog = nullptr;
    return path;
}

void tst_frmVQ7::closingDuringTheExport()
{
    const QString path = OpenToExport();
    // Must be in place before the click, which returns only when the export has ended. It acts
    // once the progress window is showing.
    CloseDuringWork operatorCloses(m_screen, u"cmdReturn"_s, ProgressWindowShown);

    Click(u"cmdExport"_s);

    // Without this the next check would also pass if the attempt to close had never been made.
    QVERIFY(operatorCloses.tried);
    QVERIFY(!operatorCloses.closed);
    // The pointer would be null if the screen had been destroyed during the export.
    QVERIFY(m_screen);
    QVERIFY(m_screen->isVisible());
    QCOMPARE(m_boxes->Boxes().size(), 1);
    QCOMPARE(m_boxes->Boxes().last().text, u"2 Responses exported successfuly."_s);
    // Two lines in the file and nothing left to export: closing neither cut the work short nor ran
    // it twice.
    QCOMPARE(FileContents(path).count('\n'), 2);
    QCOMPARE(QueryValue(*m_fixture->database,
                        Sql("SELECT COUNT(*) FROM VQ7_Responses WHERE IsTest=0 AND "
                            "OxaExportedDate IS NULL AND (EnquirerId IS NULL OR "
                            "EnquirerId='PK001')"))
                 .toInt(),
             0);
    QVERIFY(!Find<QPushButton>(u"cmdExport"_s)->isEnabled());
}

void tst_frmVQ7::exportToATypedNameHoldingNoPlainFile_data()
{
    QTest::addColumn<QString>("kind");
    // The text both tells MakeNoPlainFile() what to create and appears in the expected message, so
    // it must keep the message's wording.
    AddRow("named-pipe", u"a named pipe"_s);
    AddRow("device", u"a device"_s);
}

// A named pipe or a device node typed as the export file in the save
// dialog: refused with a box that names it, never waited on, written to or
// deleted, and no response is marked.
void tst_frmVQ7::exportToATypedNameHoldingNoPlainFile()
{
    QFETCH(QString, kind);
    m_fixture->LogOn({City});
    const QString path = m_exportFolder->filePath(u"typed.EXP"_s);
    MakeNoPlainFile(kind, path);
    // Compared again after the export, to show that the entry was neither deleted nor replaced by
    // a file of the same name.
    const QString before = EntryIdentity(path);
    Open();
    m_fileDialog = nullptr;
    // The program's own dialog is used here instead of the scripted one, so the name takes the
    // same way as one typed by the operator.
    m_screen->SetFileDialog(std::make_unique<CommonDialog>(m_screen));
    int shown = 0;
    // The children are found by the names that Qt's own file dialog gives its widgets, and the
    // Save button is pressed as if by hand.
    WhenModalShown<QFileDialog>([&shown](QFileDialog *dialog) {
        ++shown;
        dialog->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(u"typed.EXP"_s);
        dialog->findChild<QDialogButtonBox *>(u"buttonBox"_s)
            ->button(QDialogButtonBox::Save)
            ->click();
    });
    {
        // Opening a named pipe can block until somebody opens its other end. The guard lives only
        // for this block, around the one click that might hang.
        const PipeHangGuard guard(path);
        Click(u"cmdExport"_s);
        QVERIFY2(!guard.Hung(), "the export waited on what was typed");
    }
    QCOMPARE(shown, 1);
    // A single box also means that the overwrite question was not asked, although the name exists.
    QCOMPARE(m_boxes->Boxes().size(), 1);
    QCOMPARE(m_boxes->Boxes().first().text,
             u"There were errors reported while doing the export\r"_s + path + u" is "_s + kind
                 + u", not a plain file; it is not written over or deleted."_s);
    QCOMPARE(EntryIdentity(path), before);
    // Counts City's own response only; BD51SMR has no enquirer and does not match this filter,
    // hence 1 and not 2.
    QCOMPARE(QueryValue(*m_fixture->database,
                        Sql("SELECT COUNT(*) FROM VQ7_Responses WHERE IsTest=0 AND "
                            "OxaExportedDate IS NULL AND EnquirerId='PK001'"))
                 .toInt(),
             1);
    QVERIFY(Find<QPushButton>(u"cmdExport"_s)->isEnabled());
}

// Another program takes the database once the export's progress window
// shows, and holds it past the program's wait (40 s): the window says the
// export waits, with the busy pointer; then one box says what happened, who
// held the database and what to do, without naming the program's own
// procedures, and nothing is marked exported.
void tst_frmVQ7::exportWhileAnotherProgramHoldsTheDatabase()
{
    OpenToExport();
    // Responses already marked are counted before the database is held and again at the end, so
    // the check does not depend on how many there were.
    const Sql exported("SELECT COUNT(*) FROM VQ7_Responses WHERE OxaExportedDate IS NOT NULL");
    const int exportedBefore = QueryValue(*m_fixture->database, exported).toInt();
    DatabaseHolder holder(m_fixture->database->Source(), DatabaseHolder::Writer, -1);
    ShortWait wait(*m_fixture->database);
    // The database is taken only when the progress window appears, so everything before that point
    // runs unhindered.
    const TakeWhenProgressShows take(holder);
    // The run's log is ended after the failed export, once the database is
    // free again.
    wait.At(CDataBase::MaximumAttempts + 5, [&] { QVERIFY(holder.ReleaseNow()); });

    Click(u"cmdExport"_s);

    QVERIFY(holder.Held());
    // The export uses up its attempts, and the five further pauses pass until the release; after
    // that nothing may wait any more.
    QCOMPARE(wait.pauses, CDataBase::MaximumAttempts + 5);
    // The busy pointer has to be up during every single pause.
    QCOMPARE(wait.pausesWithoutBusyPointer, 0);
    QVERIFY(!wait.progressTexts.isEmpty());
    QCOMPARE(m_boxes->Boxes().size(), 1);
    const QString box = m_boxes->Boxes().first().text;
    CheckWaitRanOutBox(box, u"There were errors reported while doing the export"_s, false);
    QCOMPARE(QueryValue(*m_fixture->database, exported).toInt(), exportedBefore);
}

void tst_frmVQ7::exportCancelledDuringItsFirstWait_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<int>("heldPauses");
    // The program's own wait, at its own pace: a pause is half a second.
    QTest::newRow("held 1 s") << 1 << 2;
    QTest::newRow("cancel 3 s in, held 10 s") << 6 << 20;
}

// Another program takes the database as the operator confirms the file: the
// export's first reads wait under its progress window, whose Cancel stops
// the export there. No file is written, nothing is marked exported, and
// the screen stays as it was.
void tst_frmVQ7::exportCancelledDuringItsFirstWait()
{
    QFETCH(int, cancelAt);
    QFETCH(int, heldPauses);
    m_fixture->LogOn({City});
    InstallProgressWindow();
    const QString path = m_exportFolder->filePath(u"out.EXP"_s);
    Open();
    auto dialog = std::make_unique<ScriptedFileDialog>(path);
    DatabaseHolder holder(m_fixture->database->Source(), DatabaseHolder::Writer, -1);
    // Runs as the dialog gives its answer, so the database is held from just after the file is
    // chosen, before the export has read anything.
    dialog->onAnswer = [&] {
        QVERIFY(holder.TakeNow());
    };
    m_screen->SetFileDialog(std::move(dialog));
    m_fileDialog = nullptr;
    const Sql exported("SELECT COUNT(*) FROM VQ7_Responses WHERE OxaExportedDate IS NOT NULL");
    // Read before the click, while the database is still free.
    const int exportedBefore = QueryValue(*m_fixture->database, exported).toInt();
    // The pause length is passed in so that the waits last as long as in the program, which leaves
    // the progress window time to react to Cancel.
    ShortWait wait(*m_fixture->database, CDataBase::RetryPauseMilliseconds);
    // The progress window belongs to the running export and not to the screen, so it is looked up
    // among the application's top-level windows; one that is not visible is passed over.
    wait.At(cancelAt, [] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->objectName() == "frmProgress"_L1 && window->isVisible())
                ClickThroughWindow(window->findChild<QPushButton *>(u"CancelBtn"_s));
    });
    // Frees the database some pauses after the Cancel, so that whatever still waits for it can
    // finish.
    wait.At(heldPauses, [&] { QVERIFY(holder.ReleaseNow()); });

    Click(u"cmdExport"_s);

    QVERIFY(holder.Held());
    // Waiting must have gone on at least until the release. In the second row that is 20 pauses,
    // although Cancel was pressed at the 6th.
    QVERIFY(wait.pauses >= heldPauses);
    QVERIFY(!wait.progressTexts.isEmpty());
    // One box only: the cancel is reported as such, and the wait for the database does not add an
    // error of its own.
    QCOMPARE(m_boxes->Boxes().size(), 1);
    QCOMPARE(m_boxes->Boxes().last().text, u"Export cancelled."_s);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QueryValue(*m_fixture->database, exported).toInt(), exportedBefore);
    QVERIFY(m_screen->isVisible());
    QVERIFY(Find<QPushButton>(u"cmdExport"_s)->isEnabled());
}

// The test class is declared in a .cpp file, so the code that moc generates for its Q_OBJECT has
// to be included here, after the class.
QUARN_TEST_MAIN(tst_frmVQ7)
#include "tst_frmVQ7.moc"

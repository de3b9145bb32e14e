/*
 * Drives the debit statement screen with mouse and key events and checks what it lists, shows,
 * prints, exports and logs. init() builds new data, a menu, a message presenter and an export
 * folder for each test; a test may then change the data or the user before Open() loads the
 * screen, and acts on it through helpers that find widgets by object name. Expected texts and row
 * numbers rest on the statements and enquiries stored in init(), so a change there shifts the
 * results of many tests. Scripted message boxes and file dialogs answer for the operator, and
 * cleanup() takes the screen down first.
 */
#include "CloseDuringWork.h"
#include "FileContents.h"
#include "KeeperResponseFixture.h"
#include "ModalDriver.h"
#include "NoPlainFile.h"
#include "RecordQueries.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TestRows.h"
#include "platform/ApplicationPrinter.h"
#include "printing/PrintTypeChooser.h"
#include "printing/frmChoosePrintType.h"
#include "records/DebitStatements.h"
#include "screens/operator/EnquirerPicker.h"
#include "screens/operator/OperatorForms.h"
#include "screens/operator/frmDEB.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableView>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// init() logs the user on with City and Retail. Elsewhere is not the user's, so its statement must
// stay off the list, yet its enquiries still count in the details.
const QString City = u"PK001"_s;
const QString Retail = u"PK002"_s;
const QString Elsewhere = u"PK003"_s;

// Stands in for the print type chooser while it is in scope and records what the screen hands over
// for debit statements, so no dialog opens. Constructing it installs it and keeps the chooser that
// was there; the destructor puts that one back. Two of them must therefore end in the reverse of
// the order they were made.
struct PrintRecorder : IPrintTypeChooser
{
    int calls = 0;
    QString current;
    qsizetype listed = 0;
    IPrintTypeChooser *previous = InstallPrintTypeChooser(this);

    ~PrintRecorder() override { InstallPrintTypeChooser(previous); }
    void ShowForVQ3(QWidget *, const std::shared_ptr<VQ3> &, VQ3Enquiries &) override {}
    void ShowForVQ7(QWidget *, const std::shared_ptr<VQ7> &, VQ7Responses &) override {}
    void ShowForDebs(QWidget *,
                     const std::shared_ptr<DebitStatement> &statement,
                     DebitStatements &list) override
    {
        ++calls;
        // The reference is taken during the call, so the test need not hold the statement
        // afterwards. No statement is recorded as an empty text.
        current = statement ? statement->DEBSTAReference() : QString();
        listed = list.Count();
    }
};

// Builds the expected lists from UTF-8 literals. Null and empty strings compare equal in QString,
// so "" also matches a cell that has no text.
QStringList Texts(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

} // namespace

class tst_frmDEB : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init(): Open() asks LoadForm for the screen by its name, so the
    // operator forms have to be registered by then.
    void initTestCase() { RegisterOperatorForms(); }
    void init();
    void cleanup();

    void listsTheUsersStatementsByPeriod();
    void userWithoutEnquirersSeesStatementsWithoutOne();
    void emptyList();
    void sorting();
    void details_data();
    void details();
    void amountsInPoundsWhateverTheLocale_data();
    void amountsInPoundsWhateverTheLocale();
    void print();
    void closingDuringALongPrint();
    void exportPaths_data();
    void exportPaths();
    void exportToANameHoldingNoPlainFile_data();
    void exportToANameHoldingNoPlainFile();
    void exportToARemovedFolder_data();
    void exportToARemovedFolder();
    void exportAsksForTheEnquirer();
    void closeShowsTheMenu_data();
    void closeShowsTheMenu();

private:
    frmDEB *Open();
    // Looks the widget up in the current screen, so Open() must have run. The name and the type
    // must both match, or findChild gives null.
    template<class T>
    T *Find(const QString &name) const
    {
        return m_screen->findChild<T *>(name);
    }
    QString Text(const QString &box) const { return Find<QLineEdit>(box)->text(); }
    // Sends a real mouse click, which a disabled button ignores. A test that wants the handler of
    // a disabled button has to emit the signal itself, as emptyList() does.
    void Click(const QString &button) const
    {
        QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
    }
    QStringList Column(int column) const;
    QStringList Headings() const;
    void ClickHeading(int column);
    void SelectRow(int row);
    // Tests take this count after Open() and again after the action, so that lines written while
    // the screen was loading don't enter the comparison.
    int LogLines() const { return TableRows(*m_fixture->database, "Transmission_Log"); }

    std::unique_ptr<KeeperResponseFixture> m_fixture;
    std::unique_ptr<MainMenuStandIn> m_menu;
    std::unique_ptr<ScriptedMessagePresenter> m_boxes;
    // Not reset in cleanup(): the next init() replaces it, and the old folder is removed then.
    std::unique_ptr<QTemporaryDir> m_exportFolder;
    // Turns null if the screen deletes itself on closing, so tests can ask whether it is gone and
    // cleanup() can delete it either way.
    QPointer<frmDEB> m_screen;
    // Not owned: Open() gives the dialog to the screen and keeps this pointer only to read what
    // was recorded. It must not be used once the screen has been given another dialog.
    ScriptedFileDialog *m_fileDialog = nullptr;
};

// Stores seven statements, of which the screen lists five for this user: two of City, two of
// Retail and one without an enquirer. Elsewhere's and the one marked as a test are there to be
// left out. They are stored out of date order, so the order of the list has to come from the
// screen.
void tst_frmDEB::init()
{
    m_fixture = std::make_unique<KeeperResponseFixture>();
    m_menu = std::make_unique<MainMenuStandIn>();
    m_boxes = std::make_unique<ScriptedMessagePresenter>();
    m_exportFolder = std::make_unique<QTemporaryDir>();
    KeeperResponseFixture &f = *m_fixture;
    // Both of the user's enquirers export to the same temporary folder; the export tests expect
    // the save dialog to start there.
    f.SetExportFolder(f.StoredEnquirer(City, u"City Parking"_s), m_exportFolder->path());
    f.SetExportFolder(f.StoredEnquirer(Retail, u"Retail Park"_s), m_exportFolder->path());
    f.StoredEnquirer(Elsewhere, u"Elsewhere"_s);
    f.LogOn({City, Retail});

    f.StoreStatement(City, QDate(2016, 3, 1), QDate(2016, 3, 31), 12);
    f.StoreStatement(Retail, QDate(2016, 2, 1), QDate(2016, 2, 29), 40);
    f.StoreStatement(City, QDate(2016, 4, 1), QDate(2016, 4, 30), 7);
    // Belongs to no enquirer and has no charges. It is listed for every user tried here, even for
    // one with no enquirers.
    f.StoreStatement(QString(), QDate(2016, 1, 1), QDate(2016, 1, 31), 0);
    // Without a period there is no month to tell it by, so it gets a reference of its own. Its
    // empty start sorts before every date, which makes it row 0 of the newly opened list.
    f.StoreStatement(Retail, QDate(), QDate(), 3, [](DebitStatement &s) {
        s.SetDEBSTAReference(u"DEB-NOPERIOD"_s);
    });
    f.StoreStatement(Elsewhere, QDate(2015, 12, 1), QDate(2015, 12, 31), 1);
    // City is the user's own enquirer, so only the test mark can keep this statement off the list.
    f.StoreStatement(City, QDate(2015, 11, 1), QDate(2015, 11, 30), 1, [](DebitStatement &s) {
        s.SetIsTest(true);
    });

    // Sent in March: three of the user's enquirer, two of another, one of
    // the test mode; then one on the first moment of April.
    for (const QDateTime &sent : {QDateTime(QDate(2016, 3, 1), QTime(0, 0)),
                                  QDateTime(QDate(2016, 3, 15), QTime(12, 0)),
                                  QDateTime(QDate(2016, 3, 31), QTime(23, 59, 59))})
        f.StoreSentEnquiry(City, sent);
    f.StoreSentEnquiry(Elsewhere, QDateTime(QDate(2016, 3, 2), QTime(9, 0)));
    f.StoreSentEnquiry(Elsewhere, QDateTime(QDate(2016, 3, 3), QTime(9, 0)));
    // Midnight is the edge between two periods: this enquiry must count for April and not for
    // March. It has no enquirer, yet the April statement of City counts it.
    f.StoreSentEnquiry(QString(), QDateTime(QDate(2016, 4, 1), QTime(0, 0)));
    // Of Elsewhere's two enquiries only the one of 3 March still counts. With City's three that
    // makes 4 for March, the figure details_data() expects.
    f.database->ExecuteUpdate(
        "UPDATE VQ3_Enquiries SET IsTest=1 WHERE When_Sent LIKE '2016-03-02%'");
}

// Qt Test runs this after every test, also after a failed check has left the test early, so
// whatever would disturb the next test is undone here.
void tst_frmDEB::cleanup()
{
    // The screen goes first, while the menu, the message presenter and the database it was opened
    // with still exist. If it has already deleted itself the pointer is null and this does
    // nothing.
    delete m_screen;
    m_boxes.reset();
    m_menu.reset();
    m_fixture.reset();
    // Some tests install a picker that captures their local variables by reference. Those are gone
    // by now, so the picker must not stay installed.
    SetEnquirerPicker({});
}

// Loads the screen, swaps in a scripted file dialog and only then initialises and shows it.
// Anything that shapes the list, such as the logged-on user, deleted rows or the locale, must be
// set before this call.
frmDEB *tst_frmDEB::Open()
{
    auto *screen = qobject_cast<frmDEB *>(LoadForm(u"frmDEB"_s, m_menu->menu));
    // An empty path makes the dialog answer as if the operator had cancelled. Tests that export to
    // a file replace it after Open().
    auto dialog = std::make_unique<ScriptedFileDialog>(QString());
    m_fileDialog = dialog.get();
    screen->SetFileDialog(std::move(dialog));
    InitialiseLoadedForm(screen);
    screen->show();
    screen->activateWindow();
    // The tests send key presses that depend on the default button, so the window should be active
    // first. A timeout only leaves a warning in the log, and the test goes on.
    if (!QTest::qWaitForWindowActive(screen))
        qWarning("The screen did not become the active window");
    // Hidden here so that closeShowsTheMenu() can tell that closing the screen brings the menu
    // back.
    m_menu->menu->hide();
    m_screen = screen;
    return screen;
}

// Reads one column from the model the grid shows, top to bottom, so the result follows the current
// sort order. It also works for column 0, which is hidden.
QStringList tst_frmDEB::Column(int column) const
{
    const QAbstractItemModel *model = Find<QTableView>(u"grdDEB"_s)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

// Leaves out column 0, the hidden one. The sort direction is part of the heading text, so this
// also tells which column is sorted and how.
QStringList tst_frmDEB::Headings() const
{
    const QAbstractItemModel *model = Find<QTableView>(u"grdDEB"_s)->model();
    return {model->headerData(1, Qt::Horizontal).toString(),
            model->headerData(2, Qt::Horizontal).toString()};
}

// Clicks the middle of the heading. The position is taken in viewport coordinates, as the mouse
// event goes to the header's viewport and not to the header itself.
void tst_frmDEB::ClickHeading(int column)
{
    QHeaderView *header = Find<QTableView>(u"grdDEB"_s)->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

// Clicks a row as the operator would, so the screen reacts by filling in its details. The row is
// counted in the order now on display.
void tst_frmDEB::SelectRow(int row)
{
    QTableView *grid = Find<QTableView>(u"grdDEB"_s);
    // Column 1 is the first visible one; the hidden column 0 has no area to click on.
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(grid->currentIndex().row(), row);
}

// The statements of the test mode, of the user's enquirers and of none, by
// the start of their charge period (one without a period first); the first
// row is shown.
void tst_frmDEB::listsTheUsersStatementsByPeriod()
{
    Open();
    QCOMPARE(m_screen->windowTitle(), u"QUARN - DEBIT STATEMENTS"_s);
    QCOMPARE(Column(1), Texts({"", "01/01/2016", "01/02/2016", "01/03/2016", "01/04/2016"}));
    QCOMPARE(Column(2), Texts({"", "31/01/2016", "29/02/2016", "31/03/2016", "30/04/2016"}));
    // The hidden key is the enquirer's code followed by a date. The March statement of PK001 has
    // the transaction date 05/04/2016 and so gives PK00120160405. Without an enquirer only the
    // date is left, and without a period only the code.
    QCOMPARE(Column(0),
             Texts({"PK002", "20160205", "PK00220160305", "PK00120160405", "PK00120160505"}));
    QCOMPARE(Headings(), Texts({"From", "To"}));
    QVERIFY(Find<QTableView>(u"grdDEB"_s)->isColumnHidden(0));
    QCOMPARE(Text(u"txtDEBSTAReference"_s), u"DEB-NOPERIOD"_s);
    QVERIFY(Find<QPushButton>(u"cmdPrint"_s)->isEnabled());
    QVERIFY(Find<QPushButton>(u"cmdExport"_s)->isEnabled());
    QVERIFY(Find<QPushButton>(u"cmdReturn"_s)->isDefault());
    QVERIFY(m_boxes->Boxes().isEmpty());
}

void tst_frmDEB::userWithoutEnquirersSeesStatementsWithoutOne()
{
    // Logs on again, replacing the user of init(). With no permitted enquirers the list keeps only
    // the January statement, which has none.
    m_fixture->LogOn({}, u"NOBODY"_s);
    Open();
    QCOMPARE(Column(1), QStringList{u"01/01/2016"_s});
}

void tst_frmDEB::emptyList()
{
    m_fixture->database->ExecuteUpdate("DELETE FROM Debit_Statements");
    Open();
    // With nothing to list the grid still holds one blank row, so the expected list has one empty
    // text and is not itself empty.
    QCOMPARE(Column(1), QStringList{QString()});
    QVERIFY(!Find<QPushButton>(u"cmdPrint"_s)->isEnabled());
    QVERIFY(!Find<QPushButton>(u"cmdExport"_s)->isEnabled());
    for (const QLineEdit *box : m_screen->findChildren<QLineEdit *>())
        QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
    // The button is disabled and would ignore a mouse click. Emitting the signal reaches the
    // handler, which must refuse by itself with a message.
    QMetaObject::invokeMethod(Find<QPushButton>(u"cmdPrint"_s), "clicked");
    QCOMPARE(m_boxes->Boxes().size(), 1);
    QCOMPARE(m_boxes->Boxes().at(0).text, u"There are no statements to be printed."_s);
    QMetaObject::invokeMethod(Find<QPushButton>(u"cmdExport"_s), "clicked");
    QCOMPARE(m_boxes->Boxes().at(1).text, u"There are no Debit Statments to be exported"_s);
}

// Each column sorts newest first on its first click, then oldest first; the
// columns keep their own direction; clicks on rows never sort; the details
// stay as they were.
void tst_frmDEB::sorting()
{
    Open();
    // Row 3 is the March statement. Its details must still be on show after the list has been
    // turned round.
    SelectRow(3);
    const QString shown = Text(u"txtDEBSTAReference"_s);
    ClickHeading(1);
    QCOMPARE(Headings(), Texts({"From (Z to A)", "To"}));
    // The statement without a period counts as the oldest, so it moves from the first row to the
    // last.
    QCOMPARE(Column(1), Texts({"01/04/2016", "01/03/2016", "01/02/2016", "01/01/2016", ""}));
    QCOMPARE(Text(u"txtDEBSTAReference"_s), shown);
    ClickHeading(1);
    QCOMPARE(Headings(), Texts({"From (A to Z)", "To"}));
    QCOMPARE(Column(1), Texts({"", "01/01/2016", "01/02/2016", "01/03/2016", "01/04/2016"}));
    ClickHeading(2);
    QCOMPARE(Headings(), Texts({"From", "To (Z to A)"}));
    QCOMPARE(Column(2), Texts({"30/04/2016", "31/03/2016", "29/02/2016", "31/01/2016", ""}));
    // Column 1 was last sorted oldest first, so this click turns it to newest first. The click on
    // column 2 in between has neither reset nor advanced it.
    ClickHeading(1);
    QCOMPARE(Headings(), Texts({"From (Z to A)", "To"}));

    SelectRow(2);
    QCOMPARE(Headings(), Texts({"From (Z to A)", "To"}));
    // Newest first puts April in row 0, March in row 1 and February in row 2, so the row clicked
    // is the one whose details appear.
    QCOMPARE(Text(u"txtPeriodStart"_s), u"01/02/2016"_s);
}

// Rows are numbered as the list opens: 0 has no period, 1 is January, 2 February, 3 March and 4
// April. The variance is the charges less the enquiries of the period, for March 12 - 4 = 8.
void tst_frmDEB::details_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("charges");
    QTest::addColumn<QString>("enquiries");
    QTest::addColumn<QString>("variance");
    // March: the user's three and another enquirer's one, not the test
    // mode's, not April's first moment.
    AddRow("more-charges-than-enquiries", 3, u"01/03/2016"_s, u"12"_s, u"4"_s, u"8"_s);
    AddRow("april", 4, u"01/04/2016"_s, u"7"_s, u"1"_s, u"6"_s);
    // 0 - 0 leaves no difference, and the variance box is then blank and does not show 0.
    AddRow("none-of-either", 1, u"01/01/2016"_s, u"0"_s, u"0"_s, QString());
    // Without dates no enquiry can fall in the period, so all 3 charges remain as the variance.
    AddRow("no-period-counts-none", 0, QString(), u"3"_s, u"0"_s, u"3"_s);
}

void tst_frmDEB::details()
{
    QFETCH(int, row);
    QFETCH(QString, period);
    QFETCH(QString, charges);
    QFETCH(QString, enquiries);
    QFETCH(QString, variance);
    Open();
    SelectRow(row);
    QCOMPARE(Text(u"txtPeriodStart"_s), period);
    QCOMPARE(Text(u"txtCharges"_s), charges);
    QCOMPARE(Text(u"txtEnquiries"_s), enquiries);
    QCOMPARE(Text(u"txtVariance"_s), variance);
    // The remaining boxes are compared for March alone; the other data rows are there for the
    // figures above.
    if (row != 3)
        return;
    // The amounts agree with the 12 charges stored in init(): 12 at £2.50 make £30.00.
    const QList<std::pair<const char *, const char *>> expected{
        {"txtWhenPrepared", "02/05/2016 06:30:00"},
        {"txtWhenReceived", "02/05/2016"},
        {"txtDEBSTAReference", "DEB-201603"},
        {"txtEnquirerName", "Enquirer PK001"},
        {"txtIssueDate", "02/04/2016"},
        {"txtTransactionDate", "05/04/2016"},
        {"txtPeriodEnd", "31/03/2016"},
        {"txtTotalAmount", "£30.00"},
        {"txtRateOfCharge", "£2.50"},
        {"txtTPAccountNumber", "12345678"},
        {"txtTPAccountName", "PARKING LTD"},
        {"txtTPAccountSortCode", "20-00-00"},
        {"txtTORVAccountNumber", "87654321"},
        {"txtTORVAccountName", "TORV"},
        {"txtTORVAccountSortCode", "30-00-00"},
    };
    for (const auto &[box, text] : expected) {
        QCOMPARE(Text(QString::fromLatin1(box)), QString::fromUtf8(text));
        QVERIFY2(Find<QLineEdit>(QString::fromLatin1(box))->isReadOnly(), box);
    }
}

void tst_frmDEB::amountsInPoundsWhateverTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    AddRow("C", u"C"_s);
    AddRow("en_US", u"en_US"_s);
    AddRow("de_DE", u"de_DE"_s);
}

void tst_frmDEB::amountsInPoundsWhateverTheLocale()
{
    // Statements are charged in pounds: another currency's symbol or a
    // decimal comma would misstate them.
    QFETCH(QString, locale);
    const QLocale previous;
    // Set before the screen is loaded, so that loading and formatting both run under the foreign
    // locale.
    QLocale::setDefault(QLocale(locale));
    Open();
    SelectRow(3);
    const QString total = Text(u"txtTotalAmount"_s);
    const QString rate = Text(u"txtRateOfCharge"_s);
    // Put back before the comparisons: a failing QCOMPARE returns at once and would leave the
    // changed default to the tests that follow.
    QLocale::setDefault(previous);
    QCOMPARE(total, u"£30.00"_s);
    QCOMPARE(rate, u"£2.50"_s);
}

void tst_frmDEB::print()
{
    PrintRecorder printing;
    Open();
    // Row 2 is the February statement. The chooser must get that one as the current statement
    // together with the whole list of five.
    SelectRow(2);
    Click(u"cmdPrint"_s);
    QCOMPARE(printing.calls, 1);
    QCOMPARE(printing.current, u"DEB-201602"_s);
    QCOMPARE(printing.listed, 5);
    QVERIFY(m_boxes->Boxes().isEmpty());
}

// While a long print runs from the screen (the print options dialog open
// above it, a document a statement going out), the operator closes the
// screen through the window manager and clicks its Close button: the screen
// stays, every statement is printed, and once the dialog is closed the
// screen is as it was.
void tst_frmDEB::closingDuringALongPrint()
{
    QTemporaryDir pdfs;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdfs.filePath(u"report.pdf"_s));
    SetApplicationPrinter(std::move(printer));
    // Declared after the folder, so it runs before the folder is removed and the printer is
    // dropped while its output path still exists.
    const auto noPrinter = qScopeGuard([] { SetApplicationPrinter(nullptr); });
    Open();
    const qsizetype statements = Column(1).size();
    // With a single statement the count of files at the end could not tell a complete print from
    // one that stopped after its first document.
    QVERIFY(statements > 1);
    // Waits for the moment when the print dialog is the active modal window and says it is
    // printing, and tries to close the screen then. The result is read from tried and closed
    // further down.
    CloseDuringWork operatorCloses(m_screen, u"cmdReturn"_s, [] {
        const auto *dialog = qobject_cast<frmChoosePrintType *>(QApplication::activeModalWidget());
        return dialog && dialog->IsPrinting();
    });
    // Has to be arranged before Print is clicked, because that click does not return until the
    // modal dialog is closed. Here the choice is made, OK runs the print and Cancel then closes
    // the dialog.
    WhenModalShown<frmChoosePrintType>([](frmChoosePrintType *dialog) {
        dialog->findChild<QRadioButton *>(u"optWhatToPrintDeb_1"_s)->click();
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"cmdOk"_s), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"cmdCancel"_s), Qt::LeftButton);
    });

    Click(u"cmdPrint"_s);

    // Checked first: if the attempt had never been made, the checks that the screen stayed open
    // would prove nothing.
    QVERIFY(operatorCloses.tried);
    QVERIFY(!operatorCloses.closed);
    QVERIFY(m_screen);
    QVERIFY(m_screen->isVisible());
    // Each statement goes out as a document of its own, so there must be as many files as rows in
    // the list.
    QCOMPARE(QDir(pdfs.path()).entryList({u"report*.pdf"_s}, QDir::Files).size(), statements);
    QVERIFY(m_boxes->Boxes().isEmpty());
    QCOMPARE(Column(1).size(), statements);
}

// An answer of 0 means that no question is expected, so none is scripted. The count of 3 comes
// from City's March and April statements and the one without an enquirer.
void tst_frmDEB::exportPaths_data()
{
    QTest::addColumn<QString>("chosen"); // empty: the dialog cancelled
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("outcome");
    AddRow("save-dialog-cancelled", QString(), false, 0, u"No Debit Statements were exported."_s);
    AddRow("overwrite-no", u"d.EXP"_s, true, int(MsgBoxAnswer::No), u"Export cancelled."_s);
    AddRow("overwrite-yes",
           u"d.EXP"_s,
           true,
           int(MsgBoxAnswer::Yes),
           u"3 Debit Statements exported successfuly."_s);
    AddRow("new-file", u"d.EXP"_s, false, 0, u"3 Debit Statements exported successfuly."_s);
}

// One permitted enquirer: no picker. Its statements and those without an
// enquirer go; the run is logged; Export is off once none is left.
void tst_frmDEB::exportPaths()
{
    QFETCH(QString, chosen);
    QFETCH(bool, exists);
    QFETCH(int, answer);
    QFETCH(QString, outcome);
    m_fixture->LogOn({City});
    int picked = 0;
    SetEnquirerPicker([&picked](QWidget *, EnquirerChoice) {
        ++picked;
        return QString();
    });
    const QString path = chosen.isEmpty() ? QString() : m_exportFolder->filePath(chosen);
    // Opening for writing creates the empty file, which is enough to bring up the question about
    // writing over it.
    if (exists)
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    if (answer != 0)
        m_boxes->ScriptAnswer(static_cast<MsgBoxAnswer>(answer));
    Open();
    // The dialog made in Open() is about to be replaced, so the pointer to it is dropped.
    m_fileDialog = nullptr;
    auto dialog = std::make_unique<ScriptedFileDialog>(path);
    ScriptedFileDialog *shown = dialog.get();
    m_screen->SetFileDialog(std::move(dialog));
    const int logLines = LogLines();

    Click(u"cmdExport"_s);
    QCOMPARE(picked, 0);
    QCOMPARE(shown->title, u"Export Debit Statements"_s);
    QCOMPARE(shown->initDir, m_exportFolder->path());
    QCOMPARE(shown->fileName, u"DEB_200516_1300.EXP"_s);
    QCOMPARE(shown->nameFilters, QStringList{u"Export files (*.EXP)"_s});
    const QList<ScriptedMessagePresenter::Box> &boxes = m_boxes->Boxes();
    // An existing file brings up the question first and the outcome after it; otherwise the
    // outcome is the only box.
    QCOMPARE(boxes.size(), exists ? 2 : 1);
    if (exists)
        QCOMPARE(boxes.at(0).text,
                 u"The file "_s + path + u" already exists.\rDo you want to over-write it?"_s);
    QCOMPARE(boxes.last().text, outcome);
    // One run, begun and ended, under the statement export's code.
    QVERIFY(LogLines() >= logLines + 2);
    QCOMPARE(QueryColumn(*m_fixture->database,
                         Sql("SELECT Event_Text FROM Transmission_Log WHERE ProcessCode='DEBEXP' "
                             "AND Event_Code IN (8, 16) ORDER BY LogId")),
             Texts({"Debit Statement Export", "Debit Statement Export"}));
    const bool exported = outcome.endsWith(u"successfuly."_s);
    // A completed export leaves nothing to send and turns the button off; after a cancelled one
    // the statements are still waiting and it stays on.
    QCOMPARE(Find<QPushButton>(u"cmdExport"_s)->isEnabled(), !exported);
    if (exported)
        QCOMPARE(FileContents(path).count('\n'), 3);
}

void tst_frmDEB::exportToANameHoldingNoPlainFile_data()
{
    QTest::addColumn<QString>("kind");
    AddRow("folder", u"a folder"_s);
    AddRow("named-pipe", u"a named pipe"_s);
    AddRow("device", u"a device"_s);
}

// A folder, a named pipe or a device at the chosen name is no file to write
// over: refused with a box that names it, asked nothing, left as it is, and
// nothing is exported.
void tst_frmDEB::exportToANameHoldingNoPlainFile()
{
    QFETCH(QString, kind);
    m_fixture->LogOn({City});
    const QString path = m_exportFolder->filePath(u"taken.EXP"_s);
    MakeNoPlainFile(kind, path);
    const QString before = EntryIdentity(path);
    Open();
    m_screen->SetFileDialog(std::make_unique<ScriptedFileDialog>(path));
    Click(u"cmdExport"_s);
    // A single box means that the question about writing over the file was not asked.
    QCOMPARE(m_boxes->Boxes().size(), 1);
    QCOMPARE(m_boxes->Boxes().first().text,
             u"There were errors reported while doing the export\r"_s + path + u" is "_s + kind
                 + u", not a plain file; it is not written over or deleted."_s);
    QCOMPARE(EntryIdentity(path), before);
    // No statement may be marked as exported, or a later export would pass over it although it
    // never went out.
    QCOMPARE(QueryValue(*m_fixture->database,
                        Sql("SELECT COUNT(*) FROM Debit_Statements WHERE OxaExportedDate IS NOT "
                            "NULL"))
                 .toInt(),
             0);
}

void tst_frmDEB::exportToARemovedFolder_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("outcome");
    AddRow("cancel", int(MsgBoxAnswer::Cancel), u"Export cancelled."_s);
    AddRow("another folder", int(MsgBoxAnswer::Ok), u"3 Debit Statements exported successfuly."_s);
}

// The enquirer's export folder was removed: the operator is told before the
// save dialog, which would otherwise open on the folder above it.
void tst_frmDEB::exportToARemovedFolder()
{
    QFETCH(int, answer);
    QFETCH(QString, outcome);
    m_fixture->LogOn({City});
    // The path is read before the folder is removed, as the message has to name it and the last
    // check looks for it again.
    const QString removed = m_exportFolder->path();
    QVERIFY(m_exportFolder->remove());
    QTemporaryDir another;
    const QString path = another.filePath(u"d.EXP"_s);
    m_boxes->ScriptAnswer(static_cast<MsgBoxAnswer>(answer));
    Open();
    auto dialog = std::make_unique<ScriptedFileDialog>(path);
    ScriptedFileDialog *shown = dialog.get();
    m_screen->SetFileDialog(std::move(dialog));
    Click(u"cmdExport"_s);

    const QList<ScriptedMessagePresenter::Box> &boxes = m_boxes->Boxes();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.first().text,
             u"The enquirer's export folder "_s + removed
                 + u" is missing.\rOK chooses another folder for this export; Cancel exports "
                   "nothing. To export there again, make the folder again or give the enquirer "
                   "another export folder in Admin Functions."_s);
    QCOMPARE(boxes.last().text, outcome);
    const bool exported = answer == int(MsgBoxAnswer::Ok);
    // Cancel ends the export before the save dialog is shown; OK shows it once, and the file goes
    // to the other folder.
    QCOMPARE(shown->shown, exported ? 1 : 0);
    QCOMPARE(QFile::exists(path), exported);
    // The export must not quietly make the missing folder again.
    QVERIFY(!QFileInfo::exists(removed));
}

// Two permitted enquirers: the picker; cancelling it exports nothing and
// begins no log run.
void tst_frmDEB::exportAsksForTheEnquirer()
{
    QList<EnquirerChoice> asked;
    // Returning an empty text is how a picker says that the operator cancelled.
    SetEnquirerPicker([&asked](QWidget *, EnquirerChoice choice) {
        asked << choice;
        return QString();
    });
    Open();
    const int logLines = LogLines();
    Click(u"cmdExport"_s);
    QCOMPARE(asked, QList<EnquirerChoice>{EnquirerChoice::Export});
    // The enquirer is asked for before the file, so cancelling the picker means the save dialog is
    // never reached.
    QCOMPARE(m_fileDialog->shown, 0);
    QVERIFY(m_boxes->Boxes().isEmpty());
    QCOMPARE(LogLines(), logLines);
}

// Enter presses Close, the default button; Esc closes the screen too, as a
// window with nothing unsaved closes on Esc.
void tst_frmDEB::closeShowsTheMenu_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("enter") << static_cast<int>(Qt::Key_Return);
    QTest::newRow("esc") << static_cast<int>(Qt::Key_Escape);
}

void tst_frmDEB::closeShowsTheMenu()
{
    QFETCH(int, key);
    Open();
    QVERIFY(m_menu->menu->isHidden());
    QTest::keyClick(m_screen, static_cast<Qt::Key>(key));
    // Closing may delete the screen or only hide it, and both count as closed.
    QVERIFY(!m_screen || m_screen->isHidden());
    QVERIFY(m_menu->menu->isVisible());
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
QUARN_TEST_MAIN(tst_frmDEB)
#include "tst_frmDEB.moc"

/*
 * Drives the vehicle enquiry screen the way an operator does, through its controls, and checks the
 * grid, the message boxes and the stored rows. A test builds a VQ3ScreenFixture, which holds the
 * database, the folders, the logged-on user and the scripted answers, prepares its state and then
 * opens the screen. Answers to boxes, pickers and file dialogs are queued before the click that
 * needs them, because the click returns only after the whole action has run. TakeBoxes afterwards
 * hands over the boxes shown since it was last called, so an empty list proves that nothing was
 * asked. The tests run from searching and sorting through adding, editing and deleting to
 * importing, printing and a list read in pages.
 */
#include "CloseDuringWork.h"
#include "FileContents.h"
#include "FileOpenings.h"
#include "FreshDatabase.h"
#include "LineWriter.h"
#include "LoadedForms.h"
#include "ModalDriver.h"
#include "NumberedVrm.h"
#include "PipeHangGuard.h"
#include "TestMain.h"
#include "VQ3ScreenFixture.h"
#include "batch/EnquiryImport.h"
#include "foundation/FormRegistry.h"
#include "platform/Accounts.h"
#include "printing/PrintTypeChooser.h"
#include "screens/operator/EnquirerPicker.h"
#include "screens/operator/OperatorForms.h"
#include "screens/operator/frmProgress.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>

#include <linux/capability.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The seeded rows this user sees, in the screen's own order: date of event ascending. Each text is
// the VRM, a blank and the date, so a blank grid row reads as a single blank. The table holds more
// rows than these four: deleteOfARowGoneElsewhere still counts five after one is gone.
const QStringList EveryRow{u"MN11OPQ 30/03/2016"_s,
                           u"XY34ZZZ 01/04/2016"_s,
                           u"AB61AAA 02/04/2016"_s,
                           u"AB12CDE 03/04/2016"_s};

QString Box(const QString &prompt, const QString &detail = QString())
{
    // Prompt and detail are joined by a lone carriage return, the form in which the recorded boxes
    // are compared; without a detail no separator is added.
    return detail.isEmpty() ? prompt : prompt + u"\r"_s + detail;
}

QString Heading(QWidget *screen, int column)
{
    // Column 0 is the hidden key, 1 the VRM and 2 the date of event.
    return Grid(screen)->model()->headerData(column, Qt::Horizontal).toString();
}

int CurrentGridRow(QWidget *screen)
{
    return Grid(screen)->currentIndex().row();
}

QStringList ComboItems(QWidget *screen, const QString &name)
{
    auto *combo = Control<QComboBox>(screen, name);
    QStringList items;
    for (int index = 0; index < combo->count(); ++index)
        items << combo->itemText(index);
    return items;
}

// A row of VQ3_Enquiries by VRM: reference, enquirer, code, date of event,
// when entered, auto-import, errors stored under its reference.
QString StoredEnquiry(ScreenFixture &fixture, const QString &vrm)
{
    // The fields are joined by bars so that a test can compare the row whole or pick one with
    // section: field 0 is the reference, field 5 the auto-import flag. IFNULL is needed because
    // one NULL in an SQL concatenation makes the whole result NULL. No row gives an empty string,
    // and two rows of one VRM are joined by a semicolon, so an unexpected duplicate fails the
    // comparison.
    const QStringList values = QueryColumn(
        *fixture.database,
        "SELECT Enquiry_Reference || '|' || IFNULL(EnquirerId, '') || '|' || "
        "IFNULL(EnquiryCode, '') || '|' || IFNULL(Date_Of_Event, '') || '|' || "
        "IFNULL(When_Entered, '') || '|' || Auto_Import || '|' || (SELECT COUNT(*) FROM "
        "OXA_MSG_ERROR WHERE OXA_MSG_ERROR.OxaMsgReference=VQ3_Enquiries.OxaMsgReference) FROM "
        "VQ3_Enquiries WHERE VRM="
            + Sql::Text(vrm));
    return values.join(u"; "_s);
}

int CountOf(ScreenFixture &fixture, const Sql &query)
{
    return QueryValue(*fixture.database, query).toInt();
}

void WriteFile(const QString &path, const QByteArray &content)
{
    // Makes the missing parent folders too, so a test can name a file in a folder that does not
    // exist yet. A failing QVERIFY in here marks the test failed but returns from this helper
    // alone.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The picker's answers in order; each call is noted.
// The superuser reads every file whatever its mode: while this lives, the
// test's thread reads and opens only what the mode bits let its account
// (root) have, as any other account would, while the database and the
// folders it owns stay its own.
class WithoutReadingEverything
{
public:
    // Takes two capabilities out of the thread's effective set and leaves the permitted set as it
    // was, which is what lets the destructor put them back. If the present set cannot be read,
    // nothing is changed and m_dropped stays false.
    WithoutReadingEverything()
    {
        if (::syscall(SYS_capget, &m_header, m_own) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_own[0], m_own[1]};
        // The sets are stored as 32-bit words, so the quotient picks the word and the remainder
        // the bit. CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is 2, so both fall in word 0, as
        // bits 1 and 2.
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutReadingEverything()
    {
        // Restores the saved set only where the constructor really reduced it.
        if (m_dropped)
            (void)::syscall(SYS_capset, &m_header, m_own);
    }
    // A copy would restore the capabilities at its own end, while the original was still meant to
    // hold them back.
    WithoutReadingEverything(const WithoutReadingEverything &) = delete;
    WithoutReadingEverything &operator=(const WithoutReadingEverything &) = delete;

private:
    // Process id 0 means the calling thread, and version 3 of the interface uses two data words
    // per set, hence the arrays of two.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_own[2]{};
    bool m_dropped = false;
};

// Stands in for the enquirer picker for as long as it lives. The installed lambda holds a pointer
// to this object, so it must outlive each use of the screen's Import button; the destructor takes
// the lambda out again.
struct PickerAnswers
{
    QStringList answers;
    int asked = 0;

    PickerAnswers()
    {
        SetEnquirerPicker([this](QWidget *, EnquirerChoice choice) {
            ++asked;
            if (choice != EnquirerChoice::Import)
                qWarning("the picker was asked for an export");
            // With no answer left it returns an empty string, which the screen takes as a
            // cancelled picker; importEndings queues such an answer on purpose.
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
    }
    ~PickerAnswers() { SetEnquirerPicker({}); }
};

// The print options dialog as the operator uses it: the whole list printed
// (which reloads the list in print order) or the selected enquiry alone.
struct PrintChoice : IPrintTypeChooser
{
    bool wholeList = false;
    QString current;
    QStringList printed;
    bool shownWithOwner = false;
    // Installs the object as the chooser while it is being constructed and keeps the one it
    // displaced, which the destructor puts back. Two of these must therefore end in the reverse
    // order of their creation.
    IPrintTypeChooser *previous = InstallPrintTypeChooser(this);

    ~PrintChoice() override { InstallPrintTypeChooser(previous); }
    void
    ShowForVQ3(QWidget *owner, const std::shared_ptr<VQ3> &enquiry, VQ3Enquiries &list) override
    {
        shownWithOwner = owner != nullptr;
        // The screen may hand over no enquiry; an empty VRM stands for that.
        current = enquiry ? enquiry->VRM() : QString();
        if (!wholeList)
            return;
        // This re-sorts the very list the screen works on, not a copy, so the screen has to read
        // its rows again afterwards. printSearchesAgainWhenResorted checks that it does.
        list.ReloadAndSortForPrinting();
        for (const auto &listed : list)
            printed << listed->VRM();
    }
    void ShowForVQ7(QWidget *, const std::shared_ptr<VQ7> &, VQ7Responses &) override {}
    void ShowForDebs(QWidget *, const std::shared_ptr<DebitStatement> &, DebitStatements &) override
    {}
};

// More enquiries of Acme Parking than one page of the list holds, all
// waiting: ten a day, three VRMs a day, so that many share a date and VRM.
constexpr int ManyRows = 450;
void StoreMany(ScreenFixture &fixture)
{
    // i runs from 0 to 449, and that last number must stay one below ManyRows. The key is i*7
    // modulo 450: 7 and 450 share no factor, so the keys are all different, yet out of step with
    // the dates (i=1 gives MANY0007, i=65 gives MANY0005). The VRM cycles through three values,
    // 150 rows each, and the date moves on a day every ten rows, from 1 January to 14 February
    // 2016. A sort that ignored the key or broke ties wrongly would show.
    fixture.database->Execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<449) "
        "INSERT INTO VQ3_Enquiries (VQ3ID, VRM, Date_Of_Event, When_Entered, Date_Of_Enquiry, "
        "Enquiry_Reference, EnquirerId, EnquirerName, EnquiryCode, Response_Received, IsTest, "
        "TmStamp) SELECT printf('MANY%04d', (i*7)%450), 'PG' || (i%3) || 'ABC', "
        "date('2016-01-01', '+' || (i/10) || ' days') || ' 00:00:00', '2016-05-20 09:00:00', "
        "'2016-05-20 00:00:00', 'REF' || i, 'AB123', 'Acme Parking', '01PK', 0, 0, 'S' || i FROM "
        "n");
}

// The grid's rows, each as its key, VRM and date, once scrolling has read
// them all.
struct GridRow
{
    // Read from column 0, which the grid hides but the model still fills.
    QString key;
    QString vrm;
    QDate date;
};
std::vector<GridRow> ScrollToTheEnd(QWidget *screen)
{
    QTableView *grid = Grid(screen);
    // Scrolling to the bottom makes the view ask its model for the next page, and the events
    // processed let that happen. The limit of 100 turns ends the loop if the model always claims
    // to have more; the row counts compared by the callers then fail instead of the test hanging.
    for (int turn = 0; turn < 100 && grid->model()->canFetchMore({}); ++turn) {
        grid->scrollToBottom();
        QCoreApplication::processEvents();
    }
    std::vector<GridRow> rows;
    const QAbstractItemModel *model = grid->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows.push_back(
            {model->index(row, 0).data().toString(),
             model->index(row, 1).data().toString(),
             QDate::fromString(model->index(row, 2).data().toString(), u"dd/MM/yyyy"_s)});
    return rows;
}

} // namespace

// Each test has a fixture of its own, so the tests depend on no order among themselves. A slot
// ending in _data supplies the rows for the slot of the same name without the ending, which QTest
// runs once per row. The dates take today to be 20 May 2016, the date a new enquiry is given.
class tst_frmVQ3 : public QObject
{
    Q_OBJECT

private slots:
    void opensByName();
    void opensOnEveryEnquiryOfTheUser();
    void searchOptions_data();
    void searchOptions();
    void daysAndPrefix_data();
    void daysAndPrefix();
    void noMatchLeavesOneBlankRow();
    void clearSearch();
    void headingSortSequence();
    void sortRoomGrowsWithTheWindow();
    void addSaveAndANewAddBegins();
    void addIntoAnEmptyList();
    void validationErrorsKeepTheAdd();
    void blacklistQuestion_data();
    void blacklistQuestion();
    void duplicatesQuestion_data();
    void duplicatesQuestion();
    void editSavesTheChanges();
    void cancelAskedOnlyForChanges();
    void singlePermittedEnquirerShowsItsName();
    void deleteRows();
    void deleteOfARowGoneElsewhere();
    void clearErrors_data();
    void clearErrors();
    void preparedElsewhereIsRefused_data();
    void preparedElsewhereIsRefused();
    void saveMeetsAChangeByAnotherUser();
    void unloadQuestion();
    void withoutPermittedEnquirers_data();
    void withoutPermittedEnquirers();
    void showEnquirers();
    void importWithSeveralEnquirers();
    void importWithOneEnquirer();
    void importOfANameNotValidUtf8();
    void fileLeftImportedStaysUntilChosen_data();
    void fileLeftImportedStaysUntilChosen();
    void importedFileThatCannotBeArchived_data();
    void importedFileThatCannotBeArchived();
    void closingDuringTheImport();
    void importOfAFileStillBeingWritten();
    void importEndings_data();
    void importEndings();
    void importOfWhatThisAccountMayNotRead_data();
    void importOfWhatThisAccountMayNotRead();
    void noPlainFilePickedInTheFileDialog_data();
    void noPlainFilePickedInTheFileDialog();
    void printSearchesAgainWhenResorted_data();
    void printSearchesAgainWhenResorted();
    void listReadAsTheGridScrolls_data();
    void listReadAsTheGridScrolls();
    void searchAndAddBeyondTheFirstPage();
};

void tst_frmVQ3::opensByName()
{
    VQ3ScreenFixture fixture;
    // The forms must be registered before LoadForm can build one from its name. The object name is
    // checked because loaded forms are looked up by it elsewhere.
    RegisterOperatorForms();
    QWidget *form = LoadForm(u"frmVQ3"_s);
    QVERIFY(qobject_cast<frmVQ3 *>(form));
    QCOMPARE(form->objectName(), u"frmVQ3"_s);
    UnloadForm(form);
}

void tst_frmVQ3::opensOnEveryEnquiryOfTheUser()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    // Declared after the fixture, so the screen is destroyed first, while the database and the
    // scripted answers it works with still exist. The other tests keep the same order.
    auto screen = fixture.Open();

    QCOMPARE(screen->windowTitle(), u"QUARN - VEHICLE ENQUIRIES"_s);
    QCOMPARE(GridRows(screen.get()), EveryRow);
    QCOMPARE(Text(screen.get(), u"lblCounter"_s), u"4 Enquiries"_s);
    QCOMPARE(Heading(screen.get(), 1), u"VRM"_s);
    QCOMPARE(Heading(screen.get(), 2), u"Date of Event"_s);
    QVERIFY(Grid(screen.get())->isColumnHidden(0));
    // At opening the caption ends in a blank; once the option is chosen by hand or the search
    // cleared it has none, as searchOptions and clearSearch show. The blank is part of the
    // comparison.
    QCOMPARE(Text(screen.get(), u"fraSearch"_s), u"All Enquiries "_s);
    QVERIFY(Control<QRadioButton>(screen.get(), u"optSearch(3)"_s)->isChecked());
    QCOMPARE(ComboItems(screen.get(), u"cboEnquirer"_s),
             QStringList({u"Acme Parking"_s, u"Castle Debt"_s}));
    QVERIFY(Control(screen.get(), u"lblEnquirerFilters"_s)->isVisible());
    QVERIFY(Control(screen.get(), u"cmdShowEnquirers"_s)->isVisible());
    // Without a help file the Help button is off and F1 shows nothing.
    QVERIFY(!Control(screen.get(), u"cmdHelp"_s)->isEnabled());
    QTest::keyClick(screen.get(), Qt::Key_F1);
    QCOMPARE(fixture.TakeBoxes(), QStringList());

    // The first activation shows row 1: sent, answered, so neither
    // editable nor deletable.
    QCOMPARE(CurrentGridRow(screen.get()), 0);
    // Opening alone fills the details: nothing has been clicked yet, and row 0 is already current
    // and shown.
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), u"MN11OPQ"_s);
    QCOMPARE(Text(screen.get(), u"txtWhenEntered"_s), u"14/05/2016"_s);
    QCOMPARE(Text(screen.get(), u"txtWhenPrepared"_s), u"15/05/2016"_s);
    QCOMPARE(Text(screen.get(), u"txtWhenSent"_s), u"15/05/2016 10:00:00"_s);
    QVERIFY(Control<QCheckBox>(screen.get(), u"chkMatched"_s)->isChecked());
    QVERIFY(!Control(screen.get(), u"cmdEdit"_s)->isEnabled());
    QVERIFY(!Control(screen.get(), u"cmdDelete"_s)->isEnabled());
    QVERIFY(Control(screen.get(), u"cmdPrint"_s)->isEnabled());
    QVERIFY(Control<QLineEdit>(screen.get(), u"txtVRM"_s)->isReadOnly());

    // Selecting a row shows its enquiry, reread with its errors.
    ClickRow(screen.get(), 2);
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), u"AB61AAA"_s);
    // This enquiry has no enquirer name to show, and its one stored error fills the list below.
    QCOMPARE(Text(screen.get(), u"txtEnquirerName"_s), QString());
    QCOMPARE(Control<QListWidget>(screen.get(), u"lstErrors"_s)->item(0)->text(),
             u"VRM not recognised"_s);
    QVERIFY(Control(screen.get(), u"cmdEdit"_s)->isEnabled());

    // A short screen loses the banner and the window its height.
    const bool compact = screen->screen()->geometry().height() < 730;
    // The two heights differ by 52 pixels, the room the screen gives up with its banner when the
    // display is lower than 730.
    QCOMPARE(Control(screen.get(), u"picBanner"_s)->isVisible(), !compact);
    QCOMPARE(screen->height(), compact ? 635 : 687);
}

void tst_frmVQ3::searchOptions_data()
{
    // The element is the index in the name of the option button: 0 for waiting, 1 for errors, 2
    // for awaiting a response. Index 3, all enquiries, is the option the screen opens with and the
    // one each run returns to.
    QTest::addColumn<int>("element");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("waiting-to-be-sent")
        << 0 << u"Enquiries waiting to be sent"_s << QStringList{u"AB12CDE 03/04/2016"_s};
    QTest::newRow("with-errors") << 1 << u"Enquiries with errors"_s
                                 << QStringList{u"AB61AAA 02/04/2016"_s};
    QTest::newRow("awaiting-response")
        << 2 << u"Enquiries awaiting response"_s << QStringList{u"XY34ZZZ 01/04/2016"_s};
}

void tst_frmVQ3::searchOptions()
{
    QFETCH(int, element);
    QFETCH(QString, caption);
    QFETCH(QStringList, rows);
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();

    Click(screen.get(), u"optSearch(%1)"_s.arg(element));
    QCOMPARE(GridRows(screen.get()), rows);
    QCOMPARE(Text(screen.get(), u"fraSearch"_s), caption);
    // The first row found becomes the current one and fills the details. The VRMs seeded here have
    // seven characters, so the first seven of the row's text are the VRM.
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), rows.first().left(7));

    // Going back proves that the narrower search did not lose the rows it left out.
    Click(screen.get(), u"optSearch(3)"_s);
    QCOMPARE(GridRows(screen.get()), EveryRow);
    QCOMPARE(Text(screen.get(), u"fraSearch"_s), u"All Enquiries"_s);
}

void tst_frmVQ3::daysAndPrefix_data()
{
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("rows");
    // What a search over a single day finds. The next three rows expect the same for 0, -3 and the
    // letter x: an unusable number of days acts as 1 and brings up no message box.
    const QStringList today{u"AB12CDE 03/04/2016"_s};
    QTest::newRow("one-day") << u"1"_s << QString() << today;
    QTest::newRow("zero") << u"0"_s << QString() << today;
    QTest::newRow("negative") << u"-3"_s << QString() << today;
    QTest::newRow("letter") << u"x"_s << QString() << today;
    QTest::newRow("two-days") << u"2"_s << QString()
                              << QStringList{u"XY34ZZZ 01/04/2016"_s, u"AB12CDE 03/04/2016"_s};
    // Today counts as the first day, so seven days reach from 20 May back to 14 May 2016, the day
    // MN11OPQ was entered. Two days do not reach it.
    QTest::newRow("seven-days") << u"7"_s << QString()
                                << QStringList{u"MN11OPQ 30/03/2016"_s,
                                               u"XY34ZZZ 01/04/2016"_s,
                                               u"AB12CDE 03/04/2016"_s};
    QTest::newRow("no-days") << QString() << QString() << EveryRow;
    // The typed prefix is raised to upper case and its hyphen and full stop are dropped, so a-b.
    // searches for AB.
    QTest::newRow("prefix-lower-case-punctuation-dropped")
        << QString() << u"a-b."_s << QStringList{u"AB61AAA 02/04/2016"_s, u"AB12CDE 03/04/2016"_s};
    // AB61AAA contains B6, but not at its start, so nothing matches and the single blank row is
    // left.
    QTest::newRow("prefix-only-a-prefix") << QString() << u"B6"_s << QStringList{u" "_s};
    // Both conditions must hold: AB alone finds two enquiries, and one day leaves only AB12CDE of
    // them.
    QTest::newRow("prefix-and-days") << u"1"_s << u"ab"_s << QStringList{u"AB12CDE 03/04/2016"_s};
}

void tst_frmVQ3::daysAndPrefix()
{
    QFETCH(QString, days);
    QFETCH(QString, prefix);
    QFETCH(QStringList, rows);
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();

    Type(screen.get(), u"txtDaysSinceEnterd"_s, days);
    Type(screen.get(), u"txtVRMSearch"_s, prefix);
    // Enter in a search box runs the search.
    QTest::keyClick(Control(screen.get(), u"txtVRMSearch"_s), Qt::Key_Return);
    QCOMPARE(GridRows(screen.get()), rows);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
}

void tst_frmVQ3::noMatchLeavesOneBlankRow()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();

    Type(screen.get(), u"txtVRMSearch"_s, u"QQ"_s);
    Click(screen.get(), u"cmdSearch"_s);
    // An empty result keeps one row in the grid, with an empty VRM and date. The counter and the
    // details must not take that row for an enquiry, and Edit and Print have nothing to act on.
    QCOMPARE(GridRows(screen.get()), QStringList{u" "_s});
    QCOMPARE(Text(screen.get(), u"lblCounter"_s), u"No Enquiries"_s);
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), QString());
    QCOMPARE(Text(screen.get(), u"txtReasonDesc"_s), QString());
    QVERIFY(!Control(screen.get(), u"cmdEdit"_s)->isEnabled());
    QVERIFY(!Control(screen.get(), u"cmdPrint"_s)->isEnabled());
    // Add needs no enquiry selected, so it stays available on an empty list.
    QVERIFY(Control(screen.get(), u"cmdAdd"_s)->isEnabled());
    QCOMPARE(fixture.TakeBoxes(), QStringList());
}

void tst_frmVQ3::clearSearch()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();
    Type(screen.get(), u"txtDaysSinceEnterd"_s, u"1"_s);
    Type(screen.get(), u"txtVRMSearch"_s, u"XY"_s);
    // Clicking the option searches with all three conditions together. XY34ZZZ awaits a response
    // and begins with XY, but it lies outside one day (it takes two, as in daysAndPrefix), so no
    // row is left.
    Click(screen.get(), u"optSearch(2)"_s);
    QCOMPARE(GridRows(screen.get()), QStringList{u" "_s});

    Click(screen.get(), u"cmdClearSearch"_s);
    QCOMPARE(Text(screen.get(), u"txtVRMSearch"_s), QString());
    QCOMPARE(Text(screen.get(), u"txtDaysSinceEnterd"_s), QString());
    QVERIFY(Control<QRadioButton>(screen.get(), u"optSearch(3)"_s)->isChecked());
    QCOMPARE(Text(screen.get(), u"fraSearch"_s), u"All Enquiries"_s);
    QCOMPARE(GridRows(screen.get()), EveryRow);
    // The cursor goes back to the VRM box, ready for the next search.
    QCOMPARE(QApplication::focusWidget(), Control(screen.get(), u"txtVRMSearch"_s));
}

void tst_frmVQ3::headingSortSequence()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();
    // The test screen is narrower than any the program is used on: the
    // window gets the width it starts with on a real one.
    screen->resize(1000, screen->height());
    // Captures by reference, so after the screen is closed and opened again below it reads the
    // headings of the new one.
    const auto headings = [&] {
        return Heading(screen.get(), 1) + u" | "_s + Heading(screen.get(), 2);
    };
    const QStringList byVrm{u"AB12CDE 03/04/2016"_s,
                            u"AB61AAA 02/04/2016"_s,
                            u"MN11OPQ 30/03/2016"_s,
                            u"XY34ZZZ 01/04/2016"_s};
    // Reversing a list gives the exact descending order here because the four rows share neither a
    // VRM nor a date.
    QStringList byVrmDescending = byVrm;
    std::reverse(byVrmDescending.begin(), byVrmDescending.end());
    QStringList byDateDescending = EveryRow;
    std::reverse(byDateDescending.begin(), byDateDescending.end());
    // Pixel positions within the header: 10 lies in the VRM column, since the hidden key column
    // takes no width, the VRM column's width plus 10 lies in the date column, and beyondX is just
    // inside the right edge. The check below makes sure that this last one really falls past both
    // columns.
    const int vrmX = 10;
    const int dateX = Grid(screen.get())->columnWidth(1) + 10;
    const int beyondX = Grid(screen.get())->horizontalHeader()->viewport()->width() - 2;
    QVERIFY(beyondX > Grid(screen.get())->columnWidth(1) + Grid(screen.get())->columnWidth(2));

    // The first click on a heading sorts descending and each further one turns the direction
    // round. The heading sorted by carries the direction; the other goes back to its plain text.
    ClickHeading(screen.get(), vrmX);
    QCOMPARE(headings(), u"VRM (Z..A) | Date of Event"_s);
    QCOMPARE(GridRows(screen.get()), byVrmDescending);
    ClickHeading(screen.get(), vrmX);
    QCOMPARE(headings(), u"VRM (A..Z) | Date of Event"_s);
    QCOMPARE(GridRows(screen.get()), byVrm);
    ClickHeading(screen.get(), dateX);
    QCOMPARE(headings(), u"VRM | Date of Event (Z..A)"_s);
    QCOMPARE(GridRows(screen.get()), byDateDescending);
    // A click on a data row never sorts; one right of the last column sorts
    // by date of event.
    ClickRow(screen.get(), 1);
    QCOMPARE(headings(), u"VRM | Date of Event (Z..A)"_s);
    // The date column was last sorted Z..A, so this click in the empty part of the header turns it
    // to A..Z, just as a click on the heading itself would.
    ClickHeading(screen.get(), beyondX);
    QCOMPARE(headings(), u"VRM | Date of Event (A..Z)"_s);
    QCOMPARE(GridRows(screen.get()), EveryRow);

    // A search restores the plain headings and order, not the directions.
    ClickHeading(screen.get(), vrmX);
    Click(screen.get(), u"cmdSearch"_s);
    QCOMPARE(headings(), u"VRM | Date of Event"_s);
    QCOMPARE(GridRows(screen.get()), EveryRow);
    ClickHeading(screen.get(), vrmX);
    QCOMPARE(headings(), u"VRM (A..Z) | Date of Event"_s);

    // The directions carry over to the next opening of the screen.
    screen->close();
    // The remembered direction outlives the screen: VRM was left at A..Z, so the first click on
    // the new one gives Z..A.
    screen = fixture.Open();
    ClickHeading(screen.get(), vrmX);
    QCOMPARE(headings(), u"VRM (Z..A) | Date of Event"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
}

// The list fills its frame and grows with the window; the room right of
// its last column, where a click sorts by date, grows with it, and the
// headings are read whole, sorted or not.
void tst_frmVQ3::sortRoomGrowsWithTheWindow()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();
    screen->resize(1000, screen->height());
    QTableView *grid = Grid(screen.get());
    // The width left over right of the two visible columns. The hidden key column is left out
    // since it takes none.
    const auto room = [grid] {
        return grid->horizontalHeader()->viewport()->width() - grid->columnWidth(1)
               - grid->columnWidth(2);
    };
    const int before = room();
    const int rowsBefore = grid->viewport()->height();
    // The free strip must be at least two scroll bars wide, or there would be little left to click
    // on.
    QVERIFY2(before >= 2 * grid->verticalScrollBar()->sizeHint().width(),
             qPrintable(QString::number(before)));
    screen->resize(screen->width() + 200, screen->height() + 100);
    // The layout follows a resize through the event loop, hence the waiting form. Of the 200
    // pixels added, at least 50 must reach the free strip; the rest may go to the columns.
    QTRY_VERIFY(room() >= before + 50);
    QVERIFY(grid->viewport()->height() >= rowsBefore + 50);

    // The middle of the free strip: the header's width less half the room.
    const int beyondX = grid->horizontalHeader()->viewport()->width() - room() / 2;
    ClickHeading(screen.get(), beyondX);
    QCOMPARE(Heading(screen.get(), 2), u"Date of Event (Z..A)"_s);
    const QFontMetrics metrics(grid->horizontalHeader()->font());
    // Measured while the date heading carries its direction and so is at its longest; each text
    // must be narrower than its column.
    for (int column : {1, 2})
        QVERIFY(metrics.horizontalAdvance(Heading(screen.get(), column))
                < grid->columnWidth(column));
    QCOMPARE(fixture.TakeBoxes(), QStringList());
}

void tst_frmVQ3::addSaveAndANewAddBegins()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();

    // Enter on the grid acts on Add.
    QTest::keyClick(Grid(screen.get()), Qt::Key_Return);
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"Cancel &Add"_s);
    QCOMPARE(Text(screen.get(), u"cmdSave"_s), u"&Save Enquiry"_s);
    // Beginning an add switches the search to enquiries waiting to be sent, the group a new
    // enquiry will belong to. That is why the list shrinks to the one seeded row of that kind.
    QVERIFY(Control<QRadioButton>(screen.get(), u"optSearch(0)"_s)->isChecked());
    QCOMPARE(GridRows(screen.get()), QStringList{u"AB12CDE 03/04/2016"_s});
    // The grid is locked during an add, so no click on a row can replace the enquiry being typed.
    QVERIFY(!Grid(screen.get())->isEnabled());
    QVERIFY(!Control(screen.get(), u"cmdPrint"_s)->isEnabled());
    QCOMPARE(Text(screen.get(), u"txtDateOfEvent"_s), u"20/05/2016"_s);
    QCOMPARE(Text(screen.get(), u"txtDateOfEnquiry"_s), u"20/05/2016"_s);
    QCOMPARE(Text(screen.get(), u"txtWhenEntered"_s), u"20/05/2016"_s);
    QVERIFY(Control(screen.get(), u"cboEnquirer"_s)->isVisible());
    QCOMPARE(Control<QComboBox>(screen.get(), u"cboEnquirer"_s)->currentText(), u"Acme Parking"_s);
    QCOMPARE(ComboItems(screen.get(), u"cboReasonForEnquiry"_s),
             QStringList({u"01PK, Reason 01PK"_s, u"02TR, Reason 02TR"_s}));
    QCOMPARE(Control<QComboBox>(screen.get(), u"cboReasonForEnquiry"_s)->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), Control(screen.get(), u"txtVRM"_s));

    // The field corrects what is typed: letters go to upper case, and the hyphen and the blank are
    // dropped.
    Type(screen.get(), u"txtVRM"_s, u"ab-51 abc"_s);
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), u"AB51ABC"_s);
    // The reference has a rule of its own: the plus sign and the comma go, but the slash is kept.
    Type(screen.get(), u"txtReference"_s, u"ref+1,x/2"_s);
    QCOMPARE(Text(screen.get(), u"txtReference"_s), u"REF1X/2"_s);
    // The letter is dropped while typing, leaving 1/4/16. Moving the focus away then completes the
    // date to 01/04/2016.
    Type(screen.get(), u"txtDateOfEvent"_s, u"1a/4/16"_s);
    Control(screen.get(), u"txtReference"_s)->setFocus();
    QCOMPARE(Text(screen.get(), u"txtDateOfEvent"_s), u"01/04/2016"_s);
    auto *reasons = Control<QComboBox>(screen.get(), u"cboReasonForEnquiry"_s);
    reasons->setFocus();
    // Moves from 01PK to 02TR, so the stored code proves that the choice made was saved and not
    // the default.
    QTest::keyClick(reasons, Qt::Key_Down);
    QCOMPARE(reasons->currentIndex(), 1);

    Click(screen.get(), u"cmdSave"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
    QCOMPARE(StoredEnquiry(fixture, u"AB51ABC"_s),
             u"REF1X/2|AB123|02TR|2016-04-01 00:00:00|2016-05-20 00:00:00|0|0"_s);
    // The new row goes to the end although its date, 1 April, is earlier than the 3 April above
    // it: saving appends to the list and does not sort it again.
    QCOMPARE(GridRows(screen.get()),
             QStringList({u"AB12CDE 03/04/2016"_s, u"AB51ABC 01/04/2016"_s}));
    QCOMPARE(CurrentGridRow(screen.get()), 1);
    QCOMPARE(Text(screen.get(), u"lblCounter"_s), u"2 Enquiries"_s);
    // A new add has begun.
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"Cancel &Add"_s);
    // The empty VRM field shows that this is another new enquiry and not the saved one still open.
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), QString());

    // Cancelling an add without changes asks nothing.
    Click(screen.get(), u"cmdAdd"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"&Add New Enquiry"_s);
    QVERIFY(Grid(screen.get())->isEnabled());
}

void tst_frmVQ3::addIntoAnEmptyList()
{
    VQ3ScreenFixture fixture;
    // No enquiries are seeded, so the list opens with just its blank row.
    auto screen = fixture.Open();
    QCOMPARE(GridRows(screen.get()), QStringList{u" "_s});
    QCOMPARE(Text(screen.get(), u"lblCounter"_s), u"No Enquiries"_s);

    Click(screen.get(), u"cmdAdd"_s);
    Type(screen.get(), u"txtVRM"_s, u"AB12CDE"_s);
    Click(screen.get(), u"cmdSave"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
    // The saved enquiry takes the place of the blank row instead of following it. Its date is the
    // default of today, as none was typed.
    QCOMPARE(GridRows(screen.get()), QStringList{u"AB12CDE 20/05/2016"_s});
    QCOMPARE(Text(screen.get(), u"lblCounter"_s), u"1 Enquiry"_s);
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"Cancel &Add"_s);
    // Saved without a reference, it takes one made of its key.
    QVERIFY(StoredEnquiry(fixture, u"AB12CDE"_s).startsWith(u"QC3:"_s));
}

void tst_frmVQ3::validationErrorsKeepTheAdd()
{
    VQ3ScreenFixture fixture;
    auto screen = fixture.Open();
    Click(screen.get(), u"cmdAdd"_s);
    Type(screen.get(), u"txtVRM"_s, u"A"_s);
    Type(screen.get(), u"txtReference"_s, u"MINE"_s);
    // The focus is put on another field first, so finding it on the VRM after the refusal proves
    // that the screen moved it to the field at fault.
    Control(screen.get(), u"txtReference"_s)->setFocus();

    Click(screen.get(), u"cmdSave"_s);
    const QStringList shown = fixture.TakeBoxes();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(u"VRM"_s), qPrintable(shown.first()));
    QCOMPARE(QApplication::focusWidget(), Control(screen.get(), u"txtVRM"_s));
    // The refused add stays open with what was typed, so the operator corrects one field and saves
    // again.
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"Cancel &Add"_s);
    QCOMPARE(Text(screen.get(), u"txtReference"_s), u"MINE"_s);
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries"), 0);
}

void tst_frmVQ3::blacklistQuestion_data()
{
    QTest::addColumn<MsgBoxAnswer>("answer");
    QTest::addColumn<int>("stored");
    // No gives up this enquiry altogether and nothing is stored. In duplicatesQuestion the same
    // answer keeps the typed enquiry open.
    QTest::newRow("no-drops-it") << MsgBoxAnswer::No << 0;
    QTest::newRow("yes-saves-it") << MsgBoxAnswer::Yes << 1;
}

void tst_frmVQ3::blacklistQuestion()
{
    QFETCH(MsgBoxAnswer, answer);
    QFETCH(int, stored);
    VQ3ScreenFixture fixture;
    fixture.Blacklisted(u"CD15ABC"_s, u"Stolen"_s);
    auto screen = fixture.Open();
    Click(screen.get(), u"cmdAdd"_s);
    // Typed in lower case, while the blacklist entry is in upper case: the field converts the text
    // before the list is consulted.
    Type(screen.get(), u"txtVRM"_s, u"cd15abc"_s);
    // The answer has to be waiting before the click, because the box comes up and is answered
    // while the click is being handled.
    fixture.boxes.ScriptAnswer(answer);

    Click(screen.get(), u"cmdSave"_s);
    QCOMPARE(fixture.TakeBoxes(),
             QStringList{Box(u"CD15ABC is on the blacklist because of Stolen"_s,
                             u"Do you still want to add the enquiry?"_s)});
    // No answer left over means that the question really was asked and used this one.
    QCOMPARE(fixture.boxes.UnusedAnswers(), 0);
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries WHERE VRM='CD15ABC'"), stored);
    // Either way a fresh add has begun.
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"Cancel &Add"_s);
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), QString());
}

void tst_frmVQ3::duplicatesQuestion_data()
{
    QTest::addColumn<MsgBoxAnswer>("answer");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("vrmShown");
    // AB12CDE is stored once by the seeding. With No the count stays 1 and the typed VRM remains
    // for correction; with Yes it becomes 2 and an empty add follows.
    QTest::newRow("no-keeps-the-add") << MsgBoxAnswer::No << 1 << u"AB12CDE"_s;
    QTest::newRow("yes-saves") << MsgBoxAnswer::Yes << 2 << QString();
}

void tst_frmVQ3::duplicatesQuestion()
{
    QFETCH(MsgBoxAnswer, answer);
    QFETCH(int, stored);
    QFETCH(QString, vrmShown);
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();
    Click(screen.get(), u"cmdAdd"_s);
    Type(screen.get(), u"txtVRM"_s, u"AB12CDE"_s);
    // The reference differs from the stored one, yet the question still comes: a different
    // reference does not keep an enquiry from counting as a duplicate.
    Type(screen.get(), u"txtReference"_s, u"SECOND"_s);
    fixture.boxes.ScriptAnswer(answer);

    Click(screen.get(), u"cmdSave"_s);
    QCOMPARE(fixture.TakeBoxes(),
             QStringList{Box(u"1 possible duplicates for AB12CDE found."_s,
                             u"Do you want to keep this new enquiry?"_s)});
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries WHERE VRM='AB12CDE'"), stored);
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"Cancel &Add"_s);
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), vrmShown);
}

void tst_frmVQ3::editSavesTheChanges()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();
    // Rows count from 0, so this is the fourth, AB12CDE, which is neither prepared nor sent and
    // can still be changed.
    ClickRow(screen.get(), 3);
    Click(screen.get(), u"cmdEdit"_s);
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"Cancel &Edit"_s);
    QCOMPARE(Text(screen.get(), u"cmdSave"_s), u"&Save Changes"_s);
    QVERIFY(!Control(screen.get(), u"cmdEdit"_s)->isVisible());
    // This enquiry has no errors, so there is nothing to clear even while it is being edited.
    QVERIFY(!Control(screen.get(), u"cmdClearErrors"_s)->isEnabled());
    QVERIFY(!Grid(screen.get())->isEnabled());
    // The search is locked along with the grid: a new search would replace the list under the open
    // edit.
    QVERIFY(!Control(screen.get(), u"fraSearchParams"_s)->isEnabled());
    QCOMPARE(Control<QComboBox>(screen.get(), u"cboEnquirer"_s)->currentText(), u"Acme Parking"_s);

    Type(screen.get(), u"txtVRM"_s, u"AB12CDF"_s);
    Type(screen.get(), u"txtReference"_s, u"NEWREF"_s);
    // Enter presses Save while editing.
    QTest::keyClick(Control(screen.get(), u"txtReference"_s), Qt::Key_Return);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
    QCOMPARE(StoredEnquiry(fixture, u"AB12CDF"_s),
             u"NEWREF|AB123|01PK|2016-04-03 00:00:00|2016-05-20 00:00:00|0|0"_s);
    // The row is updated where it stands and stays selected. Saving an edit neither reloads nor
    // reorders the list.
    QCOMPARE(GridRows(screen.get()).at(3), u"AB12CDF 03/04/2016"_s);
    QCOMPARE(CurrentGridRow(screen.get()), 3);
    // Unlike a saved add, a saved edit goes back to plain viewing and begins nothing new.
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"&Add New Enquiry"_s);
    QVERIFY(Control<QLineEdit>(screen.get(), u"txtVRM"_s)->isReadOnly());
    QVERIFY(Grid(screen.get())->isEnabled());
}

void tst_frmVQ3::cancelAskedOnlyForChanges()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();
    ClickRow(screen.get(), 3);
    Click(screen.get(), u"cmdEdit"_s);
    Type(screen.get(), u"txtReference"_s, u"CHANGED"_s);

    // While editing, cmdAdd serves as the Cancel button. Refusing to discard must leave both the
    // edit and the typed reference as they are.
    fixture.boxes.ScriptAnswer(MsgBoxAnswer::No);
    Click(screen.get(), u"cmdAdd"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList{u"Do you want to discard these changes?"_s});
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"Cancel &Edit"_s);
    QCOMPARE(Text(screen.get(), u"txtReference"_s), u"CHANGED"_s);

    fixture.boxes.ScriptAnswer(MsgBoxAnswer::Yes);
    Click(screen.get(), u"cmdAdd"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList{u"Do you want to discard these changes?"_s});
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"&Add New Enquiry"_s);
    // The field shows the stored reference again, and the table still holds it: the edit had
    // written nothing.
    QCOMPARE(Text(screen.get(), u"txtReference"_s), u"REF-AB12CDE"_s);
    QCOMPARE(StoredEnquiry(fixture, u"AB12CDE"_s).section(u'|', 0, 0), u"REF-AB12CDE"_s);
}

void tst_frmVQ3::singlePermittedEnquirerShowsItsName()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    // The user is changed before the screen opens, as the screen is built for the enquirers
    // permitted at that time.
    fixture.LogOn({u"CD456"_s}, u"CASTLE"_s);
    fixture.Stored({.vrm = u"CD15ABC"_s,
                    .enquirerId = u"CD456"_s,
                    .dateOfEvent = QDate(2016, 5, 1),
                    .enquirerName = u"Castle Debt"_s});
    auto screen = fixture.Open();
    // Dated 1 May 2016, later than the seeded rows this user sees, it stands third.
    ClickRow(screen.get(), 2);
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), u"CD15ABC"_s);

    Click(screen.get(), u"cmdEdit"_s);
    // With one permitted enquirer there is nothing to choose, so its name stands as plain text
    // where the combo box would be.
    QVERIFY(Control(screen.get(), u"txtEnquirerName"_s)->isVisible());
    QVERIFY(!Control(screen.get(), u"cboEnquirer"_s)->isVisible());
    QCOMPARE(Text(screen.get(), u"txtEnquirerName"_s), u"Castle Debt"_s);
    // Its one reason shows as text.
    QVERIFY(Control(screen.get(), u"txtReasonDesc"_s)->isVisible());
    QCOMPARE(Text(screen.get(), u"txtReasonDesc"_s), u"03AB, Reason 03AB"_s);
    QVERIFY(!Control(screen.get(), u"cboReasonForEnquiry"_s)->isVisible());
}

void tst_frmVQ3::deleteRows()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();
    // The prefix leaves two deletable rows. The first, AB61AAA, is current after the search and is
    // the one the Delete button acts on.
    Type(screen.get(), u"txtVRMSearch"_s, u"AB"_s);
    Click(screen.get(), u"cmdSearch"_s);
    QCOMPARE(GridRows(screen.get()),
             QStringList({u"AB61AAA 02/04/2016"_s, u"AB12CDE 03/04/2016"_s}));

    // A refusal deletes nothing.
    fixture.boxes.ScriptAnswer(MsgBoxAnswer::No);
    Click(screen.get(), u"cmdDelete"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList{u"Delete this Enquiry?"_s});
    QCOMPARE(GridRows(screen.get()).size(), 2);

    // One of two: its row goes, with its stored errors.
    fixture.boxes.ScriptAnswer(MsgBoxAnswer::Yes);
    Click(screen.get(), u"cmdDelete"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList{u"Delete this Enquiry?"_s});
    QCOMPARE(StoredEnquiry(fixture, u"AB61AAA"_s), QString());
    // The error belongs to the deleted enquiry in a table of its own, and a row left behind there
    // would refer to nothing.
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM OXA_MSG_ERROR"), 0);
    QCOMPARE(GridRows(screen.get()), QStringList{u"AB12CDE 03/04/2016"_s});
    QCOMPARE(Text(screen.get(), u"lblCounter"_s), u"1 Enquiry"_s);
    // The remaining enquiry moves up, is selected and fills the details.
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), u"AB12CDE"_s);

    // The only one: a blank row stays.
    fixture.boxes.ScriptAnswer(MsgBoxAnswer::Yes);
    Click(screen.get(), u"cmdDelete"_s);
    QCOMPARE(GridRows(screen.get()), QStringList{u" "_s});
    QCOMPARE(Text(screen.get(), u"lblCounter"_s), u"No Enquiries"_s);
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), QString());
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries WHERE VRM LIKE 'AB%'"), 0);
}

void tst_frmVQ3::deleteOfARowGoneElsewhere()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();
    ClickRow(screen.get(), 3);
    // Another connection to the same database removes the row after this screen has read it, as a
    // second computer would.
    fixture.fresh.Connect()->Execute("DELETE FROM VQ3_Enquiries WHERE VRM='AB12CDE'");

    fixture.boxes.ScriptAnswer(MsgBoxAnswer::Yes);
    Click(screen.get(), u"cmdDelete"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList{u"Delete this Enquiry?"_s});
    // A row that has already gone counts as deleted: it leaves the list without an error box. The
    // five rows still stored show that the click removed nothing else.
    QCOMPARE(GridRows(screen.get()), EveryRow.mid(0, 3));
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries"), 5);
}

void tst_frmVQ3::clearErrors_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("errorsAfter");
    // Clearing takes effect only with the save: saved, no error is left; cancelled, the one stored
    // error is still there and is shown again.
    QTest::newRow("then-save") << true << 0;
    QTest::newRow("then-cancel") << false << 1;
}

void tst_frmVQ3::clearErrors()
{
    QFETCH(bool, save);
    QFETCH(int, errorsAfter);
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();
    // AB61AAA, the enquiry that has the stored error. The button stays off until Edit is pressed,
    // errors or not.
    ClickRow(screen.get(), 2);
    QVERIFY(!Control(screen.get(), u"cmdClearErrors"_s)->isEnabled());
    Click(screen.get(), u"cmdEdit"_s);

    fixture.boxes.ScriptAnswer(MsgBoxAnswer::Yes);
    Click(screen.get(), u"cmdClearErrors"_s);
    QCOMPARE(fixture.TakeBoxes(),
             QStringList{Box(u"Do you want to clear the errors on this Enquiry?"_s,
                             u"Note that you must save the Enquiry for the change to take "
                             "effect."_s)});
    // The list on the screen is emptied at once while the table still holds the error, as the box
    // has just announced.
    QCOMPARE(Control<QListWidget>(screen.get(), u"lstErrors"_s)->count(), 0);
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM OXA_MSG_ERROR"), 1);

    if (save) {
        Click(screen.get(), u"cmdSave"_s);
        QCOMPARE(fixture.TakeBoxes(), QStringList());
    } else {
        // Clearing alone counts as a change, so Cancel asks before discarding it although no field
        // was typed in.
        fixture.boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        Click(screen.get(), u"cmdAdd"_s);
        QCOMPARE(fixture.TakeBoxes(), QStringList{u"Do you want to discard these changes?"_s});
    }
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM OXA_MSG_ERROR"), errorsAfter);
    QCOMPARE(Control<QListWidget>(screen.get(), u"lstErrors"_s)->count(), errorsAfter);
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"&Add New Enquiry"_s);
}

void tst_frmVQ3::preparedElsewhereIsRefused_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("edit") << u"cmdEdit"_s
                          << QStringList{u"As this enquiry has already been prepared, you cannot "
                                         "change its details."_s};
    // Delete asks its usual question first and looks at the stored state after the Yes, so two
    // boxes come. Edit looks at once and gives the refusal alone.
    QTest::newRow("delete") << u"cmdDelete"_s
                            << QStringList{u"Delete this Enquiry?"_s,
                                           u"You cannot delete this enquiry as it has already "
                                           "been prepared for sending."_s};
}

// A transmission run on another computer prepares the enquiry after the
// operator selected it: it must not be changed or deleted any more.
void tst_frmVQ3::preparedElsewhereIsRefused()
{
    QFETCH(QString, button);
    QFETCH(QStringList, shown);
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();
    ClickRow(screen.get(), 3);
    // The button is still enabled because the screen knows the enquiry as it was when selected.
    // The refusal therefore depends on reading the row again at the click.
    QVERIFY(Control(screen.get(), button)->isEnabled());
    fixture.fresh.Connect()->Execute(
        "UPDATE VQ3_Enquiries SET When_Prepared='2016-05-20 12:30:00', TmStamp='20160520:45000' "
        "WHERE VRM='AB12CDE'");

    fixture.boxes.ScriptAnswer(MsgBoxAnswer::Yes);
    Click(screen.get(), button);
    QCOMPARE(fixture.TakeBoxes(), shown);
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"&Add New Enquiry"_s);
    // The refusal also refreshes the details: the preparation date appears and both buttons go
    // off, so the operator is not led to try again.
    QCOMPARE(Text(screen.get(), u"txtWhenPrepared"_s), u"20/05/2016"_s);
    QVERIFY(!Control(screen.get(), u"cmdEdit"_s)->isEnabled());
    QVERIFY(!Control(screen.get(), u"cmdDelete"_s)->isEnabled());
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries WHERE VRM='AB12CDE'"), 1);
}

void tst_frmVQ3::saveMeetsAChangeByAnotherUser()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();
    ClickRow(screen.get(), 3);
    Click(screen.get(), u"cmdEdit"_s);
    Type(screen.get(), u"txtVRM"_s, u"AB12CDF"_s);
    {
        // A second object on its own connection loads the same enquiry and stores a new reference
        // while the screen has it open for editing. The block ends that object and its connection
        // before the screen saves.
        VQ3 theirs;
        theirs.SetDataSource(fixture.fresh.Connect());
        theirs.SetID(
            QueryValue(*fixture.database, "SELECT VQ3ID FROM VQ3_Enquiries WHERE VRM='AB12CDE'")
                .toString());
        theirs.Load();
        theirs.SetEnquiryReference(u"THEIRS"_s);
        theirs.Apply();
    }

    Click(screen.get(), u"cmdSave"_s);
    QCOMPARE(fixture.TakeBoxes(),
             QStringList{Box(u"Unable to Save the Enquiry because it has been modified by "
                             "another user since you loaded it."_s,
                             u"The values changed by that user will be loaded."_s)});
    // The typed AB12CDF is given up and the other user's values take its place, in the fields and
    // in the grid. Neither change is merged into the other, and the count below confirms that
    // nothing of this edit was stored.
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), u"AB12CDE"_s);
    QCOMPARE(Text(screen.get(), u"txtReference"_s), u"THEIRS"_s);
    QCOMPARE(GridRows(screen.get()).at(3), u"AB12CDE 03/04/2016"_s);
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"&Add New Enquiry"_s);
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries WHERE VRM='AB12CDF'"), 0);
}

void tst_frmVQ3::unloadQuestion()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    auto screen = fixture.Open();

    // An add without typing closes without a question.
    Click(screen.get(), u"cmdAdd"_s);
    Click(screen.get(), u"cmdReturn"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
    QVERIFY(!screen->isVisible());

    screen = fixture.Open();
    Click(screen.get(), u"cmdAdd"_s);
    Type(screen.get(), u"txtVRM"_s, u"AB51ABC"_s);
    fixture.boxes.ScriptAnswer(MsgBoxAnswer::No);
    // close returns false when the window refuses, so the operator's No keeps the screen open with
    // its add.
    QVERIFY(!screen->close());
    QCOMPARE(fixture.TakeBoxes(), QStringList{u"Discard the outstanding changes?"_s});
    QVERIFY(screen->isVisible());
    QCOMPARE(Text(screen.get(), u"cmdAdd"_s), u"Cancel &Add"_s);
    // The focus goes to Save, the likely next step for someone who did not want to lose the
    // changes.
    QCOMPARE(QApplication::focusWidget(), Control(screen.get(), u"cmdSave"_s));

    // Closing shows the main menu again.
    auto *menu = new QWidget;
    menu->setObjectName(u"frmMenu"_s);
    TrackForm(menu);
    fixture.boxes.ScriptAnswer(MsgBoxAnswer::Yes);
    QVERIFY(screen->close());
    QCOMPARE(fixture.TakeBoxes(), QStringList{u"Discard the outstanding changes?"_s});
    QVERIFY(menu->isVisible());
    UnloadForm(menu);
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries WHERE VRM='AB51ABC'"), 0);
}

void tst_frmVQ3::withoutPermittedEnquirers_data()
{
    QTest::addColumn<bool>("noneDownloaded");
    QTest::addColumn<QString>("guidance");
    QTest::newRow("others-allocated")
        << false
        << u"An administrator gives you the Enquirers you deal with in Admin Functions, tab "
           "Users."_s;
    // Enquirers come only from the service: a user of an installation that
    // has none is told where they come from.
    QTest::newRow("none-downloaded")
        << true
        << u"This installation has no Enquirers yet: they come from the QUARN service. An "
           "administrator downloads them in Admin Functions, tab Enquirers, with Refresh "
           "Enquirers From QUARN Service, and then gives you yours on the Users tab."_s;
}

void tst_frmVQ3::withoutPermittedEnquirers()
{
    QFETCH(bool, noneDownloaded);
    QFETCH(QString, guidance);
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    // A user with no permitted enquirer at all, logged on before the screen opens.
    fixture.LogOn({}, u"NOBODY"_s);
    if (noneDownloaded) {
        fixture.database->Execute("DELETE FROM ENQUIRY_REASON");
        fixture.database->Execute("DELETE FROM ENQUIRER");
    }
    // Which window is in front when the box comes: the box stands over it.
    struct WindowAtBox : IMessagePresenter
    {
        // Puts itself in front of the fixture's own presenter, notes the active window for each
        // box and passes the box on, so the scripted answers and the record of boxes work as
        // usual. It is set up before the screen opens and restores the earlier presenter at its
        // end.
        IMessagePresenter *next = InstallMessagePresenter(this);
        ~WindowAtBox() override { InstallMessagePresenter(next); }
        MsgBoxAnswer Present(const MessageBoxRequest &box) override
        {
            inFront.append(QApplication::activeWindow());
            return next->Present(box);
        }
        QList<QWidget *> inFront;
    } atBox;
    auto screen = fixture.Open();

    // The box comes once the screen is shown and in front, over it.
    QTRY_COMPARE(atBox.inFront.size(), 1);
    QCOMPARE(atBox.inFront.first(), screen.get());
    QCOMPARE(fixture.TakeBoxes(),
             QStringList{Box(u"You have not been allocated an Enquirer"_s, guidance)});
    // This one enquiry is still listed for such a user, who may look at it but gets none of the
    // buttons that change or import.
    QCOMPARE(GridRows(screen.get()), QStringList{u"MN11OPQ 30/03/2016"_s});
    for (const QString &name : {u"cmdAdd"_s, u"cmdEdit"_s, u"cmdDelete"_s, u"cmdImport"_s})
        QVERIFY2(!Control(screen.get(), name)->isEnabled(), qPrintable(name));
    // Asked for by the button, the same fact comes without the guidance given at opening.
    Click(screen.get(), u"cmdShowEnquirers"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList{u"You have not been allocated an enquirer."_s});
}

void tst_frmVQ3::showEnquirers()
{
    VQ3ScreenFixture fixture;
    auto screen = fixture.Open();
    Click(screen.get(), u"cmdShowEnquirers"_s);
    QCOMPARE(fixture.TakeBoxes(),
             QStringList{Box(u"Your user name allows you to raise and import Enquiries for the "
                             "following Enquirers"_s,
                             u"Acme Parking\r\nCastle Debt"_s)});
    screen->close();

    // A user who may see every enquirer gets neither notice nor button.
    fixture.LogOn({u"AB123"_s, u"CD456"_s, u"EF789"_s}, u"EVERYONE"_s);
    screen = fixture.Open();
    QVERIFY(!Control(screen.get(), u"lblEnquirerFilters"_s)->isVisible());
    QVERIFY(!Control(screen.get(), u"cmdShowEnquirers"_s)->isVisible());
}

void tst_frmVQ3::importWithSeveralEnquirers()
{
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    const QString acme = fixture.folders.filePath(u"acme"_s);
    const QString other = fixture.folders.filePath(u"other"_s);
    WriteFile(acme + u"/VQ3A.IMP"_s, "CD15ABC,20160510,IMP1\r\n");
    WriteFile(other + u"/VQ3B.IMP"_s, "CD16ABC,20160510,IMP2\r\n");
    PickerAnswers picker;
    picker.answers << u"AB123"_s;
    auto screen = fixture.Open();
    Click(screen.get(), u"optSearch(0)"_s);
    // The first answer lies in a folder that is not the chosen enquirer's, so it is refused and
    // the dialog comes up again for the second. That makes two showings within one press of
    // Import.
    fixture.fileDialog->answers << other + u"/VQ3B.IMP"_s << acme + u"/VQ3A.IMP"_s;

    Click(screen.get(), u"cmdImport"_s);
    QCOMPARE(picker.asked, 1);
    QCOMPARE(fixture.TakeBoxes(),
             QStringList({Box(u"You cannot browse to a folder other than the one for the "
                              "Enquirer."_s,
                              u"Its import folder is "_s + acme
                                  + u". To import a file again that an earlier import moved to "
                                    "the Archive folder, first move it back into the import "
                                    "folder."_s),
                          Box(u"1 Enquiries imported successfully"_s,
                              u"The file has been moved to "_s + acme + u"/Archive/VQ3A.IMP"_s)}));
    QCOMPARE(fixture.fileDialog->shown, 2);
    QCOMPARE(fixture.fileDialog->initialFolders.first(), acme);
    // One marker file is seen per showing of the dialog. It must be gone from the folder once the
    // import is over, which the listing below confirms.
    QCOMPARE(fixture.fileDialog->markersSeen.size(), 2);
    QVERIFY(QFileInfo(fixture.fileDialog->markersSeen.first()).fileName().endsWith(u".$$$"_s));
    QCOMPARE(ListRegularFiles(acme, {u"*.$$$"_s}), QStringList());
    // Only the enquirer's own was read, and moved into its folder's archive,
    // where no unattended run imports it again; the folder keeps only the
    // mark that it is this installation's.
    QCOMPARE(ListRegularFiles(acme), QStringList{acme + u"/.~quarn-import-installation~"_s});
    QVERIFY(QFile::exists(acme + u"/Archive/VQ3A.IMP"_s));
    QVERIFY(QFile::exists(other + u"/VQ3B.IMP"_s));
    QCOMPARE(StoredEnquiry(fixture, u"CD15ABC"_s).section(u'|', 0, 2), u"IMP1|AB123|01PK"_s);
    // Field 5 is the auto-import flag: an enquiry imported by hand is stored with 0.
    QCOMPARE(StoredEnquiry(fixture, u"CD15ABC"_s).section(u'|', 5, 5), u"0"_s);
    QCOMPARE(StoredEnquiry(fixture, u"CD16ABC"_s), QString());
    // The refused choice and the import that followed are logged under a single run number.
    QCOMPARE(
        CountOf(
            fixture,
            "SELECT COUNT(DISTINCT Run_Number) FROM Transmission_Log WHERE ProcessCode='VQ3IMP'"),
        1);
    // The list follows its search option.
    QCOMPARE(GridRows(screen.get()),
             QStringList({u"AB12CDE 03/04/2016"_s, u"CD15ABC 10/05/2016"_s}));
}

void tst_frmVQ3::importWithOneEnquirer()
{
    VQ3ScreenFixture fixture(false);
    fixture.StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, {{u"01PK"_s, true}}, u"+acme"_s);
    fixture.LogOn({u"AB123"_s});
    // A folder unrelated to the enquirer's own. With a single permitted enquirer there is no doubt
    // whose file it is, so any folder is accepted and neither the picker nor a marker file is
    // needed.
    QTemporaryDir elsewhere;
    WriteFile(elsewhere.filePath(u"VQ3X.IMP"_s), "CD15ABC,20160510,IMP1\r\n");
    PickerAnswers picker;
    auto screen = fixture.Open();
    fixture.fileDialog->answers << elsewhere.filePath(u"VQ3X.IMP"_s);

    Click(screen.get(), u"cmdImport"_s);
    QCOMPARE(picker.asked, 0);
    // The archive is made beside the imported file, in the folder it was picked from, and not in
    // the enquirer's import folder.
    QCOMPARE(fixture.TakeBoxes(),
             QStringList{Box(u"1 Enquiries imported successfully"_s,
                             u"The file has been moved to "_s
                                 + elsewhere.filePath(u"Archive/VQ3X.IMP"_s))});
    QCOMPARE(fixture.fileDialog->markersSeen, QStringList());
    QCOMPARE(GridRows(screen.get()), QStringList{u"CD15ABC 10/05/2016"_s});
}

// A file from an older system, named in Latin-1: the dialog gives its name
// back as it showed it, a replacement mark for the byte that is not UTF-8,
// and the file of that name is imported and moved into the archive by its
// bytes; the box names it by them.
void tst_frmVQ3::importOfANameNotValidUtf8()
{
    VQ3ScreenFixture fixture(false);
    fixture.StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, {{u"01PK"_s, true}}, u"+acme"_s);
    fixture.LogOn({u"AB123"_s});
    QTemporaryDir elsewhere;
    const QByteArray folder = QFile::encodeName(elsewhere.path());
    // Created through the system call because a QString could not carry this byte to the file
    // system unchanged. The R ends the hex escape; a following letter from A to F or a digit would
    // be read as part of it.
    const int file = ::open(
        (folder + "/VQ3Z\xdcRICH.IMP").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(file >= 0);
    const QByteArray line = "CD15ABC,20160510,IMP1\r\n";
    QCOMPARE(::write(file, line.constData(), size_t(line.size())), line.size());
    ::close(file);
    const QByteArray archived = folder + "/Archive/VQ3Z\xdcRICH.IMP";
    // Qt's own removal of the folder cannot reach such a name.
    const auto remove = qScopeGuard([&] { ::unlink(archived.constData()); });
    PickerAnswers picker;
    auto screen = fixture.Open();
    // The replacement character stands where the byte 0xDC was, as the dialog would return the
    // name. The import has to find the real file from it.
    fixture.fileDialog->answers << elsewhere.filePath(u"VQ3Z\uFFFDRICH.IMP"_s);

    Click(screen.get(), u"cmdImport"_s);
    // The box writes the byte out as a backslash, x and DC, four visible characters, so the
    // operator can tell which file is meant.
    QCOMPARE(fixture.TakeBoxes(),
             QStringList{Box(u"1 Enquiries imported successfully"_s,
                             u"The file has been moved to "_s
                                 + elsewhere.filePath(u"Archive/VQ3Z\\xDCRICH.IMP"_s))});
    QCOMPARE(::access(archived.constData(), F_OK), 0);
    QCOMPARE(GridRows(screen.get()), QStringList{u"CD15ABC 10/05/2016"_s});
}

void tst_frmVQ3::fileLeftImportedStaysUntilChosen_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::newRow("dialog-cancelled") << false;
    QTest::newRow("file-chosen") << true;
}

// A file whose enquiries an earlier import stored, left in its folder (the
// run stopped before it moved it): the Import button moves nothing before
// the operator has chosen, so the dialog shows the file where it lies.
// Cancelled, it stays; chosen, none of it is stored again and it goes into
// the archive, as the box says.
void tst_frmVQ3::fileLeftImportedStaysUntilChosen()
{
    QFETCH(bool, chosen);
    VQ3ScreenFixture fixture;
    const QString acme = fixture.folders.filePath(u"acme"_s);
    const QString file = acme + u"/VQ3LEFT.IMP"_s;
    WriteFile(file, "CD15ABC,20160510,IMP1\r\n");
    {
        LogLines log;
        log.SetDataSource(CurrentDatabase);
        log.BeginLogging(u"VQ3IMP"_s, u"Earlier import"_s, u"OPERATOR"_s);
        TransmissionResults results;
        // Stands for the earlier run: it stores the enquiry, without a progress window, and leaves
        // the file in its folder, since moving it to the archive is not done by this call.
        ImportVQ3FromFile(file, nullptr, log, false, results, u"AB123"_s);
        QCOMPARE(results.VQ3sImported(), 1);
    }
    PickerAnswers picker;
    picker.answers << u"AB123"_s;
    auto screen = fixture.Open();
    // Without a queued answer the scripted dialog returns as if cancelled.
    if (chosen)
        fixture.fileDialog->answers << file;

    Click(screen.get(), u"cmdImport"_s);

    // Records the import files present when the dialog came up. The file being among them shows
    // that nothing was moved beforehand, whichever way the operator then decides.
    QCOMPARE(fixture.fileDialog->importFilesSeen, QStringList{file});
    // One row in both cases: choosing the file again must not store its enquiry a second time.
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries WHERE VRM='CD15ABC'"), 1);
    if (!chosen) {
        QCOMPARE(fixture.TakeBoxes(), QStringList{u"Import Cancelled"_s});
        QVERIFY(QFile::exists(file));
        return;
    }
    QCOMPARE(fixture.TakeBoxes(),
             QStringList{Box(u"No Enquiries were imported"_s,
                             u"The file has been moved to "_s + acme + u"/Archive/VQ3LEFT.IMP"_s)});
    QVERIFY(!QFile::exists(file));
    QVERIFY(QFile::exists(acme + u"/Archive/VQ3LEFT.IMP"_s));
}

void tst_frmVQ3::importedFileThatCannotBeArchived_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("file-at-archive") << false;
    QTest::newRow("link-at-archive") << true;
}

// The enquiries are stored, but the file stays where the next unattended run
// would import it again: the operator is told so, and what to do. A link at
// "Archive" to another folder, holding a file of the same name, leaves that
// folder as it was.
void tst_frmVQ3::importedFileThatCannotBeArchived()
{
    QFETCH(bool, link);
    VQ3ScreenFixture fixture(false);
    fixture.StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, {{u"01PK"_s, true}}, u"+acme"_s);
    fixture.LogOn({u"AB123"_s});
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString file = folder.filePath(u"VQ3X.IMP"_s);
    WriteFile(file, "CD15ABC,20160510,IMP1\r\n");
    // A file of the same name with other content, placed where a followed link would lead. Its
    // content and the folder's listing are compared at the end to show that neither was touched.
    WriteFile(elsewhere.filePath(u"VQ3X.IMP"_s), "another enquirer's file");
    // Two ways for the name Archive to be taken: a link to another folder, or a plain file. In
    // both the move must fail rather than go somewhere else.
    if (link)
        QVERIFY(QFile::link(elsewhere.path(), folder.filePath(u"Archive"_s)));
    else
        WriteFile(folder.filePath(u"Archive"_s), "a file where the archive would be");
    auto screen = fixture.Open();
    fixture.fileDialog->answers << file;

    Click(screen.get(), u"cmdImport"_s);
    const QStringList boxes = fixture.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    // Only the beginning and the end of the text are compared, because the reason in between
    // differs with what stands at Archive.
    QVERIFY2(
        boxes.first().startsWith(u"Error reported while importing Enquiries\r1 Enquiries were "
                                 "imported, but the file could not be moved to the archive: "_s)
            && boxes.first().endsWith(u" VQ3X.IMP was imported, but every import of its folder "
                                      "stops at it until it has gone: make Archive a folder this "
                                      "account can write (move away what stands at that name), "
                                      "or move the file out of its folder. File: "_s
                                      + file),
        qPrintable(boxes.first()));
    QVERIFY(QFile::exists(file));
    // The failed move does not undo the import: the enquiry stays stored and listed.
    QCOMPARE(GridRows(screen.get()), QStringList{u"CD15ABC 10/05/2016"_s});
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{u"VQ3X.IMP"_s});
    QCOMPARE(FileContents(elsewhere.filePath(u"VQ3X.IMP"_s)), "another enquirer's file");
}

// While the import runs (its progress window up), the operator closes the
// screen through the window manager and clicks its Close button: neither
// takes it away from under the import, which ends as it would, its report
// shown and the list reloaded on the screen. Afterwards it closes as ever.
void tst_frmVQ3::closingDuringTheImport()
{
    VQ3ScreenFixture fixture(false);
    fixture.StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, {{u"01PK"_s, true}}, u"+acme"_s);
    fixture.LogOn({u"AB123"_s});
    QTemporaryDir folder;
    const QString file = folder.filePath(u"VQ3X.IMP"_s);
    WriteFile(file, "CD15ABC,20160510,IMP1\r\nCD16ABC,20160511,IMP2\r\n");
    InstallProgressWindow();
    // Takes the window factory out again even when a failing check returns early, so later tests
    // run without a progress window.
    const auto noProgressWindow = qScopeGuard([] { SetProgressWindowFactory({}); });
    auto screen = fixture.Open();
    fixture.fileDialog->answers << file;
    // Set up before the click, as it must act while the import is running: it waits until the
    // progress window is shown and then tries both ways to close the screen.
    CloseDuringWork operatorCloses(screen.get(), u"cmdReturn"_s, ProgressWindowShown);

    Click(screen.get(), u"cmdImport"_s);

    // Checked first, because a screen that was not closed proves nothing unless the attempt was
    // really made.
    QVERIFY(operatorCloses.tried);
    QVERIFY(!operatorCloses.closed);
    QVERIFY(screen->isVisible());
    QCOMPARE(fixture.TakeBoxes(),
             QStringList{
                 Box(u"2 Enquiries imported successfully"_s,
                     u"The file has been moved to "_s + folder.filePath(u"Archive/VQ3X.IMP"_s))});
    QCOMPARE(GridRows(screen.get()),
             QStringList({u"CD15ABC 10/05/2016"_s, u"CD16ABC 11/05/2016"_s}));
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries"), 2);
    // No modal window may be left behind, or the screen would take no more input and the close
    // that follows could not work.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(CloseThroughWindowSystem(screen.get()));
    QVERIFY(!screen->isVisible());
}

// A producer adds a line every 20 ms to the file the operator imports. The
// IMPORTING window shows while the file is still being written, before a
// line of it is read, and its Cancel ends the import with nothing stored.
// Left alone, the import waits for the file to settle as long as it may,
// then stores the whole lines the file holds; the file stays, and the box
// says why. Once the producer has stopped, the next import reads on: every
// line is stored once, in order, and the file goes into the archive.
void tst_frmVQ3::importOfAFileStillBeingWritten()
{
    VQ3ScreenFixture fixture(false);
    fixture.StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, {{u"01PK"_s, true}}, u"+acme"_s);
    fixture.LogOn({u"AB123"_s});
    QTemporaryDir folder;
    const QString file = folder.filePath(u"VQ3X.IMP"_s);
    // Line n carries the nth numbered VRM and the reference IMPn, so each stored row can be traced
    // back to its line in the file.
    const auto lineOf = [](int number) {
        return NumberedVrm(number).toLatin1() + ",20160510,IMP" + QByteArray::number(number)
               + "\r\n";
    };
    QByteArray start;
    for (int line = 0; line < 100; ++line)
        start += lineOf(line);
    WriteFile(file, start);
    InstallProgressWindow();
    const auto noProgressWindow = qScopeGuard([] { SetProgressWindowFactory({}); });
    auto screen = fixture.Open();
    // Reads the VRMs in key order and compares them with the numbers 0 to count-1. A line that was
    // skipped, stored twice or stored out of turn makes the lists differ, whatever the count is.
    const auto storedInOrder = [&fixture] {
        QStringList expected;
        const int count = CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries");
        for (int line = 0; line < count; ++line)
            expected << NumberedVrm(line);
        return QueryColumn(*fixture.database, "SELECT VRM FROM VQ3_Enquiries ORDER BY VQ3ID")
               == expected;
    };
    LineWriter producer(file, std::chrono::milliseconds(20), 100, lineOf);

    // What the window showed over, and when.
    struct Seen
    {
        bool shown = false;
        // Starts at -1, so that a window that never came cannot pass for one seen with 0 enquiries
        // stored.
        int storedThen = -1;
        bool fileStillChanging = false;
    };
    // Registers what to do when the progress window appears, and so must be called before the
    // click. The record is held by reference and has to live until the import is over.
    const auto watchProgress = [&](Seen &seen, bool cancel) {
        WhenModalShown<frmProgress>([&seen, &fixture, &producer, cancel](frmProgress *window) {
            seen.shown = true;
            seen.storedThen = CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries");
            const int before = producer.Written();
            // Waits with the window up until the producer has added another line, which proves
            // that the file was still growing at that moment.
            seen.fileStillChanging = QTest::qWaitFor([&] { return producer.Written() > before; });
            QCOMPARE(window->windowTitle(), u"IMPORTING ENQUIRIES"_s);
            if (cancel)
                window->findChild<QPushButton *>(u"CancelBtn"_s)->click();
        });
    };

    Seen cancelled;
    watchProgress(cancelled, true);
    fixture.fileDialog->answers << file;
    Click(screen.get(), u"cmdImport"_s);
    QVERIFY(cancelled.shown && cancelled.fileStillChanging);
    // Nothing had been stored when the window appeared, so Cancel had nothing to take back, and
    // the count after the import is still 0.
    QCOMPARE(cancelled.storedThen, 0);
    QCOMPARE(fixture.TakeBoxes(), QStringList{u"Import Cancelled"_s});
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries"), 0);
    QVERIFY(!LoadedForm(u"frmProgress"_s));

    Seen leftAlone;
    watchProgress(leftAlone, false);
    fixture.fileDialog->answers << file;
    Click(screen.get(), u"cmdImport"_s);
    QVERIFY(leftAlone.shown && leftAlone.fileStillChanging);
    QCOMPARE(leftAlone.storedThen, 0);
    const int first = CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries");
    // At least the 100 lines there from the start, but fewer than the producer has written by now:
    // the import ended with a part of a growing file.
    QVERIFY2(first >= 100 && first < producer.Written(), qPrintable(QString::number(first)));
    QVERIFY(storedInOrder());
    QCOMPARE(
        fixture.TakeBoxes(),
        QStringList{Box(QString::number(first) + u" Enquiries imported"_s, ReadInPartText(file))});
    QVERIFY(QFile::exists(file));

    // Stopped before the last import, so Written no longer changes and can be compared exactly.
    producer.Stop();
    fixture.fileDialog->answers << file;
    Click(screen.get(), u"cmdImport"_s);
    // Only the rest is counted. With 130 lines stored the first time and 160 written in the end,
    // the box would say 30, and the table would hold 160.
    QCOMPARE(
        fixture.TakeBoxes(),
        QStringList{
            Box(QString::number(producer.Written() - first) + u" Enquiries imported successfully"_s,
                u"The file has been moved to "_s + folder.filePath(u"Archive/VQ3X.IMP"_s))});
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries"), producer.Written());
    QVERIFY(storedInOrder());
    QVERIFY(CloseThroughWindowSystem(screen.get()));
}

void tst_frmVQ3::importEndings_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("folderState"); // "missing", "none" or "unusable"
    QTest::addColumn<QStringList>("dialogAnswers");
    QTest::addColumn<int>("dialogShown");
    QTest::addColumn<QStringList>("shown");
    // The number of runs logged. An import given up before its folder is looked at (no enquirer
    // picked, no folder defined) logs none; one that reaches the folder logs one, even when it
    // imports nothing.
    QTest::addColumn<int>("logRuns");
    QTest::newRow("picker-cancelled")
        << QString() << u"missing"_s << QStringList() << 0 << QStringList() << 0;
    QTest::newRow("no-import-folder")
        << u"CD456"_s << u"none"_s << QStringList() << 0
        << QStringList{u"There is no import folder defined for Castle Debt"_s} << 0;
    QTest::newRow("folder-unusable")
        << u"AB123"_s << u"unusable"_s << QStringList() << 0
        << QStringList({Box(u"Cannot access Enquirer import folder: %1"_s,
                            u"Cannot create the required folder: %1; no file of it can be "
                            "imported until the account "_s
                                + ThisAccountName()
                                + u" can open it: give that account read, write and search "
                                  "access to %1 and search access to every folder above it, or "
                                  "give the enquirer an import folder it can use."_s)})
        << 1;
    QTest::newRow("dialog-cancelled") << u"AB123"_s << u"missing"_s << QStringList() << 1
                                      << QStringList{u"Import Cancelled"_s} << 1;
    // The missing file is reported and the dialog comes up again. No further answer is queued, so
    // the second showing counts as cancelled: two showings and two boxes.
    QTest::newRow("file-not-there")
        << u"AB123"_s << u"missing"_s << QStringList{u"%1/VQ3GONE.IMP"_s} << 2
        << QStringList({u"%1/VQ3GONE.IMP does not exist."_s, u"Import Cancelled"_s}) << 1;
}

void tst_frmVQ3::importEndings()
{
    QFETCH(QString, picked);
    QFETCH(QString, folderState);
    QFETCH(QStringList, dialogAnswers);
    QFETCH(int, dialogShown);
    QFETCH(QStringList, shown);
    QFETCH(int, logRuns);
    VQ3ScreenFixture fixture;
    QString folder = fixture.folders.filePath(u"acme"_s);
    if (folderState == u"none"_s) {
        fixture.database->Execute("UPDATE ENQUIRER SET ImportFolder=NULL");
    } else if (folderState == u"unusable"_s) {
        // A plain file stands where the parent folder should be, so the import folder below it
        // cannot be created by any account, root included.
        WriteFile(fixture.folders.filePath(u"plain-file"_s), "not a folder");
        folder = fixture.folders.filePath(u"plain-file/acme"_s);
        fixture.database->Execute("UPDATE ENQUIRER SET ImportFolder=" + Sql::Text(folder));
    }
    PickerAnswers picker;
    picker.answers << picked;
    auto screen = fixture.Open();
    for (const QString &answer : std::as_const(dialogAnswers))
        fixture.fileDialog->answers << answer.arg(folder);

    Click(screen.get(), u"cmdImport"_s);
    QStringList expected;
    // Texts without a place marker are left alone, since QString::arg prints a warning when it
    // finds nothing to replace. Where the marker occurs several times, one call fills them all.
    for (const QString &text : std::as_const(shown))
        expected << (text.contains(u"%1"_s) ? text.arg(folder) : text);
    QCOMPARE(fixture.TakeBoxes(), expected);
    QCOMPARE(fixture.fileDialog->shown, dialogShown);
    QCOMPARE(
        CountOf(
            fixture,
            "SELECT COUNT(DISTINCT Run_Number) FROM Transmission_Log WHERE ProcessCode='VQ3IMP'"),
        logRuns);
    // However the import ended, its marker file must not remain. Where the folder could not be
    // made there is nothing to list.
    if (QFileInfo(folder).isDir())
        QCOMPARE(ListRegularFiles(folder, {u"*.$$$"_s}), QStringList());
}

void tst_frmVQ3::importOfWhatThisAccountMayNotRead_data()
{
    QTest::addColumn<QString>("refused"); // "file" or "folder"
    QTest::addColumn<QStringList>("shown");
    const QString file = u"%1/VQ3THEIRS.IMP"_s;
    // The texts name the running account as root and the owner as nobody, so they hold only for
    // the user numbers set up in the test.
    QTest::newRow("file-of-another-account")
        << u"file"_s
        << QStringList{
               u"Could not open "_s + file
                   + u": Permission denied; it has not been imported, and can be once the account "
                     "root can read it (it belongs to the account nobody): give that account "
                     "read access to "_s
                   + file
                   + u" and read, write and search access to its folder, or have the file's "
                     "producer leave it readable."_s,
               u"Import Cancelled"_s};
    QTest::newRow("folder-of-another-account")
        << u"folder"_s
        << QStringList{Box(u"Cannot access Enquirer import folder: %1"_s,
                           u"Cannot access (write) the required folder: %1; no file of it can be "
                           "imported until the account root can open it: give that account read, "
                           "write and search access to %1 and search access to every folder "
                           "above it, or give the enquirer an import folder it can use."_s)};
}

// The Import button meets an import file or folder of another account that
// this one may not read (mode 0600 or 0700): the box names the access to
// give and to whom, as a run that stops there does, and nothing is read.
void tst_frmVQ3::importOfWhatThisAccountMayNotRead()
{
    QFETCH(QString, refused);
    QFETCH(QStringList, shown);
    if (::geteuid() != 0)
        QSKIP("only the superuser can give a file to another account");
    constexpr uid_t Nobody = 65534;
    VQ3ScreenFixture fixture;
    const QString folder = fixture.folders.filePath(u"acme"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + u"/VQ3THEIRS.IMP"_s;
    WriteFile(file, "CD15ABC,20160510,IMP1\r\n");
    const QString theirs = refused == u"file"_s ? file : folder;
    // The file is written before its owner and mode change. With 0600 on the file, or 0700 on the
    // folder, an account other than the owner has no access at all.
    QCOMPARE(::chown(QFile::encodeName(theirs).constData(), Nobody, Nobody), 0);
    QCOMPARE(::chmod(QFile::encodeName(theirs).constData(), refused == u"file"_s ? 0600 : 0700), 0);
    PickerAnswers picker;
    picker.answers << u"AB123"_s;
    auto screen = fixture.Open();
    fixture.fileDialog->answers << file;
    {
        // The reduced rights last for the click alone. Opening the screen before it and the checks
        // after it need the usual ones: in the folder case, looking for the file needs search
        // access that only the owner or an unrestricted root has.
        WithoutReadingEverything asAnyAccount;
        Click(screen.get(), u"cmdImport"_s);
    }

    QStringList expected;
    for (const QString &text : std::as_const(shown))
        expected << text.arg(folder);
    QCOMPARE(fixture.TakeBoxes(), expected);
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries WHERE VRM='CD15ABC'"), 0);
    QVERIFY(QFile::exists(file));
}

// The hand Import's own dialog, Qt's, lists the import folder and names the
// type of each file without opening one: a named pipe there, put at a name
// after the listing, can never hold it. A named pipe or a device typed as
// the file to import is refused with a box that names it; the dialog comes
// back, and cancelled leaves the screen as usable as before.
void tst_frmVQ3::noPlainFilePickedInTheFileDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refused");
    QTest::newRow("named-pipe") << u"VQ3P.IMP"_s << u"%1/VQ3P.IMP is a named pipe"_s;
    QTest::newRow("device") << u"/dev/null"_s << u"/dev/null is a device"_s;
}

void tst_frmVQ3::noPlainFilePickedInTheFileDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, refused);
    VQ3ScreenFixture fixture(false);
    QTemporaryDir folder;
    fixture.StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, {{u"01PK"_s, true}}, folder.path());
    fixture.LogOn({u"AB123"_s});
    WriteFile(folder.filePath(u"VQ3A.IMP"_s), "CD15ABC,20160510,IMP1\r\n");
    WriteFile(folder.filePath(u"VQ3B.IMP"_s), "CD16ABC,20160510,IMP2\r\n");
    const QString pipe = folder.filePath(u"VQ3P.IMP"_s);
    // Opening a named pipe for reading waits until someone opens it for writing, and nobody does
    // here. Code that opened it like a plain file would stop for good.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    auto screen = fixture.Open();
    // Replaces the fixture's scripted dialog by the real one, because it is Qt's own file dialog
    // that must not open the listed files.
    screen->SetImportDialog(std::make_unique<CommonDialog>(screen.get()));
    FileOpenings openings(folder.path());
    QStringList types;
    QStringList openedByTheDialog;
    int shown = 0;
    WhenModalShown<QFileDialog>([&](QFileDialog *dialog) {
        ++shown;
        dialog->setViewMode(QFileDialog::Detail);
        const auto *model = dialog->findChild<QFileSystemModel *>();
        // Column 2 of the file system model holds the type of a file. The model fills in the
        // background, so the text may be empty at first; the wait that follows gives it time.
        const auto typeOf = [model, &folder](const QString &name) {
            const QModelIndex file = model->index(folder.filePath(name));
            return file.siblingAtColumn(2).data().toString();
        };
        (void)QTest::qWaitFor(
            [&] { return !typeOf(u"VQ3A.IMP"_s).isEmpty() && !typeOf(u"VQ3B.IMP"_s).isEmpty(); });
        types = {typeOf(u"VQ3A.IMP"_s), typeOf(u"VQ3B.IMP"_s)};
        // The import looks at its folder before the dialog shows it (its
        // write test): only the files offered to the operator count.
        openedByTheDialog = openings.Take().filter(u".IMP"_s);
        // The handler for the second showing is registered before Open is clicked, because the
        // refusal brings the dialog back while that click is still being handled.
        WhenModalShown<QFileDialog>([&shown](QFileDialog *again) {
            ++shown;
            again->reject();
        });
        dialog->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(typed);
        dialog->findChild<QDialogButtonBox *>(u"buttonBox"_s)
            ->button(QDialogButtonBox::Open)
            ->click();
    });
    {
        // Lives just around the click, to notice if the import waits on the pipe.
        const PipeHangGuard guard(pipe);
        Click(screen.get(), u"cmdImport"_s);
        QVERIFY2(!guard.Hung(), "the import waited on the named pipe");
    }
    QCOMPARE(shown, 2);
    QCOMPARE(openedByTheDialog, QStringList());
    // Both types come from the file name's extension alone, which is why no file has to be opened
    // to show them.
    QCOMPARE(types, QStringList({u"IMP File"_s, u"IMP File"_s}));
    // The text begins with the bare file name (null for /dev/null) and then gives the full path
    // with the reason. The second box comes from the cancelled second showing.
    QCOMPARE(fixture.TakeBoxes(),
             QStringList({QFileInfo(typed).fileName()
                              + u" has not been imported, and stays where it is: "_s
                              + (refused.contains(u"%1"_s) ? refused.arg(folder.path()) : refused)
                              + u", not a plain file; it is not read."_s,
                          u"Import Cancelled"_s}));
    QCOMPARE(CountOf(fixture, "SELECT COUNT(*) FROM VQ3_Enquiries"), 0);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(screen->isEnabled());
    // Usable: the next import, of a plain file, runs as ever.
    fixture.fileDialog = nullptr;
    auto scripted = std::make_unique<ScriptedFileDialog>();
    scripted->answers << folder.filePath(u"VQ3A.IMP"_s);
    screen->SetImportDialog(std::move(scripted));
    Click(screen.get(), u"cmdImport"_s);
    QCOMPARE(fixture.TakeBoxes(),
             QStringList{
                 Box(u"1 Enquiries imported successfully"_s,
                     u"The file has been moved to "_s + folder.filePath(u"Archive/VQ3A.IMP"_s))});
    QVERIFY(CloseThroughWindowSystem(screen.get()));
    QVERIFY(!screen->isVisible());
}

void tst_frmVQ3::printSearchesAgainWhenResorted_data()
{
    QTest::addColumn<bool>("wholeList");
    QTest::addColumn<QString>("vrmHeading");
    // Printing the whole list re-sorts it, so the screen searches again and its headings lose
    // their mark. Printing one enquiry leaves the list, and so the mark, alone.
    QTest::newRow("whole-list") << true << u"VRM"_s;
    QTest::newRow("selected-enquiry") << false << u"VRM (Z..A)"_s;
}

void tst_frmVQ3::printSearchesAgainWhenResorted()
{
    QFETCH(bool, wholeList);
    QFETCH(QString, vrmHeading);
    VQ3ScreenFixture fixture;
    fixture.SeedEnquiries();
    PrintChoice choice;
    choice.wholeList = wholeList;
    auto screen = fixture.Open();
    // The click sorts by VRM descending: XY34ZZZ, MN11OPQ, AB61AAA, AB12CDE. Row 1 is then
    // MN11OPQ, the enquiry the print dialog must be given.
    ClickHeading(screen.get(), 10);
    ClickRow(screen.get(), 1);

    Click(screen.get(), u"cmdPrint"_s);
    QVERIFY(choice.shownWithOwner);
    QCOMPARE(choice.current, u"MN11OPQ"_s);
    if (wholeList) {
        // The print order: enquirer name, reason, VRM; then the screen's own
        // order again.
        QCOMPARE(choice.printed,
                 QStringList({u"AB61AAA"_s, u"MN11OPQ"_s, u"XY34ZZZ"_s, u"AB12CDE"_s}));
        // The order by date, not the Z..A order chosen before printing: reading the list again
        // starts from the screen's own order.
        QCOMPARE(GridRows(screen.get()), EveryRow);
    }
    QCOMPARE(Heading(screen.get(), 1), vrmHeading);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
}

void tst_frmVQ3::listReadAsTheGridScrolls_data()
{
    // The columns whose headings are clicked, one after the other. One click sorts descending and
    // a second on the same heading ascending, so a date clicked twice ends in the same order as no
    // click at all.
    QTest::addColumn<QList<int>>("headingClicks");
    QTest::addColumn<bool>("vrmFirst");
    QTest::addColumn<bool>("descending");
    QTest::newRow("default") << QList<int>{} << false << false;
    QTest::newRow("VRM Z..A") << QList<int>{1} << true << true;
    QTest::newRow("VRM A..Z") << QList<int>{1, 1} << true << false;
    QTest::newRow("date Z..A") << QList<int>{2} << false << true;
    QTest::newRow("date A..Z") << QList<int>{2, 2} << false << false;
}

// The grid holds a page, the counter every enquiry; scrolling reads the rest
// in the order chosen, each enquiry once, the selection staying on its
// enquiry.
void tst_frmVQ3::listReadAsTheGridScrolls()
{
    QFETCH(QList<int>, headingClicks);
    QFETCH(bool, vrmFirst);
    QFETCH(bool, descending);
    VQ3ScreenFixture fixture;
    StoreMany(fixture);
    auto screen = fixture.Open();
    for (const int column : headingClicks)
        ClickHeading(screen.get(), column == 1 ? 10 : Grid(screen.get())->columnWidth(1) + 10);
    QCOMPARE(Text(screen.get(), u"lblCounter"_s), u"450 Enquiries"_s);
    // Fewer rows than the counter names: the total is counted in the database and does not wait
    // for the rows to be read.
    QVERIFY(Grid(screen.get())->model()->rowCount() < ManyRows);
    ClickRow(screen.get(), 3);
    // The reference is different for each stored row, while VRM and date are shared by several, so
    // it alone tells whether the selection is still on the same enquiry.
    const QString selected = Text(screen.get(), u"txtReference"_s);

    const std::vector<GridRow> rows = ScrollToTheEnd(screen.get());
    QCOMPARE(int(rows.size()), ManyRows);
    // 450 rows with 450 different keys mean that no enquiry was read twice at a page boundary and
    // none was left out.
    QSet<QString> keys;
    for (const GridRow &row : rows)
        keys.insert(row.key);
    QCOMPARE(int(keys.size()), ManyRows);
    // Ties of the first value fall to the other, ascending, then the key.
    const auto place = [&](const GridRow &row) {
        const QString date = row.date.toString(Qt::ISODate);
        // Puts the value sorted by first, then the other one, then the key. The date is turned
        // into year-month-day text, whose alphabetical order is also the order in time.
        return vrmFirst ? std::tuple(row.vrm, date, row.key) : std::tuple(date, row.vrm, row.key);
    };
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const auto before = place(rows[row - 1]);
        const auto after = place(rows[row]);
        // Only the first value follows the chosen direction, and equal neighbours are allowed
        // here; the check below settles their order.
        const bool firstInOrder = descending ? std::get<0>(before) >= std::get<0>(after)
                                             : std::get<0>(before) <= std::get<0>(after);
        QVERIFY2(firstInOrder, qPrintable(rows[row].key));
        // Within equal first values the rest ascends even in a descending sort. Under VRM Z..A,
        // the PG2ABC rows of 1 January come as MANY0014, MANY0035, MANY0056. The comparison is
        // strict because no two rows share a key.
        if (std::get<0>(before) == std::get<0>(after))
            QVERIFY2(std::tuple(std::get<1>(before), std::get<2>(before))
                         < std::tuple(std::get<1>(after), std::get<2>(after)),
                     qPrintable(rows[row].key));
    }
    QCOMPARE(CurrentGridRow(screen.get()), 3);
    QCOMPARE(Text(screen.get(), u"txtReference"_s), selected);
    QCOMPARE(Text(screen.get(), u"lblCounter"_s), u"450 Enquiries"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
}

// A search is counted and read in pages too; a new enquiry saved while the
// list is held only in part is added after the rows held, selected and in
// view, and the pages read later follow it without listing it again.
void tst_frmVQ3::searchAndAddBeyondTheFirstPage()
{
    VQ3ScreenFixture fixture;
    StoreMany(fixture);
    auto screen = fixture.Open();
    Type(screen.get(), u"txtVRMSearch"_s, u"pg1"_s);
    Click(screen.get(), u"cmdSearch"_s);
    // A third of the 450 rows carry this VRM. The counter gives the full number of matches before
    // the rest has been scrolled into the grid.
    QCOMPARE(Text(screen.get(), u"lblCounter"_s), u"150 Enquiries"_s);
    const std::vector<GridRow> found = ScrollToTheEnd(screen.get());
    QCOMPARE(int(found.size()), 150);
    QVERIFY(std::all_of(
        found.begin(), found.end(), [](const GridRow &row) { return row.vrm == u"PG1ABC"_s; }));

    Click(screen.get(), u"cmdClearSearch"_s);
    Click(screen.get(), u"cmdAdd"_s);
    // The rows held after the first page. As an index counted from 0 it is also the place right
    // after the last of them, where the new enquiry is expected.
    const int held = Grid(screen.get())->model()->rowCount();
    QVERIFY(held < ManyRows);
    Type(screen.get(), u"txtVRM"_s, u"AB51ABC"_s);
    // With this date and VRM the enquiry would sort before all the others, on the page already
    // read. Finding it at the end shows that it was appended, and pages read later must not bring
    // it a second time.
    Type(screen.get(), u"txtDateOfEvent"_s, u"01/01/2016"_s);
    Click(screen.get(), u"cmdSave"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
    QTableView *grid = Grid(screen.get());
    QCOMPARE(CurrentGridRow(screen.get()), held);
    QCOMPARE(grid->model()->index(held, 1).data().toString(), u"AB51ABC"_s);
    // Being selected is not enough: the row must also lie inside the visible part of the grid.
    QVERIFY(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
    QCOMPARE(Text(screen.get(), u"lblCounter"_s), u"451 Enquiries"_s);
    // Saving has begun another add, which locks the grid. Cancelling it, with nothing typed, frees
    // the grid for scrolling.
    Click(screen.get(), u"cmdAdd"_s);

    const std::vector<GridRow> rows = ScrollToTheEnd(screen.get());
    QCOMPARE(int(rows.size()), ManyRows + 1);
    // One occurrence in 451 rows: the pages read after the save joined on without listing the new
    // enquiry again.
    QCOMPARE(std::count_if(rows.begin(),
                           rows.end(),
                           [](const GridRow &row) { return row.vrm == u"AB51ABC"_s; }),
             1);
    // The later pages go in after the new row, so it keeps its index and the selection still shows
    // it.
    QCOMPARE(rows[std::size_t(held)].vrm, u"AB51ABC"_s);
    QCOMPARE(Text(screen.get(), u"txtVRM"_s), u"AB51ABC"_s);
    QCOMPARE(fixture.TakeBoxes(), QStringList());
}

QUARN_TEST_MAIN(tst_frmVQ3)
#include "tst_frmVQ3.moc"

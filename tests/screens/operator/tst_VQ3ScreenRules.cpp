/*
 * Checks the rules of the enquiry screen that can be worked out without a window: the state of the
 * controls in view, edit and add mode, the filter behind a search option, headings and sort
 * directions, the normalising of typed dates, the field an error name points to, the report after
 * an import, and some fixed names. Most are table tests, with a _data slot that supplies the rows.
 * Where a result is a struct of many parts, it is flattened into one line of text and compared
 * whole, so an unexpected extra part fails the test as well as a missing one.
 */
#include "TestMain.h"
#include "screens/operator/VQ3ScreenRules.h"
#include "store/TransmissionResults.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

using SortOrder = VQ3Enquiries::SortOrder;

// The control states as one line, so a table row reads as the screen looks.
QString StatesText(const VQ3ControlStates &s)
{
    // The parts must be added in the order in which the expected texts below are written. A
    // control that is off adds no word, so a word absent from a row means that the control is
    // hidden or disabled.
    QStringList parts{s.addCaption};
    const auto flag = [&](const QString &name, bool on) {
        if (on)
            parts << name;
    };
    flag(u"add"_s, s.addEnabled);
    flag(u"edit-shown"_s, s.editVisible);
    flag(u"edit"_s, s.editEnabled);
    flag(u"delete"_s, s.deleteEnabled);
    flag(u"save"_s, s.saveVisible);
    // An unset caption differs from an empty one: it leaves the button's caption as it was, so it
    // gets a text of its own.
    parts << (s.saveCaption ? *s.saveCaption : u"(caption kept)"_s);
    // A default button other than Save reads as default-add.
    parts << (s.defaultButton == VQ3DefaultButton::Save ? u"default-save"_s : u"default-add"_s);
    flag(u"clear-errors"_s, s.clearErrorsEnabled);
    flag(u"print"_s, s.printEnabled);
    flag(u"import"_s, s.importEnabled);
    flag(u"list"_s, s.listEnabled);
    flag(u"editable"_s, s.entryEditable);
    flag(u"skip-vrm"_s, s.skipVRMValidationEnabled);
    return parts.join(u" "_s);
}

} // namespace

class tst_VQ3ScreenRules : public QObject
{
    Q_OBJECT

private slots:
    void editModeStates_data();
    void editModeStates();
    void searchOptions_data();
    void searchOptions();
    void headingsAndSortSequence();
    void normaliseDateText_data();
    void normaliseDateText();
    void fieldInError_data();
    void fieldInError();
    void importReport_data();
    void importReport();
    void markerAndPattern();
};

void tst_VQ3ScreenRules::editModeStates_data()
{
    QTest::addColumn<VQ3EditMode>("mode");
    QTest::addColumn<VQ3EditFacts>("facts");
    QTest::addColumn<QString>("states");
    // The base case, a stored enquiry that is unsent and has errors. The cases sent, fresh and
    // noEnquirers are copies that change only the facts they are about, so a change here reaches
    // them too.
    const VQ3EditFacts unsent{.hasCurrent = true,
                              .currentIsNew = false,
                              .currentUnsent = true,
                              .currentHasErrors = true,
                              .listHasEnquiries = true,
                              .userHasEnquirers = true};
    VQ3EditFacts sent = unsent;
    sent.currentUnsent = false;
    sent.currentHasErrors = false;
    // Starts from the struct's own defaults, not from the base case; the rows that use it expect
    // these to mean no current enquiry and an empty list.
    VQ3EditFacts none;
    none.userHasEnquirers = true;
    VQ3EditFacts fresh = unsent;
    fresh.currentIsNew = true;
    fresh.currentHasErrors = false;
    VQ3EditFacts noEnquirers = unsent;
    noEnquirers.userHasEnquirers = false;

    // In view mode edit and delete need an unsent current enquiry, print needs a list with
    // enquiries, and add and import need a user with enquirers. The last row of this mode shows
    // that edit and delete need the enquirers too. Save is hidden, so its caption is left alone.
    QTest::newRow("view-unsent") << VQ3EditMode::View << unsent
                                 << u"&Add New Enquiry add edit-shown edit delete (caption kept) "
                                    "default-add print import list"_s;
    QTest::newRow("view-sent") << VQ3EditMode::View << sent
                               << u"&Add New Enquiry add edit-shown (caption kept) default-add "
                                  "print import list"_s;
    QTest::newRow("view-empty-list") << VQ3EditMode::View << none
                                     << u"&Add New Enquiry add edit-shown (caption kept) "
                                        "default-add import list"_s;
    // In edit mode the add button becomes the cancel button, and print, import and the list are
    // off. The clear-errors control depends on the current enquiry having errors, as the next row
    // shows.
    QTest::newRow("edit-stored-with-errors")
        << VQ3EditMode::Edit << unsent
        << u"Cancel &Edit add save &Save Changes default-save clear-errors editable skip-vrm"_s;
    QTest::newRow("edit-without-errors")
        << VQ3EditMode::Edit << sent
        << u"Cancel &Edit add save &Save Changes default-save editable skip-vrm"_s;
    // The save caption tells a stored enquiry from a new one: "Save Changes" for the first, "Save
    // Enquiry" for the second and also when there is no current enquiry.
    QTest::newRow("edit-new") << VQ3EditMode::Edit << fresh
                              << u"Cancel &Edit add save &Save Enquiry default-save editable "
                                 "skip-vrm"_s;
    QTest::newRow("edit-none") << VQ3EditMode::Edit << none
                               << u"Cancel &Edit add save &Save Enquiry default-save editable "
                                  "skip-vrm"_s;
    QTest::newRow("add") << VQ3EditMode::Add << fresh
                         << u"Cancel &Add add save &Save Enquiry default-save editable skip-vrm"_s;
    QTest::newRow("view-no-enquirers") << VQ3EditMode::View << noEnquirers
                                       << u"&Add New Enquiry edit-shown (caption kept) "
                                          "default-add print list"_s;
    // The facts describe a stored enquiry with errors, yet the row expects "Save Enquiry" and no
    // clear-errors: in add mode both follow the mode and not the current enquiry.
    QTest::newRow("add-no-enquirers")
        << VQ3EditMode::Add << noEnquirers
        << u"Cancel &Add save &Save Enquiry default-save editable skip-vrm"_s;
}

void tst_VQ3ScreenRules::editModeStates()
{
    QFETCH(VQ3EditMode, mode);
    QFETCH(VQ3EditFacts, facts);
    QFETCH(QString, states);
    QCOMPARE(StatesText(EditModeStates(mode, facts)), states);
}

// Waiting to be sent and awaiting response both leave out enquiries with errors, so they expect 0
// and not -1. The option for all enquiries sets no condition.
void tst_VQ3ScreenRules::searchOptions_data()
{
    QTest::addColumn<VQ3SearchOption>("option");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<int>("withErrors"); // -1: either
    QTest::addColumn<bool>("awaitingResponse");
    QTest::newRow("all") << VQ3SearchOption::AllEnquiries << u"All Enquiries"_s << false << -1
                         << false;
    QTest::newRow("waiting") << VQ3SearchOption::WaitingToBeSent
                             << u"Enquiries waiting to be sent"_s << true << 0 << false;
    QTest::newRow("errors") << VQ3SearchOption::WithErrors << u"Enquiries with errors"_s << false
                            << 1 << false;
    QTest::newRow("awaiting") << VQ3SearchOption::AwaitingResponse
                              << u"Enquiries awaiting response"_s << false << 0 << true;
}

void tst_VQ3ScreenRules::searchOptions()
{
    QFETCH(VQ3SearchOption, option);
    QFETCH(QString, caption);
    QFETCH(bool, waiting);
    QFETCH(int, withErrors);
    QFETCH(bool, awaitingResponse);
    const VQ3SearchFilter filter = SearchFilter(option);
    QCOMPARE(SearchOptionCaption(option), caption);
    QCOMPARE(filter.waitingToBeSent, waiting);
    // withErrors has three states; an unset one becomes -1 and a set one 0 or 1, so that one int
    // column can hold them all.
    QCOMPARE(filter.withErrors ? int(*filter.withErrors) : -1, withErrors);
    QCOMPARE(filter.waitingResponse, awaitingResponse);
}

void tst_VQ3ScreenRules::headingsAndSortSequence()
{
    // Joins both headings, so each check also shows that the column not sorted by carries no mark.
    const auto headings = [](SortOrder order) {
        const VQ3GridHeadings h = GridHeadings(order);
        return h.vrm + u" | "_s + h.dateOfEvent;
    };
    QCOMPARE(headings(SortOrder::DateOfEventThenVrm), u"VRM | Date of Event"_s);
    QCOMPARE(headings(SortOrder::VrmAscending), u"VRM (A..Z) | Date of Event"_s);
    QCOMPARE(headings(SortOrder::VrmDescending), u"VRM (Z..A) | Date of Event"_s);
    QCOMPARE(headings(SortOrder::DateOfEventAscending), u"VRM | Date of Event (A..Z)"_s);
    QCOMPARE(headings(SortOrder::DateOfEventDescending), u"VRM | Date of Event (Z..A)"_s);

    // Each column starts descending and turns at each of its own sorts.
    VQ3SortDirections directions;
    QCOMPARE(directions.NextVrmSort(), SortOrder::VrmDescending);
    QCOMPARE(directions.NextVrmSort(), SortOrder::VrmAscending);
    QCOMPARE(directions.NextDateOfEventSort(), SortOrder::DateOfEventDescending);
    // A date sort lies between the second and third VRM sorts. With one direction shared by both
    // columns, this call would give VrmAscending.
    QCOMPARE(directions.NextVrmSort(), SortOrder::VrmDescending);
    QCOMPARE(directions.NextDateOfEventSort(), SortOrder::DateOfEventAscending);
}

void tst_VQ3ScreenRules::normaliseDateText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalised");
    // Today is passed in by the test as 20 May 2016, so this row does not depend on the clock.
    QTest::newRow("empty-is-today") << QString() << u"20/05/2016"_s;
    QTest::newRow("slash-form") << u"3/4/2016"_s << u"03/04/2016"_s;
    // Years are brought into the window from 1950 to 2049 by their last two digits: 49 becomes
    // 2049 and 50 becomes 1950. The four-digit rows below show that a full year is moved as well,
    // so 1949 turns into 2049 and 2050 into 1950, while 2016 stays.
    QTest::newRow("two-digit-49") << u"1/2/49"_s << u"01/02/2049"_s;
    QTest::newRow("two-digit-50") << u"1/2/50"_s << u"01/02/1950"_s;
    QTest::newRow("four-digit-1949") << u"1/2/1949"_s << u"01/02/2049"_s;
    QTest::newRow("four-digit-2050") << u"1/2/2050"_s << u"01/02/1950"_s;
    QTest::newRow("four-digit-2016") << u"29/02/2016"_s << u"29/02/2016"_s;
    // Without slashes the length decides the order of the parts: six digits are read as day,
    // month, year, eight as year, month, day.
    QTest::newRow("digits-free-form") << u"010216"_s << u"01/02/2016"_s;
    QTest::newRow("eight-digits-free-form") << u"20160315"_s << u"15/03/2016"_s;
    // Text that yields no date comes back as typed; unlike empty text, it is not replaced by
    // today.
    QTest::newRow("no-date-stays") << u"99/99"_s << u"99/99"_s;
    QTest::newRow("slashes-only-stay") << u"//"_s << u"//"_s;
}

void tst_VQ3ScreenRules::normaliseDateText()
{
    QFETCH(QString, typed);
    QFETCH(QString, normalised);
    QCOMPARE(NormaliseDateText(typed, QDate(2016, 5, 20)), normalised);
}

void tst_VQ3ScreenRules::fieldInError_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<VQ3EntryField>("field");
    QTest::newRow("vrm") << u"VRM"_s << VQ3EntryField::VRM;
    QTest::newRow("reference") << u"EnquiryReference"_s << VQ3EntryField::Reference;
    // A second name that leads to Reference, so the mapping is not one to one.
    QTest::newRow("exact-duplicate") << u"ExactDuplicateEnquiry"_s << VQ3EntryField::Reference;
    QTest::newRow("date-of-event") << u"DateOfEvent"_s << VQ3EntryField::DateOfEvent;
    QTest::newRow("date-of-enquiry") << u"DateOfEnquiry"_s << VQ3EntryField::DateOfEnquiry;
    QTest::newRow("enquirer") << u"EnquirerId"_s << VQ3EntryField::Enquirer;
    QTest::newRow("reason") << u"EnquiryCode"_s << VQ3EntryField::Reason;
    QTest::newRow("when-entered") << u"WhenEntered"_s << VQ3EntryField::WhenEntered;
    // A name without an entry field gives None, the same result as an empty name.
    QTest::newRow("other") << u"IntermediaryId"_s << VQ3EntryField::None;
    QTest::newRow("none") << QString() << VQ3EntryField::None;
}

void tst_VQ3ScreenRules::fieldInError()
{
    QFETCH(QString, name);
    QFETCH(VQ3EntryField, field);
    QCOMPARE(FieldInError(name), field);
}

// The expected report is one text: w for a warning or i for information, then the prompt, a bar
// and the detail. An empty detail still leaves the bar and a blank at the end.
void tst_VQ3ScreenRules::importReport_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("fatal");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<int>("imported");
    QTest::addColumn<QString>("archivedTo");
    QTest::addColumn<QStringList>("fileWarnings");
    QTest::addColumn<QString>("report");
    // Cancelling outranks the rest: this row also has a fatal error and both counts, and none of
    // them shows.
    QTest::newRow("cancelled-first") << true << u"disk full"_s << 2 << 3 << QString()
                                     << QStringList() << u"i Import Cancelled | "_s;
    // A fatal error outranks the counts, so the 2 warnings and 3 imported enquiries are not
    // mentioned.
    QTest::newRow("fatal") << false << u"disk full"_s << 2 << 3 << QString() << QStringList()
                           << u"w Error reported while importing Enquiries | disk full"_s;
    // Warnings turn the box into a warning, and the word "successfully" drops out of the prompt.
    QTest::newRow("warnings")
        << false << QString() << 2 << 3 << QString() << QStringList()
        << u"w 3 Enquiries imported | 2 Enquiries were imported but have errors"_s;
    QTest::newRow("none") << false << QString() << 0 << 0 << QString() << QStringList()
                          << u"i No Enquiries were imported | "_s;
    QTest::newRow("imported") << false << QString() << 0 << 12 << QString() << QStringList()
                              << u"i 12 Enquiries imported successfully | "_s;
    // The file imported is moved out of the import folder, and the summary
    // says where to.
    QTest::newRow("warnings-archived")
        << false << QString() << 2 << 3 << u"/in/Archive/VQ3A.IMP"_s << QStringList()
        << u"w 3 Enquiries imported | 2 Enquiries were imported but have errors\r\nThe file "
           "has been moved to /in/Archive/VQ3A.IMP"_s;
    QTest::newRow("none-archived")
        << false << QString() << 0 << 0 << u"/in/Archive/VQ3A.IMP"_s << QStringList()
        << u"i No Enquiries were imported | The file has been moved to /in/Archive/VQ3A.IMP"_s;
    QTest::newRow("imported-archived")
        << false << QString() << 0 << 12 << u"/in/Archive/VQ3A.IMP"_s << QStringList()
        << u"i 12 Enquiries imported successfully | The file has been moved to "
           "/in/Archive/VQ3A.IMP"_s;
    // A file that stays in its folder (still being written, or changed
    // while it was read), or one of whose lines was stored before it was
    // complete: the box warns and says so.
    const QString grew = u"/in/VQ3A.IMP grew while it was imported: …"_s;
    // A file warning alone is enough for a warning box, even with no enquiry in error.
    QTest::newRow("imported-file-stays")
        << false << QString() << 0 << 3 << QString() << QStringList{grew}
        << u"w 3 Enquiries imported | "_s + grew;
    QTest::newRow("warnings-file-stays")
        << false << QString() << 2 << 3 << QString() << QStringList{grew}
        << u"w 3 Enquiries imported | 2 Enquiries were imported but have errors\r\n"_s + grew;
    QTest::newRow("nothing-kept-file-stays")
        << false << QString() << 0 << 0 << QString()
        << QStringList{u"/in/VQ3A.IMP changed while it was imported: …"_s}
        << u"w No Enquiries were imported | /in/VQ3A.IMP changed while it was imported: …"_s;
    // The detail lines have a fixed order, joined by CR LF: the count of enquiries with errors,
    // where the file went, then the file warnings. This row has the last two.
    QTest::newRow("line-completed-archived")
        << false << QString() << 0 << 12 << u"/in/Archive/VQ3A.IMP"_s
        << QStringList{u"Line 3 of /in/VQ3A.IMP was imported before it was complete, …"_s}
        << u"w 12 Enquiries imported | The file has been moved to /in/Archive/VQ3A.IMP\r\nLine "
           "3 of /in/VQ3A.IMP was imported before it was complete, …"_s;
}

void tst_VQ3ScreenRules::importReport()
{
    QFETCH(bool, cancelled);
    QFETCH(QString, fatal);
    QFETCH(int, warnings);
    QFETCH(int, imported);
    QFETCH(QString, archivedTo);
    QFETCH(QStringList, fileWarnings);
    QFETCH(QString, report);
    TransmissionResults results;
    results.SetUserCancelled(cancelled);
    // An empty column stands for no fatal error, so nothing is appended for it; the rows without
    // one then reach the rules for warnings and counts.
    if (!fatal.isEmpty())
        results.AppendFatalVQ3ImportErrorMessage(fatal);
    results.AddVQ3ImportWarnings(warnings);
    results.AddVQ3sImported(imported);
    const VQ3ImportReport shown = ImportReport(results, archivedTo, fileWarnings);
    QCOMPARE((shown.kind == VQ3ReportKind::Warning ? u"w "_s : u"i "_s) + shown.prompt + u" | "_s
                 + shown.detail,
             report);
}

void tst_VQ3ScreenRules::markerAndPattern()
{
    // The name is year, month, day, hour, minute and second in two digits each. The second date
    // checks the leading zeros: 2009 gives 09 and midnight gives 000000.
    QCOMPARE(MarkerFileName(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))), u"260305140709.$$$"_s);
    QCOMPARE(MarkerFileName(QDateTime(QDate(2009, 12, 31), QTime(0, 0, 0))), u"091231000000.$$$"_s);
    QCOMPARE(ImportFilePattern(u"IMP"_s), u"*.IMP"_s);
    // The codes are compared as one text, so their order counts too: OX507 stands last, after
    // OX509.
    QCOMPARE(ClientValidationErrorCodes(),
             u"OX500,OX501,OX502,OX503,OX504,OX505,OX506,OX508,OX509,OX507"_s);
}

QUARN_TEST_GUILESS_MAIN(tst_VQ3ScreenRules)
#include "tst_VQ3ScreenRules.moc"

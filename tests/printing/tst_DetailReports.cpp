/*
 * Prints vehicle responses and debit statements to PDF and checks what the pages say and where the
 * words stand. A printing test creates a ReportFixture first, builds records with FullResponse or
 * FullStatement, changes the fields it is about, hands the list to a PrinterOfData and opens the
 * file the fixture names as a PdfDocument. SectionLines reduces a page to the text below one
 * heading, while ComparePosition checks places in millimetres. The later tests cancel, abort or
 * block the printing and check which files are left and how far each got. commentLines is the one
 * test that calls a function of the printing code directly, without a page.
 */
#include "ProgramDatabase.h"
#include "ReportFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TestRows.h"
#include "foundation/ApplicationSettings.h"
#include "printing/DetailReports.h"
#include "printing/PrinterOfData.h"
#include "records/DebitStatements.h"
#include "records/OxaMessageError.h"
#include "records/OxaMessageErrors.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7Responses.h"

#include <QtTest>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// In millimetres, to either side: a word expected at 10 passes anywhere from 9.5 to 10.5.
constexpr double Tolerance = 0.5;
// Portrait A4: the body starts below the header, each section heading 4
// below the box before it.
const double FirstHeadingTop = 10 + 7 + LineHeightMm(14) + LineHeightMm(10) + 4;
// Top of the first row in the first box: the heading's own line and 2 mm of space. It builds on
// FirstHeadingTop, so a change to the header moves both expected places together.
const double FirstSectionTop = FirstHeadingTop + LineHeightMm(14) + 2;

// True for empty text as well, because all_of holds for an empty range. A word that mixes a bar
// with letters, such as "|VRM", is not made of box characters and would be kept with its bar.
bool IsBoxCharacters(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'|' || c == u'_'; });
}

// The printed lines without the characters boxes are drawn with.
QStringList ContentLines(const PdfDocument &pdf, int page = 1)
{
    QStringList lines;
    // Words are joined by a single blank whatever gap they have in print. A row of a two-column
    // box therefore reads as one line, left column first, and the width of a gap can only be
    // checked through word positions.
    for (const PdfLine &line : pdf.LinesOfPage(page)) {
        QStringList words;
        for (const PdfWord &word : line.words)
            if (!IsBoxCharacters(word.text))
                words.append(word.text);
        // A line holding nothing but box edges leaves no words and is dropped, so a box without
        // text adds no lines at all.
        if (!words.isEmpty())
            lines.append(words.join(u' '));
    }
    return lines;
}

// The content lines after the heading, up to the next of the headings.
QStringList SectionLines(const PdfDocument &pdf, const QString &heading)
{
    // The texts that close a section, among them the start of the footer, which closes the last
    // one. A heading added to the printed pages has to be added here too, or it and its lines
    // would count as part of the section before it.
    static const QStringList headings{u"Enquiry Details"_s,
                                      u"TORV Notices"_s,
                                      u"Vehicle Details"_s,
                                      u"Vehicle Dates"_s,
                                      u"Keeper Details"_s,
                                      u"Comments"_s,
                                      u"Statement"_s,
                                      u"Period"_s,
                                      u"Enquiries and Charges"_s,
                                      u"Account Details"_s,
                                      u"This page was printed"_s};
    const QStringList lines = ContentLines(pdf);
    // The start needs a content line equal to the heading, on the first page only, as ContentLines
    // is called with its default page.
    const qsizetype start = lines.indexOf(heading);
    // The marker tells a missing heading from a heading with nothing below it, which gives an
    // empty list. torvNotices expects both results.
    if (start < 0)
        return {u"<no heading>"_s};
    QStringList section;
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        // A prefix is enough here because the footer line goes on after these words. Test data
        // must not begin a line with one of the headings, or the section would end early. If none
        // follows, as on a page without its footer, the section runs to the last line.
        if (std::any_of(headings.begin(), headings.end(), [&](const QString &h) {
                return lines[i].startsWith(h);
            }))
            break;
        section.append(lines[i]);
    }
    return section;
}

// A response with values in all four boxes below the enquiry and a two-line comment, but no TORV
// error code, so that no TORV Notices section is printed unless a test sets one. Tests overwrite
// single fields; responsePage compares these very values, so a change here has to be repeated
// there.
std::shared_ptr<VQ7> FullResponse(const QString &vrm = u"AB12CDE"_s)
{
    auto r = std::make_shared<VQ7>();
    r->SetVRM(vrm);
    r->SetDateOfEvent(QDate(2016, 6, 1));
    r->SetEnquiryReference(u"REF-1"_s);
    // Too long for the left column, so that the print has to wrap it: responsePage expects the
    // break after "Enforcement".
    r->SetEnquirerName(u"Acme Parking Enforcement Services International Limited"_s);
    r->SetEnquiryCodeDesc(u"Parking contravention"_s);
    r->SetDateOfResponse(QDate(2016, 6, 13));
    r->SetWhenPrepared(QDate(2016, 6, 13));
    r->SetWhenReceived(QDateTime(QDate(2016, 6, 14), QTime(9, 5)));
    r->SetMake(u"FORD"_s);
    r->SetModel(u"FOCUS"_s);
    r->SetColour(u"BLUE"_s);
    r->SetEngineCapacity(u"1600"_s);
    r->SetVIN(u"WF0AXXGCDA1234567"_s);
    r->SetSeatingCapacity(u"5"_s);
    r->SetTaxationCategory(u"PLG"_s);
    r->SetDateFirstRegistered(QDate(2010, 3, 1));
    r->SetDateofScrap(QDate(2015, 12, 24));
    // The title is stored as a code and printed as words: 1 comes out as "Mr." in responsePage.
    r->SetKeeperTitleCode(u"1"_s);
    r->SetKeeperName1(u"SMITH"_s);
    r->SetKeeperName2(u"JOHN"_s);
    r->SetKeeperAddress1(u"1 HIGH STREET"_s);
    r->SetKeeperPostTown(u"SWANSEA"_s);
    r->SetKeeperPostCode(u"SA1 1AA"_s);
    r->SetNumberOfKeepers(2);
    r->SetDateLastKeeperChange(QDate(2014, 2, 3));
    r->SetComment(u"First line\r\nSecond line"_s);
    return r;
}

// A statement whose period is the whole of May 2016. The reference can be chosen so that a test
// with several statements can tell their pages apart.
std::shared_ptr<DebitStatement> FullStatement(const QString &reference = u"DEB0001"_s)
{
    auto s = std::make_shared<DebitStatement>();
    s->SetDEBSTAReference(reference);
    s->SetEnquirerName(u"Acme"_s);
    s->SetEnquirerId(u"E1"_s);
    s->SetWhenPrepared(QDateTime(QDate(2016, 6, 13), QTime(0, 0)));
    s->SetWhenReceived(QDateTime(QDate(2016, 6, 14), QTime(9, 5)));
    s->SetIssueDate(QDate(2016, 6, 10));
    s->SetTransactionDate(QDate(2016, 6, 20));
    s->SetChargePeriodStart(QDate(2016, 5, 1));
    s->SetChargePeriodEnd(QDate(2016, 5, 31));
    s->SetNumberOfCharges(5);
    // Amounts are whole numbers of which 10,000 make one pound: 5,000 prints as £0.50. The five
    // charges at that rate give the total of 25,000, printed as £2.50, and the debit of 30,000
    // prints as £3.00.
    s->SetRateOfCharge(5'000);
    s->SetTotalAmountOfCharge(25'000);
    s->SetTotalAmountOfDebit(30'000);
    s->SetTPBankAccountNumber(u"12345678"_s);
    s->SetTPBankAccountName(u"ACME LTD"_s);
    s->SetTPBankSortCode(u"11-22-33"_s);
    s->SetTORVBankAccountNumber(u"87654321"_s);
    s->SetTORVBankAccountName(u"TORV"_s);
    s->SetTORVBankSortCode(u"99-88-77"_s);
    return s;
}

// QFAIL returns from this helper, not from the test that called it. The failure is recorded and
// the test goes on, so several wrong positions can be reported in one run; code after a call must
// not rely on the position being right.
void ComparePosition(double actual, double expected, const char *what)
{
    if (std::abs(actual - expected) > Tolerance)
        QFAIL(qPrintable(u"%1 at %2 mm, expected %3 mm"_s.arg(QLatin1StringView(what))
                             .arg(actual, 0, 'f', 2)
                             .arg(expected, 0, 'f', 2)));
}

// Gives the last word of the footer line, or an empty string when the page has no such footer.
// Comparing it with the version checks two things at once: the footer was printed, and nothing
// such as a page number follows the version.
QString FooterEnd(const PdfDocument &pdf, const QString &title)
{
    const PdfLine line = pdf.FindLine(title + u" printed at"_s);
    return line.words.isEmpty() ? QString() : line.words.last().text;
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared here. A slot ending in _data is
// not a test itself: it fills the table for the slot of the same name, which then runs once for
// each row, so the two names have to change together.
class tst_DetailReports : public QObject
{
    Q_OBJECT

private slots:
    void responsePage();
    void torvNotices_data();
    void torvNotices();
    void keeperDetails_data();
    void keeperDetails();
    void commentLines_data();
    void commentLines();
    void statementPage();
    void statementWithoutPeriod();
    void cancelDuringSecondStatement();
    void cancelDuringResponseKeepsItsFooter();
    void abortEndsOnlyItsOwnPage();
    void fileThatCannotBeWrittenIsNamedOnce();
};

// Checks one full response from top to bottom: first the grid of the page in millimetres, then the
// text of each section. The positions cover the columns of the first box: labels at 10 and 100 mm,
// values at 50 and 150 mm.
void tst_DetailReports::responsePage()
{
    ReportFixture fixture;
    VQ7Responses list;
    list.Add(FullResponse());
    PrinterOfData printer;
    printer.SetPartyName(u"Zenith Recovery"_s);
    printer.PrintVehicleResponses(list);

    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(pdf.PageCount(), 1);
    ComparePosition(pdf.PageSize(1).width(), 210, "portrait width");
    const PdfLine heading = pdf.FindLine(u"Enquiry Details"_s);
    ComparePosition(heading.top, FirstHeadingTop, "first heading");
    ComparePosition(heading.Left(), 10, "heading left");
    ComparePosition(pdf.FindWord(u"VRM"_s).top, FirstSectionTop, "first row");
    ComparePosition(pdf.FindWord(u"VRM"_s).left, 10, "left label");
    ComparePosition(pdf.FindWord(u"AB12CDE"_s).left, 50, "left value");
    // The search text includes the bar of the box, since PdfDocument still holds the box
    // characters that ContentLines leaves out. The word "Date" is then looked for in this row
    // alone, because other rows carry it too.
    const PdfLine firstRow = pdf.FindLine(u"| VRM"_s);
    const auto rightLabel = std::find_if(firstRow.words.begin(),
                                         firstRow.words.end(),
                                         [](const PdfWord &w) { return w.text == u"Date"_s; });
    // Has to come before the next lines, which would otherwise read through the end iterator.
    QVERIFY(rightLabel != firstRow.words.end());
    ComparePosition(rightLabel->left, 100, "right label");
    ComparePosition(rightLabel->top, FirstSectionTop, "right column top");
    ComparePosition(pdf.FindWord(u"13/06/2016"_s).left, 150, "right value");
    // The line between the two columns of the first box.
    bool divider = false;
    for (const PdfWord &word : pdf.Words())
        divider = divider || (word.text == u"|"_s && std::abs(word.left - 98) < 0.5);
    QVERIFY(divider);

    // Left and right column read as one line. The right column has three rows only, so the later
    // lines hold the left column alone, and the wrapped enquirer takes two of them.
    QCOMPARE(SectionLines(pdf, u"Enquiry Details"_s),
             (QStringList{u"VRM AB12CDE Date of Response 13/06/2016"_s,
                          u"Date of Event 01/06/2016 When Prepared 13/06/2016"_s,
                          u"Enquiry Reference REF-1 When Received 14/06/2016 09:05"_s,
                          u"Enquirer Acme Parking Enforcement"_s,
                          u"Services International Limited"_s,
                          u"Reason Parking contravention"_s}));
    // The enquirer prints whole, wrapped before the line between the columns.
    const PdfLine enquirer = pdf.FindLine(u"Enquirer"_s);
    // The column line stands at 98 mm, 2 mm before the right-hand labels. The wrapped rest starts
    // at 50 mm, under the value and not under the label.
    QVERIFY(enquirer.Right() < 98);
    ComparePosition(pdf.FindLine(u"Services International"_s).Left(), 50, "wrapped enquirer");
    QCOMPARE(SectionLines(pdf, u"Vehicle Details"_s),
             (QStringList{u"Vehicle Make FORD Seating Capacity 5"_s,
                          u"Vehicle Model FOCUS Taxation Category PLG"_s,
                          u"Vehicle Colour BLUE"_s,
                          u"Engine Capacity 1600"_s,
                          u"VIN WF0AXXGCDA1234567"_s}));
    // A date that is not set keeps its label and prints no value. That is why "License Expiry
    // Date" runs straight into "Date of Scrapping", the label of the right column.
    QCOMPARE(SectionLines(pdf, u"Vehicle Dates"_s),
             (QStringList{u"First Registered 01/03/2010 Date of Export"_s,
                          u"License Expiry Date Date of Scrapping 24/12/2015"_s,
                          u"Date of Theft"_s,
                          u"Date of Recovery"_s}));
    QCOMPARE(SectionLines(pdf, u"Keeper Details"_s),
             (QStringList{u"Title Mr."_s,
                          u"Name SMITH, JOHN"_s,
                          u"Address 1 HIGH STREET"_s,
                          u"Town SWANSEA"_s,
                          u"Post code SA1 1AA"_s,
                          u"Previous Keepers 2"_s,
                          u"Last Keeper Changed 03/02/2014"_s}));
    QCOMPARE(SectionLines(pdf, u"Comments"_s), (QStringList{u"First line"_s, u"Second line"_s}));
    ComparePosition(pdf.FindWord(u"First"_s).left, 10, "comment");
    // No page number on the pages of one record.
    QCOMPARE(FooterEnd(pdf, u"QUARN Vehicle Response"_s), u"v1.27"_s);
    ReportFixture::KeepPicture(fixture.PdfPath(), u"response-page"_s);
}

// Without a code the section is left out with its heading. B and K print a fixed text, while X
// prints the descriptions of the errors stored with the response, one to a line. X without errors
// still prints the heading, so its expected list is empty and not the marker.
void tst_DetailReports::torvNotices_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("lines");
    AddRow("no code: no section", QString(), QStringList{}, QStringList{u"<no heading>"_s});
    AddRow("a code", u"B"_s, QStringList{}, QStringList{u"Scrapped"_s});
    AddRow("hardcopy", u"K"_s, QStringList{}, QStringList{u"Hardcopy response to follow"_s});
    AddRow("stored errors",
           u"X"_s,
           QStringList{u"Keeper withheld"_s, u"Record under review"_s},
           QStringList{u"Keeper withheld"_s, u"Record under review"_s});
    AddRow("X without errors: an empty box", u"X"_s, QStringList{}, QStringList{});
}

void tst_DetailReports::torvNotices()
{
    QFETCH(QString, code);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, lines);
    ReportFixture fixture;
    auto response = FullResponse();
    response->SetTORVERRCode(code);
    for (const QString &text : errors) {
        auto error = std::make_shared<OxaMessageError>();
        error->SetDescription(text);
        response->GetErrors().Add(error);
    }
    VQ7Responses list;
    list.Add(response);
    PrinterOfData printer;
    printer.PrintVehicleResponses(list);
    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(SectionLines(pdf, u"TORV Notices"_s), lines);
    // A position can be checked only where a notice is printed. Its first word is enough to find
    // it: "Scrapped", "Hardcopy", "Keeper" or the like, which must start at the left margin.
    if (!lines.isEmpty() && lines.first() != u"<no heading>"_s)
        ComparePosition(pdf.FindWord(lines.first().section(u' ', 0, 0)).left, 10, "notice");
}

// The rows show which name wins: a company hides the other name and the person, and another name
// stands in place of title and name. For a person, a title given as text goes before the code,
// "OTHER" prints an empty title even with code 1, and a code without a known title prints as it
// is. Unused places at the end of the expected lines are empty strings.
void tst_DetailReports::keeperDetails_data()
{
    QTest::addColumn<QStringList>("fields"); // company, other, title, code, name 1, name 2
    QTest::addColumn<QStringList>("lines");  // the first three lines of the section
    AddRow("company before other name",
           QStringList{u"ACME LTD"_s, u"TRADING"_s, u"Mr"_s, u"1"_s, u"SMITH"_s, QString()},
           QStringList{u"Company ACME LTD"_s, u"Address 1 HIGH STREET"_s, QString()});
    AddRow("other name",
           QStringList{QString(), u"TRADING AS"_s, QString(), QString(), QString(), QString()},
           QStringList{u"Other name TRADING AS"_s, u"Address 1 HIGH STREET"_s, QString()});
    AddRow("title other is empty",
           QStringList{QString(), QString(), u"OTHER"_s, u"1"_s, u"SMITH"_s, QString()},
           QStringList{u"Title"_s, u"Name SMITH"_s, u"Address 1 HIGH STREET"_s});
    AddRow("a title as given",
           QStringList{QString(), QString(), u"Dr"_s, u"1"_s, u"SMITH"_s, QString()},
           QStringList{u"Title Dr"_s, u"Name SMITH"_s, u"Address 1 HIGH STREET"_s});
    AddRow("unknown code as it is",
           QStringList{QString(), QString(), QString(), u"0"_s, u"SMITH"_s, QString()},
           QStringList{u"Title 0"_s, u"Name SMITH"_s, u"Address 1 HIGH STREET"_s});
    AddRow("code 7",
           QStringList{QString(), QString(), QString(), u"7"_s, u"SMITH"_s, QString()},
           QStringList{u"Title Pseudo name"_s, u"Name SMITH"_s, u"Address 1 HIGH STREET"_s});
    AddRow("second name alone, without a comma",
           QStringList{QString(), QString(), QString(), u"2"_s, QString(), u"JANE"_s},
           QStringList{u"Title Mrs."_s, u"Name JANE"_s, u"Address 1 HIGH STREET"_s});
    // Code 1 alone does not make a keeper. With no name of any kind the rows keep their labels,
    // but title, name and address stay empty although FullResponse has filled the address.
    AddRow("no keeper: no title and empty address rows",
           QStringList{QString(), QString(), QString(), u"1"_s, QString(), QString()},
           QStringList{u"Title"_s, u"Name"_s, u"Address"_s});
}

void tst_DetailReports::keeperDetails()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, lines);
    ReportFixture fixture;
    auto response = FullResponse();
    // All six fields are set, empty ones included. Otherwise SMITH, JOHN and code 1 from
    // FullResponse would stay in rows that mean to have no such value.
    response->SetCompanyName(fields[0]);
    response->SetOtherName(fields[1]);
    response->SetTitle(fields[2]);
    response->SetKeeperTitleCode(fields[3]);
    response->SetKeeperName1(fields[4]);
    response->SetKeeperName2(fields[5]);
    VQ7Responses list;
    list.Add(response);
    PrinterOfData printer;
    printer.PrintVehicleResponses(list);
    const QStringList section = SectionLines(PdfDocument(fixture.PdfPath()), u"Keeper Details"_s);
    QStringList expected = lines;
    // Drops the fillers, so a row with two real lines compares the first two lines of the section
    // and the others compare three.
    expected.removeAll(QString());
    QCOMPARE(section.mid(0, expected.size()), expected);
    // Holds for the row without a keeper alone. There the town must be missing as well, which the
    // three compared lines would not show.
    if (lines.last() == u"Address"_s)
        QVERIFY(!section.join(u' ').contains(u"SWANSEA"_s));
}

void tst_DetailReports::commentLines_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QStringList>("lines");
    const QString longText = QString(250, u'a');
    AddRow("empty: one empty line", QString(), QStringList{QString()});
    AddRow("line breaks", u"One\r\nTwo"_s, QStringList{u"One"_s, u"Two"_s});
    AddRow("ending with a line break", u"One\r\n"_s, QStringList{u"One"_s, QString()});
    AddRow("carriage return alone ends a line", u"One\rTwo"_s, QStringList{u"One"_s, u"Two"_s});
    AddRow("control characters dropped", u"A\tB\u0001C\nD"_s, QStringList{u"ABCD"_s});
    // A line holds 101 characters at most: 101 + 101 + 48 = 250. Long text is cut at that length
    // even without a blank to break at.
    AddRow("250 characters",
           longText,
           QStringList{QString(101, u'a'), QString(101, u'a'), QString(48, u'a')});
    AddRow("seven lines: five print",
           u"1\r2\r3\r4\r5\r6\r7"_s,
           QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s});
}

void tst_DetailReports::commentLines()
{
    QFETCH(QString, comment);
    QFETCH(QStringList, lines);
    QCOMPARE(CommentLines(comment), lines);
}

// Prints one statement against a database with enquiries and responses in and around its period,
// since the last three rows of the charges section are counted from stored records and not read
// from the statement.
void tst_DetailReports::statementPage()
{
    ReportFixture fixture;
    ProgramDatabase database(u"operator"_s);
    // Sent in May: two of E1, one of another enquirer; not counted: a test
    // enquiry, one sent on 1 June, one never sent.
    const auto sent = [](const QString &enquirer, const QVariant &when, bool test) {
        auto enquiry = MakeEnquiry(enquirer, u"Parking"_s, u"S"_s + enquirer);
        enquiry->SetDataSource(CurrentDatabase);
        enquiry->SetWhenSent(when);
        enquiry->SetIsTest(test);
        enquiry->Apply();
    };
    // The first two stand on the edges of the period: the first second of 1 May and the last of 31
    // May both count. With the one from Bridge that makes 3, so the count is not limited to the
    // enquirer of the statement.
    sent(u"Acme"_s, QDateTime(QDate(2016, 5, 1), QTime(0, 0)), false);
    sent(u"Acme"_s, QDateTime(QDate(2016, 5, 31), QTime(23, 59, 59)), false);
    sent(u"Bridge"_s, QDateTime(QDate(2016, 5, 15), QTime(12, 0)), false);
    sent(u"Acme"_s, QDateTime(QDate(2016, 5, 15), QTime(12, 0)), true);
    sent(u"Acme"_s, QDateTime(QDate(2016, 6, 1), QTime(0, 0)), false);
    sent(u"Acme"_s, QVariant(), false);
    // Two days inside May, the last day included, and one just before it, so 2 responses count.
    for (const QDate &day : {QDate(2016, 5, 2), QDate(2016, 5, 31), QDate(2016, 4, 30)}) {
        auto response = std::make_shared<VQ7>();
        response->SetDataSource(CurrentDatabase);
        response->SetVRM(u"R"_s);
        response->SetDateOfResponse(day);
        response->SetWhenReceived(QDateTime(day, QTime(9, 0)));
        response->Apply();
    }
    DebitStatements list;
    list.Add(FullStatement());
    PrinterOfData printer;
    printer.PrintDebitStatements(list);

    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(SectionLines(pdf, u"Statement"_s),
             (QStringList{u"When Prepared 13/06/2016"_s,
                          u"When Received 14/06/2016 09:05"_s,
                          u"Reference DEB0001"_s,
                          u"Enquirier Acme"_s}));
    // The text comparison above cannot see a double blank, so the gap is measured. At 10 points a
    // blank is 10 * 25.4 / 72 * 569 / 2048 = 0.98 mm wide, and two make 1.96 mm.
    ComparePosition(pdf.FindWord(u"09:05"_s).left,
                    pdf.FindWord(u"14/06/2016"_s).right + 2 * 10 * 25.4 / 72 * 569 / 2048,
                    "two blanks before the hour");
    QCOMPARE(SectionLines(pdf, u"Period"_s),
             (QStringList{u"Issue Date 10/06/2016"_s,
                          u"Transaction Date 20/06/2016"_s,
                          u"Start of Charge Period 01/05/2016"_s,
                          u"End of Charge Period 31/05/2016"_s}));
    // The difference is the number of charges less the enquiries sent: 5 - 3 = 2. The responses
    // play no part in it.
    QCOMPARE(SectionLines(pdf, u"Enquiries and Charges"_s),
             (QStringList{u"Number of enquiries 5"_s,
                          u"Charge per enquiry £0.50"_s,
                          u"Total Charge £2.50"_s,
                          u"Amount of Debit £3.00"_s,
                          u"Number of enquiries sent in this period 3"_s,
                          u"Number of responses received in this period 2"_s,
                          u"Difference between enquiries and charges 2"_s}));
    QCOMPARE(SectionLines(pdf, u"Account Details"_s),
             (QStringList{u"Your Bank Account Number 12345678"_s,
                          u"Your Bank Account Name ACME LTD"_s,
                          u"Your Bank Sort Code 11-22-33"_s,
                          u"TORV Bank Account Number 87654321"_s,
                          u"TORV Bank Account Name TORV"_s,
                          u"TORV Bank Sort Code 99-88-77"_s}));
    ComparePosition(pdf.FindWord(u"DEB0001"_s).left, 110, "value column");
    ComparePosition(pdf.FindLine(u"Reference"_s).Left(), 10, "label column");
    // An empty line between the charge and the debit.
    ComparePosition(pdf.FindLine(u"Amount of Debit"_s).top - pdf.FindLine(u"Total Charge"_s).top,
                    2 * LineHeightMm(10),
                    "empty line");
    // The boxes reach 2 mm past the right margin.
    double right = 0;
    for (const PdfWord &word : pdf.Words())
        if (word.text == u"|"_s)
            right = std::max(right, word.left);
    ComparePosition(right, 202, "box edge");
    QCOMPARE(FooterEnd(pdf, u"QUARN Debit Statement"_s), u"v1.27"_s);
    ReportFixture::KeepPicture(fixture.PdfPath(), u"statement-page"_s);
}

// With an end date that is not set, the statement still prints and both counts are 0, so the
// difference is the full number of charges, 5 - 0 = 5.
void tst_DetailReports::statementWithoutPeriod()
{
    ReportFixture fixture;
    ProgramDatabase database;
    auto statement = FullStatement();
    statement->SetChargePeriodEnd(QDate());
    DebitStatements list;
    list.Add(statement);
    PrinterOfData printer;
    printer.PrintDebitStatements(list);
    const QStringList section =
        SectionLines(PdfDocument(fixture.PdfPath()), u"Enquiries and Charges"_s);
    // Skips the four rows taken from the statement itself: number, charge, total and debit.
    QCOMPARE(section.mid(4),
             (QStringList{u"Number of enquiries sent in this period 0"_s,
                          u"Number of responses received in this period 0"_s,
                          u"Difference between enquiries and charges 5"_s}));
}

// Three statements go to three numbered files. The listener receives its arguments by reference,
// so setting cancel tells the printer to stop; it does so while the second is printing.
void tst_DetailReports::cancelDuringSecondStatement()
{
    ReportFixture fixture;
    ProgramDatabase database;
    DebitStatements list;
    for (const QString &reference : {u"DEB1"_s, u"DEB2"_s, u"DEB3"_s}) {
        auto statement = FullStatement(reference);
        statement->SetEnquirerId(reference);
        list.Add(statement);
    }
    PrinterOfData printer;
    printer.SetPrintingProgressListener(
        [](qint32 &progress, QString &, qint32 &, qint32 &row, bool &cancel) {
            if (progress == PrinterOfData::Printing && row == 2)
                cancel = true;
        });
    printer.PrintDebitStatements(list);
    const PdfDocument first(fixture.PdfPath(u"report-1.pdf"_s));
    const PdfDocument second(fixture.PdfPath(u"report-2.pdf"_s));
    QCOMPARE(FooterEnd(first, u"QUARN Debit Statement"_s), u"v1.27"_s);
    // The second statement prints whole, without its footer; the third not at all.
    QCOMPARE(second.FindWord(u"DEB2"_s).page, 1);
    QCOMPARE(SectionLines(second, u"Account Details"_s).size(), 6);
    // Page 0 is the result for a line that was not found. The missing footer is also why the
    // account section above runs to the end of the page and still has just its six rows.
    QCOMPARE(second.FindLine(u"This page was printed"_s).page, 0);
    QVERIFY(!QFile::exists(fixture.PdfPath(u"report-3.pdf"_s)));
    QCOMPARE(printer.RowBeingPrinted(), 3);
}

// Unlike a debit statement, a response that is being printed when the user cancels is finished
// with its footer. Cancelling takes effect before the next response, so no second file appears.
void tst_DetailReports::cancelDuringResponseKeepsItsFooter()
{
    ReportFixture fixture;
    VQ7Responses list;
    list.Add(FullResponse(u"AA11AAA"_s));
    list.Add(FullResponse(u"BB22BBB"_s));
    PrinterOfData printer;
    printer.SetPrintingProgressListener(
        [](qint32 &progress, QString &, qint32 &, qint32 &, bool &cancel) {
            if (progress == PrinterOfData::Printing)
                cancel = true;
        });
    printer.PrintVehicleResponses(list);
    const PdfDocument first(fixture.PdfPath(u"report-1.pdf"_s));
    QCOMPARE(FooterEnd(first, u"QUARN Vehicle Response"_s), u"v1.27"_s);
    QVERIFY(!QFile::exists(fixture.PdfPath(u"report-2.pdf"_s)));
}

// The third of five documents fails and the user answers Abort. That ends this document after its
// first heading, without a footer, and the documents after it are printed whole.
void tst_DetailReports::abortEndsOnlyItsOwnPage()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    user.ScriptAnswer(MsgBoxAnswer::Abort);
    VQ7Responses list;
    const QStringList vrms{u"AA1"_s, u"BB2"_s, u"CC3"_s, u"DD4"_s, u"EE5"_s};
    for (const QString &vrm : vrms)
        list.Add(FullResponse(vrm));
    // The printer gets its surface from this function, which here makes one that fails for the
    // text CC3.
    PrinterOfData printer([] { return std::make_unique<FailingSurface>(u"CC3"_s, 1); });
    printer.PrintVehicleResponses(list);

    QCOMPARE(user.Boxes().size(), 1);
    QCOMPARE(user.Boxes().first().text, PrintErrorQuestion(u"Abort the print process"_s));
    const PdfDocument third(fixture.PdfPath(u"report-3.pdf"_s));
    QCOMPARE(third.FindLine(u"Enquiry Details"_s).page, 1);
    QCOMPARE(third.FindLine(u"Vehicle Details"_s).page, 0);
    QCOMPARE(third.FindLine(u"This page was printed"_s).page, 0);
    // Files are numbered from 1 and the list from 0, so report-4.pdf must hold vrms[3], DD4. The
    // numbers do not close up after the aborted document.
    for (int number : {1, 2, 4, 5}) {
        const PdfDocument pdf(fixture.PdfPath(u"report-%1.pdf"_s.arg(number)));
        QCOMPARE(pdf.FindWord(vrms[number - 1]).page, 1);
        QCOMPARE(FooterEnd(pdf, u"QUARN Vehicle Response"_s), u"v1.27"_s);
    }
}

void tst_DetailReports::fileThatCannotBeWrittenIsNamedOnce()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    VQ7Responses list;
    const QStringList vrms{u"AA1"_s, u"BB2"_s, u"CC3"_s};
    for (const QString &vrm : vrms)
        list.Add(FullResponse(vrm));
    // A folder stands where the second response's file would go.
    const QString standing = fixture.PdfPath(u"report-2.pdf"_s);
    // A folder with the file's exact name makes writing fail for this one document on any
    // platform, without changing access rights.
    QVERIFY(QDir().mkpath(standing));
    PrinterOfData printer;
    printer.PrintVehicleResponses(list);

    // One box for the document, naming its file and why, on the default
    // Ignore; the others print.
    QCOMPARE(user.Boxes().size(), 1);
    QCOMPARE(user.Boxes().first().text,
             u"An error has occurred while printing\rThe printer could not write the file "_s
                 + QDir::toNativeSeparators(standing)
                 + u": a folder of that name stands there.\rYou may:\rCorrect the problem and "
                   "press Retry\rIgnore the problem and go on without this document\rAbort the "
                   "print process"_s);
    QCOMPARE(PdfDocument(fixture.PdfPath(u"report-1.pdf"_s)).FindWord(u"AA1"_s).page, 1);
    QCOMPARE(PdfDocument(fixture.PdfPath(u"report-3.pdf"_s)).FindWord(u"CC3"_s).page, 1);
    // The file that failed is left out of the output, and ignoring it does not count as stopping.
    QCOMPARE(printer.LastOutput().files,
             (QStringList{fixture.PdfPath(u"report-1.pdf"_s), fixture.PdfPath(u"report-3.pdf"_s)}));
    QVERIFY(!printer.LastOutput().stopped);
}

QUARN_TEST_MAIN(tst_DetailReports)
#include "tst_DetailReports.moc"

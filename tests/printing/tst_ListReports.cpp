/*
 * Prints small made-up lists through PrinterOfData and reads the resulting PDF back to check what
 * stands where on the page. A test builds its records with the Make helpers, prints them to the
 * file that ReportFixture names, then opens that file as a PdfDocument and compares words, lines
 * and positions in millimetres. The fixture comes first, since it settles where the printer
 * writes. Expected places derive from the layout constants below, and CompareBodyLines and
 * CompareFooter check what the three reports have in common. A second print under one fixture goes
 * to the same path, so the first document is read before it.
 */
#include "ReportFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TestRows.h"
#include "printing/PrinterOfData.h"
#include "printing/ReportLogo.h"
#include "records/DebitStatements.h"
#include "records/OxaMessageError.h"
#include "records/OxaMessageErrors.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7Responses.h"

#include <QtTest>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Landscape A4 as the list reports lay it out.
constexpr double Tolerance = 0.5;
// The step from one body line to the next. CompareBodyLines multiplies it by a line's index, and
// the page break test uses it to tell whether one more row would have fitted.
const double LineHeight = LineHeightMm(10);
// The body starts below the page header: the title lies at 10 mm, the party name 7 mm lower at 17,
// then follow that name's 14 point line and one 10 point line.
const double BodyTop = 10 + 7 + LineHeightMm(14) + LineHeightMm(10);
// Counted up from the foot of the paper: 210 mm, less the 10 mm margin, three footer lines and a
// gap of 5 mm. CompareFooter adds the 5 again to find the footer's top.
const double BodyBottom = 210 - 10 - 3 * TextHeightMm(10) - 5;
// The width of a blank at 10 points: 569 of 2048 units an em.
const double BlankWidth = 10 * 25.4 / 72.0 * 569.0 / 2048.0;

// Make and model are fixed, so expected rows differ by date, VRM and note. The received time gives
// both the date printed in the row and the day under which the summary counts it.
std::shared_ptr<VQ7> MakeResponse(const QString &enquirer,
                                  const QDateTime &received,
                                  const QString &vrm,
                                  const QString &code = QString())
{
    auto response = std::make_shared<VQ7>();
    response->SetEnquirerName(enquirer);
    response->SetWhenReceived(received);
    response->SetVRM(vrm);
    response->SetMake(u"FORD"_s);
    response->SetModel(u"FOCUS"_s);
    response->SetTORVERRCode(code);
    return response;
}

// The other dates derive from the start: 1 April 2016 gives a period end of 30 April and a
// transaction date of 1 May. A null start stays null through addMonths and addDays, which
// emptyDatesPrintEmpty relies on. The amount is in ten-thousandths of a pound, so 25'000 prints as
// 2.50.
std::shared_ptr<DebitStatement> MakeStatement(const QString &enquirer,
                                              const QString &reference,
                                              const QDate &start,
                                              qint32 charges,
                                              qint64 amount)
{
    auto statement = std::make_shared<DebitStatement>();
    statement->SetEnquirerName(enquirer);
    // "Acme" gets the id "Acm". Without an enquirer both name and id stay empty, the case in which
    // the summary heads the group with the statement's reference.
    statement->SetEnquirerId(enquirer.isEmpty() ? QString() : enquirer.left(3));
    statement->SetDEBSTAReference(reference);
    statement->SetChargePeriodStart(start);
    statement->SetChargePeriodEnd(start.addMonths(1).addDays(-1));
    statement->SetTransactionDate(start.addMonths(1));
    statement->SetNumberOfCharges(charges);
    statement->SetTotalAmountOfCharge(amount);
    return statement;
}

// QFAIL returns from this helper alone: the test is marked as failed, but its caller runs on to
// the next check. A difference of exactly 0.5 mm still passes.
void ComparePosition(double actual, double expected, const char *what)
{
    if (std::abs(actual - expected) > Tolerance)
        QFAIL(qPrintable(QStringLiteral("%1 at %2 mm, expected %3 mm")
                             .arg(QLatin1StringView(what))
                             .arg(actual, 0, 'f', 2)
                             .arg(expected, 0, 'f', 2)));
}

// The lines of the page from the one that begins with the first text: each
// begins with its text and lies one line below the one before.
void CompareBodyLines(const PdfDocument &pdf, int page, const QStringList &texts)
{
    const QList<PdfLine> lines = pdf.LinesOfPage(page);
    // Stays -1 until a line matches. The search ends at the first match, so of two lines with the
    // same beginning the earlier one is taken.
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size() && first < 0; ++i)
        if (lines[i].Text().startsWith(texts.first()))
            first = i;
    // Has to come before the loop, which uses first as an index and would read at -1 if nothing
    // had matched.
    QVERIFY2(first >= 0, qPrintable(texts.first()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Fails with the missing text when the page has fewer lines than expected, before the list
        // is read past its end.
        QVERIFY2(first + i < lines.size(), qPrintable(texts[i]));
        const PdfLine &line = lines[first + i];
        // Compares beginnings, so an expected text may be cut short, as "VRM" is for a whole
        // caption line. Where nothing may follow, a test has to compare the full line itself.
        QVERIFY2(line.Text().startsWith(texts[i]),
                 qPrintable(line.Text() + u" / expected "_s + texts[i]));
        // Measured from the first line and not from the one before, so small errors in spacing add
        // up and show: the 15th line must lie within 0.5 mm of 14 line heights below the first.
        ComparePosition(line.top, lines[first].top + static_cast<double>(i) * LineHeight, "line");
    }
}

// The time and the version are expected as fixed text, so the reports have to be printed under a
// set clock and not at the real time.
void CompareFooter(const PdfDocument &pdf, int page, const QString &title)
{
    const PdfLine first = pdf.FindLine(u"This page was printed from the QUARN system"_s, page);
    QCOMPARE(first.Text(),
             u"This page was printed from the QUARN system provided by Ternway Group Ltd and "
             u"Lumaq UK."_s);
    ComparePosition(first.top, BodyBottom + 5, "footer");
    ComparePosition(first.Left(), 10, "footer left");
    CompareBodyLines(
        pdf,
        page,
        {u"This page was printed"_s,
         u"The use of this data is governed by your contract with the TORV. Any misuse "
         u"may result in prosecution."_s,
         title + u" printed at 10:30 on 14-Jun-16 by using Quarn Client v1.27 Page "_s
             + QString::number(page)});
    const PdfLine last = pdf.FindLine(title + u" printed at"_s, page);
    // The check above accepts a beginning, so "Page 1" would also pass for a line that ends in
    // "Page 10". The last word must be the number exactly.
    QCOMPARE(last.words.last().text, QString::number(page));
    // At the right margin: 3 mm from the paper's edge is more than printers
    // can reach.
    ComparePosition(last.Right(), 297 - 10, "page number end");
}

} // namespace

// Qt Test finds the tests through the private slots, and takes the rows of fontReduce from the
// slot of the same name with _data added. Each test makes its own fixture and lists, so their
// order does not matter.
class tst_ListReports : public QObject
{
    Q_OBJECT

private slots:
    void enquiryList();
    void enquiryListPageBreak();
    void responseSummary();
    void statementSummary();
    void fontReduce_data();
    void fontReduce();
    void linesForBoxes();
    void emptyDatesPrintEmpty();
};

void tst_ListReports::enquiryList()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    VQ3Enquiries list;
    // The final true makes an enquiry count as returned. Two of the four have it, which gives
    // "number returned : 2" in the report's last line.
    list.Add(MakeEnquiry(u"Acme Parking"_s, u"Parking"_s, u"AB12CDE"_s, true));
    list.Add(MakeEnquiry(u"Acme Parking"_s, u"Parking"_s, u"XY12ZZZ"_s));
    list.Add(MakeEnquiry(u"Acme Parking"_s, u"Tolls"_s, u"LM12NOP"_s));
    // Written in lower case on purpose, after "Tolls" of another enquirer. The count for Tolls
    // must take in LM12NOP and QR34STU, 2 enquiries with 1 returned, while the one for Bridge Ltd
    // starts afresh at 1.
    list.Add(MakeEnquiry(u"Bridge Ltd"_s, u"tolls"_s, u"QR34STU"_s, true));
    PrinterOfData printer;
    printer.SetPartyName(u"Zenith Recovery"_s);
    printer.SetDateRange(u"13-Jun-2016 to 19-Jun-2016"_s);
    printer.SetLogo(ReportLogo());
    printer.PrintVehicleEnquiries(list);

    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(pdf.PageCount(), 1);
    ComparePosition(pdf.PageSize(1).width(), 297, "landscape width");
    const PdfWord title = pdf.FindWord(u"QUARN"_s, 1);
    ComparePosition(title.left, 48, "title left");
    ComparePosition(title.top, 10, "title top");
    const PdfLine party = pdf.FindLine(u"Zenith Recovery"_s);
    ComparePosition(party.Left(), 48, "party left");
    ComparePosition(party.top, 17, "party top");
    // The range is set against the right margin, 297 - 10 = 287 mm, so its right end is the fixed
    // point however wide the text is.
    ComparePosition(pdf.FindWord(u"19-Jun-2016"_s).right, 287, "date range end");
    ComparePosition(pdf.FindWord(u"13-Jun-2016"_s).top, 12, "date range top");

    CompareBodyLines(pdf,
                     1,
                     {u"Acme Parking - Parking"_s,
                      u"VRM Date of Event Date of Enquiry HC Enquiry Reference Sent Received"_s,
                      u"AB12CDE 01/06/2016 02/06/2016 REF-AB12CDE 03/06/2016 09:05 Y"_s,
                      u"XY12ZZZ 01/06/2016 02/06/2016 REF-XY12ZZZ"_s,
                      u"Number of enquiries for Parking : 2, number returned : 1"_s,
                      u"Acme Parking - Tolls"_s,
                      u"VRM"_s,
                      u"LM12NOP"_s,
                      // The next enquirer's reason is the same without regard to case: its
                      // count runs on.
                      u"Number of enquiries for Acme Parking : 3, number returned : 1"_s,
                      u"Bridge Ltd - Tolls"_s,
                      u"VRM"_s,
                      u"QR34STU"_s,
                      u"Number of enquiries for Bridge Ltd : 1, number returned : 1"_s,
                      u"Number of enquiries for Tolls : 2, number returned : 1"_s,
                      u"Total number enquiries : 4, number returned : 2"_s});
    const PdfLine heading = pdf.FindLine(u"Acme Parking - Parking"_s);
    ComparePosition(heading.top, BodyTop, "first heading");
    ComparePosition(heading.Left(), 10, "heading left");
    // Blanks do not show in the words read back, so the indent is checked by position. A blank is
    // about 0.98 mm wide, more than the tolerance, so one too few or too many fails.
    ComparePosition(pdf.FindLine(u"  Number"_s.trimmed() + u" of enquiries for Parking"_s).Left(),
                    10 + 2 * BlankWidth,
                    "subgroup subtotal, after two blanks");
    // Offsets of the columns from the 15 mm at which the rows begin: "Received" at 240 is expected
    // 255 mm from the paper's edge.
    const struct
    {
        const char *caption;
        double x;
    } captions[] = {{"VRM", 0},
                    {"Date", 30},
                    {"Date", 60},
                    {"HC", 90},
                    {"Enquiry", 100},
                    {"Sent", 180},
                    {"Received", 240}};
    const PdfLine captionLine = pdf.FindLine(u"VRM Date"_s);
    for (const auto &caption : captions) {
        // "Date" heads two columns, so text alone cannot tell them apart. A word counts when it
        // also starts within 1 mm of its column.
        const auto word =
            std::find_if(captionLine.words.begin(), captionLine.words.end(), [&](const PdfWord &w) {
                return w.text == QLatin1StringView(caption.caption)
                       && std::abs(w.left - 15 - caption.x) < 1;
            });
        QVERIFY2(word != captionLine.words.end(), caption.caption);
    }
    ComparePosition(pdf.FindWord(u"REF-AB12CDE"_s).left, 15 + 100, "reference column");
    // Placed relative to the end of the date, so the check holds whatever width the font gives the
    // digits.
    ComparePosition(pdf.FindWord(u"09:05"_s).left,
                    pdf.FindWord(u"03/06/2016"_s).right + 2 * BlankWidth,
                    "two blanks before the time");
    CompareFooter(pdf, 1, u"QUARN Enquiries"_s);
    // The printing must have raised no message box.
    QVERIFY(user.Boxes().isEmpty());
    ReportFixture::KeepPicture(fixture.PdfPath(), u"enquiry-list"_s);
}

// Checks that a group too long for one page is broken at the right row, taken up again under its
// heading, and counted as one.
void tst_ListReports::enquiryListPageBreak()
{
    ReportFixture fixture;
    VQ3Enquiries list;
    // Numbers are padded to two digits, AB00CDE to AB39CDE, so the rows share the beginning "AB"
    // by which they are found below.
    for (int i = 0; i < 40; ++i)
        list.Add(MakeEnquiry(
            u"Acme Parking"_s, u"Parking"_s, u"AB%1CDE"_s.arg(i, 2, 10, QLatin1Char('0'))));
    PrinterOfData printer;
    printer.PrintVehicleEnquiries(list);

    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(pdf.PageCount(), 2);
    // The last row of the first page began above the foot of the body; the
    // next would have reached it.
    double lastTop = 0;
    // Each match replaces the one before, which leaves the top of the lowest row as long as the
    // lines come in order down the page.
    for (const PdfLine &line : pdf.LinesOfPage(1))
        if (line.Text().startsWith(u"AB"_s))
            lastTop = line.top;
    QVERIFY(lastTop < BodyBottom);
    // Shows that the break did not come too early. The 0.01 mm allows for rounding when the next
    // row would begin exactly at the foot.
    QVERIFY(lastTop + LineHeight >= BodyBottom - 0.01);
    CompareFooter(pdf, 1, u"QUARN Enquiries"_s);
    // The second page repeats the header, the group's heading and captions.
    QVERIFY(pdf.FindWord(u"QUARN"_s, 2).page == 2);
    CompareBodyLines(pdf, 2, {u"Acme Parking - Parking"_s, u"VRM Date of Event"_s, u"AB"_s});
    ComparePosition(pdf.FindLine(u"Acme Parking - Parking"_s, 2).top, BodyTop, "heading on page 2");
    // The count must run across the break: 40 here, and not just the rows that landed on page 2.
    QVERIFY(
        pdf.FindLine(u"Number of enquiries for Acme Parking : 40, number returned : 0"_s, 2).page
        == 2);
    CompareFooter(pdf, 2, u"QUARN Enquiries"_s);
    // Counted over both pages, so a row dropped or printed twice at the break changes the sum.
    int rows = 0;
    for (const PdfLine &line : pdf.Lines())
        rows += line.Text().startsWith(u"AB"_s) ? 1 : 0;
    QCOMPARE(rows, 40);
}

// Covers how rows are grouped by enquirer and by day, and where the note comes from: code K gives
// the hardcopy text, and an error's description is printed for B1.
void tst_ListReports::responseSummary()
{
    ReportFixture fixture;
    VQ7Responses list;
    const QDate monday(2016, 6, 13);
    list.Add(MakeResponse(u"Acme"_s, QDateTime(monday, QTime(10, 0)), u"A1"_s));
    // "ACME" must join the group of "Acme", which then counts 3 responses under the spelling that
    // came first.
    list.Add(MakeResponse(u"ACME"_s, QDateTime(monday, QTime(11, 0)), u"A2"_s, u"K"_s));
    list.Add(MakeResponse(u"Acme"_s, QDateTime(monday.addDays(1), QTime(9, 0)), u"A3"_s, u"X"_s));
    // Same day as A3 but another enquirer. The day count runs on over the change of group, so "2
    // for 14-Jun-2016" covers A3 and B1 and comes after Beta's row.
    auto withError =
        MakeResponse(u"Beta"_s, QDateTime(monday.addDays(1), QTime(9, 30)), u"B1"_s, u"X"_s);
    auto error = std::make_shared<OxaMessageError>();
    error->SetDescription(u"Keeper details withheld"_s);
    withError->GetErrors().Add(error);
    list.Add(withError);
    PrinterOfData printer;
    printer.SetPartyName(u"Zenith Recovery"_s);
    printer.PrintVehicleResponseSummary(list);

    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(pdf.PageCount(), 1);
    CompareBodyLines(pdf,
                     1,
                     {u"Acme -"_s,
                      u"Date Received VRM Make Model Note"_s,
                      u"13/06/2016 A1 FORD FOCUS"_s,
                      u"13/06/2016 A2 FORD FOCUS Hardcopy response to follow"_s,
                      u"2 for 13-Jun-2016"_s,
                      u"14/06/2016 A3 FORD FOCUS"_s,
                      u"Number of responses for Acme : 3"_s,
                      u"Beta -"_s,
                      u"Date Received"_s,
                      u"14/06/2016 B1 FORD FOCUS Keeper details withheld"_s,
                      u"2 for 14-Jun-2016"_s,
                      u"Number of responses for Beta : 1"_s});
    // A3 has code X but no error, so it must carry no note. The comparison by beginnings above
    // would let one pass, hence the full text here.
    QCOMPARE(pdf.FindLine(u"14/06/2016 A3"_s).Text(), u"14/06/2016 A3 FORD FOCUS"_s);
    const PdfLine captions = pdf.FindLine(u"Date Received"_s);
    ComparePosition(pdf.FindWord(u"Note"_s).left, 15 + 160, "note column");
    ComparePosition(captions.Left(), 15, "first column");
    QVERIFY(pdf.FindWord(u"Page"_s).page == 1);
    CompareFooter(pdf, 1, u"QUARN Response Summary"_s);
    ReportFixture::KeepPicture(fixture.PdfPath(), u"response-summary"_s);
}

void tst_ListReports::statementSummary()
{
    ReportFixture fixture;
    DebitStatements list;
    // Has no enquirer, so the heading and the total must name DEB0001 in its place. 12'345'000
    // ten-thousandths print as 1,234.50.
    list.Add(MakeStatement(QString(), u"DEB0001"_s, QDate(2016, 4, 1), 1234, 12'345'000));
    list.Add(MakeStatement(u"Acme"_s, u"DEB0002"_s, QDate(2016, 4, 1), 10, 25'000));
    // Joins the group of DEB0002 although the reference differs. 5'055 is 0.5055 and prints as
    // 0.51; the total is 25'000 + 5'055 = 30'055, or 3.0055, printed as £3.01.
    list.Add(MakeStatement(u"Acme"_s, u"DEB0003"_s, QDate(2016, 5, 1), 2, 5'055));
    PrinterOfData printer;
    printer.PrintDebitStatementSummary(list);

    const PdfDocument pdf(fixture.PdfPath());
    CompareBodyLines(pdf,
                     1,
                     {u"DEB0001 -"_s,
                      u"Start of period End of period Number of Charges Charge (£)"_s,
                      u"01/04/2016 30/04/2016 1,234 1,234.50"_s,
                      u"Total charge for DEB0001 : £1,234.50"_s,
                      u"Acme -"_s,
                      u"Start of period"_s,
                      u"01/04/2016 30/04/2016 10 2.50"_s,
                      u"01/05/2016 31/05/2016 2 0.51"_s,
                      u"Total charge for Acme : £3.01"_s});
    ComparePosition(pdf.FindWord(u"1,234"_s).left, 15 + 80, "charges column");
    ComparePosition(pdf.FindWord(u"1,234.50"_s).left, 15 + 130, "charge column");
    // No day lines: the statements give no time for day breaks.
    QVERIFY(pdf.FindLine(u"1 for"_s).page == 0);
    CompareFooter(pdf, 1, u"QUARN Debit Summary"_s);
    ReportFixture::KeepPicture(fixture.PdfPath(), u"statement-summary"_s);
}

void tst_ListReports::fontReduce_data()
{
    QTest::addColumn<int>("reduce");
    AddRow("none", 0);
    AddRow("three points", 3);
    // A setting of 4 must leave the sizes as they are, and not be cut down to 3.
    AddRow("out of range reads as none", 4);
}

void tst_ListReports::fontReduce()
{
    QFETCH(int, reduce);
    ReportFixture fixture;
    fixture.UseSettings({u"FontReduce=%1"_s.arg(reduce)});
    // Restates the expected rule: 0 to 3 are taken off each size, anything above counts as 0. With
    // 3 the title goes from 18 to 15 points and the body from 10 to 7.
    const int points = reduce > 3 ? 0 : reduce;
    VQ3Enquiries list;
    list.Add(MakeEnquiry(u"Acme"_s, u"Parking"_s, u"AB12CDE"_s));
    PrinterOfData printer;
    printer.SetPartyName(u"Zenith"_s);
    printer.SetDateRange(u"to 14-Jun-2016"_s);
    printer.PrintVehicleEnquiries(list);

    const PdfDocument pdf(fixture.PdfPath());
    // Takes the height of the word itself, so the result does not depend on where a smaller header
    // moves the text.
    const auto height = [&](const QString &word) {
        const PdfWord found = pdf.FindWord(word);
        return found.bottom - found.top;
    };
    ComparePosition(height(u"Enquiries"_s), TextHeightMm(18 - points), "title height");
    ComparePosition(height(u"Zenith"_s), TextHeightMm(14 - points), "party height");
    ComparePosition(height(u"14-Jun-2016"_s), TextHeightMm(12 - points), "range height");
    ComparePosition(height(u"AB12CDE"_s), TextHeightMm(10 - points), "body height");
}

void tst_ListReports::linesForBoxes()
{
    ReportFixture fixture;
    VQ3Enquiries list;
    list.Add(MakeEnquiry(u"Acme"_s, u"Parking"_s, u"AB12CDE"_s));
    PrinterOfData printer;
    printer.PrintVehicleEnquiries(list);
    // Read before the next print, which writes to the same path. It also proves that bars are
    // printed as text at first, without which the count of 0 below would mean nothing.
    QVERIFY(PdfDocument(fixture.PdfPath()).CountWords(u"|"_s) > 0);

    // The same printer object is used again, so the setting must be read afresh for a print and
    // not kept from the first one.
    fixture.UseSettings({u"FastPrint=No"_s});
    printer.PrintVehicleEnquiries(list);
    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(pdf.CountWords(u"|"_s), 0);
    for (const PdfWord &word : pdf.Words())
        QVERIFY2(!word.text.startsWith(u'_'), qPrintable(word.text));
    // Guards against an empty page, which would hold no bars or underscores either.
    QVERIFY(pdf.FindWord(u"AB12CDE"_s).page == 1);
}

void tst_ListReports::emptyDatesPrintEmpty()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    VQ3Enquiries enquiries;
    auto undated = MakeEnquiry(u"Acme"_s, u"Parking"_s, u"AB12CDE"_s);
    // Replaces the dates that MakeEnquiry filled in. The row is then compared whole: any
    // placeholder for a missing date would stand between the VRM and the reference.
    undated->SetDateOfEvent(QVariant());
    undated->SetDateOfEnquiry(QVariant());
    enquiries.Add(undated);
    PrinterOfData printer;
    printer.PrintVehicleEnquiries(enquiries);
    QCOMPARE(PdfDocument(fixture.PdfPath()).FindLine(u"AB12CDE"_s).Text(),
             u"AB12CDE REF-AB12CDE"_s);

    DebitStatements statements;
    // The null start makes the period's end and the transaction date null too. What remains of the
    // row is 1 charge and 10'000 ten-thousandths, "1 1.00".
    auto open = MakeStatement(u"Acme"_s, u"DEB1"_s, QDate(), 1, 10'000);
    statements.Add(open);
    printer.PrintDebitStatementSummary(statements);
    QCOMPARE(PdfDocument(fixture.PdfPath()).FindLine(u"1 1.00"_s).Text(), u"1 1.00"_s);
    QVERIFY(user.Boxes().isEmpty());
}

// The moc include has to follow because the Q_OBJECT class is defined in a source file; without it
// the class has no meta-object code to link.
QUARN_TEST_MAIN(tst_ListReports)
#include "tst_ListReports.moc"

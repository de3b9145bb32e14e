#include "PdfLayoutChecks.h"
#include "ProgramDatabase.h"
#include "ReportFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TestRows.h"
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

// A text of capitals and blanks as long as a field holds, the widest letters
// mixed with the narrow ones, beginning with a tag that tells the values
// apart.
QString Capitals(const QString &tag, int length)
{
    static const QString letters =
        u"MWQ WIDE MAXIMUM HOLLOWAY WEMBLEY GLOUCESTER NORTHUMBERLAND "_s;
    QString text = tag;
    for (int i = 0; text.size() < length; ++i)
        text += letters.at(i % letters.size());
    return text.left(length).trimmed();
}
// The same without blanks: nothing to break a line at.
QString Unbroken(const QString &tag, int length)
{
    return Capitals(tag, length * 2).remove(u' ').left(length);
}
// Names beyond ASCII, as long as the field holds.
QString Accented(const QString &tag, int length)
{
    static const QString names =
        u" Ærøskøbing Łódź-Šťastný Zoë Ó'Brien Müller Çağlar Øresund Þórsdóttir Ŵyn Ÿves"_s;
    QString text = tag;
    for (int i = 0; text.size() < length; ++i)
        text += names.at(i % names.size());
    return text.left(length).trimmed();
}

// The longest party name the set-up takes, beyond ASCII.
const QString PartyName = Accented(u"PARTY"_s, 60);

std::shared_ptr<VQ3> LongEnquiry(int number)
{
    const QString n = QString::number(number);
    auto enquiry = MakeEnquiry(Accented(u"ENQ"_s + QString::number(number / 20), 60),
                               Capitals(u"REASON"_s + QString::number(number / 10), 60),
                               (u"W"_s + n + u"WWWWWW"_s).left(7));
    // Longer than the screen takes: what older imports stored.
    enquiry->SetEnquiryReference(Unbroken(u"REF"_s + n, 50));
    enquiry->SetWhenSent(QDateTime(QDate(2016, 6, 3), QTime(23, 59)));
    enquiry->SetHardcopyResponse(true);
    enquiry->SetResponseReceived(1);
    return enquiry;
}

std::shared_ptr<OxaMessageError> Notice(const QString &text)
{
    auto error = std::make_shared<OxaMessageError>();
    error->SetDescription(text);
    return error;
}

QString NoticeText(int number)
{
    return u"Notice "_s + QString::number(number)
           + u": the keeper's record is held under review by the registration office until the "
             u"dispute is settled"_s;
}

std::shared_ptr<VQ7> LongResponse(int number)
{
    const QString n = QString::number(number);
    auto r = std::make_shared<VQ7>();
    r->SetVRM((u"M"_s + n + u"WMWMWM"_s).left(7));
    r->SetDateOfEvent(QDate(2016, 6, 1));
    r->SetEnquiryReference(Unbroken(u"R"_s + n, 20));
    r->SetEnquirerName(Accented(u"ENQ"_s + QString::number(number / 20), 60));
    r->SetEnquiryCodeDesc(Capitals(u"REASON"_s, 60));
    r->SetDateOfResponse(QDate(2016, 6, 13));
    r->SetWhenPrepared(QDateTime(QDate(2016, 6, 13), QTime(23, 59, 59)));
    r->SetWhenReceived(QDateTime(QDate(2016, 6, 14), QTime(9, 5)));
    r->SetMake(Capitals(u"MK"_s + n, 20));
    // A model name as long as the service sends them.
    r->SetModel(Capitals(u"MD"_s + n, 45));
    r->SetColour(Capitals(u"CL"_s, 14));
    r->SetEngineCapacity(u"99999"_s);
    r->SetSeatingCapacity(u"999"_s);
    r->SetTaxationCategory(Unbroken(u"TX"_s, 25));
    r->SetVIN(u"WMWMWMWMWMWMWMWMW"_s);
    r->SetDateFirstRegistered(QDate(2010, 3, 1));
    r->SetDateOfLicenseExpiry(QDate(2016, 12, 31));
    r->SetDateofExport(QDate(2015, 12, 24));
    r->SetDateofScrap(QDate(2015, 12, 25));
    r->SetDateOfTheft(QDate(2015, 12, 26));
    r->SetDateOfRecovery(QDate(2015, 12, 27));
    r->SetTitle(Capitals(u"T"_s, 10));
    r->SetKeeperName1(Accented(u"N1"_s, 35));
    r->SetKeeperName2(Accented(u"N2"_s, 35));
    r->SetKeeperAddress1(Capitals(u"A1"_s, 30));
    r->SetKeeperAddress2(Unbroken(u"A2"_s, 30));
    r->SetKeeperAddress3(Accented(u"A3"_s, 30));
    r->SetKeeperAddress4(Capitals(u"A4"_s, 30));
    r->SetKeeperPostTown(Capitals(u"TOWN"_s, 30));
    r->SetKeeperPostCode(Capitals(u"PC"_s, 30));
    r->SetNumberOfKeepers(999);
    r->SetDateLastKeeperChange(QDate(2014, 2, 3));
    // A comment as long as the screen keeps (255 characters): the two
    // longest lines the page prints, one of them without a blank, and more
    // lines than the five it prints.
    const QStringList comment{Capitals(u"COMMENT1"_s, 101),
                              Unbroken(u"COMMENT2"_s, 101),
                              u"LINE 3"_s,
                              u"LINE 4"_s,
                              u"LINE 5"_s,
                              u"LINE 6"_s,
                              u"LINE 7"_s};
    r->SetComment(comment.join(u"\r\n"_s));
    // An error description as long as the server sends them.
    r->SetTORVERRCode(u"X"_s);
    r->GetErrors().Add(Notice(NoticeText(1)));
    return r;
}

std::shared_ptr<DebitStatement> LongStatement(int number)
{
    const QString n = QString::number(number);
    auto s = std::make_shared<DebitStatement>();
    s->SetDEBSTAReference(Unbroken(u"DEB"_s + n, 35));
    s->SetEnquirerName(Accented(u"ENQ"_s + QString::number(number / 20), 60));
    s->SetWhenPrepared(QDateTime(QDate(2016, 6, 13), QTime(23, 59, 59)));
    s->SetWhenReceived(QDateTime(QDate(2016, 6, 14), QTime(9, 5)));
    s->SetIssueDate(QDate(2016, 6, 10));
    s->SetTransactionDate(QDate(2016, 6, 20));
    s->SetChargePeriodStart(QDate(2016, 5, 1));
    s->SetChargePeriodEnd(QDate(2016, 5, 31));
    s->SetNumberOfCharges(2'147'483'647);
    s->SetRateOfCharge(99'999'999'999'900);
    s->SetTotalAmountOfCharge(9'999'999'999'999'900);
    s->SetTotalAmountOfDebit(-9'999'999'999'999'900);
    s->SetTPBankAccountNumber(Unbroken(u"TPN"_s, 17));
    s->SetTPBankAccountName(Accented(u"TPNAME"_s, 35));
    s->SetTPBankSortCode(Unbroken(u"TPS"_s, 17));
    s->SetTORVBankAccountNumber(Unbroken(u"TVN"_s, 17));
    s->SetTORVBankAccountName(Capitals(u"TVNAME"_s, 35));
    s->SetTORVBankSortCode(Unbroken(u"TVS"_s, 17));
    return s;
}

// A response with every notice a response may carry; six already ran off A4.
std::shared_ptr<VQ7> ResponseOfTwoPages()
{
    auto response = LongResponse(7);
    for (int i = 2; i <= 12; ++i)
        response->GetErrors().Add(Notice(NoticeText(i)));
    return response;
}

enum class Report {
    EnquiryList,
    ResponseSummary,
    StatementSummary,
    ResponsePage,
    StatementPage,
};

struct Printed
{
    QString title;
    QStringList values;
    QList<double> columnLefts; // of a table whose values wrap in their columns
};

// Prints the report with real-sized records and says what it must show.
Printed PrintReport(Report report)
{
    PrinterOfData printer;
    printer.SetPartyName(PartyName);
    printer.SetDateRange(u"01-Jun-2016 to 14-Jun-2016"_s);
    Printed printed;
    printed.values.append(PartyName);
    switch (report) {
    case Report::EnquiryList: {
        VQ3Enquiries list;
        for (int i = 0; i < 45; ++i) {
            const auto enquiry = LongEnquiry(i);
            list.Add(enquiry);
            printed.values << enquiry->VRM() << enquiry->EnquiryReference()
                           << enquiry->EnquirerName() << enquiry->EnquiryCodeDesc();
        }
        printer.PrintVehicleEnquiries(list);
        printed.title = u"QUARN Enquiries"_s;
        break;
    }
    case Report::ResponseSummary: {
        VQ7Responses list;
        for (int i = 0; i < 45; ++i) {
            const auto response = LongResponse(i);
            list.Add(response);
            printed.values << response->VRM() << response->Make() << response->Model()
                           << response->EnquirerName() << NoticeText(1);
        }
        printer.PrintVehicleResponseSummary(list);
        printed.title = u"QUARN Response Summary"_s;
        // Make, model and note wrap, each in its column; the table starts 15
        // millimetres from the paper's edge.
        printed.columnLefts = {15, 45, 75, 115, 175};
        break;
    }
    case Report::StatementSummary: {
        DebitStatements list;
        for (int i = 0; i < 45; ++i)
            list.Add(LongStatement(i));
        printed.values << Accented(u"ENQ0"_s, 60) << Accented(u"ENQ2"_s, 60) << u"2,147,483,647"_s
                       << u"999,999,999,999.99"_s << u"£19,999,999,999,999.80"_s;
        printer.PrintDebitStatementSummary(list);
        printed.title = u"QUARN Debit Summary"_s;
        break;
    }
    case Report::ResponsePage: {
        auto response = ResponseOfTwoPages();
        VQ7Responses list;
        list.Add(response);
        printer.PrintVehicleResponses(list);
        printed.title = u"QUARN Vehicle Response"_s;
        // Labels and values of the two columns; long values wrap in theirs.
        printed.columnLefts = {10, 50, 100, 150};
        const VQ7 &r = *response;
        printed.values << r.VRM() << r.EnquiryReference() << r.EnquirerName() << r.EnquiryCodeDesc()
                       << r.Make() << r.Model() << r.Colour() << r.EngineCapacity() << r.VIN()
                       << r.SeatingCapacity() << r.TaxationCategory() << r.Title()
                       << r.KeeperName1() + u", "_s + r.KeeperName2() << r.KeeperAddress1()
                       << r.KeeperAddress2() << r.KeeperAddress3() << r.KeeperAddress4()
                       << r.KeeperPostTown() << r.KeeperPostCode() << u"999"_s
                       << CommentLines(r.Comment());
        for (int i = 1; i <= 12; ++i)
            printed.values << NoticeText(i);
        break;
    }
    case Report::StatementPage: {
        const auto statement = LongStatement(3);
        DebitStatements list;
        list.Add(statement);
        printer.PrintDebitStatements(list);
        printed.title = u"QUARN Debit Statement"_s;
        const DebitStatement &s = *statement;
        printed.values << s.DEBSTAReference() << s.EnquirerName() << s.TPBankAccountNumber()
                       << s.TPBankAccountName() << s.TPBankSortCode() << s.TORVBankAccountNumber()
                       << s.TORVBankAccountName() << s.TORVBankSortCode() << u"2,147,483,647"_s
                       << u"£9,999,999,999.99"_s << u"£999,999,999,999.99"_s
                       << u"-£999,999,999,999.99"_s;
        break;
    }
    }
    return printed;
}

} // namespace

// The five reports printed with values as long as their fields hold, on the
// papers the program is used with, read back from the PDF.
class tst_ReportFitting : public QObject
{
    Q_OBJECT

private slots:
    void realSizedData_data();
    void realSizedData();
    void aLongResponseContinuesOnANewPage();
    void aResponseWithoutReferenceContinuesUnderItsVrm_data();
    void aResponseWithoutReferenceContinuesUnderItsVrm();
    void emojiPrint();
    void shrinkingStopsAtTheFloor();
    void noUsablePrinter();
};

void tst_ReportFitting::realSizedData_data()
{
    QTest::addColumn<Report>("report");
    QTest::addColumn<QPageSize::PageSizeId>("paper");
    const std::pair<const char *, Report> reports[] = {
        {"enquiry list", Report::EnquiryList},
        {"response summary", Report::ResponseSummary},
        {"statement summary", Report::StatementSummary},
        {"response page", Report::ResponsePage},
        {"statement page", Report::StatementPage},
    };
    for (const auto &[name, report] : reports) {
        QTest::addRow("%s, A4", name) << report << QPageSize::A4;
        QTest::addRow("%s, Letter", name) << report << QPageSize::Letter;
    }
}

void tst_ReportFitting::realSizedData()
{
    QFETCH(Report, report);
    QFETCH(QPageSize::PageSizeId, paper);
    ReportFixture fixture;
    ProgramDatabase database;
    fixture.UsePdfPrinter(u"report.pdf"_s, paper);
    ScriptedMessagePresenter boxes;
    const Printed printed = PrintReport(report);
    QCOMPARE(boxes.Boxes().size(), 0);

    const PdfDocument pdf(fixture.PdfPath());
    QVERIFY(pdf.IsValid());
    QVERIFY(pdf.PageCount() >= 1);
    QStringList faults;
    faults << PdfLayoutChecks::Overlaps(pdf) << PdfLayoutChecks::OutsidePrintableArea(pdf)
           << PdfLayoutChecks::MissingValues(pdf, printed.values, printed.columnLefts)
           << PdfLayoutChecks::PagesWithoutFooter(pdf, printed.title);
    const QString name =
        QString::fromLatin1(QTest::currentDataTag()).replace(u", "_s, u"-"_s).replace(u' ', u'-');
    ReportFixture::KeepPicture(fixture.PdfPath(), name);
    if (!faults.isEmpty())
        QFAIL(qPrintable(faults.mid(0, 12).join(u'\n')));
}

void tst_ReportFitting::aLongResponseContinuesOnANewPage()
{
    ReportFixture fixture;
    PrintReport(Report::ResponsePage);
    const PdfDocument pdf(fixture.PdfPath());
    QVERIFY(pdf.PageCount() >= 2);
    const auto r = LongResponse(7);
    for (int page = 2; page <= pdf.PageCount(); ++page) {
        // The heading, and whose record goes on.
        QVERIFY(pdf.FindLine(u"QUARN Vehicle Response"_s, page).page == page);
        const PdfLine identity = pdf.FindLine(u"VRM "_s + r->VRM(), page);
        QCOMPARE(identity.page, page);
        QVERIFY(identity.Text().endsWith(r->EnquiryReference() + u" (continued)"_s));
    }
    // Every section closes its box above the footer of its page.
    for (const PdfWord &word : pdf.Words()) {
        if (word.text.startsWith(u'_') || word.text == u"|"_s) {
            const PdfLine footer = pdf.FindLine(u"This page was printed"_s, word.page);
            if (word.top < footer.top - 20)
                continue;
            QVERIFY2(word.bottom <= footer.top + 0.1, qPrintable(PdfLayoutChecks::Describe(word)));
        }
    }
}

void tst_ReportFitting::aResponseWithoutReferenceContinuesUnderItsVrm_data()
{
    QTest::addColumn<QString>("reference");
    QTest::newRow("empty") << QString();
    // A reference field that came back as blanks is no reference.
    QTest::newRow("blanks") << u"    "_s;
}

void tst_ReportFitting::aResponseWithoutReferenceContinuesUnderItsVrm()
{
    QFETCH(QString, reference);
    ReportFixture fixture;
    auto response = ResponseOfTwoPages();
    response->SetEnquiryReference(reference);
    VQ7Responses list;
    list.Add(response);
    PrinterOfData printer;
    printer.PrintVehicleResponses(list);
    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(pdf.PageCount(), 2);
    QCOMPARE(pdf.FindLine(u"VRM "_s + response->VRM(), 2).Text(),
             u"VRM "_s + response->VRM() + u" (continued)"_s);
}

void tst_ReportFitting::emojiPrint()
{
    // An emoji typed into a comment or sent in a name prints as itself, not
    // as an empty box: a font that has them is installed with the program.
    ReportFixture fixture;
    auto response = LongResponse(2);
    response->SetComment(u"Paid in full ✅ thank you"_s);
    response->SetCompanyName(u"⛵ Harbour Sails Ltd"_s);
    VQ7Responses list;
    list.Add(response);
    PrinterOfData printer;
    printer.PrintVehicleResponses(list);
    const PdfDocument pdf(fixture.PdfPath());
    QStringList lines;
    for (const PdfLine &line : pdf.Lines())
        lines.append(line.Text());
    QVERIFY(!lines.filter(u"Paid in full ✅ thank you"_s).isEmpty());
    QVERIFY(!lines.filter(u"Company ⛵ Harbour Sails Ltd"_s).isEmpty());
}

void tst_ReportFitting::shrinkingStopsAtTheFloor()
{
    // A value too long for its column even in the smallest font is cut,
    // with the mark of the cut, and still ends inside its column.
    ReportFixture fixture;
    auto response = LongResponse(1);
    response->SetVIN(Unbroken(u"VINVIN"_s, 80));
    VQ7Responses list;
    list.Add(response);
    PrinterOfData printer;
    printer.PrintVehicleResponses(list);
    const PdfDocument pdf(fixture.PdfPath());
    const auto cut = std::find_if(pdf.Words().begin(), pdf.Words().end(), [](const PdfWord &w) {
        return w.text.startsWith(u"VINVIN"_s);
    });
    QVERIFY(cut != pdf.Words().end());
    QVERIFY2(cut->text.endsWith(u"…"_s), qPrintable(cut->text));
    QVERIFY(cut->text.size() > 20);
    QVERIFY2(cut->left >= 49.5, qPrintable(PdfLayoutChecks::Describe(*cut)));
    QVERIFY(cut->right < 98);
    QCOMPARE(PdfLayoutChecks::Overlaps(pdf), QStringList());
}

void tst_ReportFitting::noUsablePrinter()
{
    // No printer installed: Qt's printer then writes a file it has no name
    // for.
    ReportFixture fixture;
    auto none = std::make_unique<QPrinter>(QPrinter::HighResolution);
    none->setOutputFormat(QPrinter::PdfFormat);
    SetApplicationPrinter(std::move(none));
    ScriptedMessagePresenter boxes;
    VQ3Enquiries enquiries;
    for (int i = 0; i < 50; ++i)
        enquiries.Add(MakeEnquiry(u"Acme"_s, u"Parking"_s, u"A%1"_s.arg(i)));
    qint32 finished = 0;
    PrinterOfData printer;
    printer.SetPrintingProgressListener(
        [&](qint32 &progress, QString &, qint32 &, qint32 &, bool &) {
            finished += progress == PrinterOfData::Finished ? 1 : 0;
        });
    printer.PrintVehicleEnquiries(enquiries);
    QCOMPARE(boxes.Boxes().size(), 1);
    QCOMPARE(boxes.Boxes().first().text, u"Error printing enquiries:\rNo printer is installed."_s);
    QCOMPARE(finished, 1);
    QCOMPARE(QDir(fixture.Folder()).entryList({u"*.pdf"_s}, QDir::Files), QStringList());

    // A printer writing into a folder that is not there is named.
    fixture.UsePdfPrinter(u"gone/report.pdf"_s);
    printer.PrintDebitStatements(DebitStatements());
    VQ7Responses responses;
    responses.Add(LongResponse(1));
    responses.Add(LongResponse(2));
    printer.PrintVehicleResponses(responses);
    QCOMPARE(boxes.Boxes().size(), 2);
    QVERIFY(boxes.Boxes().last().text.contains(fixture.PdfPath(u"gone/report.pdf"_s)));
}

QUARN_TEST_MAIN(tst_ReportFitting)
#include "tst_ReportFitting.moc"

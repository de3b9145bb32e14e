/*
 * Runs PrinterOfData on small lists of records and checks what comes out of it: the progress
 * events sent to its listener, the message boxes shown to the user, and the PDF read back as
 * words, lines and pages. A test sets up a ReportFixture before its printer and takes the file's
 * path from it. Where a box matters, a ScriptedMessagePresenter supplies the answers and keeps the
 * boxes for checking. Drawing and measuring failures are brought in through the surface factory
 * given to the printer's constructor, so the printing code itself runs unchanged.
 */
#include "ReportFixture.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TestRows.h"
#include "printing/PrinterOfData.h"
#include "records/DebitStatements.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7Responses.h"

#include <QtTest>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// One progress event as the listener saw it.
struct ProgressEvent
{
    qint32 progress;
    QString title;
    qint32 rows;
    qint32 row;
    // Compares all four fields, so one QCOMPARE of two lists checks the number, order and content
    // of the events.
    bool operator==(const ProgressEvent &) const = default;
};

QDebug operator<<(QDebug debug, const ProgressEvent &event)
{
    return debug << event.progress << event.title << event.rows << event.row;
}

// Records the events of a printer and cancels at the printing event of a
// chosen record.
class ProgressLog
{
public:
    // The listener captures this, so the log has to stay where it is for as long as the printer
    // reports progress. The default of 0 cancels nothing, because records are numbered from 1.
    explicit ProgressLog(PrinterOfData &printer, qint32 cancelAtRow = 0)
    {
        printer.SetPrintingProgressListener(
            [this, cancelAtRow](
                qint32 &progress, QString &title, qint32 &rows, qint32 &row, bool &cancel) {
                // Recorded before the cancel test, so the event that triggers the cancelling is in
                // the log too.
                events.append({progress, title, rows, row});
                // The progress has to be checked as well as the row: the preparing event already
                // carries row 1, and cancelling at record 1 would otherwise stop the run before
                // that record is announced.
                if (progress == PrinterOfData::Printing && row == cancelAtRow)
                    cancel = true;
            });
    }
    QList<ProgressEvent> events;
};

// The responses differ only in their VRM, which is therefore the word that tells their pages
// apart.
VQ7Responses ThreeResponses()
{
    VQ7Responses responses;
    for (const QString &vrm : {u"AA11AAA"_s, u"BB22BBB"_s, u"CC33CCC"_s}) {
        auto response = std::make_shared<VQ7>();
        response->SetVRM(vrm);
        response->SetEnquirerName(u"Acme"_s);
        response->SetWhenReceived(QDateTime(QDate(2016, 6, 13), QTime(9, 0)));
        responses.Add(response);
    }
    return responses;
}

// Both enquiries share enquirer and reason, so they form one group; a test that needs a group
// break adds a third with other names.
VQ3Enquiries TwoEnquiries()
{
    VQ3Enquiries enquiries;
    enquiries.Add(MakeEnquiry(u"Acme"_s, u"Parking"_s, u"AB12CDE"_s));
    enquiries.Add(MakeEnquiry(u"Acme"_s, u"Parking"_s, u"XY12ZZZ"_s));
    return enquiries;
}

} // namespace

class tst_PrinterOfData : public QObject
{
    Q_OBJECT

private slots:
    void progressOfDetailPages();
    void progressOfEmptyLists();
    void eachDetailPageIsItsOwnFile();
    void failedStep_data();
    void failedStep();
    void retryAsksAgainWhileTheStepFails();
    void ignoredOverflowTestStartsNewPage();
    void unusablePrinterIsSaidOnceAndPrintsNothing();
    void cancelDuringList();
    void failingListenerIsToldOnce();
    void boxOfCharactersEndsWhenTheyMeasureNothing();
};

void tst_PrinterOfData::progressOfDetailPages()
{
    ReportFixture fixture;
    PrinterOfData printer;
    ProgressLog log(printer);
    printer.PrintVehicleResponses(ThreeResponses());
    const QString title = u"Vehicle Responses"_s;
    // Three records give five events: preparing at row 1, one event for each record, and finished
    // at row 4, one past the last record.
    const QList<ProgressEvent> expected{
        {1, title, 3, 1}, {2, title, 3, 1}, {2, title, 3, 2}, {2, title, 3, 3}, {3, title, 3, 4}};
    QCOMPARE(log.events, expected);
    QCOMPARE(printer.RowBeingPrinted(), 4);
}

void tst_PrinterOfData::progressOfEmptyLists()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    PrinterOfData printer;
    ProgressLog log(printer);
    printer.PrintVehicleEnquiries(VQ3Enquiries());
    printer.PrintVehicleResponses(VQ7Responses());
    printer.PrintDebitStatementSummary(DebitStatements());
    // An empty list sends preparing and finished with no printing event between them, and the row
    // stays at 1 with a count of 0. One printer makes all three runs, so this also shows that
    // title and counters start afresh each time.
    const QList<ProgressEvent> expected{{1, u"Vehicle Enquiries"_s, 0, 1},
                                        {3, u"Vehicle Enquiries"_s, 0, 1},
                                        {1, u"Vehicle Responses"_s, 0, 1},
                                        {3, u"Vehicle Responses"_s, 0, 1},
                                        {1, u"Debit Statement Summary"_s, 0, 1},
                                        {3, u"Debit Statement Summary"_s, 0, 1}};
    QCOMPARE(log.events, expected);
    // An empty list is not an error: it leaves neither a file nor a message.
    QVERIFY(!QFile::exists(fixture.PdfPath()));
    QVERIFY(user.Boxes().isEmpty());
}

void tst_PrinterOfData::eachDetailPageIsItsOwnFile()
{
    ReportFixture fixture;
    PrinterOfData printer;
    printer.PrintVehicleResponses(ThreeResponses());
    // With several records the plain name is not used at all; each file gets a number instead.
    QVERIFY(!QFile::exists(fixture.PdfPath()));
    const QStringList vrms{u"AA11AAA"_s, u"BB22BBB"_s, u"CC33CCC"_s};
    // File numbers start at 1 and the list at 0: report-2.pdf must hold vrms[1], BB22BBB.
    for (int number = 1; number <= 3; ++number) {
        const PdfDocument pdf(fixture.PdfPath(u"report-%1.pdf"_s.arg(number)));
        QCOMPARE(pdf.PageCount(), 1);
        QCOMPARE(pdf.FindWord(vrms[number - 1]).page, 1);
    }
    // A single record keeps the file name as it is, and the next run numbers
    // from the name again.
    VQ7Responses one;
    one.Add(*ThreeResponses().begin());
    printer.PrintVehicleResponses(one);
    QCOMPARE(PdfDocument(fixture.PdfPath()).FindWord(u"AA11AAA"_s).page, 1);
    printer.PrintVehicleResponses(ThreeResponses());
    // This name would appear if numbering carried on from a file name of the earlier run,
    // report-1.pdf, rather than from report.pdf.
    QVERIFY(!QFile::exists(fixture.PdfPath(u"report-1-1.pdf"_s)));
}

// Qt Test pairs this with failedStep by name, so the two must be renamed together. The column
// names must match the QFETCH variables.
void tst_PrinterOfData::failedStep_data()
{
    QTest::addColumn<MsgBoxAnswer>("answer");
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QStringList>("notPrinted");
    AddRow("retry prints the row",
           MsgBoxAnswer::Retry,
           QStringList{u"AB12CDE"_s, u"XY12ZZZ"_s, u"Total"_s, u"Page"_s},
           QStringList{});
    // REF-AB12CDE is missing along with the VRM that failed, so ignoring gives up the whole row
    // and not just one value.
    AddRow("ignore goes on with the next step",
           MsgBoxAnswer::Ignore,
           QStringList{u"XY12ZZZ"_s, u"Total"_s, u"Page"_s},
           QStringList{u"AB12CDE"_s, u"REF-AB12CDE"_s});
    // The headings drawn before the failure stay in the file, while the later row, the totals and
    // the footer are left out.
    AddRow("abort keeps the pages made",
           MsgBoxAnswer::Abort,
           QStringList{u"QUARN"_s, u"Acme"_s, u"VRM"_s},
           QStringList{u"AB12CDE"_s, u"REF-AB12CDE"_s, u"XY12ZZZ"_s, u"Total"_s, u"Page"_s});
}

void tst_PrinterOfData::failedStep()
{
    QFETCH(MsgBoxAnswer, answer);
    QFETCH(QStringList, printed);
    QFETCH(QStringList, notPrinted);
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    user.ScriptAnswer(answer);
    // The surface fails once on this text, so a single Retry is enough to get the row printed.
    PrinterOfData printer([] { return std::make_unique<FailingSurface>(u"AB12CDE"_s, 1); });
    ProgressLog log(printer);
    printer.PrintVehicleEnquiries(TwoEnquiries());

    QCOMPARE(user.Boxes().size(), 1);
    const auto &box = user.Boxes().first();
    QCOMPARE(box.text, PrintErrorQuestion(u"Abort the printing"_s));
    QCOMPARE(StyleCode(ButtonSetOf(box.style)), StyleCode(MsgBoxStyle::AbortRetryIgnore));
    QCOMPARE(box.defaultButton, 3); // Ignore
    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(pdf.PageCount(), 1);
    for (const QString &word : printed)
        QVERIFY2(pdf.CountWords(word) > 0, qPrintable(word));
    for (const QString &word : notPrinted)
        QVERIFY2(pdf.CountWords(word) == 0, qPrintable(word));
    // The finishing event comes once, whatever the answer.
    QCOMPARE(log.events.last().progress, 3);
    // Checking the last event alone would also pass if finished had been sent twice.
    QCOMPARE(std::count_if(log.events.begin(),
                           log.events.end(),
                           [](const ProgressEvent &e) { return e.progress == 3; }),
             1);
}

void tst_PrinterOfData::retryAsksAgainWhileTheStepFails()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    user.ScriptAnswer(MsgBoxAnswer::Retry);
    user.ScriptAnswer(MsgBoxAnswer::Retry);
    // Three failures use up the first attempt and both scripted retries. With two, the second
    // retry would print the row and the third question would never come.
    PrinterOfData printer([] { return std::make_unique<FailingSurface>(u"AB12CDE"_s, 3); });
    printer.PrintVehicleEnquiries(TwoEnquiries());
    // Two retries fail again; the third question takes the default, Ignore.
    QCOMPARE(user.Boxes().size(), 3);
    QCOMPARE(user.Boxes().last().answer, MsgBoxAnswer::Ignore);
    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(pdf.CountWords(u"AB12CDE"_s), 0);
    QCOMPARE(pdf.CountWords(u"XY12ZZZ"_s), 1);
}

void tst_PrinterOfData::ignoredOverflowTestStartsNewPage()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    VQ3Enquiries enquiries = TwoEnquiries();
    // Another enquirer and reason start a second group, which brings in the break lines whose
    // measuring fails.
    enquiries.Add(MakeEnquiry(u"Bridge"_s, u"Tolls"_s, u"LM12NOP"_s));
    // The break lines before the second group are measured with the sample
    // "My"; that measure fails once, in the page-overflow test.
    PrinterOfData printer([] { return std::make_unique<FailingSurface>(u"My"_s, 1, true); });
    printer.PrintVehicleEnquiries(enquiries);
    // No answer is scripted, so the box takes its default, Ignore.
    QCOMPARE(user.Boxes().size(), 1);
    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(pdf.PageCount(), 2);
    QCOMPARE(pdf.FindWord(u"XY12ZZZ"_s).page, 1);
    QCOMPARE(pdf.FindWord(u"LM12NOP"_s).page, 2);
    // The new page starts before the break lines are printed, so the first group's subtotal moves
    // to page 2 although its rows are on page 1.
    QCOMPARE(pdf.FindLine(u"Number of enquiries for Acme : 2"_s).page, 2);
    QCOMPARE(pdf.FindLine(u"Bridge - Tolls"_s).page, 2);
}

void tst_PrinterOfData::unusablePrinterIsSaidOnceAndPrintsNothing()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    // A printer that cannot write its file: said once, before anything is
    // drawn, instead of asking at every step.
    fixture.UsePdfPrinter(u"missing-folder/report.pdf"_s);
    PrinterOfData printer;
    ProgressLog log(printer);
    printer.PrintVehicleEnquiries(TwoEnquiries());
    QCOMPARE(user.Boxes().size(), 1);
    QCOMPARE(user.Boxes().first().text,
             u"Error printing enquiries:\rThe printer cannot write the file "_s
                 + fixture.PdfPath(u"missing-folder/report.pdf"_s) + u"."_s);
    QCOMPARE(log.events.size(), 2); // preparing and finished: no record is printed
    QCOMPARE(log.events.last().progress, 3);
    QVERIFY(!QFile::exists(fixture.PdfPath(u"missing-folder/report.pdf"_s)));
}

void tst_PrinterOfData::cancelDuringList()
{
    ReportFixture fixture;
    VQ3Enquiries enquiries = TwoEnquiries();
    // A third record shows that cancelling ends the run: if only record 2 were skipped, LM12NOP
    // would still be printed.
    enquiries.Add(MakeEnquiry(u"Acme"_s, u"Parking"_s, u"LM12NOP"_s));
    PrinterOfData printer;
    ProgressLog log(printer, 2);
    printer.PrintVehicleEnquiries(enquiries);
    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(pdf.CountWords(u"AB12CDE"_s), 1);
    // The record announced when the listener cancelled is not printed, nor
    // are the subtotals, totals and footer.
    QCOMPARE(pdf.CountWords(u"XY12ZZZ"_s), 0);
    QCOMPARE(pdf.CountWords(u"LM12NOP"_s), 0);
    // Page 0 means that no such line was found; real pages count from 1.
    QCOMPARE(pdf.FindLine(u"Number of enquiries"_s).page, 0);
    QCOMPARE(pdf.FindLine(u"This page was printed"_s).page, 0);
    // Preparing, record 1, record 2 where the listener cancels, and finished: four events, with
    // none for record 3.
    QCOMPARE(log.events.size(), 4);
    QCOMPARE(log.events.last().progress, 3);
    // The flag stays set after the run, so a caller can still learn that it was cancelled.
    QVERIFY(printer.CancelPrinting());
}

void tst_PrinterOfData::failingListenerIsToldOnce()
{
    ReportFixture fixture;
    ScriptedMessagePresenter user;
    PrinterOfData printer;
    int finished = 0;
    printer.SetPrintingProgressListener(
        [&](qint32 &progress, QString &, qint32 &, qint32 &, bool &) {
            if (progress == PrinterOfData::Finished) {
                ++finished;
                // Thrown while the printer reports its end. The error must reach the user in one
                // box without the finished event being sent again, which the counter raised just
                // before shows.
                throw AppError(AppErrorOffset::General, u"Listener failed"_s);
            }
        });
    DebitStatements statements;
    statements.Add(std::make_shared<DebitStatement>());
    printer.PrintDebitStatementSummary(statements);
    QCOMPARE(finished, 1);
    QCOMPARE(user.Boxes().size(), 1);
    QCOMPARE(user.Boxes().first().text, u"Error printing statement summaries:\rListener failed"_s);
}

void tst_PrinterOfData::boxOfCharactersEndsWhenTheyMeasureNothing()
{
    // A font that gives the box characters no size: each edge would stay
    // where it began.
    class MeasuresNothing : public ReportSurface
    {
    public:
        MeasuresNothing()
            : ReportSurface(ApplicationPrinter())
        {}
        // Only the lone underscore loses its width, and below only the lone bar its height. Other
        // texts keep their real measures, so the rest of the report is laid out as usual.
        double TextWidth(const QString &text) const override
        {
            return text == u"_"_s ? 0 : ReportSurface::TextWidth(text);
        }
        double TextHeight(const QString &text) const override
        {
            return text == u"|"_s ? 0 : ReportSurface::TextHeight(text);
        }
    };
    ReportFixture fixture;
    PrinterOfData printer([] { return std::make_unique<MeasuresNothing>(); });
    printer.PrintVehicleEnquiries(TwoEnquiries());
    const PdfDocument pdf(fixture.PdfPath());
    QCOMPARE(pdf.FindWord(u"QUARN"_s).page, 1);
    // The edges are left out, yet the report runs on to its totals, as the next check shows.
    QCOMPARE(pdf.CountWords(u"|"_s), 0);
    QCOMPARE(pdf.FindLine(u"Total number enquiries : 2, number returned : 0"_s).page, 1);
}

// The test class is declared in this source file, so the moc output has to be included after it
// for its slots to be found.
QUARN_TEST_MAIN(tst_PrinterOfData)
#include "tst_PrinterOfData.moc"

/*
 * Prints the report of duplicate enquiries to PDF and checks its text, once for the form with two
 * entries and once for a report of several pages. Each test installs the printing, collects
 * duplicates in a clsDuplicates and calls GenerateDuplicateReports, then reads the file back as
 * plain text. The clock is fixed around each test, so the times do not depend on when it runs.
 */
#include "DuplicateReportFixture.h"
#include "PdfText.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "printing/DuplicateReportPrint.h"
#include "records/VQ3Enquiries.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

class tst_DuplicateReportPrint : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(DuplicateReportTime); }
    // Runs after a failed test too, so the fixed time does not reach the next one.
    void cleanup() { Clock::Reset(); }

    void printedForm()
    {
        DuplicateReportFixture fixture;
        InstallDuplicateReportPrinting();
        fixture.Switches(true, false);
        clsDuplicates report;
        VQ3Enquiries earlier;
        // The reference holds quotes and a comma to show that both reach the paper unchanged.
        earlier.Add(DuplicateTestEnquiry(u"AB12CDE"_s, QDate(2016, 4, 1), u"Smith \"Jr\", 1"_s));
        report.AddFromVQ3Duplicates(
            earlier, *DuplicateTestEnquiry(u"AB12CDE"_s, QDate(2016, 4, 2), u"NEW1"_s));
        report.AddFromVQ3Duplicate(
            *DuplicateTestEnquiry(u"XY99ZZZ"_s, QDate(2016, 4, 3), u"NEW2"_s));
        report.GenerateDuplicateReports(fixture.log, fixture.params);
        QCOMPARE(fixture.LogTexts().last(), u"64 Duplicates written"_s);

        QCOMPARE(PdfPageCount(fixture.PdfPath()), 1);
        const QString text = PdfText(fixture.PdfPath());
        for (const char *expected : {"TORV Vehicle Keeper Information - Duplcate VRMs",
                                     "Duplicate Report For Period 20/05/16 13:45 to 20/05/16 13:45",
                                     "Duplicate Request",
                                     "Previous Request",
                                     "Ref Number",
                                     "AB12CDE",
                                     "Smith \"Jr\", 1",
                                     "XY99ZZZ",
                                     "20160403"})
            QVERIFY2(text.contains(QLatin1StringView(expected)), expected);
        // Blanks may repeat because their number depends on the column widths. The order is what
        // counts: the new request comes first, then the earlier one.
        const QRegularExpression columns(
            QStringLiteral("VRM +Event Date +Ref Number +Event Date +Ref Number"));
        QVERIFY(columns.match(text).hasMatch());
        QVERIFY(QRegularExpression(u"AB12CDE +20160402 +NEW1 +20160401 +Smith"_s)
                    .match(text)
                    .hasMatch());
    }

    void longReportRepeatsTheHeaderOnEachPage()
    {
        DuplicateReportFixture fixture;
        InstallDuplicateReportPrinting();
        fixture.Switches(true, false);
        clsDuplicates report;
        // Numbers are padded to two digits, LN01 to LN80, so the first and last entry can be
        // searched for without matching another.
        for (int number = 1; number <= 80; ++number)
            report.AddFromVQ3Duplicate(
                *DuplicateTestEnquiry(QStringLiteral("LN%1").arg(number, 2, 10, QLatin1Char('0')),
                                      QDate(2016, 4, 1),
                                      QStringLiteral("R%1").arg(number)));
        report.GenerateDuplicateReports(fixture.log, fixture.params);
        const int pages = PdfPageCount(fixture.PdfPath());
        // With a single page the header count below would prove nothing about repeating.
        QVERIFY(pages > 1);
        const QString text = PdfText(fixture.PdfPath());
        QCOMPARE(text.count(QStringLiteral("Duplcate VRMs")), pages);
        QVERIFY(text.contains(u"LN01"_s) && text.contains(u"LN80"_s));
        // Pages are separated by form feeds; skipping empty parts ignores one at the end.
        const QStringList pageTexts = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pageTexts.size(), pages);
    }
};

QUARN_TEST_MAIN(tst_DuplicateReportPrint)
#include "tst_DuplicateReportPrint.moc"

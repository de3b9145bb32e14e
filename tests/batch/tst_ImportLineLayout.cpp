/*
 * Checks how one import line becomes the fields of an enquiry in the comma, tab and fixed-width
 * layouts. Each row gives a layout, a line and the expected result; the test cuts the line, reads
 * it into a VQ3 and compares ten of its fields joined by "|". The clock has to stand at BatchNow
 * while the line is read, because a missing date is recognised by that day's midnight.
 */
#include "BatchFixture.h"
#include "TestMain.h"
#include "batch/ImportLineLayout.h"
#include "foundation/DelimitedString.h"
#include "records/VQ3.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// A date field as the line left it: its text, or "today" for the midnight
// that stands in for a missing one.
QString Shown(const QVariant &value)
{
    // A date that the line did give is still a string here, so it is compared as written, without
    // parsing.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.toDateTime() == QDateTime(BatchNow().date(), QTime(0, 0)))
        return QStringLiteral("today");
    // Another date-time is shown in full, so a wrong default can be read from the failed
    // comparison.
    return value.toDateTime().toString(Qt::ISODate);
}

// The fields an enquiry takes from a line, in the order of the general
// layouts, joined by "|".
QString FieldsOf(const VQ3 &enquiry)
{
    return QStringList{enquiry.VRM(),
                       Shown(enquiry.DateOfEvent()),
                       enquiry.EnquiryReference(),
                       enquiry.HardcopyResponse() ? u"hardcopy"_s : u"-"_s,
                       Shown(enquiry.WhenEntered()),
                       Shown(enquiry.DateOfEnquiry()),
                       enquiry.EnquirerId(),
                       enquiry.EnquiryCode(),
                       enquiry.IntermediaryId(),
                       enquiry.EnquiryCodeDesc()}
        .join(QLatin1Char('|'));
}

} // namespace

class tst_ImportLineLayout : public QObject
{
    Q_OBJECT

private slots:
    void readsTheFieldsOfALine_data();
    void readsTheFieldsOfALine();
};

void tst_ImportLineLayout::readsTheFieldsOfALine_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("fields");

    const int csv = static_cast<int>(ImportFileType::CSV);
    // The line has eleven fields and the result ten: the empty seventh, just before AB123, has no
    // place in the result.
    QTest::newRow("as-given") << csv
                              << u"AB12CDE,20160510,REF1,Y,20160520,20160515,,AB123,01PK,A01,Desc"_s
                              << u"AB12CDE|20160510|REF1|hardcopy|20160520|20160515|AB123|01PK|"
                                 u"A01|Desc"_s;
    // Blanks and tabs around a field go, those inside it stay; a field of
    // blanks alone is empty.
    QTest::newRow("blanks-around")
        << csv
        << u" AB12CDE , 20160510 ,\tr f1 , ,\t20160520, 20160515 ,, AB123 ,01PK\t, A01 , D e "_s
        << u"AB12CDE|20160510|R F1|-|20160520|20160515|AB123|01PK|A01|D e"_s;
    // Two fields fill the VRM and the event date; the two later dates fall back to today, and the
    // rest stay empty.
    QTest::newRow("short-line") << csv << u"AB12CDE,20160510"_s
                                << u"AB12CDE|20160510||-|today|today||||"_s;
    QTest::newRow("empty-dates") << csv << u"AB12CDE,20160510,,,,,,AB123"_s
                                 << u"AB12CDE|20160510||-|today|today|AB123|||"_s;
    // The lower-case ref comes out as REF, and the empty fourth field means no hardcopy.
    QTest::newRow("tab-delimited")
        << static_cast<int>(ImportFileType::TabDelimited)
        << u"AB12CDE\t20160510\t ref \t\t20160520\t20160515\t\tAB123\t01PK"_s
        << u"AB12CDE|20160510|REF|-|20160520|20160515|AB123|01PK||"_s;
    // Fixed widths pad every field with blanks.
    QTest::newRow("fixed-width")
        << static_cast<int>(ImportFileType::FixedLength)
        << u"AB12CD 20160510REF1                Y2016052020160515        AB12301PKA01Desc"_s
        << u"AB12CD|20160510|REF1|hardcopy|20160520|20160515|AB123|01PK|A01|Desc"_s;
}

void tst_ImportLineLayout::readsTheFieldsOfALine()
{
    QFETCH(int, layout);
    QFETCH(QString, line);
    QFETCH(QString, fields);
    Clock::SetNow(BatchNow());

    DelimitedString cut;
    CutFieldsAs(cut, static_cast<ImportFileType>(layout));
    cut.SetSource(line);
    VQ3 enquiry;
    ReadImportLineFields(cut, static_cast<ImportFileType>(layout), enquiry);
    QCOMPARE(FieldsOf(enquiry), fields);
    Clock::Reset();
}

QUARN_TEST_GUILESS_MAIN(tst_ImportLineLayout)
#include "tst_ImportLineLayout.moc"

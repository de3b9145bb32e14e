#include "FileContents.h"
#include "FileSizeLimit.h"
#include "FreshDatabase.h"
#include "PdfText.h"
#include "TestMain.h"
#include "platform/ApplicationPrinter.h"
#include "platform/Clock.h"
#include "records/VQ3Enquiries.h"
#include "records/clsDuplicates.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"

#include <QDir>
#include <QPrinter>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

const QDateTime ReportTime(QDate(2016, 5, 20), QTime(13, 45, 12));

std::shared_ptr<VQ3> Enquiry(const QString &vrm, const QDate &date, const QString &reference)
{
    auto enquiry = std::make_shared<VQ3>();
    enquiry->SetVRM(vrm);
    enquiry->SetDateOfEvent(date);
    enquiry->SetEnquiryReference(reference);
    return enquiry;
}

// A program folder, a database and a PDF printer of one test's own.
struct ReportFixture
{
    ReportFixture()
        : database(fresh.Connect())
    {
        qputenv("QUARN_PROGRAM_FOLDER", programFolder.path().toUtf8());
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setOutputFileName(PdfPath());
        SetApplicationPrinter(std::move(printer));
        params.SetDataSource(database);
        params.Load();
        log.BeginLogging(u"QIMP"_s, u"Import"_s, u"tester"_s);
    }
    ~ReportFixture()
    {
        SetApplicationPrinter(nullptr);
        qunsetenv("QUARN_PROGRAM_FOLDER");
    }

    QString PdfPath() const { return programFolder.filePath(u"report.pdf"_s); }
    void Switches(bool toPrint, bool toFile, const QString &path = QString())
    {
        params.SetDuplicatesToPrint(toPrint);
        params.SetDuplicatesToFile(toFile);
        params.SetDuplicateReportPath(path);
        params.Apply();
    }
    QStringList LogTexts() const
    {
        QStringList texts;
        for (const auto &line : log)
            texts << QString::number(line->EventCode()) + u" "_s + line->EventText();
        return texts.mid(1);
    }
    QVariant StoredTimeOfLastDuplicate()
    {
        return QueryValue(*database, "SELECT TimeOfLastDuplicate FROM System_Parameters");
    }

    QTemporaryDir programFolder;
    FreshDatabase fresh;
    std::shared_ptr<CDataBase> database;
    SysParameters params;
    LogLines log;
};

} // namespace

class tst_clsDuplicates : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(ReportTime); }
    void cleanup() { Clock::Reset(); }

    void linesFromTheImport()
    {
        VQ3Enquiries earlier;
        earlier.Add(Enquiry(u"AB12CDE"_s, QDate(2016, 4, 1), u"OLD1"_s));
        earlier.Add(Enquiry(u"AB12CDE"_s, QDate(2016, 3, 28), u"OLD2"_s));
        auto discarded = Enquiry(u"AB12CDE"_s, QDate(2016, 4, 2), u"NEW"_s);
        clsDuplicates report;
        report.AddFromVQ3Duplicates(earlier, *discarded);
        report.AddFromVQ3Duplicates(VQ3Enquiries(), *discarded);
        report.AddFromVQ3Duplicate(*discarded);
        report.AddFromVQ3Duplicate(VQ3());
        QCOMPARE(report.Count(), 4);
        QCOMPARE(report.Item(2)->PrevEventDate(), QStringLiteral("20160328"));
        QCOMPARE(report.Item(2)->PrevReferenceNumber(), QStringLiteral("OLD2"));
        QCOMPARE(report.Item(1)->DupEventDate(), QStringLiteral("20160402"));
        QCOMPARE(report.Item(3)->PrevEventDate(), QString());
        QCOMPARE(report.Item(4)->DupEventDate(), QString());
        QVERIFY(report.IsNew() && report.IsDirty());

        auto line = report.Item(1);
        line->Cancel();
        QCOMPARE(line->DupVRM(), QString());
        QVERIFY(!line->IsDirty() && !line->BeenApplied());
        report.Remove(9);
        report.Remove(1);
        QCOMPARE(report.Count(), 3);
        QVERIFY_THROWS_EXCEPTION(AppError, report.Item(4));
        report.Clear();
        QCOMPARE(report.Count(), 0);
    }

    void firstReportPrintedAndWritten()
    {
        ReportFixture fixture;
        fixture.Switches(true, true);
        clsDuplicates report;
        VQ3Enquiries earlier;
        earlier.Add(Enquiry(u"AB12CDE"_s, QDate(2016, 4, 1), u"Smith \"Jr\", 1"_s));
        report.AddFromVQ3Duplicates(earlier, *Enquiry(u"AB12CDE"_s, QDate(2016, 4, 2), u"NEW1"_s));
        report.AddFromVQ3Duplicate(*Enquiry(u"XY99ZZZ"_s, QDate(2016, 4, 3), u"NEW2"_s));
        report.GenerateDuplicateReports(fixture.log, fixture.params);

        const QString file = fixture.programFolder.filePath(u"Duplicate_20160520-134512.csv"_s);
        QCOMPARE(
            FileContents(file),
            QByteArray("\"Duplicate Report For Period 20/05/16 13:45 to 20/05/16 13:45\"\r\n"
                       "\"VRM\",\"Event Date\",\"Ref Number\",\"Event Date\",\"Ref Number\"\r\n"
                       "\"AB12CDE\",\"20160402\",\"NEW1\",\"20160401\",\"Smith \"\"Jr\"\", 1\"\r\n"
                       "\"XY99ZZZ\",\"20160403\",\"NEW2\",\"\",\"\"\r\n"));
        QCOMPARE(fixture.LogTexts(),
                 (QStringList{u"64 Writing 2 duplicates"_s,
                              u"64 Printing 1st page header"_s,
                              u"64 Writing to: "_s + file,
                              u"64 Duplicates written"_s}));
        QCOMPARE(fixture.params.TimeOfLastDuplicate().toDateTime(),
                 QDateTime(QDate(2016, 5, 20), QTime(13, 45)));
        QCOMPARE(fixture.StoredTimeOfLastDuplicate().toString(),
                 QStringLiteral("2016-05-20 13:45:00"));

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
        const QRegularExpression columns(
            QStringLiteral("VRM +Event Date +Ref Number +Event Date +Ref Number"));
        QVERIFY(columns.match(text).hasMatch());
        QVERIFY(QRegularExpression(u"AB12CDE +20160402 +NEW1 +20160401 +Smith"_s)
                    .match(text)
                    .hasMatch());
    }

    void laterReportCoversThePeriodSinceTheLast()
    {
        ReportFixture fixture;
        fixture.params.SetTimeOfLastDuplicate(QDateTime(QDate(2016, 5, 19), QTime(8, 5)));
        fixture.Switches(false, true, u"+reports"_s);
        QVERIFY(QDir(fixture.programFolder.path()).mkdir(u"reports"_s));
        // A report of the same second is already there, and stays.
        const QString earlier =
            fixture.programFolder.filePath(u"reports/Duplicate_20160520-134512.csv"_s);
        WriteFileContents(earlier, "earlier report");
        clsDuplicates().GenerateDuplicateReports(fixture.log, fixture.params);
        QCOMPARE(FileContents(earlier), QByteArray("earlier report"));
        QCOMPARE(
            FileContents(
                fixture.programFolder.filePath(u"reports/Duplicate_20160520-134512_2.csv"_s)),
            QByteArray("\"Duplicate Report For Period 19/05/16 08:05 to 20/05/16 13:45\"\r\n"
                       "\"VRM\",\"Event Date\",\"Ref Number\",\"Event Date\",\"Ref Number\"\r\n"));
        QVERIFY(!QFile::exists(fixture.PdfPath()));
    }

    void switchesOffStillLogAndSaveThePeriod()
    {
        ReportFixture fixture;
        fixture.Switches(false, false);
        clsDuplicates report;
        report.AddFromVQ3Duplicate(*Enquiry(u"AB1"_s, QDate(2016, 4, 1), u"R"_s));
        report.GenerateDuplicateReports(fixture.log, fixture.params);
        QCOMPARE(fixture.LogTexts(),
                 (QStringList{u"64 Writing 1 duplicates"_s, u"64 Duplicates written"_s}));
        QCOMPARE(fixture.StoredTimeOfLastDuplicate().toString(),
                 QStringLiteral("2016-05-20 13:45:00"));
        QVERIFY(QDir(fixture.programFolder.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(!QFile::exists(fixture.PdfPath()));
    }

    void longReportRepeatsTheHeaderOnEachPage()
    {
        ReportFixture fixture;
        fixture.Switches(true, false);
        clsDuplicates report;
        for (int number = 1; number <= 80; ++number)
            report.AddFromVQ3Duplicate(
                *Enquiry(QStringLiteral("LN%1").arg(number, 2, 10, QLatin1Char('0')),
                         QDate(2016, 4, 1),
                         QStringLiteral("R%1").arg(number)));
        report.GenerateDuplicateReports(fixture.log, fixture.params);
        const int pages = PdfPageCount(fixture.PdfPath());
        QVERIFY(pages > 1);
        const QString text = PdfText(fixture.PdfPath());
        QCOMPARE(text.count(QStringLiteral("Duplcate VRMs")), pages);
        QVERIFY(text.contains(u"LN01"_s) && text.contains(u"LN80"_s));
        const QStringList pageTexts = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pageTexts.size(), pages);
    }

    void failureIsLoggedAndKeepsThePeriod()
    {
        ReportFixture fixture;
        const QString notAFolder = fixture.programFolder.filePath(u"plain-file"_s);
        WriteFileContents(notAFolder, "x");
        fixture.Switches(false, true, notAFolder);
        clsDuplicates report;
        report.AddFromVQ3Duplicate(*Enquiry(u"AB1"_s, QDate(2016, 4, 1), u"R"_s));
        report.GenerateDuplicateReports(fixture.log, fixture.params);
        const QStringList texts = fixture.LogTexts();
        QCOMPARE(texts.size(), 3);
        QVERIFY2(texts.last().startsWith(u"256 Writing/Printing duplicates failed. Error:"_s),
                 qPrintable(texts.last()));
        QVERIFY(fixture.params.TimeOfLastDuplicate().isNull());
        QVERIFY(!fixture.params.IsDirty());
        QVERIFY(fixture.StoredTimeOfLastDuplicate().isNull());
    }

    // A file that cannot be written to its end is not left behind in part:
    // the report is written whole or not at all. The process may write no
    // file beyond 1 KiB while the report runs (the database is not reached).
    void fileThatFailsHalfWayIsNotLeft()
    {
        ReportFixture fixture;
        fixture.Switches(false, true, QStringLiteral("+reports"));
        QDir(fixture.programFolder.path()).mkdir(QStringLiteral("reports"));
        clsDuplicates report;
        for (int number = 0; number < 200; ++number)
            report.AddFromVQ3Duplicate(
                *Enquiry(QStringLiteral("AB%1CDE").arg(number), QDate(2016, 4, 1), u"REF"_s));
        {
            const FileSizeLimit limit(1024);
            report.GenerateDuplicateReports(fixture.log, fixture.params);
        }
        QVERIFY2(fixture.LogTexts().last().startsWith(
                     u"256 Writing/Printing duplicates failed. Error:"_s),
                 qPrintable(fixture.LogTexts().join(QLatin1Char('\n'))));
        QCOMPARE(QDir(fixture.programFolder.filePath(u"reports"_s))
                     .entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList());
        QVERIFY(fixture.StoredTimeOfLastDuplicate().isNull());
    }

    void concurrencyErrorOfTheParametersIsLogged()
    {
        ReportFixture fixture;
        fixture.Switches(false, false);
        SysParameters elsewhere;
        elsewhere.SetDataSource(fixture.fresh.Connect());
        elsewhere.Load();
        elsewhere.SetBatchSize(50);
        elsewhere.Apply();
        clsDuplicates().GenerateDuplicateReports(fixture.log, fixture.params);
        QCOMPARE(fixture.LogTexts().last(),
                 QStringLiteral("256 Writing/Printing duplicates failed. Error:Concurrency "
                                "prevented update."));
        QVERIFY(fixture.params.TimeOfLastDuplicate().isNull());
        QVERIFY(fixture.StoredTimeOfLastDuplicate().isNull());
    }
};

QUARN_TEST_MAIN(tst_clsDuplicates)
#include "tst_clsDuplicates.moc"

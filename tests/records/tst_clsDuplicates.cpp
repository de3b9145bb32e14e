/*
 * Checks that duplicate enquiries become report lines and that a report run turns those lines into
 * a CSV file, a printout, log lines and a stored end time. Each run is one
 * GenerateDuplicateReports call, after which a test reads the log, the folder and the stored time.
 * The first two arguments of Switches turn printing and file writing on or off, and the third
 * names the report's folder. A failed run is expected to end in a log line starting with 256, to
 * let no exception reach the caller, and to leave the stored time as it was.
 */
#include "CopyWithoutLocks.h"
#include "DuplicateReportFixture.h"
#include "FileContents.h"
#include "FileSizeLimit.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "records/VQ3Enquiries.h"
#include "records/clsDuplicates.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"

#include <QDir>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The printout a report hands its lines to, recorded: the period, each line's
// columns, and the end.
class RecordedPrintout : public IDuplicateReportPrintout
{
public:
    // The start is recorded on construction because the factory receives the period texts and the
    // interface has no separate call for them.
    RecordedPrintout(QStringList &events, const QString &startText, const QString &endText)
        : m_events(events)
    {
        m_events << u"start "_s + startText + u" to "_s + endText;
    }
    // Recording the destruction lets a test see that the report released its printout, after End
    // as well as after an exception.
    ~RecordedPrintout() override { m_events << u"dropped"_s; }
    // Empty columns keep their bars, so a line without an earlier enquiry reads
    // "XY99ZZZ|20160403|NEW2||".
    void Line(const clsDuplicate &line) override
    {
        m_events << QStringList{line.DupVRM(),
                                line.DupEventDate(),
                                line.DupReferenceNumber(),
                                line.PrevEventDate(),
                                line.PrevReferenceNumber()}
                        .join(u'|');
    }
    void End() override { m_events << u"end"_s; }

private:
    // A reference, since the report owns and destroys the printout before the test looks at the
    // events. The list must outlive the printout, whose destructor still writes to it.
    QStringList &m_events;
};

// The installed factory keeps a reference to the list, so the list has to live as long as reports
// may still be run through that factory.
void RecordPrintouts(QStringList &events)
{
    SetDuplicateReportPrintoutFactory([&events](const QString &startText, const QString &endText) {
        return std::unique_ptr<IDuplicateReportPrintout>(
            std::make_unique<RecordedPrintout>(events, startText, endText));
    });
}

} // namespace

// Qt Test runs each private slot as a test of its own, apart from init and cleanup, which it calls
// around every one. Tests that run a report build their own fixture, so none depends on rows or
// files of another.
class tst_clsDuplicates : public QObject
{
    Q_OBJECT

private slots:
    // The pinned time is 13:45:12 on 20 May 2016, as the expected names show. Without it the file
    // names and period texts below could not be compared literally.
    void init() { Clock::SetNow(DuplicateReportTime); }
    void cleanup() { Clock::Reset(); }

    // Two earlier enquiries give two lines, one for each match, and an empty list gives none. The
    // two single calls add one line each, even for an enquiry with nothing filled in, so the count
    // is 2 + 0 + 1 + 1 = 4.
    void linesFromTheImport()
    {
        VQ3Enquiries earlier;
        earlier.Add(DuplicateTestEnquiry(u"AB12CDE"_s, QDate(2016, 4, 1), u"OLD1"_s));
        earlier.Add(DuplicateTestEnquiry(u"AB12CDE"_s, QDate(2016, 3, 28), u"OLD2"_s));
        auto discarded = DuplicateTestEnquiry(u"AB12CDE"_s, QDate(2016, 4, 2), u"NEW"_s);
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
        // The line was never applied, so there is no saved state to return to and Cancel empties
        // it.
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
        // No earlier report time is stored, so the period both starts and ends at the pinned time.
        DuplicateReportFixture fixture;
        fixture.Switches(true, true);
        QStringList printed;
        RecordPrintouts(printed);
        clsDuplicates report;
        VQ3Enquiries earlier;
        // The quotes and the comma test the CSV quoting: each inner quote is doubled in the file,
        // while the printout gets the text unchanged.
        earlier.Add(DuplicateTestEnquiry(u"AB12CDE"_s, QDate(2016, 4, 1), u"Smith \"Jr\", 1"_s));
        report.AddFromVQ3Duplicates(
            earlier, *DuplicateTestEnquiry(u"AB12CDE"_s, QDate(2016, 4, 2), u"NEW1"_s));
        report.AddFromVQ3Duplicate(
            *DuplicateTestEnquiry(u"XY99ZZZ"_s, QDate(2016, 4, 3), u"NEW2"_s));
        report.GenerateDuplicateReports(fixture.log, fixture.params);

        const QString file = fixture.programFolder.filePath(u"Duplicate_20160520-134512.csv"_s);
        // The first date and reference belong to the duplicate and the second pair to the earlier
        // enquiry, although the headings are the same. Every row ends in CR LF, the last one
        // included.
        QCOMPARE(
            FileContents(file),
            QByteArray("\"Duplicate Report For Period 20/05/16 13:45 to 20/05/16 13:45\"\r\n"
                       "\"VRM\",\"Event Date\",\"Ref Number\",\"Event Date\",\"Ref Number\"\r\n"
                       "\"AB12CDE\",\"20160402\",\"NEW1\",\"20160401\",\"Smith \"\"Jr\"\", 1\"\r\n"
                       "\"XY99ZZZ\",\"20160403\",\"NEW2\",\"\",\"\"\r\n"));
        // The order is part of the check: the page header is logged before the file is named, and
        // success is logged last.
        QCOMPARE(fixture.LogTexts(),
                 (QStringList{u"64 Writing 2 duplicates"_s,
                              u"64 Printing 1st page header"_s,
                              u"64 Writing to: "_s + file,
                              u"64 Duplicates written"_s}));
        // The time is kept to the minute, so 13:45:12 becomes 13:45:00, both in the parameters
        // held in memory and in the database.
        QCOMPARE(fixture.params.TimeOfLastDuplicate().toDateTime(),
                 QDateTime(QDate(2016, 5, 20), QTime(13, 45)));
        QCOMPARE(fixture.StoredTimeOfLastDuplicate().toString(),
                 QStringLiteral("2016-05-20 13:45:00"));

        // The printout must be ended before it is released.
        QCOMPARE(printed,
                 (QStringList{u"start 20/05/16 13:45 to 20/05/16 13:45"_s,
                              u"AB12CDE|20160402|NEW1|20160401|Smith \"Jr\", 1"_s,
                              u"XY99ZZZ|20160403|NEW2||"_s,
                              u"end"_s,
                              u"dropped"_s}));
    }

    // Without a printout installed the report cannot be printed: that is a
    // failure like a printer that cannot be used, and no file is left.
    void printingWithoutAPrintoutFails()
    {
        // Nothing here installs a printout factory, although the printing switch is on.
        DuplicateReportFixture fixture;
        fixture.Switches(true, true);
        clsDuplicates report;
        report.AddFromVQ3Duplicate(*DuplicateTestEnquiry(u"AB1"_s, QDate(2016, 4, 1), u"R"_s));
        report.GenerateDuplicateReports(fixture.log, fixture.params);
        QCOMPARE(fixture.LogTexts().last(),
                 u"256 Writing/Printing duplicates failed. Error:The printer could not be used."_s);
        // File writing was on and no folder was named, so the program folder is where a file would
        // have been left.
        QVERIFY(QDir(fixture.programFolder.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(fixture.StoredTimeOfLastDuplicate().isNull());
    }

    // A printout that fails halfway leaves no file and keeps the period.
    void printoutFailureDropsTheFile()
    {
        DuplicateReportFixture fixture;
        fixture.Switches(true, true);
        QStringList printed;
        // Start and lines work as in the recorded printout, so the failure comes only after every
        // line has been handed over.
        SetDuplicateReportPrintoutFactory([&printed](const QString &, const QString &) {
            class Failing : public RecordedPrintout
            {
            public:
                using RecordedPrintout::RecordedPrintout;
                void End() override
                {
                    // The first text is the one expected in the log after "Error:"; the second
                    // does not appear there.
                    throw AppError(AppErrorBase, u"The report could not be printed."_s, u"x"_s);
                }
            };
            return std::unique_ptr<IDuplicateReportPrintout>(
                std::make_unique<Failing>(printed, QString(), QString()));
        });
        clsDuplicates report;
        report.AddFromVQ3Duplicate(*DuplicateTestEnquiry(u"AB1"_s, QDate(2016, 4, 1), u"R"_s));
        report.GenerateDuplicateReports(fixture.log, fixture.params);
        // The printout is released even though its End threw.
        QCOMPARE(printed.last(), u"dropped"_s);
        QCOMPARE(
            fixture.LogTexts().last(),
            u"256 Writing/Printing duplicates failed. Error:The report could not be printed."_s);
        QVERIFY(QDir(fixture.programFolder.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(fixture.StoredTimeOfLastDuplicate().isNull());
    }

    // Where flock fails in the report's folder (a share whose lock service
    // is down), the report is written as anywhere else, and nothing is left
    // beside it.
    void writtenWhereLocksFail()
    {
        // An ordinary run only starts this row again in the copy and passes on its fault text,
        // which is empty on success. The return keeps the checks below from running where locks
        // work.
        if (!InCopyWithoutLocks()) {
            const QString fault = RunRowInCopyWithoutLocks();
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            return;
        }
        DuplicateReportFixture fixture;
        // Guards the premise: with the fixture's folder elsewhere, the test could pass without
        // meeting a failing lock.
        QVERIFY(fixture.programFolder.path().startsWith(FolderWithoutLocks()));
        fixture.Switches(false, true, u"+reports"_s);
        QVERIFY(QDir(fixture.programFolder.path()).mkdir(u"reports"_s));
        clsDuplicates report;
        report.AddFromVQ3Duplicate(
            *DuplicateTestEnquiry(u"XY99ZZZ"_s, QDate(2016, 4, 3), u"NEW2"_s));
        report.GenerateDuplicateReports(fixture.log, fixture.params);
        QCOMPARE(fixture.LogTexts().last(), u"64 Duplicates written"_s);
        // Hidden entries and folders are listed too, so that a leftover lock or temporary file
        // would show up.
        QCOMPARE(QDir(fixture.programFolder.filePath(u"reports"_s))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"Duplicate_20160520-134512.csv"_s});
        QVERIFY(
            FileContents(fixture.programFolder.filePath(u"reports/Duplicate_20160520-134512.csv"_s))
                .endsWith("\"XY99ZZZ\",\"20160403\",\"NEW2\",\"\",\"\"\r\n"));
    }

    void laterReportCoversThePeriodSinceTheLast()
    {
        DuplicateReportFixture fixture;
        // This time becomes the start of the next period, seen below as "19/05/16 08:05".
        fixture.params.SetTimeOfLastDuplicate(QDateTime(QDate(2016, 5, 19), QTime(8, 5)));
        // The leading plus sign stands for the program folder, so the report goes to the folder
        // "reports" beneath it.
        fixture.Switches(false, true, u"+reports"_s);
        QVERIFY(QDir(fixture.programFolder.path()).mkdir(u"reports"_s));
        // A report of the same second is already there, and stays.
        const QString earlier =
            fixture.programFolder.filePath(u"reports/Duplicate_20160520-134512.csv"_s);
        // This takes the very name the run would choose, which forces the new report to the same
        // name with "_2" added.
        WriteFileContents(earlier, "earlier report");
        // A report without lines is still written, with its title and column headings only.
        clsDuplicates().GenerateDuplicateReports(fixture.log, fixture.params);
        QCOMPARE(FileContents(earlier), QByteArray("earlier report"));
        QCOMPARE(
            FileContents(
                fixture.programFolder.filePath(u"reports/Duplicate_20160520-134512_2.csv"_s)),
            QByteArray("\"Duplicate Report For Period 19/05/16 08:05 to 20/05/16 13:45\"\r\n"
                       "\"VRM\",\"Event Date\",\"Ref Number\",\"Event Date\",\"Ref Number\"\r\n"));
        QVERIFY(!QFile::exists(fixture.PdfPath()));
    }

    // With both outputs off the run still counts as a report: the lines are logged as written and
    // the stored time moves on, so the next period starts here.
    void switchesOffStillLogAndSaveThePeriod()
    {
        DuplicateReportFixture fixture;
        fixture.Switches(false, false);
        clsDuplicates report;
        report.AddFromVQ3Duplicate(*DuplicateTestEnquiry(u"AB1"_s, QDate(2016, 4, 1), u"R"_s));
        report.GenerateDuplicateReports(fixture.log, fixture.params);
        QCOMPARE(fixture.LogTexts(),
                 (QStringList{u"64 Writing 1 duplicates"_s, u"64 Duplicates written"_s}));
        QCOMPARE(fixture.StoredTimeOfLastDuplicate().toString(),
                 QStringLiteral("2016-05-20 13:45:00"));
        QVERIFY(QDir(fixture.programFolder.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(!QFile::exists(fixture.PdfPath()));
    }

    void failureIsLoggedAndKeepsThePeriod()
    {
        DuplicateReportFixture fixture;
        // A plain file given as the report's folder makes creating the CSV file fail.
        const QString notAFolder = fixture.programFolder.filePath(u"plain-file"_s);
        WriteFileContents(notAFolder, "x");
        fixture.Switches(false, true, notAFolder);
        clsDuplicates report;
        report.AddFromVQ3Duplicate(*DuplicateTestEnquiry(u"AB1"_s, QDate(2016, 4, 1), u"R"_s));
        report.GenerateDuplicateReports(fixture.log, fixture.params);
        const QStringList texts = fixture.LogTexts();
        QCOMPARE(texts.size(), 3);
        QVERIFY2(texts.last().startsWith(u"256 Writing/Printing duplicates failed. Error:"_s),
                 qPrintable(texts.last()));
        // The parameters in memory must be untouched as well. Were the new time left in them, a
        // later save could store a period that was never reported.
        QVERIFY(fixture.params.TimeOfLastDuplicate().isNull());
        QVERIFY(!fixture.params.IsDirty());
        QVERIFY(fixture.StoredTimeOfLastDuplicate().isNull());
    }

    // A file that cannot be written to its end is not left behind in part:
    // the report is written whole or not at all. The process may write no
    // file beyond 1 KiB while the report runs (the database is not reached).
    void fileThatFailsHalfWayIsNotLeft()
    {
        DuplicateReportFixture fixture;
        fixture.Switches(false, true, QStringLiteral("+reports"));
        QDir(fixture.programFolder.path()).mkdir(QStringLiteral("reports"));
        clsDuplicates report;
        // Each row takes 33 to 35 bytes, so 200 rows come to nearly 7 KB, far beyond the limit of
        // 1024 bytes.
        for (int number = 0; number < 200; ++number)
            report.AddFromVQ3Duplicate(*DuplicateTestEnquiry(
                QStringLiteral("AB%1CDE").arg(number), QDate(2016, 4, 1), u"REF"_s));
        {
            // The inner block ends the limit before the checks below read the log and the
            // database.
            const FileSizeLimit limit(1024);
            report.GenerateDuplicateReports(fixture.log, fixture.params);
        }
        QVERIFY2(fixture.LogTexts().last().startsWith(
                     u"256 Writing/Printing duplicates failed. Error:"_s),
                 qPrintable(fixture.LogTexts().join(QLatin1Char('\n'))));
        // Hidden and system files are included, so a partly written file under a temporary name
        // would be found too.
        QCOMPARE(QDir(fixture.programFolder.filePath(u"reports"_s))
                     .entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList());
        QVERIFY(fixture.StoredTimeOfLastDuplicate().isNull());
    }

    void concurrencyErrorOfTheParametersIsLogged()
    {
        // A second connection saves the same parameters after the fixture has read them, which
        // leaves the fixture's copy out of date. Both outputs are off, so saving the report time
        // is the step that fails.
        DuplicateReportFixture fixture;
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
        // The time set for the refused save must not stay behind in memory either.
        QVERIFY(fixture.params.TimeOfLastDuplicate().isNull());
        QVERIFY(fixture.StoredTimeOfLastDuplicate().isNull());
    }
};

QUARN_TEST_MAIN(tst_clsDuplicates)
#include "tst_clsDuplicates.moc"

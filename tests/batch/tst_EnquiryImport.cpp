#include "FileContents.h"
#include "ImportTestSupport.h"
#include "ScriptedImportWindows.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "UnreadableEnquiries.h"
#include "batch/EnquiryImport.h"
#include "platform/FolderEntries.h"
#include "store/SysParameters.h"
#include "store/TransmissionResults.h"

#include <QDir>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

const QByteArray Valid = "AB12CDE,20160510,REF1,,20160518,20160515,,AB123,01PK";

// One import of the content as a file of its own, in the running mode given.
struct ImportRun
{
    BatchFixture fixture;
    QTemporaryDir folder;
    LogLines log;
    TransmissionResults results;

    explicit ImportRun(RunningMode mode = RunningMode::Automatic)
    {
        StoreImportEnquirers(fixture);
        ApplicationSettings::Instance().SetProgramRunningMode(mode);
        log.BeginLogging(u"TEST"_s, u"Test run"_s, u"TESTER"_s);
        // Each file is written whole before it is imported, as if long
        // before: a last line without its line end is finished.
        RunFileAgesAhead(LongAgo);
    }
    ~ImportRun() { RunFileAgesAhead(0); }
    ImportRun(const ImportRun &) = delete;
    ImportRun &operator=(const ImportRun &) = delete;

    static constexpr qint64 LongAgo = 600000;

    QString Write(const QByteArray &content, const QString &name = QStringLiteral("VQ3TEST.IMP"))
    {
        const QString path = folder.filePath(name);
        WriteFileContents(path, content);
        return path;
    }

    void Import(const QByteArray &content,
                bool autoImport = false,
                std::unique_ptr<IProgressWindow> progress = nullptr,
                const QString &name = QStringLiteral("VQ3TEST.IMP"))
    {
        ImportVQ3FromFile(
            Write(content, name), std::move(progress), log, autoImport, results, u"AB123"_s);
    }

    QStringList Warnings() const { return LogTexts(log, LogLines::WarningLevel); }

    // Near duplicates go to a report file and away; lines with errors are
    // not imported.
    void ReportDuplicatesToFile()
    {
        fixture.Parameters([&](SysParameters &parameters) {
            parameters.SetDuplicateNumberOfDays(30);
            parameters.SetDuplicatesToFile(true);
            parameters.SetDuplicateReportPath(folder.filePath(u"reports"_s));
            parameters.SetImportAutoExecuteVQ3Errors(false);
        });
        QDir(folder.path()).mkdir(u"reports"_s);
    }
};

// A mark of its own for each number below 9261.
QString NumberedVrm(int number)
{
    const char letters[] = "ABCDEFGHJKLMNPRSTVWXY";
    QString mark = u"AB12"_s;
    for (int place = 0; place < 3; ++place, number /= 21)
        mark += QLatin1Char(letters[number % 21]);
    return mark;
}

// Valid lines for the numbers from first, count of them.
QByteArray NumberedLines(int first, int count)
{
    QByteArray lines;
    for (int line = first; line < first + count; ++line)
        lines += NumberedVrm(line).toLatin1() + ",20160510,REF" + QByteArray::number(line)
                 + ",,20160518,20160515,,AB123,01PK\r\n";
    return lines;
}

// The enquiries' indexes, each with its definition, by name.
QStringList EnquiryIndexes(CDataBase &database)
{
    return QueryColumn(database,
                       "SELECT name || ':' || IFNULL(sql, '') FROM sqlite_master "
                       "WHERE type = 'index' AND tbl_name = 'VQ3_Enquiries' ORDER BY name");
}

// The indexes that give the enquiry list its orders.
const QStringList ListOrders{u"VQ3_Enquiries_ListByDate"_s,
                             u"VQ3_Enquiries_ListByDateDesc"_s,
                             u"VQ3_Enquiries_ListByVrm"_s,
                             u"VQ3_Enquiries_ListByVrmDesc"_s};

// The rows each list order holds.
QList<int> ListOrderRows(BatchFixture &fixture)
{
    QList<int> rows;
    for (const QString &index : ListOrders)
        rows << fixture
                    .Scalar(Sql("SELECT COUNT(*) FROM VQ3_Enquiries INDEXED BY ")
                            + Sql::Name(index))
                    .toInt();
    return rows;
}

} // namespace

class tst_EnquiryImport : public QObject
{
    Q_OBJECT

private slots:
    void detectImportFormat_data();
    void detectImportFormat();
    void layouts_data();
    void layouts();
    void startLinesAndLineNumbers();
    void overlongLineStopsTheFile_data();
    void overlongLineStopsTheFile();
    void linesAcrossReadBlocks();
    void holdsOneCopyOfTheFile();
    void emptyFileCountsAsImported();
    void lastLineWithoutItsEnd_data();
    void lastLineWithoutItsEnd();
    void automaticErrors_data();
    void automaticErrors();
    void automaticDuplicates();
    void interactiveErrorAnswers();
    void interactiveDuplicateAnswers();
    void cancelledByTheOperator();
    void progressWindowToTheEnd();
    void unreadableFileIsFatal();
    void failedSaveKeepsNothing();
    void duplicateSearchThatCannotBeMadeStopsTheFile_data();
    void duplicateSearchThatCannotBeMadeStopsTheFile();
    void fileLongerThanABatch();
    void listOrdersSetAsideForALargeFile_data();
    void listOrdersSetAsideForALargeFile();
};

void tst_EnquiryImport::detectImportFormat_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("bespoke");
    QTest::addColumn<int>("layout");
    QTest::newRow("comma-early") << "AB12CDE,20160510" << false << 1;
    QTest::newRow("comma-at-16") << "AB12CDE 20160510,X" << false << 3;
    QTest::newRow("comma-at-15") << "AB12CDE 2016051,X" << false << 1;
    QTest::newRow("tab") << "AB12CDE\t20160510" << false << 2;
    QTest::newRow("comma-wins-over-tab") << "AB\tC,D" << false << 1;
    QTest::newRow("tab-after-16") << "AB12CDE 20160510\tX" << false << 3;
    QTest::newRow("fixed") << "AB12CDE20160510REF1" << false << 3;
    QTest::newRow("bespoke-whatever-it-holds") << "AB12CDE,20160510" << true << 4;
}

void tst_EnquiryImport::detectImportFormat()
{
    QFETCH(QString, line);
    QFETCH(bool, bespoke);
    QFETCH(int, layout);
    BatchFixture fixture;
    fixture.Settings({bespoke ? u"BespokeImportFormat=Yes"_s : u"BespokeImportFormat=No"_s});
    QCOMPARE(static_cast<int>(DetectImportFormat(line)), layout);
}

void tst_EnquiryImport::layouts_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("bespoke");
    QTest::addColumn<bool>("testMode");
    QTest::addColumn<bool>("autoImport");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("stored");
    const QString day = QStringLiteral("2016-05-%1 00:00:00");
    const auto row = [&](const QString &entered,
                         const QString &enquired,
                         const QString &who,
                         const QString &flags = QStringLiteral("0|0")) {
        return QStringLiteral("AB12CDE|") + day.arg(10) + QStringLiteral("|REF1|") + entered
               + QLatin1Char('|') + enquired + QLatin1Char('|') + who + QLatin1Char('|') + flags;
    };
    const QString acme = QStringLiteral("AB123|01PK|<null>|Acme Parking|");
    const QString castle = QStringLiteral("CD456|03AB|X12|Castle Debt|");

    QTest::newRow("csv-every-field")
        << QByteArray("ab12 cde,20160510,ref1,Y,20160518,20160515,unused,ab123,01pk,,Parking\r\n")
        << false << false << false << "CSV"
        << row(u"1|"_s + day.arg(18), day.arg(15), acme + u"Parking"_s);
    QTest::newRow("csv-three-fields-take-defaults")
        << QByteArray("AB12CDE,20160510,REF1") << false << false << false << "CSV"
        << row(u"0|"_s + day.arg(20), day.arg(20), acme + u"Reason 01PK"_s);
    QTest::newRow("csv-quoted-comma")
        << QByteArray("AB12CDE,20160510,REF1,,,,,CD456,03AB,X12,\"Debt, overdue\"\r\n") << false
        << false << false << "CSV"
        << row(u"0|"_s + day.arg(20), day.arg(20), castle + u"Debt, overdue"_s);
    QTest::newRow("tab-enquirer-defaults")
        << QByteArray("AB12CDE\t20160510\tREF1\t\t20160518\t20160515\t\tCD456\n") << false << false
        << false << "Tab delimited"
        << row(u"0|"_s + day.arg(18), day.arg(15), castle + u"Reason 03AB"_s);
    QTest::newRow("fixed-length") << FixedLine({u"AB12CDE"_s,
                                                u"20160510"_s,
                                                u"REF1"_s,
                                                u"Y"_s,
                                                u"20160518"_s,
                                                u"20160515"_s,
                                                u""_s,
                                                u"CD456"_s,
                                                u"03AB"_s,
                                                u"X12"_s,
                                                u"Debt"_s},
                                               FixedLengthWidths)
                                  << false << false << false << u"Fixed length fields"_s
                                  << row(u"1|"_s + day.arg(18), day.arg(15), castle + u"Debt"_s);
    QTest::newRow("fixed-length-short-line")
        << QByteArray("AB12CDE20160510REF1") << false << false << false << "Fixed length fields"
        << row(u"0|"_s + day.arg(20), day.arg(20), acme + u"Reason 01PK"_s);
    // No dates of entry or enquiry in the bespoke layout: both are today.
    QTest::newRow("bespoke") << FixedLine({u"AB12CDE"_s,
                                           u"20160510"_s,
                                           u"xx"_s,
                                           u"Y"_s,
                                           u"xx"_s,
                                           u"REF1"_s,
                                           u"CD456"_s,
                                           u"03AB"_s,
                                           u"X12"_s,
                                           u"Debt"_s},
                                          BespokeWidths)
                             << true << false << false << "Bespoke"
                             << row(u"1|"_s + day.arg(20), day.arg(20), castle + u"Debt"_s);
    QTest::newRow("test-mode-auto-import")
        << Valid << false << true << true << "CSV"
        << row(u"0|"_s + day.arg(18), day.arg(15), acme + u"Reason 01PK"_s, u"1|1"_s);
    QTest::newRow("description-of-the-code-given")
        << QByteArray("AB12CDE,20160510,REF1,,,,,AB123,02TR") << false << false << false << "CSV"
        << row(u"0|"_s + day.arg(20), day.arg(20), u"AB123|02TR|<null>|Acme Parking|Reason 02TR"_s);
    QTest::newRow("windows-1252")
        << QByteArray("AB12CDE,20160510,REF1,,,,,AB123,01PK,,Caf\xe9 \x80\x96 fines") << false
        << false << false << "CSV"
        << row(u"0|"_s + day.arg(20), day.arg(20), acme + QString::fromUtf8("Café €– fines"));
    // A file that begins with the UTF-8 byte order mark is UTF-8, read
    // without the mark.
    QTest::newRow("utf-8-with-byte-order-mark")
        << QByteArray("\xef\xbb\xbf"
                      "AB12CDE,20160510,REF1,,,,,AB123,01PK,,Caf\xc3\xa9 "
                      "\xe2\x82\xac\xe2\x80\x93 fines")
        << false << false << false << "CSV"
        << row(u"0|"_s + day.arg(20), day.arg(20), acme + QString::fromUtf8("Café €– fines"));
    QTest::newRow("utf-8-byte-order-mark-fixed-length")
        << QByteArray("\xef\xbb\xbf")
               + FixedLine({u"AB12CDE"_s,
                            u"20160510"_s,
                            u"REF1"_s,
                            u"Y"_s,
                            u"20160518"_s,
                            u"20160515"_s,
                            u""_s,
                            u"CD456"_s,
                            u"03AB"_s,
                            u"X12"_s,
                            u"Debt"_s},
                           FixedLengthWidths)
        << false << false << false << u"Fixed length fields"_s
        << row(u"1|"_s + day.arg(18), day.arg(15), castle + u"Debt"_s);
    QTest::newRow("description-cut-to-50")
        << QByteArray("AB12CDE,20160510,REF1,,,,,AB123,01PK,,") + QByteArray(60, 'd') << false
        << false << false << "CSV"
        << row(u"0|"_s + day.arg(20), day.arg(20), acme + QString(50, QLatin1Char('d')));
}

void tst_EnquiryImport::layouts()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, bespoke);
    QFETCH(bool, testMode);
    QFETCH(bool, autoImport);
    QFETCH(QString, layout);
    QFETCH(QString, stored);
    ImportRun run;
    run.fixture.Settings({bespoke ? u"BespokeImportFormat=Yes"_s : u"BespokeImportFormat=No"_s});
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    ApplicationSettings::Instance().SetRunInTestMode(testMode);
    run.Import(content, autoImport);

    QCOMPARE(run.results.FatalVQ3ImportErrorMessage(), QString());
    QCOMPARE(StoredEnquiryRows(run.fixture), QStringList{stored});
    QVERIFY(LogTexts(run.log).contains(u"64 Format established as type: "_s + layout));
    QCOMPARE(run.results.VQ3sImported(), 1);
    QCOMPARE(run.results.VQ3FilesImported(), 1);
}

// Comment, blank and space-only lines are skipped but counted.
void tst_EnquiryImport::startLinesAndLineNumbers()
{
    ImportRun run;
    run.fixture.Parameters([](SysParameters &parameters) {
        parameters.SetDuplicateNumberOfDays(7);
        parameters.SetDuplicatesToFile(false);
        parameters.SetDuplicatesToPrint(true);
    });
    run.Import("# first comment\r\n\r\n   \r\n  # indented comment\r\nAB12CDEFG,20160510,REF1\r\n"
               "AB12CDE\t20160510\tREF2\r\n",
               true);
    QCOMPARE(LogTexts(run.log),
             (QStringList{
                 u"64 Vehicle Enquiry Import"_s,
                 u"32 Importing from: "_s + run.folder.filePath(u"VQ3TEST.IMP"_s),
                 u"64 Importing in Automatic mode"_s,
                 u"64 Importing in Auto Import (Interactive) mode"_s,
                 u"64 Duplicates to file: False"_s,
                 u"64 Duplicates to print: True"_s,
                 u"64 Duplicate number of days: 7"_s,
                 u"64 Format established as type: CSV"_s,
                 u"128 VRM must be between 2 and 7 characters (Line:5, field:VRM VRM: AB12CDEFG ). "
                 u"Line not imported"_s,
                 // The layout of the first data line holds for the whole file.
                 u"128 Please enter a valid Date of Event was: , changed to to 1/April/2000 "
                 u"(Line:6, field:DateOfEvent VRM: AB12CDE\t20160510\tREF2 ). Line not imported"_s,
                 u"32 No enquiries imported"_s,
             }));
}

void tst_EnquiryImport::overlongLineStopsTheFile_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("length");
    QTest::newRow("one-too-many") << "#" + QByteArray(200, 'x')
                                  << u"has 201 characters, more than the 200 a line may hold."_s;
    // Read no further than the limit of what a line is read to: its length
    // is not known, only that it is longer.
    QTest::newRow("longer-than-is-read")
        << QByteArray(3 * 1024 * 1024, 'x')
        << u"is longer than 65536 bytes, far more than the 200 characters a line may hold."_s;
}

void tst_EnquiryImport::overlongLineStopsTheFile()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, length);
    ImportRun run;
    run.Import(Valid + "\r\n" + line + "\r\n" + Valid + "\r\n");
    QCOMPARE(StoredVrmList(run.fixture), QStringList());
    // It names the file, the line and the way out; nobody cancelled it.
    // One line that says it all, the file's path at its end.
    const QString fault = u"File import record size is too large: line 2 of VQ3TEST.IMP "_s + length
                          + u" Nothing of the file was imported and it stays where it is: "
                            "correct the line, or move the file out of the folder. File: "_s
                          + run.folder.filePath(u"VQ3TEST.IMP"_s);
    QCOMPARE(run.results.FatalVQ3ImportErrorMessage(), fault);
    QVERIFY(!run.results.UserCancelled());
    QCOMPARE(run.results.VQ3FilesImported(), 0);
    QCOMPARE(LogTexts(run.log).mid(7), QStringList{u"256 "_s + fault});
    QVERIFY(!run.fixture.database->IsInTransaction());
}

// The import reads the file as a stream, a block and a line at a time: the
// peak memory of the process does not grow with the size of the file.
void tst_EnquiryImport::holdsOneCopyOfTheFile()
{
    ImportRun run;
    const QString path = run.folder.filePath(QStringLiteral("VQ3LARGE.IMP"));
    constexpr qint64 FileSize = 48 * 1024 * 1024;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray line = "# " + QByteArray(150, 'x') + "\r\n";
        for (qint64 written = 0; written < FileSize; written += line.size())
            QCOMPARE(file.write(line), line.size());
    }
    const auto peakBytes = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<qint64>(usage.ru_maxrss) * 1024;
    };
    const qint64 before = peakBytes();
    ImportVQ3FromFile(path, nullptr, run.log, false, run.results, u"AB123"_s);
    const qint64 growth = peakBytes() - before;
    QCOMPARE(run.results.FatalVQ3ImportErrorMessage(), QString());
    QCOMPARE(run.results.VQ3FilesImported(), 1);
    QVERIFY2(growth < FileSize / 4,
             qPrintable(QStringLiteral("the peak grew by %1 MiB for a file of %2 MiB")
                            .arg(growth / (1024 * 1024))
                            .arg(FileSize / (1024 * 1024))));
}

// Lines whose ends fall on every side of the blocks the file is read in: a
// CR LF split between two blocks is one end, a line that runs over a block
// is whole, and a byte order mark is told at the start of the first block.
void tst_EnquiryImport::linesAcrossReadBlocks()
{
    constexpr qsizetype Block = 1024 * 1024;
    for (const QByteArray &start : {QByteArray(), QByteArray("\xef\xbb\xbf")}) {
        ImportRun run;
        // A comment fills the first block up to the CR of the line's end,
        // whose LF opens the second block.
        QByteArray file = start;
        while (file.size() < Block - 200)
            file += "# " + QByteArray(150, 'x') + "\r\n";
        file += "#" + QByteArray(Block - 1 - file.size() - 1, 'y') + "\r\n";
        file += "AB12CDE,20160510,REF1\r\n";
        // One runs over the end of the second block.
        while (file.size() < 2 * Block - 10)
            file += "# " + QByteArray(150, 'z') + "\n";
        file += "XY12CDE,20160510,REF2\r";
        file += "CD12EFG,20160510,REF3\n";
        file += "GH12JKL,20160510,LAST";
        run.Import(file);
        QCOMPARE(run.results.FatalVQ3ImportErrorMessage(), QString());
        QCOMPARE(StoredVrmList(run.fixture),
                 (QStringList{u"AB12CDE"_s, u"XY12CDE"_s, u"CD12EFG"_s, u"GH12JKL"_s}));
    }
}

void tst_EnquiryImport::emptyFileCountsAsImported()
{
    ImportRun run;
    run.Import("# only a comment\r\n\r\n");
    QCOMPARE(LogTexts(run.log).last(), QStringLiteral("32 No enquiries imported"));
    QCOMPARE(run.results.VQ3FilesImported(), 1);
    QCOMPARE(run.results.VQ3sImported(), 0);
    QVERIFY(!LogTexts(run.log).join(QLatin1Char('\n')).contains(u"Format established"_s));
}

void tst_EnquiryImport::lastLineWithoutItsEnd_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QStringList>("stored");
    // Where what was stored ends.
    QTest::addColumn<int>("end");
    const QByteArray first = "AB12CDE,20160510,REF1\r\n";
    const QByteArray last = "XY12CDE,20160510,REF2";
    for (const bool quiet : {false, true}) {
        const QString when = quiet ? u"/quiet"_s : u"/written-just-now"_s;
        const QStringList both{u"AB12CDE"_s, u"XY12CDE"_s};
        const QStringList firstOnly{u"AB12CDE"_s};
        const int firstEnd = int(first.size());
        const int lastEnd = firstEnd + int(last.size());
        QTest::newRow(qPrintable(u"no-line-end"_s + when))
            << first + last << quiet << (quiet ? both : firstOnly) << (quiet ? lastEnd : firstEnd);
        QTest::newRow(qPrintable(u"cr-without-its-lf"_s + when))
            << first + last + "\r" << quiet << (quiet ? both : firstOnly)
            << (quiet ? lastEnd + 1 : firstEnd);
        QTest::newRow(qPrintable(u"utf-8-after-its-byte-order-mark"_s + when))
            << "\xef\xbb\xbf" + first + last << quiet << (quiet ? both : firstOnly)
            << 3 + (quiet ? lastEnd : firstEnd);
        // Finished, the two bytes are a line of Windows-1252 with no enquiry
        // kept.
        QTest::newRow(qPrintable(u"inside-the-byte-order-mark"_s + when))
            << QByteArray("\xef\xbb") << quiet << QStringList() << 0;
    }
}

// A last line without its whole line end may still be written: its enquiry
// is stored only once the file has been quiet for two minutes and nobody
// writes it. Until then the whole lines are stored, the file stays, and a
// warning says why; what was stored ends at a line end, never inside the
// byte order mark.
void tst_EnquiryImport::lastLineWithoutItsEnd()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, quiet);
    QFETCH(QStringList, stored);
    QFETCH(int, end);
    ImportRun run;
    if (!quiet)
        RunFileAgesAhead(0);
    const QString path = run.Write(content);
    const ImportedFileOutcome outcome =
        ImportVQ3FromFile(path, nullptr, run.log, false, run.results, u"AB123"_s);

    QCOMPARE(StoredVrmList(run.fixture), stored);
    QCOMPARE(
        int(outcome.state),
        int(quiet ? ImportedFileOutcome::State::Whole : ImportedFileOutcome::State::ReadInPart));
    QCOMPARE(outcome.warnings, quiet ? QStringList() : QStringList{LastLineWaitsText(path)});
    QCOMPARE(run.fixture.Column("SELECT FileSize FROM IMPORTED_FILES"),
             QStringList{QString::number(end)});
}

void tst_EnquiryImport::automaticErrors_data()
{
    QTest::addColumn<bool>("keepErrors");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("errors-kept") << true << QStringList{u"<null>"_s, u"AB123"_s} << 1
                                 << "VQ3 imported with error";
    QTest::newRow("errors-dropped")
        << false << QStringList{u"AB123"_s} << 0 << " Line not imported";
}

// In the automatic mode nothing asks: the system parameters decide, and an
// enquirer that is not known is dropped from a kept enquiry.
void tst_EnquiryImport::automaticErrors()
{
    QFETCH(bool, keepErrors);
    QFETCH(QStringList, stored);
    QFETCH(int, warnings);
    QFETCH(QString, outcome);
    ImportRun run;
    ScriptedImportWindows windows;
    run.fixture.Parameters(
        [&](SysParameters &parameters) { parameters.SetImportAutoExecuteVQ3Errors(keepErrors); });
    run.Import("AB12CDE,20160510,REF1,,20160518,20160515,,ZZ999\r\nXY12CDE,20160510,REF2\r\n");

    QCOMPARE(run.fixture.Column("SELECT IFNULL(EnquirerId,'<null>') FROM VQ3_Enquiries ORDER BY "
                                "VQ3ID"),
             stored);
    QCOMPARE(run.results.VQ3ImportWarnings(), warnings);
    QCOMPARE(run.results.VQ3sImported(), stored.size());
    QCOMPARE(run.Warnings(),
             QStringList{
                 u"128 Enquirer Id is unknown (ZZ999)\r\nEnquiryCode cannot be blank\r\nCould not "
                 u"get Enquirer to check the intermediary id (Line:1, field:IntermediaryId "
                 u"VRM: AB12CDE )."_s
                 + outcome});
    QCOMPARE(windows.State().dialogsMade, 0);
    if (keepErrors) {
        QCOMPARE(run.fixture.Column("SELECT ErrorCode FROM OXA_MSG_ERROR ORDER BY ErrorCode"),
                 (QStringList{u"OX501"_s, u"OX502"_s, u"OX503"_s}));
        // Dates the validation did not reach are stored as dates.
        QCOMPARE(run.fixture.Scalar("SELECT Date_Of_Enquiry FROM VQ3_Enquiries WHERE VRM='AB12CDE'")
                     .toString(),
                 QStringLiteral("2016-05-15 00:00:00"));
    }
}

void tst_EnquiryImport::automaticDuplicates()
{
    const QByteArray file = "AB12CDE,20160510,NEW1\r\nAB12CDE,20160512,NEW2\r\n"
                            "XY12CDE,20160510,NEW3\r\nAB12CDE,20160510,NEW1\r\n";
    {
        // Reported: the near duplicates are discarded and the report written.
        ImportRun run;
        run.fixture.StoredEnquiry(u"XY12CDE"_s, u"AB123"_s, QDate(2016, 5, 1), u"OLD"_s);
        run.ReportDuplicatesToFile();
        run.Import(file);
        QCOMPARE(StoredVrmList(run.fixture), (QStringList{u"XY12CDE"_s, u"AB12CDE"_s}));
        const QStringList lines = LogTexts(run.log, 64);
        QVERIFY(lines.contains(
            u"64 Enquiry duplicate added to report and discarded (vrm: AB12CDE, line:2)"_s));
        QVERIFY(lines.contains(
            u"64 Enquiry duplicate added to report and discarded (vrm: XY12CDE, line:3)"_s));
        // An exact duplicate of the file's own enquiry is an error, not a near one.
        QVERIFY(lines.contains(u"128 Exact duplicate for AB12CDE found (Line:4, "
                               u"field:ExactDuplicateEnquiry VRM: AB12CDE ). Line not imported"_s));
        QVERIFY(lines.contains(u"128 2 duplicate VRMs recorded"_s));
        QCOMPARE(QDir(run.folder.filePath(u"reports"_s)).entryList(QDir::Files).size(), 1);
    }
    {
        // Nobody to tell: near duplicates stay, and the file is searched no further.
        ImportRun run;
        run.fixture.StoredEnquiry(u"XY12CDE"_s, u"AB123"_s, QDate(2016, 5, 1), u"OLD"_s);
        run.fixture.Parameters([&](SysParameters &parameters) {
            parameters.SetDuplicateNumberOfDays(30);
            parameters.SetDuplicatesToFile(false);
            parameters.SetDuplicatesToPrint(false);
            parameters.SetImportAutoExecuteVQ3Errors(false);
        });
        run.Import(file);
        QCOMPARE(StoredVrmList(run.fixture),
                 (QStringList{u"XY12CDE"_s, u"AB12CDE"_s, u"AB12CDE"_s, u"XY12CDE"_s}));
        QVERIFY(!LogTexts(run.log).join(QLatin1Char('\n')).contains(u"duplicate added"_s));
    }
}

// Errors: the first answer that applies to the rest (skip all) is not asked
// again in the same file; the next file asks again.
void tst_EnquiryImport::interactiveErrorAnswers()
{
    ImportRun run(RunningMode::Interactive);
    ScriptedImportWindows windows;
    windows.Answer({ImportAction::Include, ImportAction::SkipAll, ImportAction::Skip});
    const QByteArray file = "AB12CDEFG,20160510,ERR1\r\n"
                            "# a comment\r\n"
                            "AB12CDEFH,20160510,ERR2\r\n"
                            "AB12CDEFI,20160510,ERR3\r\n"
                            "AB12CDE,20160510,GOOD\r\n";
    run.Import(file, true);
    QCOMPARE(StoredVrmList(run.fixture), (QStringList{u"AB12CDEFG"_s, u"AB12CDE"_s}));
    QCOMPARE(windows.State().warnings,
             (QStringList{u"Line 1\r\nVRM must be between 2 and 7 characters\r\n"
                          u"AB12CDEFG,20160510,ERR1"_s,
                          u"Line 3\r\nVRM must be between 2 and 7 characters\r\n"
                          u"AB12CDEFH,20160510,ERR2"_s}));
    QCOMPARE(run.results.VQ3ImportWarnings(), 1);
    const QStringList warnings = run.Warnings();
    QCOMPARE(warnings.size(), 3);
    QVERIFY(warnings.at(0).endsWith(u").VQ3 imported with error"_s));
    QVERIFY(warnings.at(2).endsWith(u"VRM: AB12CDEFI ). Line not imported"_s));
    QCOMPARE(windows.State().dialogsOpen, 0);

    // Another file: the first, its record still there, is the file imported.
    run.Import(file, true, nullptr, u"VQ3NEXT.IMP"_s);
    QCOMPARE(windows.State().warnings.size(), 4);
    QCOMPARE(windows.State().dialogsMade, 2);
    QCOMPARE(windows.State().unanswered, 1);
    // The unanswered fourth warning cancelled the second file.
    QVERIFY(run.results.UserCancelled());
    QCOMPARE(StoredVrmList(run.fixture), (QStringList{u"AB12CDEFG"_s, u"AB12CDE"_s}));
}

void tst_EnquiryImport::interactiveDuplicateAnswers()
{
    ImportRun run(RunningMode::Interactive);
    run.fixture.StoredEnquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 9), u"OLD"_s);
    run.fixture.Parameters(
        [](SysParameters &parameters) { parameters.SetDuplicateNumberOfDays(5); });
    ScriptedImportWindows windows;
    windows.Answer({ImportAction::Skip, ImportAction::IncludeAll});
    run.Import("AB12CDE,20160510,NEW1\r\nAB12CDE,20160511,NEW2\r\nAB12CDE,20160512,NEW3\r\n");
    QCOMPARE(run.fixture.Column("SELECT Enquiry_Reference FROM VQ3_Enquiries ORDER BY VQ3ID"),
             (QStringList{u"OLD"_s, u"NEW2"_s, u"NEW3"_s}));
    QCOMPARE(windows.State().warnings.size(), 2);
    QCOMPARE(windows.State().warnings.at(0),
             QStringLiteral("Vehicle Registration : AB12CDE\r\nDate Of Event : 10/05/2016\r\n"
                            "Reference : NEW1\r\n\r\nThis Registration has already been the "
                            "subject the following enquiry(s)\r\n\r\n\tDate of Event: "
                            "09/05/2016  Reference: OLD"));
    const QStringList lines = LogTexts(run.log, 64);
    QVERIFY(lines.contains(u"64 Duplicates warning for AB12CDE, user response was: Continue but "
                           u"skip this enquiry"_s));
    QVERIFY(
        lines.contains(u"64 Duplicates warning for AB12CDE, user response was: Continue always"_s));
    QCOMPARE(run.results.VQ3ImportWarnings(), 0);
}

void tst_EnquiryImport::cancelledByTheOperator()
{
    {
        ImportRun run(RunningMode::Interactive);
        ScriptedImportWindows windows;
        windows.Answer({ImportAction::Cancel});
        run.Import(Valid + "\r\nAB12CDEFG,20160510,ERR1\r\nXY12CDE,20160510,REF3\r\n");
        QCOMPARE(StoredVrmList(run.fixture), QStringList());
        QVERIFY(run.results.UserCancelled());
        QCOMPARE(run.results.FatalVQ3ImportErrorMessage(), QString());
        QVERIFY(run.Warnings().last().endsWith(u" Line not imported"_s));
        QCOMPARE(LogTexts(run.log).last(),
                 QStringLiteral("32 No enquiries imported because import was cancelled"));
    }
    {
        // The progress window's Cancel takes effect after the line it came with.
        ImportRun run;
        ScriptedImportWindows windows;
        windows.State().cancelAfterUpdates = 2;
        run.Import(Valid + "\r\nXY12CDE,20160510,REF2\r\nAB12CDF,20160510,REF3\r\n",
                   false,
                   MakeProgressWindow());
        QCOMPARE(StoredVrmList(run.fixture), QStringList());
        QVERIFY(run.results.UserCancelled());
        QCOMPARE(LogTexts(run.log).mid(7),
                 (QStringList{u"32 Import cancelled by the user"_s,
                              u"32 No enquiries imported because import was cancelled"_s}));
        QCOMPARE(windows.State().progress.last(), 100.0);
        QCOMPARE(windows.State().progressWindowsOpen, 0);
    }
}

void tst_EnquiryImport::progressWindowToTheEnd()
{
    ImportRun run;
    ScriptedImportWindows windows;
    const QByteArray file = Valid + "\r\nXY12CDE,20160510,REF2\r\n";
    run.Import(file, false, MakeProgressWindow());
    const auto &state = windows.State();
    QCOMPARE(state.progressTexts,
             (QStringList{u"IMPORTING ENQUIRIES"_s,
                          u"Importing from: "_s + run.folder.filePath(u"VQ3TEST.IMP"_s)}));
    QVERIFY(state.shownModeless);
    // Characters read (each line and its end) against the file's size; the
    // last line reaches the size and leaves the bar to the end.
    QCOMPARE(state.progress, (QList<double>{100.0 * (Valid.size() + 2) / file.size(), 100.0}));
    QCOMPARE(state.progressWindowsOpen, 0);
    QCOMPARE(run.results.VQ3sImported(), 2);
}

void tst_EnquiryImport::unreadableFileIsFatal()
{
    ImportRun run;
    ScriptedMessagePresenter boxes;
    ImportVQ3FromFile(
        run.folder.filePath(u"VQ3GONE.IMP"_s), nullptr, run.log, false, run.results, u"AB123"_s);
    QCOMPARE(run.results.FatalVQ3ImportErrorMessage(),
             u"VQ3GONE.IMP has not been imported: Could not look at "_s
                 + run.folder.filePath(u"VQ3GONE.IMP"_s) + u": No such file or directory."_s);
    QCOMPARE(LogTexts(run.log, LogLines::ErrorLevel),
             QStringList{u"256 "_s + run.results.FatalVQ3ImportErrorMessage()});
    QCOMPARE(run.results.VQ3FilesImported(), 0);
    QCOMPARE(boxes.Boxes().size(), 0);
}

// A save that fails part-way (a full disk) leaves nothing of the file, and
// the fatal text names the file and the database's reason: the last line
// read is not at fault.
void tst_EnquiryImport::failedSaveKeepsNothing()
{
    ImportRun run;
    run.fixture.database->RunScript(
        u"CREATE TRIGGER refuse BEFORE INSERT ON VQ3_Enquiries WHEN NEW.VRM='XY12CDE' "
        u"BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;"_s);
    run.Import(Valid + "\r\nXY12CDE,20160510,REF2\r\n# last line\r\n");
    QCOMPARE(StoredVrmList(run.fixture), QStringList());
    QCOMPARE(run.fixture.Scalar("SELECT COUNT(*) FROM OXA_MSG_ERROR").toInt(), 0);
    const QString fatal = run.results.FatalVQ3ImportErrorMessage();
    QVERIFY2(fatal.startsWith(u"The enquiries of VQ3TEST.IMP could not be saved, and none of them "
                              "were kept: the file stays in its folder for the next run. "_s)
                 && fatal.endsWith(u" File: "_s + run.folder.filePath(u"VQ3TEST.IMP"_s))
                 && fatal.contains(u"refused by the test"_s) && !fatal.contains(u"last line"_s),
             qPrintable(fatal));
    QCOMPARE(run.results.VQ3sImported(), 0);
    QVERIFY(!run.fixture.database->IsInTransaction());
}

void tst_EnquiryImport::duplicateSearchThatCannotBeMadeStopsTheFile_data()
{
    QTest::addColumn<QString>("unreadable");
    QTest::addColumn<QDate>("storedDateOfEvent");
    // The exact search reads the stored enquiry's reference; the near one
    // reads the whole of an enquiry of an earlier day, which the exact one
    // passes by.
    QTest::newRow("exact") << u"Enquiry_Reference"_s << QDate(2016, 5, 10);
    QTest::newRow("near") << u"EnquiryCodeDesc"_s << QDate(2016, 5, 1);
}

// A duplicate search the database cannot answer stops the file as any
// failure of the database does: nothing of it is stored, and the run's
// fatal message names the database. Never "no duplicate".
void tst_EnquiryImport::duplicateSearchThatCannotBeMadeStopsTheFile()
{
    QFETCH(QString, unreadable);
    QFETCH(QDate, storedDateOfEvent);
    ImportRun run;
    run.fixture.StoredEnquiry(u"AB12CDE"_s, u"AB123"_s, storedDateOfEvent, u"OLD"_s);
    run.fixture.Parameters(
        [](SysParameters &parameters) { parameters.SetDuplicateNumberOfDays(30); });
    MakeEnquiryColumnUnreadable(*run.fixture.database, u"AB12CDE"_s, unreadable);
    run.Import("XY12CDE,20160510,FIRST\r\n" + Valid + "\r\n");
    const QString fatal = run.results.FatalVQ3ImportErrorMessage();
    QVERIFY2(fatal.startsWith(u"The database "_s + run.fixture.fresh.Path()
                              + u" could not be searched for duplicate enquiries: "_s),
             qPrintable(fatal));
    QCOMPARE(run.fixture.Scalar("SELECT COUNT(*) FROM VQ3_Enquiries_Readable").toInt(), 1);
    QCOMPARE(run.results.VQ3sImported(), 0);
    QVERIFY(!run.fixture.database->IsInTransaction());
}

// A file is read and saved a batch of lines at a time, in its one
// transaction: a line repeating one of an earlier batch is still a
// duplicate, and a save that fails in a later batch keeps nothing of the
// file. The list's order indexes are there afterwards, holding every row,
// or as they were when the save fails.
void tst_EnquiryImport::fileLongerThanABatch()
{
    constexpr int Lines = 4100;
    const auto vrm = NumberedVrm;
    QByteArray file = NumberedLines(0, Lines);
    // An exact duplicate of the first line and a near one of the second.
    file += vrm(0).toLatin1() + ",20160510,REF0,,20160518,20160515,,AB123,01PK\r\n";
    file += vrm(1).toLatin1() + ",20160512,LATE,,20160518,20160515,,AB123,01PK\r\n";
    const auto indexes = [](ImportRun &run) {
        return EnquiryIndexes(*run.fixture.database);
    };
    {
        ImportRun run;
        run.ReportDuplicatesToFile();
        const QStringList before = indexes(run);
        run.Import(file);
        QCOMPARE(run.results.FatalVQ3ImportErrorMessage(), QString());
        QCOMPARE(indexes(run), before);
        QCOMPARE(ListOrderRows(run.fixture), QList<int>(ListOrders.size(), Lines));
        QCOMPARE(run.fixture.Scalar("PRAGMA integrity_check").toString(), u"ok"_s);
        QCOMPARE(run.results.VQ3sImported(), Lines);
        QCOMPARE(run.fixture.Scalar("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), Lines);
        const QStringList lines = LogTexts(run.log, 64);
        QVERIFY(
            lines.contains(u"128 Exact duplicate for %1 found (Line:%2, "
                           u"field:ExactDuplicateEnquiry VRM: %1 ). Line not imported"_s.arg(vrm(0))
                               .arg(Lines + 1)));
        QVERIFY(lines.contains(u"64 Enquiry duplicate added to report and discarded (vrm: %1, "
                               u"line:%2)"_s.arg(vrm(1))
                                   .arg(Lines + 2)));
    }
    {
        ImportRun run;
        run.ReportDuplicatesToFile();
        run.fixture.database->RunScript(
            u"CREATE TRIGGER refuse BEFORE INSERT ON VQ3_Enquiries WHEN NEW.VRM='%1' "
            u"BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;"_s.arg(vrm(Lines - 1)));
        const QStringList before = indexes(run);
        run.Import(file);
        QVERIFY(run.results.FatalVQ3ImportErrorMessage().contains(u"refused by the test"_s));
        QCOMPARE(run.fixture.Scalar("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), 0);
        QCOMPARE(indexes(run), before);
        QVERIFY(!run.fixture.database->IsInTransaction());
    }
}

// Stands in for the progress window of an import, and looks into the
// import's own transaction at each update: whether the four list orders
// are there. At its first update it can shrink the import's page cache, so
// that a table of a few thousand rows outgrows it as a table of millions
// outgrows the cache the program gives itself.
class ListOrderWatcher : public IProgressWindow
{
public:
    struct Seen
    {
        QList<int> listOrders; // at each update
    };

    ListOrderWatcher(std::shared_ptr<Seen> seen, bool shrinkCache, int cancelAfterUpdates)
        : m_seen(std::move(seen))
        , m_shrinkCache(shrinkCache)
        , m_cancelAfterUpdates(cancelAfterUpdates)
    {}
    void SetCaption(const QString &) override {}
    void SetInfo(const QString &) override {}
    QString Status() const override
    {
        return m_cancelAfterUpdates >= 0 && m_seen->listOrders.size() >= m_cancelAfterUpdates
                   ? u"CANCEL"_s
                   : QString();
    }
    void SetStatus(const QString &) override {}
    void SetProgress(double) override
    {
        if (m_shrinkCache && m_seen->listOrders.isEmpty())
            CurrentDatabase->RunScript(u"PRAGMA cache_size = -64"_s);
        int present = 0;
        for (const QString &index : ListOrders)
            present += QueryValue(*CurrentDatabase,
                                  Sql("SELECT COUNT(*) FROM sqlite_master WHERE name = ")
                                      + Sql::Text(index))
                           .toInt();
        m_seen->listOrders << present;
    }
    void ShowModeless() override {}

private:
    std::shared_ptr<Seen> m_seen;
    const bool m_shrinkCache;
    const int m_cancelAfterUpdates;
};

void tst_EnquiryImport::listOrdersSetAsideForALargeFile_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("shrinkCache");
    QTest::addColumn<int>("cancelAfterUpdates");
    QTest::addColumn<bool>("setAside");

    QTest::newRow("more to come than stored, orders past the cache")
        << 1000 << 2500 << true << -1 << true;
    QTest::newRow("cancelled once set aside") << 1000 << 2500 << true << 1000 << true;
    QTest::newRow("less to come than half the stored rows") << 2000 << 800 << true << -1 << false;
    QTest::newRow("orders within the cache") << 1000 << 2500 << false << -1 << false;
}

// A file with more lines to come than half the rows stored, into a table
// whose list orders outgrow the page cache, makes those orders again at its
// end instead of keeping them up to date line by line. Whatever was chosen,
// the orders are there afterwards, as they were, holding every row; a
// cancelled file leaves them as they were before it.
void tst_EnquiryImport::listOrdersSetAsideForALargeFile()
{
    QFETCH(int, stored);
    QFETCH(int, lines);
    QFETCH(bool, shrinkCache);
    QFETCH(int, cancelAfterUpdates);
    QFETCH(bool, setAside);

    ImportRun run;
    run.Import(NumberedLines(0, stored));
    QCOMPARE(run.fixture.Scalar("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), stored);
    const QStringList before = EnquiryIndexes(*run.fixture.database);

    const auto seen = std::make_shared<ListOrderWatcher::Seen>();
    ImportVQ3FromFile(run.Write(NumberedLines(stored, lines), u"VQ3LARGE.IMP"_s),
                      std::make_unique<ListOrderWatcher>(seen, shrinkCache, cancelAfterUpdates),
                      run.log,
                      false,
                      run.results,
                      u"AB123"_s);
    QCOMPARE(run.results.FatalVQ3ImportErrorMessage(), QString());
    QVERIFY(!run.fixture.database->IsInTransaction());

    // The first batch is saved with the orders kept up to date; the choice
    // follows it, and the orders are back by the window's last update.
    QVERIFY(seen->listOrders.size() > 400);
    QCOMPARE(seen->listOrders.mid(0, 400).count(4), 400);
    QCOMPARE(seen->listOrders.contains(0), setAside);
    QCOMPARE(seen->listOrders.count(0) + seen->listOrders.count(4), seen->listOrders.size());
    QCOMPARE(seen->listOrders.last(), 4);

    const int expected = cancelAfterUpdates >= 0 ? stored : stored + lines;
    QCOMPARE(run.results.UserCancelled(), cancelAfterUpdates >= 0);
    QCOMPARE(EnquiryIndexes(*run.fixture.database), before);
    QCOMPARE(run.fixture.Scalar("SELECT COUNT(*) FROM VQ3_Enquiries").toInt(), expected);
    QCOMPARE(ListOrderRows(run.fixture), QList<int>(ListOrders.size(), expected));
    QCOMPARE(run.fixture.Scalar("PRAGMA integrity_check").toString(), u"ok"_s);
}

QUARN_TEST_GUILESS_MAIN(tst_EnquiryImport)
#include "tst_EnquiryImport.moc"

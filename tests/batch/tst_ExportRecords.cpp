/*
 * Checks what the response and debit statement exports write, against golden files, literal bytes
 * and lines built a second way. The file tests store records through a fixture, run ExportVQ7s or
 * ExportDebs and read back the enquirer's folder, so settings, file name and encoding are tested
 * together. Where a single field matters, the line builders are called directly on a record made
 * in memory. One test lies between the two: it visits stored rows and compares the line made
 * straight from a row with the line built from its record. The exports take no layout or folder as
 * arguments, so the fixture must be set up before they run.
 */
#include "ExportFixture.h"
#include "ExportPopulation.h"
#include "TestMain.h"
#include "TestRows.h"
#include "batch/CodePage1252.h"
#include "batch/DebitStatementExport.h"
#include "batch/ExportFields.h"
#include "batch/ExportRecords.h"
#include "batch/VQ7Export.h"
#include "records/VQ7Responses.h"
#include "store/TransmissionResults.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The file the export wrote into the folder, compared, name and bytes, with
// the golden folder of the case; fixed-form lines have the length given.
void ExpectGolden(const QString &folder, const QString &kind, int lines, int fixedLength)
{
    // A failed QCOMPARE leaves this helper but not its caller, so the callers make it their last
    // step.
    const auto written = ExportFixture::FolderFiles(folder);
    // The data row's name is also the name of the golden folder: the row "legacy-tab" of the
    // responses is compared with responses/legacy-tab. Renaming a row means renaming its folder.
    const auto expected =
        ExportFixture::FolderFiles(QStringLiteral(QUARN_TEST_DATA_DIR) + u'/' + kind + u'/'
                                   + QString::fromLatin1(QTest::currentDataTag()));
    // The names are compared before the bytes, so a wrong file name is reported as such. Past this
    // point one file is looked at, so a case is meant to have a single golden file.
    QCOMPARE(written.keys(), expected.keys());
    QCOMPARE(written.first(), expected.first());
    QList<int> lengths;
    for (const QByteArray &line : ExportFixture::FileLines(written.first()))
        lengths << static_cast<int>(line.size());
    QCOMPARE(lengths.size(), lines);
    // A length of 0 marks the comma and tab forms, whose lines vary in length. Otherwise the
    // expected list repeats the length once per line, so 5 lines of 580 become five times 580 and
    // one short line fails the case.
    if (fixedLength > 0)
        QCOMPARE(lengths, QList<int>(lines, fixedLength));
}

} // namespace

class tst_ExportRecords : public QObject
{
    Q_OBJECT

private slots:
    // Every layout and form of the response export, as the run writes it.
    void responseFiles_data()
    {
        // AddRow's values follow the order of these columns, and QFETCH finds a column by name and
        // needs its exact type. A new column has to be added here, in each row and in the test.
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<bool>("skipFullName");
        QTest::addColumn<bool>("bespoke");
        QTest::addColumn<int>("fixedLength");
        AddRow("standard-fixed", FixedForm, false, false, false, 580);
        AddRow("standard-comma", CommaForm, false, false, false, 0);
        AddRow("standard-tab", TabForm, false, false, false, 0);
        // Leaving out the full name takes 70 characters from the fixed line, 580 down to 510; the
        // legacy layout is shorter still at 475.
        AddRow("without-full-name-fixed", FixedForm, false, true, false, 510);
        AddRow("without-full-name-comma", CommaForm, false, true, false, 0);
        AddRow("without-full-name-tab", TabForm, false, true, false, 0);
        AddRow("legacy-fixed", FixedForm, true, false, false, 475);
        AddRow("legacy-comma", CommaForm, true, false, false, 0);
        AddRow("legacy-tab", TabForm, true, false, false, 0);
        // The bespoke layout ignores the form and the layout settings.
        AddRow("bespoke", CommaForm, true, false, true, 276);
    }
    void responseFiles()
    {
        QFETCH(int, form);
        QFETCH(bool, legacy);
        QFETCH(bool, skipFullName);
        QFETCH(bool, bespoke);
        QFETCH(int, fixedLength);
        // The full name and bespoke settings go in through the fixture, while form and legacy are
        // set by SetExportLayout. The export finds all four for itself.
        ExportFixture fixture(
            RunningMode::Automatic,
            {.skipFullCustomerNameExport = skipFullName, .bespokeImportFormat = bespoke});
        fixture.SetExportLayout(form, legacy);
        fixture.AddEnquirer(ExportPopulation::Enquirer, u"Acme Parking"_s, u"+out"_s);
        for (const auto &response : ExportPopulation::Responses())
            fixture.Store(response);

        AutomaticRun run;
        ExportVQ7s(run.log, run.results);
        QCOMPARE(run.results.FatalVQ7ExportErrorMessage(), QString());
        // The count the run reports is checked apart from the lines in the file: the golden check
        // expects the same 5, so a row counted but not written shows up there.
        QCOMPARE(run.results.VQ7sExported(), 5);

        ExpectGolden(fixture.FolderPath(u"+out"_s), u"responses"_s, 5, fixedLength);
    }

    void statementFiles_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<int>("fixedLength");
        AddRow("standard-fixed", FixedForm, false, 312);
        AddRow("standard-comma", CommaForm, false, 0);
        AddRow("standard-tab", TabForm, false, 0);
        AddRow("legacy-fixed", FixedForm, true, 307);
        AddRow("legacy-comma", CommaForm, true, 0);
        AddRow("legacy-tab", TabForm, true, 0);
    }
    void statementFiles()
    {
        QFETCH(int, form);
        QFETCH(bool, legacy);
        QFETCH(int, fixedLength);
        // No response settings are given here: the statement layouts differ by form and legacy
        // alone, and the fixed legacy line is 5 characters shorter, 307 against 312.
        ExportFixture fixture(RunningMode::Automatic);
        fixture.SetExportLayout(form, legacy);
        fixture.AddEnquirer(ExportPopulation::Enquirer, u"Acme Parking"_s, u"+out"_s);
        for (const auto &statement : ExportPopulation::Statements())
            fixture.Store(statement);

        AutomaticRun run;
        ExportDebs(run.log, run.results);
        QCOMPARE(run.results.DebsExported(), 3);

        ExpectGolden(fixture.FolderPath(u"+out"_s), u"statements"_s, 3, fixedLength);
    }

    // Characters the enquirers' code page has are written in it; others
    // become "?".
    void linesAreWrittenInWindows1252()
    {
        ExportFixture fixture(RunningMode::Automatic);
        fixture.SetExportLayout(CommaForm, true);
        fixture.AddEnquirer(ExportPopulation::Enquirer, u"Acme Parking"_s, u"+out"_s);
        auto response = ExportPopulation::AlmostEmpty();
        response->SetEnquirerId(ExportPopulation::Enquirer);
        // The three odd letters cover three outcomes: U+00CB keeps its number as byte CB, the euro
        // sign U+20AC moves to byte 80, and U+0141 has no place in the code page and becomes "?".
        response->SetMake(u"CITRO\u00cbN \u20ac \u0141ADA"_s);
        fixture.Store(response);
        LogLines log;
        TransmissionResults results;
        ExportVQ7s(log, results);
        const auto written = ExportFixture::FolderFiles(fixture.FolderPath(u"+out"_s));
        // value() gives an empty array for a name that is not there, so a wrong file name fails
        // here too. In the literal, a hex escape runs on over any hex digits after it; "N" and the
        // blank end these two, but a letter from A to F would be swallowed.
        QCOMPARE(written.value(u"VQ71312000.EXP"_s),
                 QByteArray("X1,,QC3VR0000000001,,,CITRO\xcbN \x80 ?ADA,,,,,,,0,,,,,,,,,,,,,,,"
                            "SW1A 1AA,12\r\n"));
    }

    // A character beyond the first plane is two UTF-16 units but one "?" in
    // the file: it counts as one character, so every record keeps its length
    // and every later field its position. A line holding it is, once written,
    // the line holding a "?" in its place.
    void charactersBeyondTheFirstPlaneCountAsOne_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("field");
        // Four layouts by three fields give twelve rows, and the two statement rows below make
        // fourteen. The row's strings drive the test: it picks the builder, layout and form from
        // how the layout name begins and ends.
        for (const char *layout : {"standard-fixed", "legacy-fixed", "standard-comma", "bespoke"}) {
            for (const char *field : {"make", "company-at-the-cut", "other-name-at-the-cut"}) {
                const QByteArray name = QByteArray(layout) + '/' + field;
                QTest::newRow(name.constData())
                    << QString::fromLatin1(layout) << QString::fromLatin1(field);
            }
        }
        QTest::newRow("statement-fixed/reference") << u"statement-fixed"_s << u"reference"_s;
        QTest::newRow("statement-legacy/reference") << u"statement-legacy"_s << u"reference"_s;
    }
    void charactersBeyondTheFirstPlaneCountAsOne()
    {
        QFETCH(QString, layout);
        QFETCH(QString, field);
        const QString car = QString::fromUcs4(U"\U0001F697");
        // Builds the encoded line of the row's layout with the given text at the critical place,
        // so that two calls differ in that text alone.
        const auto line = [&](const QString &odd) {
            // Statements are picked out first because their names carry "legacy" at the end, where
            // the response layouts carry it at the start.
            if (layout.startsWith(u"statement"_s)) {
                DebitStatement statement;
                // 33 letters, the odd character and "S" make 35 characters but 36 UTF-16 units
                // when the odd one is beyond the first plane. A cut at 35 units would lose the
                // "S".
                statement.SetDEBSTAReference(QString(33, u'R') + odd + u"S"_s);
                statement.SetEnquirerId(u"AB123"_s);
                return EncodeWindows1252(
                    BuildDebExportLine(statement, layout.endsWith(u"legacy"_s), FixedForm));
            }
            VQ7 response;
            response.SetVRM(u"AB12CDE"_s);
            response.SetModel(u"MODELX"_s);
            response.SetKeeperAddress1(u"1 HIGH STREET"_s);
            // The odd character is placed last within its field: 20th in the make, 30th in the two
            // names, with more text after it in the names. Counting units would cut the pair in
            // half there, or pad the make one character short.
            if (field == u"make"_s)
                response.SetMake(QString(19, u'M') + odd);
            else if (field == u"company-at-the-cut"_s)
                response.SetCompanyName(QString(29, u'C') + odd + u"DEF"_s);
            else
                response.SetOtherName(QString(29, u'O') + odd + u"XYZ"_s);
            if (layout == u"bespoke"_s)
                return EncodeWindows1252(BuildBespokeVQ7ExportLine(response));
            return EncodeWindows1252(
                BuildVQ7ExportLine(response,
                                   layout.startsWith(u"legacy"_s),
                                   layout.endsWith(u"comma"_s) ? CommaForm : FixedForm));
        };
        // No expected bytes are spelled out: "?" is one character and is encoded as itself, so its
        // line has the right length and positions to compare with.
        QCOMPARE(line(car), line(u"?"_s));
    }

    // A stored "0" is written as "1" in the legacy layout and as a blank in the standard one. The
    // rows with "2" show that another code passes through unchanged in both.
    void titleCodeZero_data()
    {
        QTest::addColumn<QString>("titleCode");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("field");
        AddRow("zero-legacy", u"0"_s, true, u"1"_s);
        AddRow("zero-standard", u"0"_s, false, u" "_s);
        AddRow("other-unchanged-legacy", u"2"_s, true, u"2"_s);
        AddRow("other-unchanged-standard", u"2"_s, false, u"2"_s);
    }
    void titleCodeZero()
    {
        QFETCH(QString, titleCode);
        QFETCH(bool, legacy);
        QFETCH(QString, field);
        ScriptedMessagePresenter boxes;
        VQ7 response;
        response.SetKeeperTitleCode(titleCode);
        // Position 191 of the fixed form.
        QCOMPARE(BuildVQ7ExportLine(response, legacy, FixedForm).mid(190, 1), field);
    }

    // The shipped form's lines are written straight from the stored rows
    // where their bytes allow it: every such line is the one the record
    // read from the row makes, byte for byte, and every other row is left
    // to the record. Each case changes one stored column of every response
    // of the golden population.
    void plainLinesAreTheRecordsLines_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("withFullName");
        QTest::addColumn<int>("plainLines");
        for (const bool withFullName : {true, false}) {
            // Adds a case under the current name setting, so each change is tried with and without
            // the full name. The last argument is how many of the five rows must get a plain line,
            // and it is the same for both settings.
            const auto row = [withFullName](const char *name, const char *change, int plain) {
                QTest::addRow("%s%s", name, withFullName ? "" : "/without-full-name")
                    << QString::fromLatin1(change) << withFullName << plain;
            };
            // "X" stands for its first error's code: those three are the record's.
            row("as-stored", "", 2);
            // This change also clears TORV_ERR_Code, so the three rows that otherwise go to the
            // record become plain and the count rises from 2 to 5.
            row("every-text-null",
                "VRM=NULL, Enquiry_Reference=NULL, Hardcopy_Code=NULL, TORV_ERR_Code=NULL, "
                "Make=NULL, Keeper_Title_Code=NULL, CompanyName=NULL, OtherName=NULL, "
                "Keeper_Name_1=NULL, Keeper_Name_2=NULL, EnquiryCode=NULL",
                5);
            row("every-date-null",
                "Date_Of_Event=NULL, Date_Of_Response=NULL, When_Prepared=NULL, "
                "When_Received=NULL, DateOfScrap=NULL, Number_Of_Keepers=NULL, "
                "Control_Reference=NULL",
                2);
            row("texts-longer-than-their-fields",
                "VRM='ABCDEFGHIJ', Make='A MAKE OF MORE THAN TWENTY LETTERS', "
                "Keeper_Name_1='A SURNAME OF FORTY LETTERS, MORE OR LESS.', "
                "Title='THE RIGHT HONOURABLE'",
                2);
            row("company-and-other-name-both",
                "OtherName='AN OTHER NAME OF MORE THAN THIRTY LETTERS IN ALL'",
                2);
            row("an-empty-company", "CompanyName='', OtherName=''", 2);
            // Only the capital "X" sends a row to the record; a small "x" is an ordinary code, so
            // all five rows are plain.
            row("a-lower-case-x", "TORV_ERR_Code='x'", 5);
            row("title-code-zero", "Keeper_Title_Code='0'", 2);
            row("blanks-kept", "Keeper_Address_1='  1 HIGH ST  ', Make='   '", 2);
            row("a-date-with-its-time", "Date_Of_Event='2026-11-02 13:45:00'", 2);
            // A day that does not exist sends the row to the record, as do the long year and the
            // non-date below. The skipped clock time further down stays plain.
            row("a-day-no-calendar-has", "Date_Of_Event='2026-02-30 00:00:00'", 0);
            row("a-year-beyond-four-digits", "DateOfScrap='12026-01-02 00:00:00'", 0);
            row("a-date-that-is-no-date", "Date_Of_Response='soon'", 0);
            row("a-local-time-skipped-by-the-clock", "When_Received='2026-03-29 01:30:00'", 2);
            row("a-negative-count", "Number_Of_Keepers=-7, Control_Reference=-1", 2);
            row("a-count-beyond-its-field", "Number_Of_Keepers=123456", 0);
            row("a-number-stored-as-text", "Number_Of_Keepers='seven'", 0);
            // Code point 203 does exist in Windows-1252, yet the row is still left to the record:
            // a letter beyond ASCII is enough to rule out the plain line.
            row("a-letter-beyond-ascii", "Model='CITRO' || char(203) || 'N C4'", 0);
            row("a-letter-beyond-the-code-page", "Keeper_Post_Town=char(321, 211, 68, 377)", 0);
        }
    }
    void plainLinesAreTheRecordsLines()
    {
        QFETCH(QString, change);
        QFETCH(bool, withFullName);
        QFETCH(int, plainLines);
        // The setting must agree with the withFullName passed to AppendPlainVQ7ExportLine below.
        // BuildVQ7ExportLine has no such argument and follows the setting, so a mismatch would
        // compare two different layouts.
        ExportFixture fixture(RunningMode::Automatic,
                              {.skipFullCustomerNameExport = !withFullName});
        fixture.SetExportLayout(FixedForm, false);
        for (const auto &response : ExportPopulation::Responses()) {
            // All five responses get the one enquirer the visit below asks for; the check on the
            // number of lines relies on it.
            response->SetEnquirerId(ExportPopulation::Enquirer);
            fixture.Store(response);
        }
        // The update has no WHERE, so it changes all stored rows. Being SQL run after the store,
        // it can put text such as 'soon' into a date column.
        if (!change.isEmpty())
            fixture.Database().RunScript(u"UPDATE VQ7_Responses SET "_s + change);

        VQ7Responses responses;
        responses.SetDataSource(CurrentDatabase, false);
        int plain = 0;
        int lines = 0;
        responses.ForEachExportable(
            {ExportPopulation::Enquirer}, false, [&](const ExportableResponse &response) {
                ++lines;
                // The buffer starts with text of its own, to show that a plain line is added after
                // what is there and that a refused row leaves the buffer as it was.
                QByteArray line("before");
                if (!AppendPlainVQ7ExportLine(response, withFullName, line)) {
                    // A failed QCOMPARE returns without a value, which the callback cannot do as
                    // it returns a bool. The inner lambda takes that return, and the failure is
                    // picked up from currentTestFailed() instead.
                    [&] {
                        QCOMPARE(line, QByteArray("before"));
                    }();
                    return true;
                }
                ++plain;
                const QByteArray expected =
                    EncodeWindows1252(BuildVQ7ExportLine(response.Record(), false, FixedForm));
                [&] {
                    QCOMPARE(line, "before" + expected);
                }();
                // True carries the visit on to the next row; after a failed comparison false is
                // returned, so one wrong line is not reported again for the rows that follow.
                return !QTest::currentTestFailed();
            });
        // A comparison that failed inside the callback has not left this method, so it is left
        // here, before the counts of an interrupted visit are compared.
        QVERIFY(!QTest::currentTestFailed());
        // Without this check, a visit that found no rows would satisfy the cases that expect 0
        // plain lines.
        QCOMPARE(lines, 5);
        QCOMPARE(plain, plainLines);
    }

    void bespokeStatus_data()
    {
        QTest::addColumn<QString>("agencyCode");
        QTest::addColumn<QString>("hardcopyCode");
        QTest::addColumn<QString>("status");
        // The rows give the order of choice. An agency code that is not blank decides first: "1"
        // or "K" gives "2", and "X" gives "1" even with the hard copy marker set. With a blank
        // code the marker "1" gives "2", and failing that the make is written.
        AddRow("hard-copy-code-1", u"1"_s, u""_s, u"2"_s);
        AddRow("hard-copy-code-k-any-case", u" k "_s, u""_s, u"2"_s);
        AddRow("other-agency-code", u"X"_s, u"1"_s, u"1"_s);
        AddRow("hard-copy-marker", u"  "_s, u"1"_s, u"2"_s);
        AddRow("make-otherwise", u""_s, u"0"_s, u"ROLLS-ROYCE MOTOR CA"_s);
    }
    void bespokeStatus()
    {
        QFETCH(QString, agencyCode);
        QFETCH(QString, hardcopyCode);
        QFETCH(QString, status);
        VQ7 response;
        response.SetTORVERRCode(agencyCode);
        response.SetHardcopyCode(hardcopyCode);
        // The make is set in all cases, so a code that is overlooked shows up as the make. Its
        // leading blank is trimmed before the cut to 20 characters, which leaves "ROLLS-ROYCE
        // MOTOR CA".
        response.SetMake(u" ROLLS-ROYCE MOTOR CARS"_s);
        const QString line = BuildBespokeVQ7ExportLine(response);
        QCOMPARE(line.size(), 276);
        // The status takes 20 characters from index 11 and is padded with blanks on the right, so
        // a one-letter status is compared with 19 blanks after it.
        QCOMPARE(line.mid(11, 20), status.leftJustified(20));
    }

    void bespokeAddressBlock()
    {
        // The block is six lines of 30 characters, 180 in all, even when empty. A line of blanks
        // takes up no place, and other text is trimmed before it is stored.
        VQ7AddressBlock block;
        QCOMPARE(block.LinesUsed(), 0);
        QCOMPARE(block.ToString(), QString(180, u' '));
        block.AddAddressLine(u"   "_s);
        QCOMPARE(block.LinesUsed(), 0);
        block.AddAddressLine(u"  SW1A 1AA  "_s);
        QCOMPARE(block.LinesUsed(), 1);
        QCOMPARE(block.ToString().left(30), u"SW1A 1AA"_s.leftJustified(30));
        for (int line = 2; line <= 7; ++line)
            block.AddAddressLine(u"LINE %1 WHICH IS FAR TOO LONG TO FIT IN THIRTY"_s.arg(line));
        QCOMPARE(block.LinesUsed(), 6);
        // The sixth line begins at 5 x 30 = 150 and is cut after 30 characters, at the "T" of
        // "TO".
        QCOMPARE(block.ToString().mid(150, 30), u"LINE 6 WHICH IS FAR TOO LONG T"_s);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_ExportRecords)
#include "tst_ExportRecords.moc"

/*
 * Exercises the checks and text builders behind the admin screens, and the writer of the record
 * files, by direct calls with no window. Refusals, notices and file contents are mostly compared
 * as whole strings, so wording, line ends and blanks are part of what is held. Most checks give an
 * empty string when the input is accepted. Some calls do more than answer: the client settings
 * check rewrites the days it is given and makes the duplicate folder. The file tests work in
 * temporary folders and read the folder back, so a stray file left beside the record file shows.
 */
#include "CopyWithoutLocks.h"
#include "FileSizeLimit.h"
#include "NoPlainFile.h"
#include "TestMain.h"
#include "foundation/AppError.h"
#include "platform/Clock.h"
#include "screens/admin/AdminChecks.h"
#include "screens/admin/RecordFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Takes each setting as "term|period" in the order enquiries, responses, statements, log. A test
// names only what it varies, since three months passes both the period check and the three-month
// notice.
RetentionEntries Retention(const QString &enquiries,
                           const QString &responses = u"3|Month"_s,
                           const QString &statements = u"3|Month"_s,
                           const QString &log = u"3|Month"_s)
{
    RetentionEntries entries;
    const QStringList settings{enquiries, responses, statements, log};
    for (int index = 0; index < settings.size(); ++index) {
        // "0|Day" given second becomes term "0" and period "Day" at index 1. The bar is required:
        // without it there is one part and at(1) has nothing to read.
        const QStringList parts = settings.at(index).split(u'|');
        entries[static_cast<std::size_t>(index)] = {parts.at(0), parts.at(1)};
    }
    return entries;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data only fills the rows for the slot
// of the same name, and init and cleanup run around each row, not once for the class.
class tst_AdminChecks : public QObject
{
    Q_OBJECT

private slots:
    // A fixed time keeps results that depend on today the same on whatever day the tests run.
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0))); }
    // Runs after a failed test too, so the fixed time never reaches the next one.
    void cleanup() { Clock::Reset(); }

    // Each limit is paired with the first value beyond it (31 and 32 days, 52 and 53 weeks, 60 and
    // 61 months), so a limit moved by one fails a row. An empty refusal means the term is
    // accepted.
    void checkTerm_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("refusal");
        const QString notNumeric = u"The term value is not numeric"_s;
        const QString zero = u"The term value must be greater than zero"_s;
        QTest::newRow("letters") << u"ab"_s << u"Day"_s << notNumeric;
        // No text at all counts as not numeric; it is not read as zero, which has a refusal of its
        // own.
        QTest::newRow("empty") << QString() << u"Month"_s << notNumeric;
        QTest::newRow("zero") << u"0"_s << u"Week"_s << zero;
        QTest::newRow("negative") << u"-3"_s << u"Day"_s << zero;
        QTest::newRow("31-days") << u"31"_s << u"Day"_s << QString();
        QTest::newRow("32-days") << u"32"_s << u"Day"_s
                                 << u"The term must not be greater than 31 if the period is days"_s;
        QTest::newRow("52-weeks") << u"52"_s << u"Week"_s << QString();
        QTest::newRow("53-weeks")
            << u"53"_s << u"Week"_s
            << u"The term must not be greater than 52 if the period is weeks"_s;
        QTest::newRow("60-months") << u"60"_s << u"Month"_s << QString();
        QTest::newRow("61-months")
            << u"61"_s << u"Month"_s
            << u"The term must not be greater than 60 if the period is months"_s;
        // The upper limits belong to Day, Week and Month alone; with another period 99 passes.
        QTest::newRow("other-period") << u"99"_s << u"Year"_s << QString();
        // Periods are matched by exact case: "day" is not "Day", so the limit of 31 does not apply
        // and 99 passes.
        QTest::newRow("period-case-counts") << u"99"_s << u"day"_s << QString();
    }
    void checkTerm()
    {
        QFETCH(QString, term);
        QFETCH(QString, period);
        QFETCH(QString, refusal);
        QCOMPARE(CheckTerm(term, period), refusal);
    }

    // Every refused category is listed in order, the first one named.
    void maintenancePeriodsMessage()
    {
        // Starts as Enquiries, so the last compare can hold only if a call writes Responses here.
        RetentionCategory first = RetentionCategory::Enquiries;
        QCOMPARE(MaintenancePeriodsMessage(Retention(u"3|Month"_s), &first), QString());

        // Two months is a valid period here, though the three-month notice would mention it.
        // Responses (zero) and the log (not a number) are refused, and each gives two lines: the
        // category, then the reason from the term check. A lone carriage return parts the lines
        // and none follows the last.
        const QString message = MaintenancePeriodsMessage(
            Retention(u"2|Month"_s, u"0|Day"_s, u"3|Month"_s, u"x|Week"_s), &first);
        QCOMPARE(message,
                 u"The enquiry responses maintenance period is invalid\r"
                 "The term value must be greater than zero\r"
                 "The transmission event log maintenance period is invalid\r"
                 "The term value is not numeric"_s);
        QCOMPARE(first, RetentionCategory::Responses);
    }

    // Less than three months for enquiries, responses or statements; the log
    // may be kept a day. Exactly three months is enough.
    void threeMonthNotice_data()
    {
        QTest::addColumn<QString>("enquiries");
        QTest::addColumn<QString>("responses");
        QTest::addColumn<QString>("statements");
        QTest::addColumn<QString>("notice");
        QTest::newRow("three-months") << u"3|Month"_s << u"3|Month"_s << u"3|Month"_s << QString();
        // Each line of a notice begins with a carriage return, so even a notice of one line starts
        // with a break.
        QTest::newRow("two-months") << u"2|Month"_s << u"3|Month"_s << u"3|Month"_s
                                    << u"\rEnquiries will be removed before then"_s;
        // Units are compared by length of time, not by number. Three calendar months are 89 to 92
        // days: 14 weeks (98 days) is enough, while 12 weeks (84 days) and 31 days are not.
        QTest::newRow("weeks-and-days") << u"14|Week"_s << u"12|Week"_s << u"31|Day"_s
                                        << u"\rResponses will be removed before then"
                                           "\rDebit Statements will be removed before then"_s;
    }
    void threeMonthNotice()
    {
        QFETCH(QString, enquiries);
        QFETCH(QString, responses);
        QFETCH(QString, statements);
        QFETCH(QString, notice);
        // The log is kept one day in every row, so a notice that took the log into account would
        // fail them all.
        QCOMPARE(ThreeMonthNotice(Retention(enquiries, responses, statements, u"1|Day"_s)), notice);
    }

    // The last column is the days entry after the check, which may differ from the one given:
    // empty or below -2 turns into "0" without a message, -2 and -1 stay, and text that is no
    // number stays and is refused.
    void clientSettings_data()
    {
        QTest::addColumn<QString>("partyName");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("batchSize");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("daysAfter");
        QTest::newRow("valid") << u"Acme"_s << u"7"_s << u"50"_s << QString() << u"7"_s;
        // Blanks are not trimmed before the test for an empty name, so two of them pass.
        QTest::newRow("blank-name-counts") << u"  "_s << u"7"_s << u"50"_s << QString() << u"7"_s;
        QTest::newRow("empty-name")
            << QString() << u"7"_s << u"50"_s << u"Company Name cannot be blank"_s << u"7"_s;
        QTest::newRow("empty-days") << u"Acme"_s << QString() << u"50"_s << QString() << u"0"_s;
        QTest::newRow("days-below-minus-two")
            << u"Acme"_s << u"-5"_s << u"50"_s << QString() << u"0"_s;
        QTest::newRow("minus-two-kept") << u"Acme"_s << u"-2"_s << u"50"_s << QString() << u"-2"_s;
        QTest::newRow("minus-one-kept") << u"Acme"_s << u"-1"_s << u"50"_s << QString() << u"-1"_s;
        QTest::newRow("days-not-numeric")
            << u"Acme"_s << u"x"_s << u"50"_s
            << u"Duplicate number of days must be between 0 and 99"_s << u"x"_s;
        QTest::newRow("batch-zero")
            << u"Acme"_s << u"7"_s << u"0"_s << u"Batch Size must be between 1 and 99"_s << u"7"_s;
        // Text that is no number draws no message for the batch size, unlike the days, where "x"
        // is refused.
        QTest::newRow("batch-not-numeric-passes")
            << u"Acme"_s << u"7"_s << u"ab"_s << QString() << u"7"_s;
        // One call reports every refusal, in the order name, days, batch size, joined by carriage
        // return and line feed with none at the end.
        QTest::newRow("all-lines") << QString() << u"?"_s << u"-1"_s
                                   << u"Company Name cannot be blank\r\n"
                                      "Duplicate number of days must be between 0 and 99\r\n"
                                      "Batch Size must be between 1 and 99"_s
                                   << u"?"_s;
    }
    void clientSettings()
    {
        QFETCH(QString, partyName);
        QFETCH(QString, days);
        QFETCH(QString, batchSize);
        QFETCH(QString, message);
        QFETCH(QString, daysAfter);
        // Not const, because the check may rewrite DuplicateDays. The false hides the duplicate
        // folder, which keeps it out of these rows.
        ClientSettingsEntries entries{partyName, days, false, QString(), batchSize};
        QCOMPARE(ClientSettingsMessage(entries), message);
        QCOMPARE(entries.DuplicateDays, daysAfter);
    }

    // The duplicate folder is tested (and made) only while it is shown.
    void duplicateFolder()
    {
        QTemporaryDir folder;
        // Neither "reports" nor "duplicates" exists yet, so the check has to make both levels.
        const QString made = folder.filePath(u"reports/duplicates"_s);
        ClientSettingsEntries hidden{u"Acme"_s, u"0"_s, false, made, u"5"_s};
        QCOMPARE(ClientSettingsMessage(hidden), QString());
        // Must come before the shown case below, which makes this same folder.
        QVERIFY(!QDir(made).exists());

        ClientSettingsEntries shown{u"Acme"_s, u"0"_s, true, made, u"5"_s};
        QCOMPARE(ClientSettingsMessage(shown), QString());
        QVERIFY(QDir(made).exists());

        const QString file = folder.filePath(u"plain-file"_s);
        // Opening for writing creates the file, and the temporary QFile closes it at the end of
        // the statement. No folder can be made below a plain file, which forces the refusal.
        QFile(file).open(QIODevice::WriteOnly);
        ClientSettingsEntries blocked{u"Acme"_s, u"0"_s, true, file + u"/below"_s, u"5"_s};
        QVERIFY(
            ClientSettingsMessage(blocked).startsWith(u"Could not write to duplicate folder: "_s));
    }

    // Halves go to the nearest even number: 2.5 gives 2, yet 3.5 gives 4. Blanks around the digits
    // are ignored.
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("plain") << u"12"_s << 12;
        QTest::newRow("blanks") << u" 7 "_s << 7;
        QTest::newRow("half-down-to-even") << u"2.5"_s << 2;
        QTest::newRow("half-up-to-even") << u"3.5"_s << 4;
        QTest::newRow("negative") << u"-2"_s << -2;
    }
    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QCOMPARE(int(WholeNumberOf(text)), number);
    }
    void wholeNumberOfNoNumberRaises()
    {
        QVERIFY_THROWS_EXCEPTION(AppError, WholeNumberOf(u"ab"_s));
        // This is a number, but too large for the result; it raises an error and is not cut to
        // fit.
        QVERIFY_THROWS_EXCEPTION(AppError, WholeNumberOf(u"99999"_s));
    }

    // The order begins at the given index, runs to the end and wraps to the start, so each of the
    // six is checked once: from 3 it is 3, 4, 5, then 0, 1, 2.
    void saveCheckOrder()
    {
        // The list stands in parentheses because the macro would otherwise split it at its commas.
        QCOMPARE(SaveCheckOrder(0, 6), (QList<int>{0, 1, 2, 3, 4, 5}));
        QCOMPARE(SaveCheckOrder(3, 6), (QList<int>{3, 4, 5, 0, 1, 2}));
        QCOMPARE(SaveCheckOrder(5, 6), (QList<int>{5, 0, 1, 2, 3, 4}));
    }

    // A mark of ten characters leaves no blank before the reason, so a line cannot be parted again
    // by looking for one. The reason is cut at fifty characters: sixty go in, fifty come out.
    void blacklistLines_data()
    {
        QTest::addColumn<QString>("vrm");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("line");
        QTest::newRow("seven") << u"AB12CDE"_s << u"Police"_s << u"AB12CDE   Police"_s;
        QTest::newRow("two") << u"A1"_s << u"Fleet"_s << u"A1       Fleet"_s;
        QTest::newRow("ten") << u"ABCDEFGHIJ"_s << u"x"_s << u"ABCDEFGHIJx"_s;
        QTest::newRow("long-reason")
            << u"AB12CDE"_s << QString(60, u'r') << u"AB12CDE   "_s + QString(50, u'r');
    }
    void blacklistLines()
    {
        QFETCH(QString, vrm);
        QFETCH(QString, reason);
        QFETCH(QString, line);
        QCOMPARE(BlacklistLine(vrm, reason), line);
    }

    // The reason is padded or cut to thirty characters so the colons line up. 180 days before 20
    // May 2016 is 22 November 2015, counting the 29 February between them. A limit of 0 means no
    // limit, not today.
    void dateOfEventLimits()
    {
        const QString text = DateOfEventLimitsText(
            u"Acme Parking"_s,
            {{u"P, Parking contravention"_s, 180},
             {u"T, A reason whose text is longer than thirty characters"_s, 0}},
            QDate(2016, 5, 20));
        QCOMPARE(text,
                 u"Date of Event limits for Acme Parking as set by the TORV.\r\n"
                 "These limits are specified per Enquirier and Reason for Enquiry.\r\n"
                 "The earliest valid Dates of Event for Acme Parking enquiry reasons are\r\n\r\n"
                 " P, Parking contravention      : 22-Nov-15  (180 days ago)\r\n"
                 " T, A reason whose text is long: No Date of Event limit\r\n"_s);
    }

    void recordFiles()
    {
        // The 59 seconds show that a name stops at the minute and does not round up: 09:05:59
        // gives 0905. Two files of one type made within a minute therefore share a name.
        const QDateTime when(QDate(2016, 5, 20), QTime(9, 5, 59));
        QCOMPARE(RecordFileName(RecordFileType::Enquiries, when),
                 u"VehicleEnquiries201605200905.xls"_s);
        QCOMPARE(RecordFileName(RecordFileType::Responses, when),
                 u"VehicleResponses201605200905.xls"_s);
        QCOMPARE(RecordFileName(RecordFileType::Statements, when),
                 u"DebitStatements201605200905.xls"_s);
        QCOMPARE(RecordFileTitle(RecordFileType::Enquiries, when.date()),
                 u"Vehicle Enquires  exported on Friday, 20 May 2016"_s);
        QCOMPARE(RecordFileTitle(RecordFileType::Statements, when.date()),
                 u"DebitStatements exported on Friday, 20 May 2016"_s);
    }

    // A save cut short, as on a full disk, fails and leaves the file saved
    // before whole, with nothing beside it.
    void recordFileCutShortKeepsTheOldOne()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"VehicleEnquiries201605200905.xls"_s);
        WriteRecordFile(path, u"Earlier"_s, {u"Heading"_s, {u"one"_s}});
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray before = saved.readAll();
        // Closed so that the same object can be opened again below and read from the start.
        saved.close();
        QCOMPARE(before, QByteArray("Earlier\r\nHeading\r\none\r\n"));

        // 200 rows of 40 characters and a line end of two come to 8400 bytes, far beyond the 1024
        // allowed below, so the save breaks off partway.
        const RecordFileContent longer{u"Heading"_s, QStringList(200, QString(40, u'x'))};
        {
            // The inner block ends the life of the limit before the file is read back.
            const FileSizeLimit limit(1024);
            QVERIFY_THROWS_EXCEPTION(AppError, WriteRecordFile(path, u"Later"_s, longer));
        }
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), before);
        // Hidden files are listed too, so a part-written file with a leading dot would also be
        // found.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"VehicleEnquiries201605200905.xls"_s});
    }

    // Where flock fails in its folder (a share whose lock service is down),
    // a record file is saved as anywhere else, with nothing beside it.
    void recordFileSavedWhereLocksFail()
    {
        // The test has two passes. The ordinary one only starts a copy of this row and reports its
        // fault, if there is one; the checks below run in the copy alone.
        if (!InCopyWithoutLocks()) {
            const QString fault = RunRowInCopyWithoutLocks();
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            return;
        }
        QTemporaryDir folder;
        // Makes sure the temporary folder lies where locks fail; elsewhere the test would pass
        // without trying anything.
        QVERIFY(folder.path().startsWith(FolderWithoutLocks()));
        const QString path = folder.filePath(u"VehicleEnquiries201605200905.xls"_s);
        WriteRecordFile(path, u"Title"_s, {u"Heading"_s, {u"one"_s}});
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("Title\r\nHeading\r\none\r\n"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"VehicleEnquiries201605200905.xls"_s});
    }

    // A named pipe or a device at the record file's name is named in the
    // error, and left as it is: never replaced, opened or waited on.
    void recordFileNeverReplacesAPipeOrADevice()
    {
        QTemporaryDir folder;
        const QString pipe = folder.filePath(u"VehicleEnquiries201605200905.xls"_s);
        const QString device = folder.filePath(u"VehicleResponses201605200905.xls"_s);
        MakeNoPlainFile(u"a named pipe"_s, pipe);
        MakeNoPlainFile(u"a device"_s, device);
        for (const auto &[path, kind] :
             {std::pair{pipe, u"a named pipe"_s}, std::pair{device, u"a device"_s}}) {
            QString refused;
            // Caught by hand because the text of the error is compared. If nothing is thrown,
            // refused stays empty and the compare fails.
            try {
                WriteRecordFile(path, u"Title"_s, {u"Heading"_s, {u"one"_s}});
            } catch (const AppError &error) {
                refused = error.Description();
            }
            QCOMPARE(refused,
                     u"Path/File access error: "_s + path + u": "_s + path + u" is "_s + kind
                         + u", not a plain file; it is not written over"_s);
            // Had the save put its own file at this path, isFile would be true; had it removed the
            // entry, exists would be false.
            QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
        }
    }
};

// No test needs a widget, so the program runs without a GUI application. The moc include after it
// supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
QUARN_TEST_GUILESS_MAIN(tst_AdminChecks)
#include "tst_AdminChecks.moc"

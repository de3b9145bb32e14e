/*
 * Checks the table maintenance: how a cut-off date is worked out, which rows are removed, what the
 * log and the message boxes say, and what remains after a failure. Most tests build an
 * ExportFixture, write rows with Rows, call RunTableMaintenance and then compare the keys left,
 * the log lines and the recorded boxes. The clock is fixed for each test, so the expected dates
 * are constants. The last argument of RunTableMaintenance is true to leave the compaction out and
 * false to have it. A null run makes the maintenance begin one of its own, while a given run is
 * written to and left open.
 */
#include "DatabaseHolder.h"
#include "ExportFixture.h"
#include "RecordQueries.h"
#include "TestMain.h"
#include "TestRows.h"
#include "batch/DatabaseRoutines.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// 13 December 2026, 14:05: three months back is 13 September 2026, 14:05,
// so rows of 12 September go and rows of 13 September stay; one month back
// (the log lines) is 13 November.
const QDateTime Now = ExportFixture::Now;
// The last second of the day before the cut-off day: the youngest row, to the second, that has to
// go.
const QDateTime OldSent(QDate(2026, 9, 12), QTime(23, 59, 59));
// Midnight is 14 hours, 5 minutes and 30 seconds before the cut-off moment, yet the row stays: the
// day decides and not the time. A comparison with the full cut-off time would remove it.
const QDateTime KeptSent(QDate(2026, 9, 13), QTime(0, 0));

// Rows written straight into the tables: the maintenance reads nothing else.
class Rows
{
public:
    // Keeps a reference to the database, so the fixture has to be declared before its Rows and
    // live longer.
    explicit Rows(CDataBase &database)
        : m_database(database)
    {}

    // An enquiry sent then, answered or not, with one stored error.
    void Enquiry(const QString &id, const QDateTime &sent, bool answered, bool isTest = false)
    {
        // The reference REF- plus the id ties the enquiry to the error row inserted next; without
        // it the removal could not find the errors that belong to the enquiry.
        m_database.Execute("INSERT INTO VQ3_Enquiries (VQ3ID, VRM, When_Sent, Response_Received, "
                           "OxaMsgReference, IsTest) VALUES ("
                           + Sql::Text(id) + ", 'AB12CDE', " + Sql::DateTime(sent) + ", "
                           + Sql::Integer(answered ? 1 : 0) + ", " + Sql::Text(u"REF-"_s + id)
                           + ", " + Sql::Flag(isTest) + ")");
        m_database.Execute("INSERT INTO OXA_MSG_ERROR (ID, OxaMsgReference, ErrorCode) VALUES ("
                           + Sql::Text(u"E-"_s + id) + ", " + Sql::Text(u"REF-"_s + id)
                           + ", 'OX501')");
    }
    void Response(const QString &id, const QDateTime &received, bool isTest = false)
    {
        m_database.Execute("INSERT INTO VQ7_Responses (VQ7ID, When_Received, IsTest) VALUES ("
                           + Sql::Text(id) + ", " + Sql::DateTime(received) + ", "
                           + Sql::Flag(isTest) + ")");
    }
    void Statement(const QString &id, const QDateTime &received, bool isTest = false)
    {
        m_database.Execute("INSERT INTO Debit_Statements (DebId, When_Received, IsTest) VALUES ("
                           + Sql::Text(id) + ", " + Sql::DateTime(received) + ", "
                           + Sql::Flag(isTest) + ")");
    }
    void LogLine(const QString &id, const QDateTime &when)
    {
        // Goes into the table without any LogLines object, so such a line is never in the list of
        // the run under test and has to be looked for with Keys.
        m_database.Execute("INSERT INTO Transmission_Log (LogId, Time_Of_Event, Run_Number, "
                           "Event_Code, Event_Text) VALUES ("
                           + Sql::Text(id) + ", " + Sql::DateTime(when) + ", 1, 32, 'old')");
    }

    // Sorted by the key itself, so expected lists must be in text order and not in the order of
    // insertion: Q-KEPT comes before Q-OLD-TEST.
    QStringList Keys(const char *table, const char *key)
    {
        return QueryColumn(m_database,
                           "SELECT " + Sql::Name(QLatin1StringView(key)) + " FROM "
                               + Sql::Name(QLatin1StringView(table)) + " ORDER BY 1");
    }

private:
    CDataBase &m_database;
};

// The lines of one run as stored in the log table.
QStringList StoredRun(CDataBase &database, qint32 runNumber)
{
    // Reads the table and not the LogLines object, so a test sees what was really stored, start
    // and end lines included.
    return QueryColumn(database,
                       "SELECT Event_Text FROM Transmission_Log WHERE Run_Number="
                           + Sql::Integer(runNumber) + " ORDER BY LogId");
}

// Lines of the levels, without the start and end lines.
QStringList Lines(const LogLines &log, QList<int> levels = {32, 64, 128, 256})
{
    // An empty list of levels would switch the filter off and let the start line in, as LogTexts
    // takes it to mean every level.
    return ExportFixture::LogTexts(log, levels);
}

} // namespace

// The tests of the pure date calculation need just the clock; those that touch stored retention,
// rows or boxes make a fixture of their own, so no row passes from one test to the next.
class tst_DatabaseRoutines : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. The cut-off tests without a
    // fixture depend on it; a fixture sets the same time once more.
    void init() { Clock::SetNow(Now); }
    void cleanup() { Clock::Reset(); }

    // Each row gives a unit and a term, either of which may be missing, and the moment expected
    // from 13 December 2026, 14:05:30. The time of day is kept: three months back is 13 September,
    // 14:05:30.
    void cutOffDate_data()
    {
        QTest::addColumn<QVariant>("period");
        QTest::addColumn<QVariant>("term");
        QTest::addColumn<QDateTime>("cutOff");
        // An invalid QVariant marks an argument as not given; the test turns it into an empty
        // optional.
        const QVariant none;
        AddRow("three-months", QVariant(u"Month"_s), QVariant(3), Now.addMonths(-3));
        // A term of 0 counts as 1, so a zero can never put the cut-off at the present moment and
        // take in everything.
        AddRow("zero-days-is-one", QVariant(u"Day"_s), QVariant(0), Now.addDays(-1));
        AddRow("weeks-any-case", QVariant(u"wEEk"_s), QVariant(2), Now.addDays(-14));
        // An unknown unit is no error but falls back to months, as an empty one does.
        AddRow("unknown-unit-months", QVariant(u"Fortnight"_s), QVariant(1), Now.addMonths(-1));
        AddRow("empty-unit-months", QVariant(u""_s), QVariant(2), Now.addMonths(-2));
        // Text with blanks around it is read as the number 5.
        AddRow("term-as-text", QVariant(u"DAY"_s), QVariant(u" 5 "_s), Now.addDays(-5));
        // With a unit but no term the result is one unit, here 7 days, the same as for a term of
        // 0.
        AddRow("period-alone-term-zero", QVariant(u"Week"_s), none, Now.addDays(-7));
        AddRow("nothing-one-month", none, none, Now.addMonths(-1));
    }
    void cutOffDate()
    {
        QFETCH(QVariant, period);
        QFETCH(QVariant, term);
        QFETCH(QDateTime, cutOff);
        // Without this step an invalid QVariant would arrive as a term that is given but has no
        // value, which is another case than no term at all.
        const auto given = [](const QVariant &value) {
            return value.isValid() ? std::optional<QVariant>(value) : std::nullopt;
        };
        const std::optional<QString> periodText =
            period.isValid() ? std::optional<QString>(period.toString()) : std::nullopt;
        QCOMPARE(GetMaintenanceCutOffDate(periodText, given(term)), cutOff);
    }

    void cutOffFromTheStoredRetention()
    {
        ExportFixture fixture(RunningMode::Interactive);
        // Only the retention of the responses is changed; the other categories keep what the
        // shipped database holds. The unit is in lower case to show that the stored text is
        // matched in any case too: 2 weeks are 14 days.
        fixture.Database().Execute("UPDATE System_Parameters SET VQ7_Maintenance_Term=2, "
                                   "VQ7_Maintenance_Period='week'");
        // Both optionals are empty, so the code of the category is all the function has to go by
        // and it must look up the stored retention.
        const auto category = [](const QString &code) {
            return GetMaintenanceCutOffDate(std::nullopt, std::nullopt, code);
        };
        QCOMPARE(category(u"VQ3"_s), Now.addMonths(-3));
        QCOMPARE(category(u"VQ7"_s), Now.addDays(-14));
        QCOMPARE(category(u"LOG"_s), Now.addMonths(-1));
        // Codes match exactly; any other is one month.
        QCOMPARE(category(u"vq7"_s), Now.addMonths(-1));
        // Values no retention would have: they prove that an unknown code leaves both output
        // arguments untouched. The call for DEB then overwrites them, which shows that the
        // arguments do work.
        QString period = u"unchanged"_s;
        qint16 term = 42;
        GetMaintenanceSettings(u"XYZ"_s, period, term);
        QCOMPARE(period, u"unchanged"_s);
        QCOMPARE(term, qint16(42));
        GetMaintenanceSettings(u"DEB"_s, period, term);
        QCOMPARE(period, u"Month"_s);
        QCOMPARE(term, qint16(3));
    }

    void monthBackFromTheEndOfAMonth()
    {
        // One month before 31 March would be 31 February; the date is drawn back to the last day
        // of the month, 28 February as 2027 is no leap year, and the time stays 9:00.
        Clock::SetNow(QDateTime(QDate(2027, 3, 31), QTime(9, 0)));
        QCOMPARE(GetMaintenanceCutOffDate(u"Month"_s, QVariant(1)),
                 QDateTime(QDate(2027, 2, 28), QTime(9, 0)));
    }

    void termThatIsNoWholeNumberRaises_data()
    {
        QTest::addColumn<QVariant>("term");
        AddRow("text", QVariant(u"three"_s));
        AddRow("negative", QVariant(-1));
        // Above 32767, the largest value of the qint16 in which GetMaintenanceSettings hands out a
        // term.
        AddRow("too-large", QVariant(40000));
    }
    void termThatIsNoWholeNumberRaises()
    {
        QFETCH(QVariant, term);
        // The unit is a valid one, so the exception can come from the term alone.
        QVERIFY_THROWS_EXCEPTION(AppError, GetMaintenanceCutOffDate(u"Day"_s, term));
    }

    // Each category removes what is older than the day of its cut-off, in
    // the current test mode; enquiries take their stored errors with them.
    void removesByRetention()
    {
        // With YES the incomplete enquiries go without a question, so no answer is scripted and
        // the test can end by expecting no box.
        ExportFixture fixture(RunningMode::Interactive, {.removeNonResponses = u"YES"_s});
        Rows rows(fixture.Database());
        rows.Enquiry(u"Q-OLD-DONE"_s, OldSent, true);
        rows.Enquiry(u"Q-OLD-OPEN"_s, OldSent, false);
        rows.Enquiry(u"Q-KEPT"_s, KeptSent, true);
        // As old as the rows that go, but marked as test data: outside the test mode it has to
        // stay, and its error row with it.
        rows.Enquiry(u"Q-OLD-TEST"_s, OldSent, true, true);
        rows.Response(u"R-OLD"_s, OldSent);
        rows.Response(u"R-KEPT"_s, KeptSent);
        rows.Response(u"R-OLD-TEST"_s, OldSent, true);
        rows.Statement(u"S-OLD"_s, OldSent);
        rows.Statement(u"S-KEPT"_s, KeptSent);
        // The log has one month of retention, so its cut-off day is 13 November: 23:00 on the 12th
        // goes and midnight on the 13th stays, the same edge by the day as for the other tables.
        rows.LogLine(u"L-OLD"_s, QDateTime(QDate(2026, 11, 12), QTime(23, 0)));
        rows.LogLine(u"L-KEPT"_s, QDateTime(QDate(2026, 11, 13), QTime(0, 0)));

        std::shared_ptr<LogLines> run;
        // The empty retention makes each category use its stored term.
        QVERIFY(RunTableMaintenance({}, run, true));
        QCOMPARE(rows.Keys("VQ3_Enquiries", "VQ3ID"), QStringList({u"Q-KEPT"_s, u"Q-OLD-TEST"_s}));
        // The errors of both removed enquiries are gone, and those of the two that stay are still
        // there.
        QCOMPARE(rows.Keys("OXA_MSG_ERROR", "ID"), QStringList({u"E-Q-KEPT"_s, u"E-Q-OLD-TEST"_s}));
        QCOMPARE(rows.Keys("VQ7_Responses", "VQ7ID"), QStringList({u"R-KEPT"_s, u"R-OLD-TEST"_s}));
        QCOMPARE(rows.Keys("Debit_Statements", "DebId"), QStringList(u"S-KEPT"_s));
        // Looked up one by one, as the maintenance stores its own lines in this same table and an
        // exact list would have to contain them.
        QVERIFY(!rows.Keys("Transmission_Log", "LogId").contains(u"L-OLD"_s));
        QVERIFY(rows.Keys("Transmission_Log", "LogId").contains(u"L-KEPT"_s));

        QVERIFY(run);
        // The list is exact, so it also fixes the order of the categories and the way of counting:
        // 1 complete and 1 incomplete make 2 enquiries, and the old test rows are in none of the
        // numbers.
        QCOMPARE(Lines(*run),
                 QStringList({u"Maintenance running in Interactive mode"_s,
                              u"Removing Enquiry (VQ3) records older than 13-Sep-2026"_s,
                              u"1 complete Enquiries removed"_s,
                              u"1 incomplete Enquiries found"_s,
                              u"Removal action for incomplete enquiries is: YES"_s,
                              u"1 incomplete Enquiries removed"_s,
                              u"2 Enquiries removed"_s,
                              u"Removing Responses (VQ7) records older than 13-Sep-2026"_s,
                              u"1 Responses (VQ7) removed"_s,
                              u"Removing Debit statement records older than 13-Sep-2026"_s,
                              u"1 Debit statements removed"_s,
                              u"Removing Log lines older than 13-Nov-2026"_s,
                              u"1 Log lines removed"_s}));
        QVERIFY(fixture.Boxes().Boxes().isEmpty());
    }

    // Retention given for the run in place of the stored one.
    void givenRetentionReplacesTheStoredOne()
    {
        ExportFixture fixture(RunningMode::Interactive);
        Rows rows(fixture.Database());
        // A week back from 13 December is 6 December: this row of 3 December goes and the next
        // one, of 10 December, stays.
        rows.Response(u"R-10-DAYS"_s, Now.addDays(-10));
        rows.Response(u"R-3-DAYS"_s, Now.addDays(-3));
        rows.Statement(u"S-10-DAYS"_s, Now.addDays(-10));
        MaintenanceRetention retention;
        // The term is text, as cutOffDate allows. Only the responses get a term; the statement of
        // the same age as the removed response stays, as the stored three months still hold for
        // it.
        retention.Responses = RetentionTerm{u"Week"_s, QVariant(u"1"_s)};
        std::shared_ptr<LogLines> run;
        QVERIFY(RunTableMaintenance(retention, run, true));
        QCOMPARE(rows.Keys("VQ7_Responses", "VQ7ID"), QStringList(u"R-3-DAYS"_s));
        QCOMPARE(rows.Keys("Debit_Statements", "DebId"), QStringList(u"S-10-DAYS"_s));
    }

    // Crosses the running mode, the setting and the answer the operator would give. Expected are
    // whether a box is shown, the log lines that follow the removal of the complete enquiries, and
    // the number of enquiries left.
    void incompleteEnquiries_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("left");
        const int interactive = int(RunningMode::Interactive);
        const int yes = int(MsgBoxAnswer::Yes);
        const int no = int(MsgBoxAnswer::No);
        const QString found = u"4 incomplete Enquiries found"_s;
        // The scripted answer is the opposite of the setting here and in the next row, so a
        // question asked against the setting would change the result and not pass unnoticed.
        AddRow("yes-any-case",
               interactive,
               u"yes"_s,
               no,
               false,
               QStringList({found,
                            u"Removal action for incomplete enquiries is: yes"_s,
                            u"4 incomplete Enquiries removed"_s,
                            u"14 Enquiries removed"_s}),
               0);
        AddRow("no",
               interactive,
               u"No"_s,
               yes,
               false,
               QStringList({found,
                            u"Removal action for incomplete enquiries is: No"_s,
                            u"10 Enquiries removed"_s}),
               4);
        // The total of 10 is made up of the complete enquiries alone; the 4 incomplete ones are
        // reported as found but stay.
        AddRow("prompt-answered-no",
               interactive,
               u"PROMPT"_s,
               no,
               true,
               QStringList({found,
                            u"Removal action for incomplete enquiries is: PROMPT"_s,
                            u"User elected to remove: NO"_s,
                            u"10 Enquiries removed"_s}),
               4);
        // Now both parts count: 10 complete and 4 incomplete give 14, and the table is empty.
        AddRow("prompt-answered-yes",
               interactive,
               u"PROMPT"_s,
               yes,
               true,
               QStringList({found,
                            u"Removal action for incomplete enquiries is: PROMPT"_s,
                            u"User elected to remove: YES"_s,
                            u"4 incomplete Enquiries removed"_s,
                            u"14 Enquiries removed"_s}),
               0);
        // Nobody is there to answer: the question's default, never a wait.
        AddRow("prompt-automatic",
               int(RunningMode::Automatic),
               u"PROMPT"_s,
               yes,
               false,
               QStringList({found,
                            u"Removal action for incomplete enquiries is: PROMPT"_s,
                            u"User elected to remove: NO"_s,
                            u"10 Enquiries removed"_s}),
               4);
        // The running mode is still undecided, and only the auto-execute flag tells that nobody is
        // there. The setting "ask" is neither yes nor no and is treated as PROMPT is.
        AddRow("prompt-unattended-start",
               int(RunningMode::Undecided),
               u"ask"_s,
               yes,
               false,
               QStringList({found,
                            u"Removal action for incomplete enquiries is: ask"_s,
                            u"User elected to remove: NO"_s,
                            u"10 Enquiries removed"_s}),
               4);
    }
    void incompleteEnquiries()
    {
        QFETCH(int, mode);
        QFETCH(QString, setting);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(QStringList, lines);
        QFETCH(int, left);
        ExportFixture fixture(static_cast<RunningMode>(mode), {.removeNonResponses = setting});
        // The data columns have no place for this flag, so the row is known by its tag: renaming
        // the row without changing this text would run it without the flag.
        if (QByteArray(QTest::currentDataTag()) == "prompt-unattended-start")
            ApplicationSettings::Instance().SetIsInAutoExecuteMode(true);
        Rows rows(fixture.Database());
        // Ten and four are unequal on purpose of the checks: complete, incomplete and total give
        // 10, 4 and 14, so no log line can pass with the count of another.
        for (int number = 0; number < 10; ++number)
            rows.Enquiry(u"DONE-%1"_s.arg(number), OldSent, true);
        for (int number = 0; number < 4; ++number)
            rows.Enquiry(u"OPEN-%1"_s.arg(number), OldSent, false);
        // Scripted for each row, also where no question is expected; the number of boxes checked
        // below tells whether it was used.
        fixture.Boxes().ScriptAnswer(static_cast<MsgBoxAnswer>(answer));

        std::shared_ptr<LogLines> run;
        QVERIFY(RunTableMaintenance({}, run, true));
        QCOMPARE(TableRows(fixture.Database(), "VQ3_Enquiries"), left);
        const QStringList all = Lines(*run);
        // The rows list only the lines after this one. It cannot be the first, as the mode and the
        // heading come before it, and a missing line gives -1, so the check for more than 0 covers
        // both.
        const auto first = all.indexOf(u"10 complete Enquiries removed"_s);
        QVERIFY(first > 0);
        // Compares a slice as long as the expected list, so the lines of the later categories do
        // not matter here.
        QCOMPARE(all.mid(first + 1, lines.size()), lines);
        QCOMPARE(fixture.Boxes().Boxes().size(), asked ? 1 : 0);
        if (asked) {
            const auto &box = fixture.Boxes().Boxes().first();
            QCOMPARE(box.text,
                     u"4 enquiries with no TORV response and an entry date prior to 13-Sep-2026"
                     "\rhave been found. Do you want to remove these?"_s);
            // The second button is the default, which agrees with the unattended rows: they take
            // the default and log NO.
            QCOMPARE(box.defaultButton, 2);
        }
    }

    void nothingOld()
    {
        // The setting is PROMPT by default, so this also shows that no question is asked when
        // there is nothing to remove.
        ExportFixture fixture(RunningMode::Interactive);
        std::shared_ptr<LogLines> run;
        QVERIFY(RunTableMaintenance({}, run, true));
        // Level 32 gives just the totals; the headings with the cut-off dates have other levels,
        // or they would be in this exact list.
        const QStringList lines = Lines(*run, {32});
        QCOMPARE(lines,
                 QStringList({u"0 complete Enquiries removed"_s,
                              u"0 Enquiries removed"_s,
                              u"0 Responses (VQ7) removed"_s,
                              u"0 Debit statements removed"_s,
                              u"0 Log lines removed"_s}));
        // This time all levels are searched, as the line about the removal action could have been
        // written at another level than 32.
        QVERIFY(!Lines(*run).join(u'\n').contains(u"Removal action"_s));
        QVERIFY(fixture.Boxes().Boxes().isEmpty());
    }

    // A run of its own is begun, ended, stored and handed back; with the
    // compaction its lines say so.
    void ownRunWithCompaction()
    {
        ExportFixture fixture(RunningMode::Interactive);
        // Differs from the AUTOEXECUTE of the fixture, so the name in the header is shown to come
        // from the current user at the time of the run.
        CurrentUser->SetUserName(u"smith"_s);
        std::shared_ptr<LogLines> run;
        QVERIFY(RunTableMaintenance({}, run, false));
        // QVERIFY leaves the test when it fails, so the lines below can use the run and its header
        // without asking again.
        QVERIFY(run && run->GetLogHeader());
        QCOMPARE(run->GetLogHeader()->ProcessCode(), u"TBLMAINT"_s);
        QCOMPARE(run->GetLogHeader()->UserName(), u"smith"_s);
        const QStringList stored = StoredRun(fixture.Database(), run->GetLogHeader()->RunNumber());
        // The start and the end line have the same text, so the first and last places are checked
        // and not just that the text occurs.
        QCOMPARE(stored.first(), u"Table Maintenance"_s);
        QCOMPARE(stored.last(), u"Table Maintenance"_s); // the end line
        // The two lines before the end line: with 10 lines stored these are at index 7 and 8, and
        // the end line is at 9. This places the compaction after all removals.
        QCOMPARE(stored.mid(stored.size() - 3, 2),
                 QStringList({u"Compacting the database"_s, u"Compacting done"_s}));
        // The connection works after the compaction.
        QCOMPARE(TableRows(fixture.Database(), "VQ3_Enquiries"), 0);
    }

    // A run the caller has begun gets a line naming the maintenance and its
    // lines, and stays open.
    void callersRunStaysOpen()
    {
        ExportFixture fixture(RunningMode::Automatic);
        auto run = std::make_shared<LogLines>();
        // Gives the run its database before it begins, so its lines reach the table that StoredRun
        // reads; the AutomaticRun helper sets none and stays in memory.
        run->SetDataSource(CurrentDatabase);
        run->BeginLogging(u"AUTOEXEC"_s, u"Automatic Execution"_s, u"AUTOEXECUTE"_s);
        // A second pointer to the same run, to prove that the maintenance did not put a run of its
        // own in its place.
        const auto given = run;
        QVERIFY(RunTableMaintenance({}, run, true));
        QCOMPARE(run, given);
        const QStringList stored = StoredRun(fixture.Database(), run->GetLogHeader()->RunNumber());
        // The start line is the caller's, so the maintenance adds its name as an ordinary line
        // before it writes anything else.
        QCOMPARE(stored.mid(0, 3),
                 QStringList({u"Automatic Execution"_s,
                              u"Table Maintenance"_s,
                              u"Maintenance running in Automatic mode"_s}));
        // The last line is a total and no end line, which shows that the run was not ended.
        QCOMPARE(stored.last(), u"0 Log lines removed"_s);
        QVERIFY(!stored.contains(u"Compacting the database"_s));
    }

    // A category that fails is reported and keeps its rows; the others are
    // still removed, and no log line is taken back: neither those the
    // caller's run held before nor the maintenance's own.
    void failedCategoryKeepsTheLogLines()
    {
        ExportFixture fixture(RunningMode::Interactive);
        Rows rows(fixture.Database());
        rows.Enquiry(u"Q-OLD"_s, OldSent, true);
        rows.Response(u"R-OLD"_s, OldSent);
        rows.Statement(u"S-OLD"_s, OldSent);
        // From here each DELETE on the responses fails with the text "refused", while the rows
        // already inserted stay. The responses come between enquiries and statements, so the test
        // covers a category before the failure and one after it.
        fixture.Refuse("DELETE", "VQ7_Responses");
        auto run = std::make_shared<LogLines>();
        run->SetDataSource(CurrentDatabase);
        run->BeginLogging(u"AUTOEXEC"_s, u"Automatic Execution"_s, u"AUTOEXECUTE"_s);
        // Would vanish if undoing the failed category also undid what had been written to the log.
        run->AddToLog(32, u"written before the maintenance"_s);

        // One failed category makes the whole result false, although the others did their work.
        QVERIFY(!RunTableMaintenance({}, run, true));
        QCOMPARE(rows.Keys("VQ3_Enquiries", "VQ3ID"), QStringList());
        QCOMPARE(rows.Keys("VQ7_Responses", "VQ7ID"), QStringList(u"R-OLD"_s));
        QCOMPARE(rows.Keys("Debit_Statements", "DebId"), QStringList());

        // One failure, one box: the categories that succeed show none.
        QCOMPARE(fixture.Boxes().Boxes().size(), 1);
        const auto &box = fixture.Boxes().Boxes().first();
        QVERIFY(box.text.startsWith(
            u"An error occurred while attempting to delete old enquiry responses.\r"_s));
        QVERIFY2(box.text.contains(u" - "_s) && box.text.contains(u"refused"_s),
                 qPrintable(box.text));
        QCOMPARE(box.style, MsgBoxStyle::Exclamation);

        const QStringList stored = StoredRun(fixture.Database(), run->GetLogHeader()->RunNumber());
        QVERIFY(stored.contains(u"written before the maintenance"_s));
        QVERIFY(stored.contains(u"1 Enquiries removed"_s));
        QVERIFY(stored.contains(u"1 Debit statements removed"_s));
        // Searches the error level over all runs, so a second error line anywhere in the table
        // would be noticed.
        const QStringList errors = QueryColumn(fixture.Database(),
                                               "SELECT Event_Text FROM Transmission_Log WHERE "
                                               "Event_Code=256");
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith(u"Error reported removing VQ7s "_s));
        QVERIFY(errors.first().contains(u"refused"_s));
        // A transaction left open after the failed removal would take in whatever the connection
        // does next.
        QVERIFY(!fixture.Database().IsInTransaction());
    }

    // The compaction comes after the removals: its failure keeps them, and
    // is an error line of the run, which ends and is handed back, so that
    // its summary counts the failure.
    void failedCompactionKeepsTheRemovals()
    {
        ExportFixture fixture(RunningMode::Interactive);
        Rows rows(fixture.Database());
        rows.Statement(u"S-OLD"_s, OldSent);
        // The compaction's copy goes to a temporary folder where nothing can
        // be made any more: one removed while it is still open. The copy
        // reaches its file only once it outgrows the compaction's page cache
        // (8 MiB), so the database is made larger than that.
        fixture.Database().Execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO TKEYS (TABLENAME, PREFIX) SELECT 'FILL' || i, zeroblob(4000) FROM n");
        // The rows inserted above hold 3000 times 4000 bytes, which is 12,000,000 bytes or about
        // 11.4 MiB and so more than the 8 MiB of the cache.
        QTemporaryDir removed;
        // The folder must be opened before it is removed: on Linux the descriptor keeps the
        // removed folder alive, but no file can be made in it any more.
        const int folder = ::open(QFile::encodeName(removed.path()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0 && ::rmdir(QFile::encodeName(removed.path()).constData()) == 0);
        // The path under /proc leads to the removed folder through the descriptor. The text has to
        // come from sqlite3_mprintf, as it is given back with sqlite3_free.
        sqlite3_temp_directory = sqlite3_mprintf("/proc/self/fd/%d", folder);
        // The SQLite variable belongs to the whole process. A guard restores it even when a failed
        // check leaves the test early, so later tests do not inherit a folder in which nothing can
        // be made.
        const auto restore = qScopeGuard([folder] {
            sqlite3_free(sqlite3_temp_directory);
            sqlite3_temp_directory = nullptr;
            ::close(folder);
        });
        std::shared_ptr<LogLines> run;
        QVERIFY(!RunTableMaintenance({}, run, false));
        // Unlike a maintenance that was passed over, this one did begin, so its run is handed back
        // although the result is false.
        QVERIFY(run);
        const QStringList errors = QueryColumn(fixture.Database(),
                                               "SELECT Event_Text FROM Transmission_Log WHERE "
                                               "Event_Code=256");
        QCOMPARE(errors.size(), 1);
        // What happened and what follows first, the folders (which may be
        // long) last.
        QVERIFY2(errors.first().startsWith(u"The database could not be compacted ("_s)
                     && errors.first().contains(u"); the removals stay, and the next maintenance "
                                                "compacts again. Compacting needs free room of "
                                                "about the size of the database ("_s),
                 qPrintable(errors.first()));
        QCOMPARE(fixture.Boxes().Boxes().size(), 1);
        QVERIFY(fixture.Boxes().Boxes().first().text.startsWith(
            u"Table maintenance failed because:\r"_s));
        // A milder style than the Exclamation for a failed category: here the old rows have in
        // fact been removed.
        QCOMPARE(fixture.Boxes().Boxes().first().style, MsgBoxStyle::Information);
        // The statement is gone, so the failed compaction did not undo the removal made before it.
        QCOMPARE(rows.Keys("Debit_Statements", "DebId"), QStringList());
        QVERIFY(QueryColumn(fixture.Database(), "SELECT Event_Text FROM Transmission_Log")
                    .contains(u"Compacting the database"_s));
    }

    // Another program reads the database past the program's whole wait as
    // the maintenance begins (a backup): the maintenance is passed over with
    // one box that names the holder and says that the next maintenance
    // removes the old rows, rather than a failure for each category; nothing
    // is removed, and no run is handed back.
    void heldPastTheWaitIsPassedOver()
    {
        ExportFixture fixture(RunningMode::Interactive);
        Rows rows(fixture.Database());
        rows.Statement(u"S-OLD"_s, OldSent);
        // The holder has a process id of its own, which the message is expected to name; TakeNow
        // has to succeed before the maintenance starts, or there would be nothing to wait for.
        DatabaseHolder reader(fixture.Database().Source(), DatabaseHolder::Reader, -1);
        QVERIFY(reader.TakeNow());
        std::shared_ptr<LogLines> run;
        // The result is kept and the database released before it is checked, as a failed check
        // would leave the test with the database still held.
        const bool done = RunTableMaintenance({}, run, false);
        QVERIFY(reader.ReleaseNow());
        QVERIFY(!done);
        // Nothing was begun, so the caller's pointer stays null; a caller has to check it before
        // using the run.
        QVERIFY(!run);
        const auto &boxes = fixture.Boxes().Boxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().text.startsWith(
                     u"Table maintenance was not finished.\rTable maintenance was passed over, "
                     "as another program held the database; the old rows stay until the next "
                     "maintenance, which removes them and compacts the database. The database "_s
                     + fixture.Database().Source())
                     && boxes.first().text.contains(u"(sqlite3 (process "_s
                                                    + QString::number(reader.ProcessId())),
                 qPrintable(boxes.first().text));
        QCOMPARE(rows.Keys("Debit_Statements", "DebId"), QStringList{u"S-OLD"_s});
    }

    void countsOfOldRows()
    {
        ExportFixture fixture(RunningMode::Interactive);
        Rows rows(fixture.Database());
        rows.Enquiry(u"Q-DONE"_s, OldSent, true);
        rows.Enquiry(u"Q-OPEN"_s, OldSent, false);
        rows.Enquiry(u"Q-KEPT"_s, KeptSent, false);
        rows.Enquiry(u"Q-TEST"_s, OldSent, false, true);
        rows.Response(u"R-OLD"_s, OldSent);
        rows.Response(u"R-KEPT"_s, KeptSent);
        // The two old enquiries count whether answered or not; Q-KEPT is too young and Q-TEST
        // belongs to the test mode.
        QCOMPARE(CountOldEnquiries(), 2);
        QCOMPARE(CountOldResponses(), 1);
        // Both responses are still stored: the counting functions remove nothing.
        QCOMPARE(TableRows(fixture.Database(), "VQ7_Responses"), 2);

        // The same rows now give the opposite picture: Q-TEST is the one old enquiry marked as
        // test, and no response is.
        ApplicationSettings::Instance().SetRunInTestMode(true);
        QCOMPARE(CountOldEnquiries(), 1);
        QCOMPARE(CountOldResponses(), 0);
        QVERIFY(fixture.Boxes().Boxes().isEmpty());

        // With its table gone the count must fail. It comes back as 0 with one box and not as an
        // exception, so a caller cannot tell a failed count from an empty one by the number alone.
        // The drop comes last, as the checks above need the table.
        fixture.Database().Execute("DROP TABLE VQ3_Enquiries");
        QCOMPARE(CountOldEnquiries(), 0);
        QCOMPARE(fixture.Boxes().Boxes().size(), 1);
        QVERIFY(fixture.Boxes().Boxes().first().text.startsWith(
            u"Unable to count the enquiries old enough to be cleared\r"_s));
    }
};

// No GUI application is needed, as the presenter of the fixture records the boxes and answers them
// from the script.
QUARN_TEST_GUILESS_MAIN(tst_DatabaseRoutines)
#include "tst_DatabaseRoutines.moc"

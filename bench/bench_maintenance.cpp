// Table maintenance at scale: a million rows past their retention removed
// (enquiries with their stored errors, keeper responses, debit statements
// and log lines) from a database that keeps its recent rows, then the
// compaction that follows it; beside it the floor of the same work: the
// very DELETE statements the maintenance ran, by SQLite alone in one
// transaction on a copy of the same database, then the same compaction.
// The floor takes a few seconds, and one run's ratio moves with the disk's
// flushes: each size runs three times, each in a database of its own, and
// the goal is held against the middle run.
//
//     bench_maintenance [--old N]

#include "BenchSupport.h"
#include "batch/DatabaseRoutines.h"
#include "foundation/ApplicationSettings.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

using namespace Quarn;
using namespace Quarn::Bench;

namespace {

// The enquiries, responses and statements written here all belong to this one enquirer.
const QString EnquirerId = QStringLiteral("BE123");

qint64 StoredRows()
{
    // The five tables that the fill functions write. Anything the shipped database already holds
    // in them is counted too, so the sum is read from the file rather than worked out from the
    // sizes asked for.
    return Scalar("SELECT (SELECT COUNT(*) FROM VQ3_Enquiries) + (SELECT COUNT(*) FROM "
                  "OXA_MSG_ERROR) + (SELECT COUNT(*) FROM VQ7_Responses) + (SELECT COUNT(*) "
                  "FROM Debit_Statements) + (SELECT COUNT(*) FROM Transmission_Log)");
}

// Takes the keys from first to first + count - 1. A second call on the same database must start
// where the one before ended, and the higher range must come last, because each call sets the key
// counter anew.
void FillStatements(const QString &path, qint64 first, qint64 count, const QDate &received)
{
    // One moment serves every date column, the export date included, so a statement is old or
    // recent as a whole, whichever of its dates is looked at.
    const QString when =
        received.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 11:00:00");
    const bool isTest = ApplicationSettings::Instance().RunInTestMode();
    FillRows(path,
             QStringLiteral(
                 "INSERT INTO Debit_Statements (DebId, Control_Reference, When_Prepared,"
                 " When_Received, DEBSTA_Reference, Issue_Date, Transaction_Date,"
                 " Charge_Period_Start, Charge_Period_End, Total_Amount_Of_Debit,"
                 " Number_Of_Charges, Rate_Of_Charge, Total_Amount_Of_Charge, EnquirerId,"
                 " EnquirerName, OxaExportedDate, IsTest, TmStamp)"
                 " VALUES (?,?,?,?,?,?,?,?,?,250000,100,25000,250000,?,'Bench Parking',?,?,'x')"),
             count,
             [&](qint64 row) {
                 // The values below follow the order of the question marks in the INSERT; the
                 // amounts are literals there and take no place in the list. Row 0 of a range
                 // starting at 101 gets number 101 and control reference 7101.
                 const qint64 number = first + row;
                 return QVariantList{Key(QStringLiteral("DS"), number),
                                     qint64(7000 + number),
                                     when,
                                     when,
                                     QStringLiteral("DEB%1").arg(number),
                                     when,
                                     when,
                                     when,
                                     when,
                                     EnquirerId,
                                     when,
                                     qint64(isTest ? 1 : 0)};
             });
    // The counter is left at the first number not used: 100 rows from 1 take keys 1 to 100 and
    // leave it at 101.
    SetKeyCounter(path, QStringLiteral("Debit_Statements"), first + count);
}

// Writes the lines under the process code COMRUN, by which Maintain counts them again afterwards.
// All lines of one call carry the same moment.
void FillLogLines(const QString &path, qint64 first, qint64 count, const QDate &logged)
{
    const QString when =
        logged.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 02:00:00");
    FillRows(path,
             QStringLiteral("INSERT INTO Transmission_Log (LogId, Time_Of_Event, Run_Number,"
                            " Event_Code, Event_Text, ProcessCode, UserName, ComputerName,"
                            " TmStamp) VALUES (?,?,?,32,?,'COMRUN','AUTOEXECUTE','BENCH','x')"),
             count,
             [&](qint64 row) {
                 const qint64 number = first + row;
                 return QVariantList{Key(QStringLiteral("L"), number, 10),
                                     when,
                                     qint64(number / 20),
                                     QStringLiteral("%1 Vehicle Enquiries sent").arg(row % 99)};
             });
    SetKeyCounter(path, QStringLiteral("Transmission_Log"), first + count);
}

// Stored errors of every tenth enquiry of the range.
void FillErrors(const QString &path, qint64 firstEnquiry, qint64 enquiries, qint64 firstKey)
{
    FillRows(path,
             QStringLiteral("INSERT INTO OXA_MSG_ERROR (ID, Description, OxaMsgReference,"
                            " ErrorCode, TmStamp) VALUES (?,'Vehicle not found',?,'OX701','x')"),
             enquiries / 10,
             [&](qint64 row) {
                 // Only the message reference ties an error to its enquiry, as the row holds no
                 // enquiry key. With firstEnquiry 1, row 0 belongs to enquiry 1 and row 1 to
                 // enquiry 11, whose reference ends in 000000000011: the number in decimal, padded
                 // to twelve digits.
                 const qint64 enquiry = firstEnquiry + row * 10;
                 return QVariantList{Key(QStringLiteral("ME"), firstKey + row),
                                     QStringLiteral("{BE0C4000-0000-4000-8000-%1}")
                                         .arg(enquiry, 12, 10, QLatin1Char('0'))};
             });
    SetKeyCounter(path, QStringLiteral("OXA_MSG_ERROR"), firstKey + enquiries / 10);
}

// A database of `old` rows past their retention and a tenth as many recent
// ones, then the maintenance and the compaction; prints the figures and
// returns their time and their floor's.
TimedRun Maintain(qint64 old)
{
    // The folder is removed with everything in it when the function returns, so no run sees the
    // database of another.
    QTemporaryDir folder;
    const QString path = ShippedDatabase(folder);
    const bool isTest = ApplicationSettings::Instance().RunInTestMode();
    // Two years against seven days: the two groups must fall on either side of the retention
    // periods, or the check after the maintenance throws.
    const QDate longAgo = Now().date().addYears(-2);
    const QDate lastWeek = Now().date().addDays(-7);
    const qint64 enquiries = old * 4 / 10;
    const qint64 responses = old * 4 / 10;
    const qint64 statements = old / 10;
    // The log lines take what the divisions leave, so the four kinds add up to old exactly. For
    // 1,000,000 that is 400,000 enquiries, 400,000 responses, 100,000 statements and 100,000 log
    // lines, with recent at 100,000.
    const qint64 logLines = old - enquiries - responses - statements;
    const qint64 recent = old / 10;
    {
        const Phase phase;
        FillEnquiries(path,
                      {.firstKey = 1,
                       .count = enquiries,
                       .firstVrm = 0,
                       .enquirerId = EnquirerId,
                       .isTest = isTest,
                       .sent = true,
                       .lastEventDate = longAgo});
        // Keys and vehicle numbers go on from the old enquiries, so neither range repeats the
        // other.
        FillEnquiries(path,
                      {.firstKey = enquiries + 1,
                       .count = recent,
                       .firstVrm = enquiries,
                       .enquirerId = EnquirerId,
                       .isTest = isTest,
                       .sent = true,
                       .lastEventDate = lastWeek,
                       .rowsPerDay = recent});
        // One call covers both ranges, whose keys adjoin. At the full size 500,000 enquiries get
        // 50,000 errors: 40,000 belong to old enquiries and should go with them, 10,000 to recent
        // ones and should stay.
        FillErrors(path, 1, enquiries + recent, 1);
        FillResponses(path,
                      {.firstKey = 1,
                       .count = responses,
                       .firstVrm = 0,
                       .enquirerId = EnquirerId,
                       .isTest = isTest,
                       .receivedDate = longAgo,
                       .exportedDate = longAgo});
        FillResponses(path,
                      {.firstKey = responses + 1,
                       .count = recent,
                       .firstVrm = responses,
                       .enquirerId = EnquirerId,
                       .isTest = isTest,
                       .receivedDate = lastWeek,
                       .exportedDate = lastWeek});
        FillStatements(path, 1, statements, longAgo);
        FillStatements(path, statements + 1, recent / 10, lastWeek);
        FillLogLines(path, 1, logLines, longAgo);
        FillLogLines(path, logLines + 1, recent / 10, lastWeek);
        // The errors come on top of old: 1,000,000 + 40,000. The recent rows are enquiries and
        // responses (200,000), statements and log lines (20,000) and errors (10,000), 230,000 in
        // all.
        Figure(QStringLiteral("set-up: %1 old and %2 recent rows (direct SQL)")
                   .arg(Count(old + enquiries / 10), Count(recent * 2 + recent / 5 + recent / 10)),
               Duration(phase.Nanoseconds()));
    }

    UseDatabase(path);
    CurrentUser = std::make_shared<User>();
    CurrentUser->SetUserName(QStringLiteral("AUTOEXECUTE"));
    const qint64 before = StoredRows();
    const qint64 sizeBefore = QFileInfo(path).size();
    // The copy for the floor is taken with the program's connection closed and before any row is
    // deleted, so both sides start from the same data.
    CurrentDatabase->Disconnect();
    const QString floorPath = folder.filePath(QStringLiteral("floor.db"));
    CopyDatabase(path, floorPath);

    std::shared_ptr<LogLines> run;
    // Reset only now, so the memory used by the set-up does not count towards the maintenance's
    // peak.
    ResetPeakMemory();
    StatementRecorder::Start(QStringLiteral("DELETE"));
    const Phase phase;
    const bool done = RunTableMaintenance({}, run, true);
    // Time, processor time and peak are all read before the checks below, whose counting queries
    // would otherwise be charged to the maintenance.
    const qint64 elapsed = phase.Nanoseconds();
    const qint64 processor = phase.ProcessorTime();
    const qint64 peak = PeakMemoryKiB();
    // Recording ends before the result is looked at and before the checks, so the list holds only
    // what was recorded during the maintenance.
    const QStringList deletes = StatementRecorder::Stop();
    if (!done)
        throw std::runtime_error("the maintenance failed");
    const qint64 removed = old + enquiries / 10;
    // Equality catches both a recent row lost and an old row left behind. The log is counted by
    // process code, so lines logged under another code meanwhile do not upset the figure.
    const bool recentKept =
        Scalar("SELECT COUNT(*) FROM VQ3_Enquiries") == recent
        && Scalar("SELECT COUNT(*) FROM OXA_MSG_ERROR") == recent / 10
        && Scalar("SELECT COUNT(*) FROM VQ7_Responses") == recent
        && Scalar("SELECT COUNT(*) FROM Debit_Statements") == recent / 10
        && Scalar("SELECT COUNT(*) FROM Transmission_Log WHERE ProcessCode='COMRUN'")
               == recent / 10;
    if (!recentKept)
        throw std::runtime_error("the maintenance did not remove exactly the old rows");

    // Timed apart from the maintenance, so the checks in between belong to neither figure;
    // reconnecting comes after the clock is read.
    const Phase compacting;
    CurrentDatabase->Compact();
    const qint64 compacted = compacting.Nanoseconds();
    CurrentDatabase->Connect();

    Figure(QStringLiteral("maintenance removing %1 of %2 rows (RunTableMaintenance)")
               .arg(Count(removed), Count(before)),
           Timing(elapsed, processor, removed));
    Figure(QStringLiteral("  peak memory (VmHWM)"), Megabytes(peak));
    // File sizes are in bytes and Megabytes takes KiB, hence the division. The size before was
    // taken ahead of the deletions, the one after follows the compaction.
    Figure(QStringLiteral("  compaction afterwards (CDataBase::Compact)"),
           Duration(compacted) + QStringLiteral(", file ") + Megabytes(sizeBefore / 1024)
               + QStringLiteral(" -> ") + Megabytes(QFileInfo(path).size() / 1024));
    Figure(QStringLiteral("  load average"), LoadAverage());
    // The program's user and database are let go before SQLite works alone on the copy.
    CurrentUser.reset();
    CurrentDatabase.reset();

    // Replays the recorded statements on the untouched copy, then compacts it; the two times come
    // back separately.
    const StatementsTime floor = RunStatements(floorPath, deletes, true);
    Figure(
        QStringLiteral("floor: the same %1 DELETE statements by SQLite alone").arg(deletes.size()),
        Duration(floor.statements));
    Figure(QStringLiteral("  the same compaction (VACUUM)"), Duration(floor.compaction));
    Ratio(QStringLiteral("maintenance and compaction / floor"),
          elapsed + compacted,
          floor.statements + floor.compaction,
          0);
    // Leaves the compaction out on both sides, to show what the program itself adds to its
    // deletions.
    Ratio(QStringLiteral("  maintenance alone / its DELETE statements"),
          elapsed,
          floor.statements,
          0);
    // Both sums are made of the same two parts, deletion and compaction, so their ratio compares
    // like with like.
    return {elapsed + compacted, floor.statements + floor.compaction};
}

// Every run fills a database afresh, so the set-up is paid each time but stays outside the times
// returned. The middle run is held to 1.5 times its floor and handed back for the growth figure.
TimedRun MaintenancesOfASize(qint64 old)
{
    std::vector<TimedRun> runs;
    for (int run = 0; run < RunsOfASize; ++run)
        runs.push_back(Maintain(old));
    return MiddleRun(QStringLiteral("maintenance and compaction / floor"), runs, 1.5);
}

} // namespace

int main(int argc, char *argv[])
{
    return RunBenchmark(argc,
                        argv,
                        "bench_maintenance",
                        {{"old", "Rows past their retention.", 1000000}},
                        [](const OptionValues &options) {
                            const qint64 old = options.value(QStringLiteral("old"));
                            // Installed once for the whole process, ahead of the first database
                            // and of the Start and Stop in each run.
                            StatementRecorder::Install();
                            // Set before the first run, since the fill functions and the
                            // maintenance both work under the program's settings.
                            ApplicationSettings::Instance().SetProgramRunningMode(
                                RunningMode::Automatic);
                            Heading(QStringLiteral("Table maintenance"));
                            // A tenth first, in a database of its own: ten times
                            // the rows should take about ten times as long.
                            const qint64 smallTime = MaintenancesOfASize(old / 10).nanoseconds;
                            const qint64 fullTime = MaintenancesOfASize(old).nanoseconds;
                            // Compares the two middle runs, each maintenance and compaction
                            // together: by default 100,000 old rows against 1,000,000.
                            Growth(QStringLiteral("rows"), smallTime, fullTime);
                        });
}

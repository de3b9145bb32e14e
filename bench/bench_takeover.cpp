// The take-over of a predecessor's data at scale: an SQLite predecessor (the
// form the Jet reader hands on) of many enquiries, half as many keeper
// responses, a thousand log lines and a year of debit statements, taken over
// into the shipped database by the start-up's migration; beside it the floor
// of the same work: the very rows the migration stored, copied by SQLite
// alone in one transaction into a copy of the database as the migration found
// it. Each size runs three times, each of a predecessor of its own, and the
// goal is held against the middle run.
//
//     bench_takeover [--enquiries N]

#include "BenchSupport.h"
#include "PredecessorDatabase.h"
#include "ProgramFolderFixture.h"
#include "foundation/TextLogFile.h"
#include "foundation/WorkInProgress.h"
#include "screens/admin/upgrade/PredecessorMigration.h"
#include "store/CDataBase.h"

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace Quarn;
using namespace Quarn::Bench;

namespace {

constexpr qint64 LogLines = 1000;
constexpr qint64 Statements = 12;
constexpr qint64 PeakGoalMiB = 150;
constexpr double FloorGoal = 2.0;
// The tables the migration fills, whose new rows the floor copies.
constexpr const char *CopiedTables[] = {
    "Transmission_Log", "VQ3_Enquiries", "VQ7_Responses", "Debit_Statements"};

QString Stored(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The working copy: the predecessor's parameters, then its rows written
// straight into the file. Every enquiry is answered (none outstanding, so
// the migration asks nothing); one response in a hundred still waits for
// export.
void WritePredecessor(const QString &path, qint64 enquiries)
{
    PredecessorDatabase predecessor;
    predecessor.Add(QStringLiteral("System_Parameters"),
                    {{QStringLiteral("Party_Code"), QStringLiteral("BENCH")},
                     {QStringLiteral("Party_Name"), QStringLiteral("Bench Parking")},
                     {QStringLiteral("VQ3_Control_Reference"), 900}});
    predecessor.Add(QStringLiteral("IE_Parameters"),
                    {{QStringLiteral("IE_Account_Code"), QStringLiteral("ACC")},
                     {QStringLiteral("IE_User_ID"), QStringLiteral("USER")}});
    predecessor.WriteSqlite(path);

    const QDateTime start = Now().addYears(-3);
    const auto moment = [&start](qint64 row) {
        return Stored(start.addSecs(row * 60));
    };
    FillRows(path,
             QStringLiteral("INSERT INTO transmission_log (Log_Sequence, Time_Of_Event, "
                            "Run_Number, Event_Code, Event_Text) VALUES (?, ?, ?, ?, ?)"),
             LogLines,
             [&](qint64 row) -> QVariantList {
                 return {row + 1,
                         moment(row),
                         row / 10 + 1,
                         32,
                         QStringLiteral("Sent batch %1 of the run").arg(row)};
             });
    FillRows(path,
             QStringLiteral(
                 "INSERT INTO vq3_enquiries (Line_Reference, When_Entered, Date_Of_Enquiry, VRM, "
                 "Date_Of_Event, Enquiry_Reference, Hardcopy_Response, Control_Reference, "
                 "When_Prepared, When_Sent, Response_Received, Auto_Import, "
                 "Auto_Response_Exported) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             enquiries,
             [&](qint64 row) -> QVariantList {
                 const QString at = moment(row);
                 return {row + 1,
                         at,
                         at,
                         Vrm(row),
                         at,
                         QStringLiteral("PCN%1").arg(row),
                         false,
                         row / 500 + 1,
                         at,
                         at,
                         1,
                         true,
                         true};
             });
    FillRows(path,
             QStringLiteral(
                 "INSERT INTO vq7_Responses (Line_Reference, Control_Reference, When_Prepared, "
                 "When_Received, Date_Of_Response, VRM, Enquiry_Reference, TORV_ERR_Code, "
                 "Hardcopy_Code, Make, Model, Colour, Engine_Capacity, Seating_Capacity, "
                 "Taxation_Category, VIN, Number_Of_Keepers, Date_Last_Keeper_Change, "
                 "Date_Of_License_Expiry, Date_Of_Event, Date_First_Registered, "
                 "Keeper_Name_Code, Keeper_Title_Code, Keeper_Name_1, Keeper_Name_2, "
                 "Keeper_Address_1, Keeper_Address_2, Keeper_Address_3, Keeper_Address_4, "
                 "Keeper_Post_Town, Keeper_Post_Code) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                 "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             enquiries / 2,
             [&](qint64 row) -> QVariantList {
                 const QString at = moment(row);
                 return {row + 1,
                         row / 500 + 1,
                         at,
                         at,
                         at,
                         Vrm(row),
                         QStringLiteral("PCN%1").arg(row),
                         QString(),
                         QStringLiteral("N"),
                         QStringLiteral("FORD"),
                         QStringLiteral("FOCUS ZETEC"),
                         QStringLiteral("BLUE"),
                         QStringLiteral("1596"),
                         QStringLiteral("5"),
                         QStringLiteral("PRIVATE"),
                         QStringLiteral("WF0AXXGCDA%1").arg(row, 7, 10, QLatin1Char('0')),
                         2,
                         at,
                         at,
                         at,
                         at,
                         QStringLiteral("P"),
                         QStringLiteral("MR"),
                         QStringLiteral("JOHN"),
                         QStringLiteral("SMITH"),
                         QStringLiteral("%1 HIGH STREET").arg(row % 300 + 1),
                         QStringLiteral("NEWTOWN"),
                         QString(),
                         QString(),
                         QStringLiteral("OLDCASTLE"),
                         QStringLiteral("OC1 2AB")};
             });
    FillRows(path,
             QStringLiteral("INSERT INTO Export_Responses (Line_Reference) VALUES (?)"),
             enquiries / 200,
             [](qint64 row) -> QVariantList { return {row * 100 + 1}; });
    FillRows(path,
             QStringLiteral("INSERT INTO Deb_Debit_Statements (Control_Reference, When_Prepared, "
                            "When_Received, DEBSTA_Reference, Issue_Date, Transaction_Date, "
                            "Total_Amount_Of_Debit, Number_Of_Charges) VALUES (?, ?, ?, ?, ?, ?, "
                            "?, ?)"),
             Statements,
             [&](qint64 row) -> QVariantList {
                 const QString at = Stored(start.addMonths(int(row)));
                 return {row + 1, at, at, QStringLiteral("DEB%1").arg(row), at, at, 123.45, 90};
             });
}

qint64 Rows(const QString &table)
{
    return Scalar(Sql("SELECT COUNT(*) FROM ") + Sql::Name(table));
}

// The rows the migration added to each table, copied from the migrated
// database into the copy made before it, by SQLite alone in one
// transaction; returns the time taken, commit included.
qint64 CopyRowsAlone(const QString &before, const QString &migrated)
{
    FloorConnection floor(before);
    const QByteArray attach =
        "ATTACH DATABASE '"
        + QString(migrated).replace(QLatin1Char('\''), QStringLiteral("''")).toUtf8()
        + "' AS migrated";
    floor.Exec(attach.constData());
    const Phase phase;
    floor.Exec("BEGIN");
    for (const char *table : CopiedTables) {
        const QByteArray copy = QByteArray("INSERT INTO main.") + table + " SELECT * FROM migrated."
                                + table + " WHERE rowid NOT IN (SELECT rowid FROM main." + table
                                + ")";
        floor.Exec(copy.constData());
    }
    floor.Exec("COMMIT");
    return phase.Nanoseconds();
}

struct Measured
{
    TimedRun timed;
    qint64 peakKiB = 0;
};

Measured TakeOver(qint64 enquiries)
{
    ProgramFolderFixture folder;
    folder.CreateDatabase();
    folder.WriteSettings();
    ApplicationSettings::Instance().Load();
    const QString workingCopy = folder.FilePath(QString::fromLatin1(WorkingCopyName));
    {
        const Phase phase;
        WritePredecessor(workingCopy, enquiries);
        Figure(QStringLiteral("set-up: predecessor of %1 enquiries, %2 responses (direct SQL)")
                   .arg(Count(enquiries), Count(enquiries / 2)),
               Duration(phase.Nanoseconds()));
    }
    const QString before = folder.FilePath(QStringLiteral("before.db"));
    CopyDatabase(folder.DatabasePath(), before);

    CurrentDatabase = folder.Connect();
    CurrentDatabase->SetIsSingleUserConnection(true);
    TextLogFile log;
    log.SetPathAndName(folder.FilePath(QStringLiteral("upgrade.log")));
    log.OpenLogFile();
    WorkInProgress progress;
    ResetPeakMemory();
    const Phase phase;
    DoAnyChangesV3(log, progress);
    const qint64 elapsed = phase.Nanoseconds();
    const qint64 processor = phase.ProcessorTime();
    const qint64 peak = PeakMemoryKiB();
    log.CloseLogFile();

    const qint64 copied = Rows(QStringLiteral("VQ3_Enquiries"));
    const qint64 responses = Rows(QStringLiteral("VQ7_Responses"));
    if (copied != enquiries || responses != enquiries / 2)
        throw std::runtime_error(QStringLiteral("the take-over copied %1 enquiries and %2 "
                                                "responses")
                                     .arg(copied)
                                     .arg(responses)
                                     .toStdString());
    CurrentDatabase->Disconnect();
    CurrentDatabase.reset();
    const qint64 rows = enquiries + enquiries / 2 + LogLines + Statements;
    Figure(QStringLiteral("take-over of %1 rows (DoAnyChangesV3)").arg(Count(rows)),
           Timing(elapsed, processor, rows));
    PeakGoal(QStringLiteral("  peak memory (VmHWM)"), peak, PeakGoalMiB);
    Figure(QStringLiteral("  load average"), LoadAverage());

    const qint64 floor = CopyRowsAlone(before, folder.DatabasePath());
    Figure(QStringLiteral("floor: the same rows copied by SQLite alone"),
           Duration(floor) + QStringLiteral(", ") + Rate(rows, floor));
    Ratio(QStringLiteral("take-over / floor"), elapsed, floor, 0);
    QFile::remove(before);
    return {{elapsed, floor}, peak};
}

// A take-over's ratio moves with its floor's own time, a few seconds at the
// smaller size, by a third from one run to the next: each size runs three
// times, each into a program folder of its own, and the goal is held
// against the middle run. The peak is the highest of the three.
Measured TakeOversOfASize(qint64 enquiries)
{
    std::vector<TimedRun> runs;
    qint64 peak = 0;
    for (int run = 0; run < RunsOfASize; ++run) {
        const Measured measured = TakeOver(enquiries);
        runs.push_back(measured.timed);
        peak = std::max(peak, measured.peakKiB);
    }
    return {MiddleRun(QStringLiteral("take-over / floor"), runs, FloorGoal), peak};
}

} // namespace

int main(int argc, char *argv[])
{
    return RunBenchmark(
        argc,
        argv,
        "bench_takeover",
        {{"enquiries", "Enquiries of the predecessor (half as many responses).", 1000000}},
        [](const OptionValues &options) {
            const qint64 enquiries = options.value(QStringLiteral("enquiries"));
            Heading(QStringLiteral("Take-over of a predecessor's data"));
            // A tenth first: ten times the rows should take about ten times
            // as long and no more memory.
            const Measured tenth = TakeOversOfASize(qMax<qint64>(2, enquiries / 10));
            const Measured full = TakeOversOfASize(enquiries);
            Growth(QStringLiteral("rows"), tenth.timed.nanoseconds, full.timed.nanoseconds);
            MemoryGrowth(QStringLiteral("rows"), tenth.peakKiB, full.peakKiB);
        });
}

#pragma once

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_value;

namespace Quarn {
class CDataBase;
class Sql;
} // namespace Quarn

namespace Quarn::Bench {

// ------------------------------------------------------------------ figures

// The figures of one benchmark, printed as they come: a heading, then one
// aligned line per figure.
void Heading(const QString &title);
void Figure(const QString &label, const QString &value);
// "12.34 s", "345 ms".
QString Duration(qint64 nanoseconds);
// "12,345 rows/s".
QString Rate(qint64 rows, qint64 nanoseconds);
// "1,234,567".
QString Count(qint64 number);
// "12.3 MiB".
QString Megabytes(qint64 kibibytes);

// The process's peak resident memory (VmHWM), in KiB; 0 when unknown.
qint64 PeakMemoryKiB();
// Starts the peak afresh from the memory in use now, so that a phase's peak
// is its own and not that of the set-up before it. The pages the allocator
// keeps freed for its next allocations go back to the system first, unless
// the phase before did the same work as the one measured (a run after the
// run that recorded it), whose pages the measured one would take again: a
// phase that must fault them in afresh is slowed by it.
enum class FreedPages { Return, Keep };
void ResetPeakMemory(FreedPages freed = FreedPages::Return);

// The processor time the process has used (user and system), in
// nanoseconds: steadier than the clock on a busy computer.
qint64 ProcessorNanoseconds();

// The monotonic clock (CLOCK_MONOTONIC) in nanoseconds: one clock for every
// process of the computer, so that a helper process's moments can be set
// against a phase.
qint64 MonotonicNanoseconds();

// "4.07 s (processor 3.90 s), 2,456 rows/s".
QString Timing(qint64 nanoseconds, qint64 processorNanoseconds, qint64 rows);

// Times one phase of a benchmark.
class Phase
{
public:
    Phase()
        : m_processor(ProcessorNanoseconds())
    {
        m_timer.start();
    }
    qint64 Nanoseconds() const { return m_timer.nsecsElapsed(); }
    qint64 ProcessorTime() const { return ProcessorNanoseconds() - m_processor; }

private:
    QElapsedTimer m_timer;
    qint64 m_processor;
};

// "ten times the <what>: time grows 10.2x".
void Growth(const QString &what, qint64 tenthNanoseconds, qint64 fullNanoseconds);
// "ten times the <what>: peak memory grows 1.3x".
void MemoryGrowth(const QString &what, qint64 tenthKiB, qint64 fullKiB);

// "<label>  1.84x its floor (goal at most 2.0x: met)": a time against its
// floor; without the goal when it is 0.
void Ratio(const QString &label, qint64 nanoseconds, qint64 floorNanoseconds, double goal);
// One run of a measured size: its time and its floor's, measured right after it.
struct TimedRun
{
    qint64 nanoseconds = 0;
    qint64 floorNanoseconds = 0;
};
// How many times a size is run where one run's ratio to its floor moves by a
// fifth or more with the disk's flushes and the processor's pace: a floor of
// a few seconds or less.
inline constexpr int RunsOfASize = 3;
// "<label>, the middle of 3 runs  1.52x its floor (goal at most 1.8x: met)"
// after the ratios of every run ("  the 3 runs  1.53x, 1.39x, 2.23x its
// floor"): the goal is held against the middle run, which one run's mood
// does not move. Returns the middle run.
TimedRun MiddleRun(const QString &label, std::vector<TimedRun> runs, double goal);
// "<label>  123 ms (goal at most 0.2 s: met)".
void TimeGoal(const QString &label, qint64 nanoseconds, qint64 goalNanoseconds);
// "<label>  38% (goal at most 50%: met)"; without the goal when it is 0.
void Share(const QString &label, qint64 part, qint64 whole, double goalPercent);
// "<label>  123.4 MiB (goal under 150 MiB: met)".
void PeakGoal(const QString &label, qint64 kibibytes, qint64 goalMiB);

// The load average of the computer over the last minute, as uptime shows
// it: every figure is read beside it.
QString LoadAverage();

// ------------------------------------------------------------------ floors
//
// The floor of a benchmark is the same work done directly by SQLite through
// prepared statements in one transaction, on the same data: what the engine
// allows, against which the program's time is read.

// A connection of SQLite's own interface, set up as the program sets up its
// own (rollback journal, its page cache, content overwritten on delete), so
// that a floor differs from the program only in the program's own work.
class FloorConnection
{
public:
    explicit FloorConnection(const QString &path);
    ~FloorConnection();
    FloorConnection(const FloorConnection &) = delete;
    FloorConnection &operator=(const FloorConnection &) = delete;

    void Exec(const char *statement);
    sqlite3 *Handle() const { return m_handle; }

private:
    sqlite3 *m_handle = nullptr;
};

// A copy of a closed database file, for a floor to work on the same data.
void CopyDatabase(const QString &from, const QString &to);

// One row's values as SQLite holds them (types kept exactly).
struct ValueFree
{
    void operator()(sqlite3_value *value) const;
};
using StoredRow = std::vector<std::unique_ptr<sqlite3_value, ValueFree>>;
// The rows the statement selects, every column.
std::vector<StoredRow> ReadRows(const QString &databasePath, const QString &select);
// The rows inserted into the table (every column, in order) by one prepared
// statement in one transaction; returns the time taken, commit included.
qint64
InsertRows(const QString &databasePath, const QString &table, const std::vector<StoredRow> &rows);

// A statement as a connection ran it: its text as prepared (values as "?")
// and the same text with the values of the run written in.
struct RecordedStatement
{
    QByteArray text;
    QByteArray expanded;
};

// Records the text of every statement that begins with the prefix (its
// values written in) run by any connection opened after Install, while
// recording. Install once, before the program's connection opens.
class StatementRecorder
{
public:
    static void Install();
    static void Start(const QString &prefix);
    static QStringList Stop();
    // The same, each statement in both its forms, for a replay.
    static std::vector<RecordedStatement> StopRecorded();
    // Counts the statements run, recording nothing: the program is not
    // slowed by the count.
    static void StartCounting();
    static qint64 StopCounting();
};

// The statements run by one prepared statement each in one transaction (a
// query stepped through all its rows), then optionally the compaction;
// returns the two times.
struct StatementsTime
{
    qint64 statements = 0;
    qint64 compaction = 0;
};
StatementsTime
RunStatements(const QString &databasePath, const QStringList &statements, bool thenCompact);

// The recorded statements run again in their order on a copy of the
// database as it was before them, through prepared statements kept by their
// text with the recorded values bound (the rows of a query stepped through
// and every column read), their transactions begun and committed where the
// recording has them; returns the time taken.
struct ReplayTime
{
    qint64 elapsed = 0;
    qint64 processor = 0;
    qint64 commits = 0;
};
ReplayTime ReplayStatements(const QString &databasePath,
                            const std::vector<RecordedStatement> &statements);

// Request bodies kept in a file, to be handed from one process to another.
void WriteBodies(const QString &path, const QList<QByteArray> &bodies);
QList<QByteArray> ReadBodies(const QString &path);

// ------------------------------------------------------------------ running

// An option of a benchmark: a size with its default, or a switch (no
// default; its value is 1 when given, else 0).
struct Option
{
    const char *name;
    const char *description;
    std::optional<qint64> size = std::nullopt;
};
using OptionValues = QHash<QString, qint64>;

// A benchmark's main: the time zone read as the program reads it, the
// application (one that can show windows for a benchmark of a screen), the
// options, the program-wide set-up (SetUpProgram), then the body; an error
// is printed under the benchmark's name and gives 1.
enum class BenchApplication { Console, Widgets };
int RunBenchmark(int argc,
                 char *argv[],
                 const char *name,
                 const QList<Option> &options,
                 const std::function<void(const OptionValues &)> &body,
                 BenchApplication kind = BenchApplication::Console);

// -------------------------------------------------------------------- data

// A valid current-form mark (two letters, two digits, three letters), a
// different one for each number below 200 million.
QString Vrm(qint64 number);

// The program-wide settings every benchmark runs with: the language, a
// clock fixed at Now(), and CurrentDatabase left empty.
QDateTime Now();
void SetUpProgram();

// A new database file in the shipped schema, in the folder.
QString ShippedDatabase(const QTemporaryDir &folder);
// The file as CurrentDatabase: a standalone installation's connection, or
// a server's or client's (shared).
void UseDatabase(const QString &path, bool shared = false);
// The first column of the first row, as a number, from CurrentDatabase.
qint64 Scalar(const Sql &query);

// Rows written straight into a database file with SQLite's own interface,
// in one transaction: the fastest way to give a benchmark millions of
// stored rows in the shipped schema.
struct StoredEnquiries
{
    qint64 firstKey = 1; // VQ3ID "VQ" + number; the key table moves past the last
    qint64 count = 0;
    qint64 firstVrm = 0; // Vrm(firstVrm + i)
    QString enquirerId;
    bool isTest = false;
    bool sent = true; // sent and answered, or waiting to be sent
    // Events run back one day per rowsPerDay rows from here.
    QDate lastEventDate;
    qint64 rowsPerDay = 1000;
};
void FillEnquiries(const QString &databasePath, const StoredEnquiries &rows);

// Keeper responses in the same way: each answers enquiry "REF" + number
// about Vrm(firstVrm + i), received on receivedDate (every row that day),
// exported on exportedDate unless that is null.
struct StoredResponses
{
    qint64 firstKey = 1; // VQ7ID "VR" + number
    qint64 count = 0;
    qint64 firstVrm = 0;
    QString enquirerId;
    bool isTest = false;
    QDate receivedDate;
    QDate exportedDate;
};
void FillResponses(const QString &databasePath, const StoredResponses &rows);

// Any statement run once per row in one transaction, its "?" values given
// by the callback for the row number; for tables the benchmarks fill.
using RowBinder = std::function<QVariantList(qint64 row)>;
void FillRows(const QString &databasePath,
              const QString &insert,
              qint64 count,
              const RowBinder &row);

// An enabled enquirer named "Bench Parking" with its folders (no export
// folder when none is given) and its one default reason "01PK", saved in the
// database; and the duplicate report turned off in the system parameters.
void StoreImportingEnquirer(const std::shared_ptr<CDataBase> &database,
                            const QString &enquirerId,
                            const QString &importFolder,
                            const QString &exportFolder = QString());

// Moves a table's key counter (TKEYS) on to the number given.
void SetKeyCounter(const QString &databasePath, const QString &table, qint64 next);

// The key text of the key table's form: prefix and number, zero-padded.
QString Key(const QString &prefix, qint64 number, int length = 12);

} // namespace Quarn::Bench

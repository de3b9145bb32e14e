#include "BenchSupport.h"

#include "FreshDatabase.h"
#include "foundation/AppError.h"
#include "platform/Clock.h"
#include "platform/LocalTime.h"
#include "reference/Enquirer.h"
#include "reference/EnquiryReason.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/DatabaseSchema.h"
#include "store/SysParameters.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <jemalloc/jemalloc.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace Quarn::Bench {

namespace {

constexpr int LabelWidth = 52;

// Letters a current-form mark may hold in every place.
const char MarkLetters[] = "ABCDEFGHJKLMNPRSTVWXY";
constexpr qint64 LetterCount = sizeof(MarkLetters) - 1;
// The age identifier: two digits, 02 to 99 less the ones some checks refuse.
constexpr qint64 FirstAge = 11;
constexpr qint64 AgeCount = 80;

void Check(sqlite3 *handle, int result, const char *what)
{
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(handle));
}

class Connection
{
public:
    explicit Connection(const QString &path)
    {
        const int opened = sqlite3_open_v2(
            QFile::encodeName(path).constData(), &m_handle, SQLITE_OPEN_READWRITE, nullptr);
        Check(m_handle, opened, "open");
    }
    ~Connection() { sqlite3_close(m_handle); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void Exec(const char *statement)
    {
        Check(m_handle, sqlite3_exec(m_handle, statement, nullptr, nullptr, nullptr), statement);
    }
    sqlite3 *Handle() const { return m_handle; }

private:
    sqlite3 *m_handle = nullptr;
};

void BindValue(sqlite3 *handle, sqlite3_stmt *statement, int position, const QVariant &value)
{
    int result = SQLITE_OK;
    if (value.isNull()) {
        result = sqlite3_bind_null(statement, position);
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
               || value.typeId() == QMetaType::Bool) {
        result = sqlite3_bind_int64(statement, position, value.toLongLong());
    } else {
        const QByteArray text = value.toString().toUtf8();
        result = sqlite3_bind_text(
            statement, position, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    Check(handle, result, "bind");
}

} // namespace

void Heading(const QString &title)
{
    std::printf("\n== %s\n", qPrintable(title));
    std::fflush(stdout);
}

void Figure(const QString &label, const QString &value)
{
    std::printf("  %-*s %s\n", LabelWidth, qPrintable(label), qPrintable(value));
    std::fflush(stdout);
}

QString Duration(qint64 nanoseconds)
{
    const double seconds = static_cast<double>(nanoseconds) / 1e9;
    if (seconds < 1.0)
        return QString::number(seconds * 1000.0, 'f', 1) + QStringLiteral(" ms");
    return QString::number(seconds, 'f', 2) + QStringLiteral(" s");
}

QString Rate(qint64 rows, qint64 nanoseconds)
{
    if (nanoseconds <= 0)
        return QStringLiteral("-");
    const double perSecond = static_cast<double>(rows) * 1e9 / static_cast<double>(nanoseconds);
    return Count(static_cast<qint64>(perSecond)) + QStringLiteral(" rows/s");
}

QString Count(qint64 number)
{
    return QLocale(QLocale::English, QLocale::UnitedKingdom).toString(number);
}

QString Megabytes(qint64 kibibytes)
{
    return QString::number(static_cast<double>(kibibytes) / 1024.0, 'f', 1)
           + QStringLiteral(" MiB");
}

qint64 ProcessorNanoseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto nanoseconds = [](const timeval &time) {
        return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_usec) * 1000;
    };
    return nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime);
}

qint64 MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString Timing(qint64 nanoseconds, qint64 processorNanoseconds, qint64 rows)
{
    return Duration(nanoseconds) + QStringLiteral(" (processor ") + Duration(processorNanoseconds)
           + QStringLiteral("), ") + Rate(rows, nanoseconds);
}

namespace {

void GrowthFigure(const QString &label, qint64 tenth, qint64 full, int decimals)
{
    Figure(label,
           QString::number(static_cast<double>(full) / static_cast<double>(qMax<qint64>(1, tenth)),
                           'f',
                           decimals)
               + QLatin1Char('x'));
}

} // namespace

void Growth(const QString &what, qint64 tenthNanoseconds, qint64 fullNanoseconds)
{
    GrowthFigure(QStringLiteral("ten times the ") + what + QStringLiteral(": time grows"),
                 tenthNanoseconds,
                 fullNanoseconds,
                 1);
}

void MemoryGrowth(const QString &what, qint64 tenthKiB, qint64 fullKiB)
{
    GrowthFigure(QStringLiteral("ten times the ") + what + QStringLiteral(": peak memory grows"),
                 tenthKiB,
                 fullKiB,
                 2);
}

namespace {

QString Verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

} // namespace

void Ratio(const QString &label, qint64 nanoseconds, qint64 floorNanoseconds, double goal)
{
    const double ratio =
        static_cast<double>(nanoseconds) / static_cast<double>(qMax<qint64>(1, floorNanoseconds));
    if (goal <= 0) {
        Figure(label, QString::number(ratio, 'f', 2) + QStringLiteral("x its floor"));
        return;
    }
    Figure(label,
           QString::number(ratio, 'f', 2) + QStringLiteral("x its floor (goal at most ")
               + QString::number(goal, 'f', 1) + QStringLiteral("x: ") + Verdict(ratio <= goal)
               + QLatin1Char(')'));
}

namespace {

double RatioOf(const TimedRun &run)
{
    return static_cast<double>(run.nanoseconds)
           / static_cast<double>(qMax<qint64>(1, run.floorNanoseconds));
}

} // namespace

TimedRun MiddleRun(const QString &label, std::vector<TimedRun> runs, double goal)
{
    if (runs.empty())
        throw std::runtime_error("no run to judge");
    QStringList ratios;
    for (const TimedRun &run : runs)
        ratios << QString::number(RatioOf(run), 'f', 2) + QLatin1Char('x');
    Figure(QStringLiteral("  the %1 runs").arg(runs.size()),
           ratios.join(QStringLiteral(", ")) + QStringLiteral(" its floor"));
    std::sort(runs.begin(), runs.end(), [](const TimedRun &left, const TimedRun &right) {
        return RatioOf(left) < RatioOf(right);
    });
    const TimedRun middle = runs[runs.size() / 2];
    Ratio(label + QStringLiteral(", the middle of %1 runs").arg(runs.size()),
          middle.nanoseconds,
          middle.floorNanoseconds,
          goal);
    return middle;
}

void TimeGoal(const QString &label, qint64 nanoseconds, qint64 goalNanoseconds)
{
    Figure(label,
           Duration(nanoseconds) + QStringLiteral(" (goal at most ") + Duration(goalNanoseconds)
               + QStringLiteral(": ") + Verdict(nanoseconds <= goalNanoseconds) + QLatin1Char(')'));
}

void Share(const QString &label, qint64 part, qint64 whole, double goalPercent)
{
    const double percent =
        100.0 * static_cast<double>(part) / static_cast<double>(qMax<qint64>(1, whole));
    if (goalPercent <= 0) {
        Figure(label, QString::number(percent, 'f', 0) + QLatin1Char('%'));
        return;
    }
    Figure(label,
           QString::number(percent, 'f', 0) + QStringLiteral("% (goal at most ")
               + QString::number(goalPercent, 'f', 0) + QStringLiteral("%: ")
               + Verdict(percent <= goalPercent) + QLatin1Char(')'));
}

void PeakGoal(const QString &label, qint64 kibibytes, qint64 goalMiB)
{
    Figure(label,
           Megabytes(kibibytes) + QStringLiteral(" (goal under ") + QString::number(goalMiB)
               + QStringLiteral(" MiB: ") + Verdict(kibibytes < goalMiB * 1024) + QLatin1Char(')'));
}

QString LoadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(load.readAll().split(' ').value(0));
}

FloorConnection::FloorConnection(const QString &path)
{
    const int opened = sqlite3_open_v2(
        QFile::encodeName(path).constData(), &m_handle, SQLITE_OPEN_READWRITE, nullptr);
    Check(m_handle, opened, "open");
    Exec("PRAGMA journal_mode=DELETE");
    Exec("PRAGMA cache_size=-65536");
    Exec("PRAGMA secure_delete=ON");
}

FloorConnection::~FloorConnection()
{
    sqlite3_close(m_handle);
}

void FloorConnection::Exec(const char *statement)
{
    Check(m_handle, sqlite3_exec(m_handle, statement, nullptr, nullptr, nullptr), statement);
}

void CopyDatabase(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString());
    // On the disk before anything is timed: the kernel would otherwise
    // write the copy (a gigabyte at a million rows) back during the phase
    // timed next, and the floor's commit would wait for what is left of it.
    QFile copy(to);
    if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
        throw std::runtime_error("cannot write " + to.toStdString() + " to the disk");
}

void ValueFree::operator()(sqlite3_value *value) const
{
    sqlite3_value_free(value);
}

std::vector<StoredRow> ReadRows(const QString &databasePath, const QString &select)
{
    FloorConnection connection(databasePath);
    sqlite3 *handle = connection.Handle();
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = select.toUtf8();
    Check(handle, sqlite3_prepare_v2(handle, text.constData(), -1, &statement, nullptr), "prepare");
    std::vector<StoredRow> rows;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        StoredRow row;
        for (int column = 0; column < columns; ++column)
            row.emplace_back(sqlite3_value_dup(sqlite3_column_value(statement, column)));
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

qint64
InsertRows(const QString &databasePath, const QString &table, const std::vector<StoredRow> &rows)
{
    FloorConnection connection(databasePath);
    sqlite3 *handle = connection.Handle();
    if (rows.empty())
        return 0;
    QString insert = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (");
    for (std::size_t column = 0; column < rows.front().size(); ++column)
        insert += column == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    insert += QLatin1Char(')');
    const Phase phase;
    connection.Exec("BEGIN IMMEDIATE");
    sqlite3_stmt *statement = nullptr;
    Check(handle,
          sqlite3_prepare_v2(handle, insert.toUtf8().constData(), -1, &statement, nullptr),
          "prepare");
    for (const StoredRow &row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column)
            sqlite3_bind_value(statement, static_cast<int>(column + 1), row[column].get());
        const int stepped = sqlite3_step(statement);
        if (stepped != SQLITE_DONE) {
            sqlite3_finalize(statement);
            Check(handle, stepped, "insert");
        }
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    connection.Exec("COMMIT");
    return phase.Nanoseconds();
}

namespace {

std::mutex RecorderLock;
bool Recording = false;
QByteArray RecordedPrefix;
std::vector<RecordedStatement> Recorded;
bool Counting = false;
qint64 Counted = 0;

int TraceStatement(unsigned event, void *, void *prepared, void *unexpanded)
{
    if (event != SQLITE_TRACE_STMT)
        return 0;
    const std::lock_guard<std::mutex> guard(RecorderLock);
    if (!Recording && !Counting)
        return 0;
    // A trigger's program is announced as a comment: its statement is
    // recorded once, as it began.
    if (unexpanded && QByteArrayView(static_cast<const char *>(unexpanded)).startsWith("--"))
        return 0;
    if (Counting) {
        ++Counted;
        return 0;
    }
    auto *statement = static_cast<sqlite3_stmt *>(prepared);
    const char *plain = sqlite3_sql(statement);
    if (plain && QByteArrayView(plain).startsWith(RecordedPrefix)) {
        char *expanded = sqlite3_expanded_sql(statement);
        Recorded.push_back({QByteArray(plain), QByteArray(expanded ? expanded : plain)});
        sqlite3_free(expanded);
    }
    return 0;
}

int TraceEveryConnection(sqlite3 *handle, const char **, const struct sqlite3_api_routines *)
{
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &TraceStatement, nullptr);
    return SQLITE_OK;
}

} // namespace

void StatementRecorder::Install()
{
    // The library's own form of an entry point: a function without
    // arguments, cast back to its true type when it is called.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&TraceEveryConnection));
}

void StatementRecorder::Start(const QString &prefix)
{
    const std::lock_guard<std::mutex> guard(RecorderLock);
    RecordedPrefix = prefix.toUtf8();
    Recorded.clear();
    Recording = true;
}

QStringList StatementRecorder::Stop()
{
    QStringList texts;
    for (const RecordedStatement &statement : StopRecorded())
        texts.append(QString::fromUtf8(statement.expanded));
    return texts;
}

std::vector<RecordedStatement> StatementRecorder::StopRecorded()
{
    const std::lock_guard<std::mutex> guard(RecorderLock);
    Recording = false;
    return std::exchange(Recorded, {});
}

void StatementRecorder::StartCounting()
{
    const std::lock_guard<std::mutex> guard(RecorderLock);
    Counted = 0;
    Counting = true;
}

qint64 StatementRecorder::StopCounting()
{
    const std::lock_guard<std::mutex> guard(RecorderLock);
    Counting = false;
    return Counted;
}

StatementsTime
RunStatements(const QString &databasePath, const QStringList &statements, bool thenCompact)
{
    FloorConnection connection(databasePath);
    sqlite3 *handle = connection.Handle();
    StatementsTime time;
    const Phase phase;
    connection.Exec("BEGIN IMMEDIATE");
    for (const QString &text : statements) {
        sqlite3_stmt *statement = nullptr;
        Check(handle,
              sqlite3_prepare_v2(handle, text.toUtf8().constData(), -1, &statement, nullptr),
              "prepare");
        int stepped = SQLITE_ROW;
        while (stepped == SQLITE_ROW)
            stepped = sqlite3_step(statement);
        sqlite3_finalize(statement);
        Check(handle, stepped, "statement");
    }
    connection.Exec("COMMIT");
    time.statements = phase.Nanoseconds();
    if (thenCompact) {
        const Phase compacting;
        connection.Exec("VACUUM");
        time.compaction = compacting.Nanoseconds();
    }
    return time;
}

namespace {

// A value as a recorded statement binds it.
struct ReplayValue
{
    enum class Kind { Null, Integer, Real, Text, Blob, ZeroBlob };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
};

// What the rows read add up to, kept where the compiler must write it.
volatile qint64 ReplaySink = 0;

struct ReplayStep
{
    QByteArray text;
    std::vector<ReplayValue> values;
};

[[noreturn]] void Unreadable(const RecordedStatement &statement)
{
    throw std::runtime_error("a recorded statement cannot be read back: "
                             + statement.expanded.left(200).toStdString());
}

// The literal SQLite wrote for a bound value at `at` (sqlite3_expanded_sql:
// NULL, an integer, a real always with a point or an exponent, 'text' with
// quotes doubled, x'hex', zeroblob(n)); `at` moves past it.
ReplayValue ReadLiteral(const RecordedStatement &statement, qsizetype &at)
{
    const QByteArray &text = statement.expanded;
    ReplayValue value;
    const auto startsWith = [&](const char *word) {
        return QByteArrayView(text).sliced(at).startsWith(word);
    };
    if (startsWith("NULL")) {
        at += 4;
        return value;
    }
    if (startsWith("x'")) {
        const qsizetype end = text.indexOf('\'', at + 2);
        if (end < 0)
            Unreadable(statement);
        value.kind = ReplayValue::Kind::Blob;
        value.bytes = QByteArray::fromHex(text.mid(at + 2, end - at - 2));
        at = end + 1;
        return value;
    }
    if (startsWith("zeroblob(")) {
        const qsizetype end = text.indexOf(')', at);
        if (end < 0)
            Unreadable(statement);
        value.kind = ReplayValue::Kind::ZeroBlob;
        value.integer = text.mid(at + 9, end - at - 9).toLongLong();
        at = end + 1;
        return value;
    }
    if (startsWith("'")) {
        value.kind = ReplayValue::Kind::Text;
        for (qsizetype position = at + 1; position < text.size(); ++position) {
            if (text.at(position) != '\'') {
                value.bytes.append(text.at(position));
            } else if (position + 1 < text.size() && text.at(position + 1) == '\'') {
                value.bytes.append('\'');
                ++position;
            } else {
                at = position + 1;
                return value;
            }
        }
        Unreadable(statement);
    }
    qsizetype end = at;
    bool real = false;
    while (end < text.size()) {
        const char c = text.at(end);
        if (c == '.' || c == 'e' || c == 'E' || c == 'I' || c == 'n' || c == 'f')
            real = true;
        else if (!(c >= '0' && c <= '9') && c != '-' && c != '+')
            break;
        ++end;
    }
    if (end == at)
        Unreadable(statement);
    bool read = false;
    const QByteArray number = text.mid(at, end - at);
    if (real) {
        value.kind = ReplayValue::Kind::Real;
        value.real = number.toDouble(&read);
    } else {
        value.kind = ReplayValue::Kind::Integer;
        value.integer = number.toLongLong(&read);
    }
    if (!read)
        Unreadable(statement);
    at = end;
    return value;
}

// The values of the recorded run, read back by laying the prepared text
// over the expanded one: each "?" outside a quoted part stands for a value.
ReplayStep ReadRecorded(const RecordedStatement &statement)
{
    ReplayStep step{statement.text, {}};
    const QByteArray &plain = statement.text;
    const QByteArray &expanded = statement.expanded;
    qsizetype at = 0;
    char quote = 0;
    for (const char c : plain) {
        if (!quote && c == '?') {
            step.values.push_back(ReadLiteral(statement, at));
            continue;
        }
        if (at >= expanded.size() || expanded.at(at) != c)
            Unreadable(statement);
        ++at;
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '[') {
            quote = ']';
        }
    }
    if (at != expanded.size())
        Unreadable(statement);
    return step;
}

void BindReplayValue(sqlite3 *handle,
                     sqlite3_stmt *statement,
                     int position,
                     const ReplayValue &value)
{
    int result = SQLITE_OK;
    switch (value.kind) {
    case ReplayValue::Kind::Null:
        result = sqlite3_bind_null(statement, position);
        break;
    case ReplayValue::Kind::Integer:
        result = sqlite3_bind_int64(statement, position, value.integer);
        break;
    case ReplayValue::Kind::Real:
        result = sqlite3_bind_double(statement, position, value.real);
        break;
    case ReplayValue::Kind::Text:
        result = sqlite3_bind_text(statement,
                                   position,
                                   value.bytes.constData(),
                                   static_cast<int>(value.bytes.size()),
                                   SQLITE_STATIC);
        break;
    case ReplayValue::Kind::Blob:
        result = sqlite3_bind_blob(statement,
                                   position,
                                   value.bytes.constData(),
                                   static_cast<int>(value.bytes.size()),
                                   SQLITE_STATIC);
        break;
    case ReplayValue::Kind::ZeroBlob:
        result = sqlite3_bind_zeroblob(statement, position, static_cast<int>(value.integer));
        break;
    }
    Check(handle, result, "bind");
}

} // namespace

ReplayTime ReplayStatements(const QString &databasePath,
                            const std::vector<RecordedStatement> &statements)
{
    std::vector<ReplayStep> steps;
    steps.reserve(statements.size());
    ReplayTime time;
    for (const RecordedStatement &statement : statements) {
        steps.push_back(ReadRecorded(statement));
        if (statement.text.startsWith("COMMIT") || statement.text.startsWith("END"))
            ++time.commits;
    }
    FloorConnection connection(databasePath);
    sqlite3 *handle = connection.Handle();
    std::unordered_map<QByteArray, sqlite3_stmt *> prepared;
    const auto finalize = qScopeGuard([&prepared] {
        for (const auto &[text, statement] : prepared)
            sqlite3_finalize(statement);
    });
    qint64 read = 0;
    const Phase phase;
    for (const ReplayStep &step : steps) {
        sqlite3_stmt *&statement = prepared[step.text];
        if (!statement)
            Check(handle,
                  sqlite3_prepare_v2(handle,
                                     step.text.constData(),
                                     static_cast<int>(step.text.size()),
                                     &statement,
                                     nullptr),
                  "prepare");
        for (std::size_t index = 0; index < step.values.size(); ++index)
            BindReplayValue(handle, statement, static_cast<int>(index + 1), step.values[index]);
        int stepped = SQLITE_ROW;
        for (;;) {
            stepped = sqlite3_step(statement);
            if (stepped != SQLITE_ROW)
                break;
            const int columns = sqlite3_column_count(statement);
            for (int column = 0; column < columns; ++column) {
                switch (sqlite3_column_type(statement, column)) {
                case SQLITE_INTEGER:
                    read += sqlite3_column_int64(statement, column);
                    break;
                case SQLITE_FLOAT:
                    read += static_cast<qint64>(sqlite3_column_double(statement, column));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    read += (sqlite3_column_text(statement, column) ? 1 : 0)
                            + sqlite3_column_bytes(statement, column);
                    break;
                }
            }
        }
        sqlite3_reset(statement);
        Check(handle, stepped, step.text.constData());
    }
    time.elapsed = phase.Nanoseconds();
    time.processor = phase.ProcessorTime();
    ReplaySink = read;
    return time;
}

void WriteBodies(const QString &path, const QList<QByteArray> &bodies)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    QDataStream out(&file);
    out << bodies;
    if (out.status() != QDataStream::Ok || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QList<QByteArray> ReadBodies(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QDataStream in(&file);
    QList<QByteArray> bodies;
    in >> bodies;
    if (in.status() != QDataStream::Ok)
        throw std::runtime_error("cannot read " + path.toStdString());
    return bodies;
}

int RunBenchmark(int argc,
                 char *argv[],
                 const char *name,
                 const QList<Option> &options,
                 const std::function<void(const OptionValues &)> &body,
                 BenchApplication kind)
{
    ReadSystemTimeZoneOnce();
    const std::unique_ptr<QCoreApplication> running =
        kind == BenchApplication::Widgets ? std::make_unique<QApplication>(argc, argv)
                                          : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &application = *running;
    QCommandLineParser parser;
    parser.addHelpOption();
    for (const Option &option : options) {
        if (option.size)
            parser.addOption({QLatin1StringView(option.name),
                              QLatin1StringView(option.description),
                              QStringLiteral("N"),
                              QString::number(*option.size)});
        else
            parser.addOption(
                {QLatin1StringView(option.name), QLatin1StringView(option.description)});
    }
    parser.process(application);
    OptionValues values;
    for (const Option &option : options) {
        const QString key = QLatin1StringView(option.name);
        values.insert(key,
                      option.size ? parser.value(key).toLongLong() : (parser.isSet(key) ? 1 : 0));
    }
    try {
        SetUpProgram();
        body(values);
    } catch (const AppError &error) {
        std::fprintf(stderr, "%s: %s\n", name, qPrintable(error.Description()));
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
    CurrentUser.reset();
    CurrentDatabase.reset();
    return 0;
}

QString ShippedDatabase(const QTemporaryDir &folder)
{
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder");
    const QString path = folder.filePath(QStringLiteral("Quarn.MDB"));
    DatabaseSchema::CreateDatabase(path);
    return path;
}

void UseDatabase(const QString &path, bool shared)
{
    auto database = std::make_shared<CDataBase>();
    database->SetConnectionParams(path, QString(), QString(), QString(), QString());
    database->SetIsSingleUserConnection(!shared);
    CurrentDatabase = database;
}

qint64 Scalar(const Sql &query)
{
    return QueryValue(*CurrentDatabase, query).toLongLong();
}

qint64 PeakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void ResetPeakMemory(FreedPages freed)
{
    if (freed == FreedPages::Return)
        mallctl("arena." QT_STRINGIFY(MALLCTL_ARENAS_ALL) ".purge", nullptr, nullptr, nullptr, 0);
    // "5" resets the peak resident size to the present one (Linux 4.0 on).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QString Vrm(qint64 number)
{
    qint64 rest = number;
    QString mark;
    const auto letter = [&] {
        const QChar c = QLatin1Char(MarkLetters[rest % LetterCount]);
        rest /= LetterCount;
        return c;
    };
    const QChar third = letter();
    const QChar fourth = letter();
    const QChar fifth = letter();
    const qint64 age = FirstAge + rest % AgeCount;
    rest /= AgeCount;
    const QChar first = letter();
    const QChar second = letter();
    mark += first;
    mark += second;
    mark += QString::number(age);
    mark += third;
    mark += fourth;
    mark += fifth;
    return mark;
}

QDateTime Now()
{
    return QDateTime(QDate(2026, 6, 15), QTime(12, 0));
}

void SetUpProgram()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Clock::SetNow(Now());
    CurrentDatabase.reset();
}

void FillEnquiries(const QString &databasePath, const StoredEnquiries &rows)
{
    const QString stamp = Now().date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(':');
    // The texts of one day serve its thousand rows.
    qint64 day = -1;
    QString event;
    QString enquired;
    QString entered;
    QString sent;
    FillRows(
        databasePath,
        QStringLiteral(
            "INSERT INTO VQ3_Enquiries (VQ3ID, When_Entered, Date_Of_Enquiry, VRM, Date_Of_Event,"
            " Enquiry_Reference, Hardcopy_Response, Control_Reference, When_Prepared, When_Sent,"
            " Response_Received, Auto_Import, Auto_Response_Exported, TorvValidate,"
            " OxaMsgReference, IntermediaryId, EnquirerId, EnquirerName, EnquiryCode,"
            " EnquiryCodeDesc, IsTest, TmStamp)"
            " VALUES (?,?,?,?,?,?,0,?,?,?,?,0,0,0,?,NULL,?,?,?,?,?,?)"),
        rows.count,
        [&](qint64 row) {
            if (row / rows.rowsPerDay != day) {
                day = row / rows.rowsPerDay;
                const QDate date = rows.lastEventDate.addDays(-day);
                const auto text = [](const QDate &d) {
                    return d.toString(QStringLiteral("yyyy-MM-dd"));
                };
                event = text(date) + QStringLiteral(" 00:00:00");
                enquired = text(date.addDays(1)) + QStringLiteral(" 00:00:00");
                entered = text(date.addDays(1)) + QStringLiteral(" 09:00:00");
                sent = text(date.addDays(1)) + QStringLiteral(" 18:00:00");
            }
            const qint64 number = rows.firstKey + row;
            return QVariantList{
                Key(QStringLiteral("VQ"), number),
                entered,
                enquired,
                Vrm(rows.firstVrm + row),
                event,
                QStringLiteral("REF%1").arg(number),
                rows.sent ? QVariant(qint64(1000 + row / 99)) : QVariant(qint64(0)),
                rows.sent ? QVariant(sent) : QVariant(),
                rows.sent ? QVariant(sent) : QVariant(),
                rows.sent ? QVariant(qint64(1)) : QVariant(qint64(0)),
                QStringLiteral("{BE0C4000-0000-4000-8000-%1}")
                    .arg(number, 12, 10, QLatin1Char('0')),
                rows.enquirerId,
                QStringLiteral("Bench Parking"),
                QStringLiteral("01PK"),
                QStringLiteral("Pay and display"),
                qint64(rows.isTest ? 1 : 0),
                stamp + QString::number(row),
            };
        });
    SetKeyCounter(databasePath, QStringLiteral("VQ3_Enquiries"), rows.firstKey + rows.count);
}

void FillResponses(const QString &databasePath, const StoredResponses &rows)
{
    const auto dateText = [](const QDate &date, const char *time) {
        return date.isNull() ? QVariant()
                             : QVariant(date.toString(QStringLiteral("yyyy-MM-dd"))
                                        + QLatin1StringView(time));
    };
    const QVariant received = dateText(rows.receivedDate, " 10:15:30");
    const QVariant prepared = dateText(rows.receivedDate, " 00:00:00");
    const QVariant exported = dateText(rows.exportedDate, " 00:00:00");
    const QVariant event = dateText(rows.receivedDate.addDays(-5), " 00:00:00");
    const QVariant registered = dateText(QDate(2019, 3, 1), " 00:00:00");
    const QString stamp = Now().date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(':');
    FillRows(
        databasePath,
        QStringLiteral(
            "INSERT INTO VQ7_Responses (VQ7ID, Control_Reference, When_Prepared, When_Received,"
            " Date_Of_Response, VRM, Enquiry_Reference, Make, Model, Colour, Engine_Capacity,"
            " Taxation_Category, VIN, Number_Of_Keepers, Date_Of_Event, Date_First_Registered,"
            " Keeper_Name_Code, Keeper_Title_Code, Keeper_Name_1, Keeper_Name_2,"
            " Keeper_Address_1, Keeper_Address_2, Keeper_Address_3, Keeper_Post_Town,"
            " Keeper_Post_Code, Title, OxaMsgReference, ForAutoExport, OxaExportedDate,"
            " EnquirerId, EnquirerName, EnquiryCode, EnquiryCodeDesc, IsTest, TmStamp)"
            " VALUES (?,?,?,?,?,?,?,'FORD','FOCUS','BLUE','1596','PLG',?,2,?,?,'P','1','SMITH',"
            "'JOHN','1 HIGH STREET','NEWTOWN',NULL,'LEEDS','LS1 1AA','MR',?,0,?,?,"
            "'Bench Parking','01PK','Pay and display',?,?)"),
        rows.count,
        [&](qint64 row) {
            const qint64 number = rows.firstKey + row;
            return QVariantList{
                Key(QStringLiteral("VR"), number),
                qint64(5000 + row / 99),
                prepared,
                received,
                prepared,
                Vrm(rows.firstVrm + row),
                QStringLiteral("REF%1").arg(number),
                QStringLiteral("WF0XXGCD%1").arg(number, 9, 10, QLatin1Char('0')),
                event,
                registered,
                QStringLiteral("{BE0C7000-0000-4000-8000-%1}")
                    .arg(number, 12, 10, QLatin1Char('0')),
                exported,
                rows.enquirerId,
                qint64(rows.isTest ? 1 : 0),
                stamp + QString::number(row),
            };
        });
    SetKeyCounter(databasePath, QStringLiteral("VQ7_Responses"), rows.firstKey + rows.count);
}

void FillRows(const QString &databasePath,
              const QString &insert,
              qint64 count,
              const RowBinder &row)
{
    Connection connection(databasePath);
    sqlite3 *handle = connection.Handle();
    connection.Exec("PRAGMA cache_size=-200000");
    connection.Exec("BEGIN IMMEDIATE");
    // The table's indexes are dropped and made again afterwards, as the
    // schema has them: building an index at once is far quicker than
    // growing it row by row.
    QList<QByteArray> indexes;
    const QByteArray table = insert.section(QLatin1Char(' '), 2, 2).toUtf8();
    if (insert.startsWith(QLatin1String("INSERT")) && count > 1000) {
        sqlite3_stmt *listing = nullptr;
        Check(handle,
              sqlite3_prepare_v2(handle,
                                 "SELECT name, sql FROM sqlite_master WHERE type='index' AND "
                                 "tbl_name=? AND sql IS NOT NULL",
                                 -1,
                                 &listing,
                                 nullptr),
              "prepare");
        sqlite3_bind_text(
            listing, 1, table.constData(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
        QList<QByteArray> names;
        while (sqlite3_step(listing) == SQLITE_ROW) {
            names.append(reinterpret_cast<const char *>(sqlite3_column_text(listing, 0)));
            indexes.append(reinterpret_cast<const char *>(sqlite3_column_text(listing, 1)));
        }
        sqlite3_finalize(listing);
        for (const QByteArray &name : std::as_const(names))
            connection.Exec(("DROP INDEX " + name).constData());
    }
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = insert.toUtf8();
    Check(handle,
          sqlite3_prepare_v2(
              handle, text.constData(), static_cast<int>(text.size()), &statement, nullptr),
          "prepare");
    try {
        for (qint64 number = 0; number < count; ++number) {
            const QVariantList values = row(number);
            for (int index = 0; index < values.size(); ++index)
                BindValue(handle, statement, index + 1, values.at(index));
            Check(handle, sqlite3_step(statement), "insert");
            sqlite3_reset(statement);
        }
    } catch (...) {
        sqlite3_finalize(statement);
        throw;
    }
    sqlite3_finalize(statement);
    for (const QByteArray &index : std::as_const(indexes))
        connection.Exec(index.constData());
    connection.Exec("COMMIT");
}

void SetKeyCounter(const QString &databasePath, const QString &table, qint64 next)
{
    FillRows(databasePath,
             QStringLiteral("UPDATE TKEYS SET KEYVALUE=? WHERE TABLENAME=?"),
             1,
             [&](qint64) {
                 return QVariantList{next, table};
             });
}

QString Key(const QString &prefix, qint64 number, int length)
{
    return prefix
           + QStringLiteral("%1").arg(
               number, static_cast<int>(length - prefix.size()), 10, QLatin1Char('0'));
}

void StoreImportingEnquirer(const std::shared_ptr<CDataBase> &database,
                            const QString &enquirerId,
                            const QString &importFolder,
                            const QString &exportFolder)
{
    auto enquirer = std::make_shared<Enquirer>();
    enquirer->SetDataSource(database);
    enquirer->SetEnquirerId(enquirerId);
    enquirer->SetName(QStringLiteral("Bench Parking"));
    enquirer->SetImportFolder(importFolder);
    if (!exportFolder.isEmpty())
        enquirer->SetExportFolder(exportFolder);
    enquirer->SetIsEnabled(true);
    auto reason = std::make_shared<EnquiryReason>();
    reason->SetEnquirerId(enquirerId);
    reason->SetEnquiryCode(QStringLiteral("01PK"));
    reason->SetDescription(QStringLiteral("Pay and display"));
    reason->SetIsDefault(true);
    reason->SetIsEnabled(true);
    enquirer->EnquiryReasons()->Add(reason);
    enquirer->Apply();

    SysParameters parameters;
    parameters.SetDataSource(database);
    parameters.Load();
    parameters.SetDuplicateNumberOfDays(30);
    parameters.SetDuplicatesToFile(false);
    parameters.SetDuplicatesToPrint(false);
    parameters.Apply();
}

} // namespace Quarn::Bench

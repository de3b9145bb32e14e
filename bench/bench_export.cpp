// The keeper-response export at scale: the responses waiting for export
// written to an enquirer's export file by the transmission run's export
// step, in a database that holds a million responses exported before;
// beside it the floor of the same work: the same rows selected, written in
// the same layout by a plain loop and marked exported, by SQLite alone in one
// transaction on a copy of the same database. Each size runs three times.
//
//     bench_export [--stored N] [--responses M]

#include "BenchSupport.h"
#include "batch/VQ7Export.h"
#include "foundation/ApplicationSettings.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Quarn;
using namespace Quarn::Bench;

namespace {

const QString EnquirerId = QStringLiteral("BE123");

// A field of the plain loop's line: its column, width and kind.
enum class PlainKind { Text, Number, Date, DateTime };
struct PlainField
{
    int column;
    std::size_t width;
    PlainKind kind;
};

// The fields of a response line in the shipped export form (fixed length,
// the current layout, the full customer name at its end), as SQLite gives
// them: texts and numbers right-aligned in their width (a longer text keeps
// its last characters), dates and times as digits.
class PlainLine
{
public:
    explicit PlainLine(sqlite3_stmt *row)
        : m_row(row)
    {}

    const std::string &Text() const { return m_line; }
    std::string Column(int column) const
    {
        const unsigned char *text = sqlite3_column_text(m_row, column);
        return text ? std::string(reinterpret_cast<const char *>(text)) : std::string();
    }
    void Text(int column, std::size_t width) { Field(Column(column), width, ' '); }
    void Field(const std::string &text, std::size_t width, char pad)
    {
        if (text.size() >= width)
            m_line.append(text, text.size() - width, width);
        else
            m_line.append(width - text.size(), pad).append(text);
    }
    void Number(int column, std::size_t width)
    {
        Field(std::to_string(sqlite3_column_int64(m_row, column)), width, '0');
    }
    // "YYYY-MM-DD HH:MM:SS" as "YYYYMMDD", or with the time "YYYYMMDDHHMMSS".
    void Date(int column, bool withTime)
    {
        const std::string stored = Column(column);
        if (stored.size() < 19) {
            m_line.append(withTime ? 14 : 8, ' ');
            return;
        }
        m_line.append(stored, 0, 4).append(stored, 5, 2).append(stored, 8, 2);
        if (withTime)
            m_line.append(stored, 11, 2).append(stored, 14, 2).append(stored, 17, 2);
    }

    void Add(const PlainField &field)
    {
        switch (field.kind) {
        case PlainKind::Text:
            Text(field.column, field.width);
            break;
        case PlainKind::Number:
            Number(field.column, field.width);
            break;
        case PlainKind::Date:
        case PlainKind::DateTime:
            Date(field.column, field.kind == PlainKind::DateTime);
            break;
        }
    }

private:
    sqlite3_stmt *m_row;
    std::string m_line;
};

// The line's fields in order: the column selected below, its width, its
// kind. The benchmark's keepers are people: their two name fields stand
// where a company's name would.
constexpr PlainField PlainFields[] = {
    {0, 7, PlainKind::Text},       {1, 8, PlainKind::Date},       {2, 20, PlainKind::Text},
    {3, 1, PlainKind::Text},       {4, 1, PlainKind::Text},       {5, 20, PlainKind::Text},
    {6, 25, PlainKind::Text},      {7, 14, PlainKind::Text},      {8, 5, PlainKind::Text},
    {9, 3, PlainKind::Text},       {10, 25, PlainKind::Text},     {11, 17, PlainKind::Text},
    {12, 3, PlainKind::Number},    {13, 8, PlainKind::Date},      {14, 8, PlainKind::Date},
    {15, 8, PlainKind::Date},      {16, 8, PlainKind::Date},      {17, 8, PlainKind::Date},
    {18, 1, PlainKind::Text},      {19, 1, PlainKind::Text},      {20, 30, PlainKind::Text},
    {21, 30, PlainKind::Text},     {22, 30, PlainKind::Text},     {23, 30, PlainKind::Text},
    {24, 30, PlainKind::Text},     {25, 30, PlainKind::Text},     {26, 30, PlainKind::Text},
    {27, 30, PlainKind::Text},     {28, 8, PlainKind::Number},    {29, 8, PlainKind::Date},
    {30, 14, PlainKind::DateTime}, {31, 14, PlainKind::DateTime}, {32, 8, PlainKind::Date},
    {33, 8, PlainKind::Date},      {34, 10, PlainKind::Text},     {35, 5, PlainKind::Text},
    {36, 4, PlainKind::Text},      {20, 35, PlainKind::Text},     {21, 35, PlainKind::Text},
};

const char ExportableRows[] = " WHERE EnquirerId IN (?) AND OxaExportedDate IS NULL AND "
                              "ForAutoExport=0 AND IsTest=?";

// The floor of one export, on a copy of the database: returns its time.
qint64 PlainExport(const QString &databasePath, const QString &file)
{
    FloorConnection connection(databasePath);
    sqlite3 *handle = connection.Handle();
    const QByteArray enquirer = EnquirerId.toUtf8();
    const int isTest = ApplicationSettings::Instance().RunInTestMode() ? 1 : 0;
    const std::string select =
        std::string("SELECT VRM, Date_Of_Event, Enquiry_Reference, Hardcopy_Code, TORV_ERR_Code,"
                    " Make, Model, Colour, Engine_Capacity, Seating_Capacity, Taxation_Category,"
                    " VIN, Number_Of_Keepers, Date_Last_Keeper_Change, Date_Of_License_Expiry,"
                    " Date_Of_Theft, Date_Of_Recovery, Date_First_Registered, Keeper_Name_Code,"
                    " Keeper_Title_Code, Keeper_Name_1, Keeper_Name_2, Keeper_Address_1,"
                    " Keeper_Address_2, Keeper_Address_3, Keeper_Address_4, Keeper_Post_Town,"
                    " Keeper_Post_Code, Control_Reference, Date_Of_Response, When_Prepared,"
                    " When_Received, DateOfScrap, DateOfExport, Title, EnquirerId, EnquiryCode,"
                    " CompanyName, OtherName FROM VQ7_Responses")
        + ExportableRows + " ORDER BY EnquirerId, VQ7ID";
    const std::string update =
        std::string("UPDATE VQ7_Responses SET OxaExportedDate=?, TmStamp=?") + ExportableRows;

    const Phase phase;
    connection.Exec("BEGIN IMMEDIATE");
    std::FILE *out = std::fopen(QFile::encodeName(file).constData(), "wb");
    if (!out)
        throw std::runtime_error("cannot write " + file.toStdString());
    sqlite3_stmt *rows = nullptr;
    sqlite3_prepare_v2(handle, select.c_str(), -1, &rows, nullptr);
    sqlite3_bind_text(rows, 1, enquirer.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(rows, 2, isTest);
    qint64 written = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        PlainLine line(rows);
        for (const PlainField &field : PlainFields)
            line.Add(field);
        std::fwrite(line.Text().data(), 1, line.Text().size(), out);
        std::fwrite("\r\n", 1, 2, out);
        ++written;
    }
    sqlite3_finalize(rows);
    std::fflush(out);
    ::fsync(fileno(out));
    std::fclose(out);

    const QByteArray today = Now().date().toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8();
    const QByteArray stamp = Now().toString(QStringLiteral("yyyyMMdd:HHmmsszzz")).toUtf8();
    sqlite3_stmt *mark = nullptr;
    sqlite3_prepare_v2(handle, update.c_str(), -1, &mark, nullptr);
    sqlite3_bind_text(mark, 1, today.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(mark, 2, stamp.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(mark, 3, enquirer.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(mark, 4, isTest);
    const int marked = sqlite3_step(mark);
    sqlite3_finalize(mark);
    if (marked != SQLITE_DONE || sqlite3_changes(handle) != written)
        throw std::runtime_error(
            "the plain export did not mark its rows: " + std::string(sqlite3_errmsg(handle)) + ", "
            + std::to_string(sqlite3_changes(handle)) + " of " + std::to_string(written));
    connection.Exec("COMMIT");
    return phase.Nanoseconds();
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// One export step of a transmission run; prints its figures and returns its
// time and its floor's.
TimedRun Export(const QString &path, const QString &folder, qint64 count, qint64 firstKey)
{
    CurrentDatabase->Disconnect();
    FillResponses(path,
                  {.firstKey = firstKey,
                   .count = count,
                   .firstVrm = firstKey,
                   .enquirerId = EnquirerId,
                   .isTest = ApplicationSettings::Instance().RunInTestMode(),
                   .receivedDate = Now().date(),
                   .exportedDate = {}});
    const qint64 stored = Scalar("SELECT COUNT(*) FROM VQ7_Responses");
    CurrentDatabase->Disconnect();
    const QString floorPath = QFileInfo(path).dir().filePath(QStringLiteral("floor.db"));
    CopyDatabase(path, floorPath);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);

    LogLines log;
    log.SetDataSource(CurrentDatabase);
    log.BeginLogging(
        QStringLiteral("COMRUN"), QStringLiteral("Send & Receive"), QStringLiteral("BENCHER"));
    TransmissionResults results;
    ResetPeakMemory();
    const Phase phase;
    ExportVQ7s(log, results);
    const qint64 elapsed = phase.Nanoseconds();
    const qint64 processor = phase.ProcessorTime();
    const qint64 peak = PeakMemoryKiB();
    log.EndLogging();

    const QStringList files = QDir(folder).entryList(QDir::Files);
    if (results.HaveFatalErrors() || results.VQ7sExported() != count || files.size() != 1)
        throw std::runtime_error(
            QStringLiteral("the export did not write every response: %1 exported; %2")
                .arg(results.VQ7sExported())
                .arg(results.FatalVQ7ExportErrorMessage())
                .toStdString());
    const qint64 bytes = QFileInfo(QDir(folder).filePath(files.first())).size();
    Figure(
        QStringLiteral("export %1 responses of %2 (ExportVQ7s)").arg(Count(count), Count(stored)),
        Timing(elapsed, processor, count));
    Figure(QStringLiteral("  file written"), Megabytes(bytes / 1024));
    Figure(QStringLiteral("  peak memory (VmHWM)"), Megabytes(peak));
    Figure(QStringLiteral("  load average"), LoadAverage());

    const QString plainFile = QFileInfo(path).dir().filePath(QStringLiteral("plain.txt"));
    const qint64 floor = PlainExport(floorPath, plainFile);
    if (FileBytes(plainFile) != FileBytes(QDir(folder).filePath(files.first())))
        throw std::runtime_error("the plain export's file differs from the program's");
    Figure(QStringLiteral("floor: the same rows by SQLite and a plain loop"),
           Duration(floor) + QStringLiteral(", ") + Rate(count, floor)
               + QStringLiteral(", the same bytes"));
    Ratio(QStringLiteral("export / floor"), elapsed, floor, 0);
    QFile::remove(floorPath);
    QFile::remove(plainFile);
    return {elapsed, floor};
}

// A run's ratio moves by a fifth with the disk's flushes and the processor's
// pace, the export's and the floor's each their own way: each size runs
// three times, each on rows of its own, and the goal is held against the
// middle run.
TimedRun ExportsOfASize(const QString &path, const QString &folder, qint64 count, qint64 &firstKey)
{
    std::vector<TimedRun> runs;
    for (int run = 0; run < RunsOfASize; ++run) {
        runs.push_back(Export(path, folder, count, firstKey));
        firstKey += count;
    }
    return MiddleRun(QStringLiteral("export / floor"), runs, 1.8);
}

} // namespace

int main(int argc, char *argv[])
{
    return RunBenchmark(
        argc,
        argv,
        "bench_export",
        {{"stored", "Responses exported before.", 1000000},
         {"responses", "Responses to export.", 100000}},
        [](const OptionValues &options) {
            const qint64 stored = options.value(QStringLiteral("stored"));
            const qint64 responses = options.value(QStringLiteral("responses"));
            QTemporaryDir folder;
            const QString path = ShippedDatabase(folder);

            Heading(QStringLiteral("Keeper-response export"));
            {
                const Phase phase;
                FillResponses(path,
                              {.firstKey = 1,
                               .count = stored,
                               .firstVrm = 0,
                               .enquirerId = EnquirerId,
                               .isTest = ApplicationSettings::Instance().RunInTestMode(),
                               .receivedDate = Now().date().addDays(-30),
                               .exportedDate = Now().date().addDays(-30)});
                Figure(
                    QStringLiteral("set-up: %1 exported responses (direct SQL)").arg(Count(stored)),
                    Duration(phase.Nanoseconds()));
            }

            UseDatabase(path);
            ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
            const QString exportFolder = folder.filePath(QStringLiteral("export"));
            auto enquirer = std::make_shared<Enquirer>();
            enquirer->SetEnquirerId(EnquirerId);
            enquirer->SetName(QStringLiteral("Bench Parking"));
            enquirer->SetExportFolder(exportFolder);
            CurrentUser = std::make_shared<User>();
            CurrentUser->SetUserName(QStringLiteral("BENCHER"));
            CurrentUser->SetDataSource(CurrentDatabase);
            CurrentUser->Enquirers()->Add(enquirer);

            // A tenth first: ten times the responses should take about ten
            // times as long; more would be a cost per response that grows
            // with the data. Each size is exported three times.
            const qint64 small = qMax<qint64>(1, responses / 10);
            qint64 firstKey = stored + 1;
            const qint64 smallTime =
                ExportsOfASize(path, exportFolder, small, firstKey).nanoseconds;
            const qint64 fullTime =
                ExportsOfASize(path, exportFolder, responses, firstKey).nanoseconds;
            Growth(QStringLiteral("responses"), smallTime, fullTime);
        });
}

// The enquiry import at scale: files of enquiries imported by the real folder
// run into a database that already holds a million enquiries, beside the
// floor of the same work (the same rows inserted into a copy of the same
// database by SQLite alone), three times, the goal held against the middle
// run; a file ten times larger, whose time per line and memory must stay
// where they are, since the file is read as a stream (against the middle
// of the three imports of the smaller file);
// a file with one line of 64 MiB, refused at that line without reading it
// into memory; then the same number of enquiries saved through the enquiry
// list, beside its floor.
//
//     bench_import [--stored N] [--lines M] [--large L]

#include "BenchSupport.h"
#include "batch/EnquiryImportRun.h"
#include "foundation/ApplicationSettings.h"
#include "records/VQ3.h"
#include "records/VQ3Enquiries.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace Quarn;
using namespace Quarn::Bench;

namespace {

const QString EnquirerId = QStringLiteral("BE123");

// The import waits this long for a file whose size has settled before it
// reads it: a fixed cost of every file, no part of the work on its rows.
constexpr qint64 SettleWaitNanoseconds = 400'000'000;

struct Measured
{
    qint64 nanoseconds = 0;
    qint64 peakKiB = 0;
};

// The rows stored after the row given, as they are stored.
std::vector<StoredRow> RowsAfter(const QString &path, qint64 lastRow)
{
    CurrentDatabase->Disconnect();
    return ReadRows(
        path,
        QStringLiteral("SELECT * FROM VQ3_Enquiries WHERE rowid > %1 ORDER BY rowid").arg(lastRow));
}

qint64 LastRow()
{
    return Scalar("SELECT coalesce(max(rowid), 0) FROM VQ3_Enquiries");
}

// One comma-separated line in the eleven fields an enquirer's system
// writes. One line in a hundred asks about a mark the database already
// holds (from long before, so it is no near duplicate).
QByteArray ImportLine(qint64 line, qint64 firstVrm, qint64 storedCount)
{
    const bool known = storedCount > 0 && line % 100 == 50;
    const QString vrm = known ? Vrm((line * 7919) % storedCount) : Vrm(firstVrm + line);
    const QDate today = Now().date();
    const QString event = today.addDays(-(1 + line % 20)).toString(QStringLiteral("yyyyMMdd"));
    const QString entered = today.toString(QStringLiteral("yyyyMMdd"));
    const QStringList fields{vrm,
                             event,
                             QStringLiteral("IMP%1").arg(firstVrm + line),
                             QString(),
                             entered,
                             entered,
                             QString(),
                             EnquirerId,
                             QStringLiteral("01PK"),
                             QString(),
                             QString()};
    return fields.join(QLatin1Char(',')).toLatin1() + "\r\n";
}

void WriteImportFile(const QString &path, qint64 lines, qint64 firstVrm, qint64 storedCount)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    QByteArray block;
    for (qint64 line = 0; line < lines; ++line) {
        block += ImportLine(line, firstVrm, storedCount);
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
}

void StoreEnquirerAndUser(const std::shared_ptr<CDataBase> &database, const QString &importFolder)
{
    StoreImportingEnquirer(database, EnquirerId, importFolder);

    auto user = std::make_shared<User>();
    user->SetDataSource(database);
    user->SetUserName(QStringLiteral("BENCHER"));
    user->SetEnabled(true);
    auto permitted = std::make_shared<Enquirers>();
    permitted->SetDataSource(database);
    permitted->LoadByIds(EnquirerId);
    user->ReplaceEnquirers(permitted);
    user->Apply();
    user->Load();
    CurrentUser = user;
}

// One folder run of the import, measured: its time, processor time and
// peak memory, its results and its log lines.
struct FolderRun
{
    qint64 nanoseconds = 0;
    qint64 processor = 0;
    qint64 peakKiB = 0;
    TransmissionResults results;
    QStringList lines;
};

FolderRun RunFolderImportMeasured()
{
    FolderRun run;
    LogLines log;
    log.SetDataSource(CurrentDatabase);
    log.BeginLogging(
        QStringLiteral("AUTOEXEC"), QStringLiteral("Import"), QStringLiteral("BENCHER"));
    ResetPeakMemory();
    const Phase phase;
    RunEnquiryFileImport(log, run.results);
    run.nanoseconds = phase.Nanoseconds();
    run.processor = phase.ProcessorTime();
    run.peakKiB = PeakMemoryKiB();
    log.EndLogging();
    for (const auto &line : log)
        run.lines << QString::number(line->EventCode()) + QLatin1Char(' ') + line->EventText();
    return run;
}

// Imports one file of the lines given through the folder run; returns the
// time taken and the peak memory.
Measured ImportThroughFolderRun(const QString &importFolder,
                                qint64 lines,
                                qint64 firstVrm,
                                qint64 storedCount)
{
    const QString file = importFolder + QStringLiteral("/VQ3BENCH.IMP");
    WriteImportFile(file, lines, firstVrm, storedCount);
    const qint64 before = Scalar("SELECT COUNT(*) FROM VQ3_Enquiries");

    const FolderRun run = RunFolderImportMeasured();
    const TransmissionResults &results = run.results;
    const qint64 elapsed = run.nanoseconds;
    const qint64 processor = run.processor;
    const qint64 peak = run.peakKiB;

    const qint64 after = Scalar("SELECT COUNT(*) FROM VQ3_Enquiries");
    if (results.HaveFatalErrors() || results.VQ3sImported() != lines || after - before != lines
        || QFile::exists(file)) {
        for (const QString &line : run.lines)
            std::fprintf(stderr, "  log %s\n", qPrintable(line));
        throw std::runtime_error("the import did not take every line: "
                                 + results.FatalVQ3ImportErrorMessage().toStdString() + " ("
                                 + std::to_string(results.VQ3sImported()) + " imported)");
    }
    const QString what = QStringLiteral("import %1 lines into %2 (RunEnquiryFileImport)")
                             .arg(Count(lines), Count(before));
    Figure(what, Timing(elapsed, processor, lines));
    Figure(
        QStringLiteral("  per line"),
        QString::number(static_cast<double>(elapsed) / 1000.0 / static_cast<double>(lines), 'f', 1)
            + QStringLiteral(" us"));
    Figure(QStringLiteral("  of which the settle wait (fixed)"), Duration(SettleWaitNanoseconds));
    Figure(QStringLiteral("  peak memory (VmHWM)"), Megabytes(peak));
    Figure(QStringLiteral("  load average"), LoadAverage());
    return {elapsed, peak};
}

// A file whose third line is far longer than any layout allows, imported
// through the folder run: refused at that line, which is never read whole.
void RefuseLongLineThroughFolderRun(const QString &importFolder, qint64 firstVrm)
{
    constexpr qint64 LineBytes = 64 * 1024 * 1024;
    const QString file = importFolder + QStringLiteral("/VQ3LONG.IMP");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + file.toStdString());
        out.write(ImportLine(0, firstVrm, 0) + ImportLine(1, firstVrm, 0));
        const QByteArray block(1024 * 1024, 'X');
        for (qint64 written = 0; written < LineBytes; written += block.size())
            out.write(block);
        out.write("\r\n" + ImportLine(2, firstVrm, 0));
    }
    const FolderRun run = RunFolderImportMeasured();
    const qint64 elapsed = run.nanoseconds;
    const qint64 peak = run.peakKiB;
    const QString refusal = run.results.FatalVQ3ImportErrorMessage();
    if (!refusal.contains(QStringLiteral("line 3 of VQ3LONG.IMP"))
        || !refusal.endsWith(QStringLiteral("File: ") + file) || !QFile::exists(file))
        throw std::runtime_error("the long line was not refused: " + refusal.toStdString());
    QFile::remove(file);
    Figure(QStringLiteral("refuse a file whose line 3 is 64 MiB (RunEnquiryFileImport)"),
           Duration(elapsed));
    Figure(QStringLiteral("  of which the settle wait (fixed)"), Duration(SettleWaitNanoseconds));
    Figure(QStringLiteral("  refused with"),
           refusal.left(refusal.indexOf(QStringLiteral(" Nothing"))));
    PeakGoal(QStringLiteral("  peak memory (VmHWM)"), peak, 60);
}

// Time per line of the larger file against the smaller one, less the
// settle wait each file costs.
void PerLineGoal(const QString &label,
                 const Measured &smaller,
                 qint64 smallerLines,
                 const Measured &larger,
                 qint64 largerLines,
                 double goal)
{
    const double perSmaller = static_cast<double>(smaller.nanoseconds - SettleWaitNanoseconds)
                              / static_cast<double>(smallerLines);
    const double perLarger = static_cast<double>(larger.nanoseconds - SettleWaitNanoseconds)
                             / static_cast<double>(largerLines);
    const double ratio = perLarger / perSmaller;
    Figure(label,
           QString::number(ratio, 'f', 2) + QStringLiteral("x (goal at most ")
               + QString::number(goal, 'f', 2) + QStringLiteral("x: ")
               + (ratio <= goal ? QStringLiteral("met") : QStringLiteral("MISSED"))
               + QLatin1Char(')'));
}

// The enquiries of a file saved through the enquiry list, as a screen saves
// what it holds; then the same rows inserted into a copy of the database as
// it was before.
void SaveThroughList(const QString &path, const QString &floorPath, qint64 count, qint64 firstVrm)
{
    CurrentDatabase->Disconnect();
    CopyDatabase(path, floorPath);
    const qint64 lastRow = LastRow();
    VQ3Enquiries list;
    list.SetDataSource(CurrentDatabase, false);
    const QDate today = Now().date();
    for (qint64 row = 0; row < count; ++row) {
        auto enquiry = std::make_shared<VQ3>();
        enquiry->SetVRM(Vrm(firstVrm + row));
        enquiry->SetDateOfEvent(QDateTime(today.addDays(-(1 + row % 20)), QTime(0, 0)));
        enquiry->SetDateOfEnquiry(today);
        enquiry->SetWhenEntered(Now());
        enquiry->SetEnquiryReference(QStringLiteral("LST%1").arg(row));
        enquiry->SetEnquirerId(EnquirerId);
        enquiry->SetEnquiryCode(QStringLiteral("01PK"));
        list.Add(enquiry);
    }
    ResetPeakMemory();
    // Just after the reset the peak is what the process holds already: the
    // list and its records, which the screen that saves them holds too.
    const qint64 held = PeakMemoryKiB();
    const Phase phase;
    list.Apply();
    const qint64 elapsed = phase.Nanoseconds();
    const qint64 processor = phase.ProcessorTime();
    const qint64 peak = PeakMemoryKiB();
    Figure(QStringLiteral("save %1 new enquiries (VQ3Enquiries::Apply)").arg(Count(count)),
           Timing(elapsed, processor, count));
    Figure(QStringLiteral("  peak memory (VmHWM)"), Megabytes(peak));
    Figure(QStringLiteral("    of which held before the save (the list itself)"), Megabytes(held));
    Figure(QStringLiteral("    of which the save's own"), Megabytes(peak - held));
    Figure(QStringLiteral("  load average"), LoadAverage());
    const qint64 floor =
        InsertRows(floorPath, QStringLiteral("VQ3_Enquiries"), RowsAfter(path, lastRow));
    Figure(QStringLiteral("floor: the same rows inserted by SQLite alone"), Duration(floor));
    Ratio(QStringLiteral("save / floor"), elapsed, floor, 0);
}

} // namespace

int main(int argc, char *argv[])
{
    return RunBenchmark(
        argc,
        argv,
        "bench_import",
        {{"stored", "Enquiries stored first.", 1000000},
         {"lines", "Lines of the imported file.", 100000},
         {"large", "Lines of the large imported file.", 1000000}},
        [](const OptionValues &options) {
            const qint64 stored = options.value(QStringLiteral("stored"));
            const qint64 lines = options.value(QStringLiteral("lines"));
            const qint64 large = options.value(QStringLiteral("large"));
            QTemporaryDir folder;
            const QString path = ShippedDatabase(folder);

            Heading(QStringLiteral("Enquiry import"));
            {
                const Phase phase;
                FillEnquiries(path,
                              {.firstKey = 1,
                               .count = stored,
                               .firstVrm = 0,
                               .enquirerId = EnquirerId,
                               .sent = true,
                               .lastEventDate = Now().date().addDays(-60)});
                Figure(
                    QStringLiteral("set-up: %1 stored enquiries (direct SQL)").arg(Count(stored)),
                    Duration(phase.Nanoseconds()));
            }

            // The shared connection of a server installation, as the import
            // of a standalone one differs only in keeping the file open.
            UseDatabase(path, true);
            const QString importFolder = folder.filePath(QStringLiteral("import"));
            QDir().mkpath(importFolder);
            StoreEnquirerAndUser(CurrentDatabase, importFolder);
            ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);

            RefuseLongLineThroughFolderRun(importFolder, stored);

            // A tenth of the file first: ten times the lines should take about
            // ten times as long (a little less, for the fixed costs of a file);
            // more would be a cost per line that grows with the data.
            const qint64 small = lines / 10;
            const Measured tenth = ImportThroughFolderRun(importFolder, small, stored, stored);
            // The full file three times, one after the other: its floor takes a
            // few seconds, and one import's ratio moves with the disk's flushes
            // and the processor's pace (a virtual machine shares its
            // processors). Each floor works on a copy of the database as its
            // file finds it, and inserts the very rows the import stored.
            const QString floorPath = folder.filePath(QStringLiteral("floor.db"));
            std::vector<Measured> fullFiles;
            std::vector<TimedRun> runs;
            for (int run = 0; run < RunsOfASize; ++run) {
                CurrentDatabase->Disconnect();
                CopyDatabase(path, floorPath);
                const qint64 lastRow = LastRow();
                fullFiles.push_back(ImportThroughFolderRun(
                    importFolder, lines, stored + small + run * lines, stored));
                const qint64 floor = InsertRows(
                    floorPath, QStringLiteral("VQ3_Enquiries"), RowsAfter(path, lastRow));
                Figure(QStringLiteral("floor: the same %1 rows inserted by SQLite alone")
                           .arg(Count(lines)),
                       Duration(floor) + QStringLiteral(", ") + Rate(lines, floor));
                const qint64 imported = fullFiles.back().nanoseconds - SettleWaitNanoseconds;
                Ratio(QStringLiteral("import (less the settle wait) / floor"), imported, floor, 0);
                runs.push_back({imported, floor});
            }
            MiddleRun(QStringLiteral("import (less the settle wait) / floor"), runs, 2.0);
            const Measured full = fullFiles.front();
            Growth(QStringLiteral("lines"),
                   tenth.nanoseconds - SettleWaitNanoseconds,
                   full.nanoseconds - SettleWaitNanoseconds);
            MemoryGrowth(QStringLiteral("lines"), tenth.peakKiB, full.peakKiB);
            PeakGoal(QStringLiteral("peak memory importing %1 lines").arg(Count(lines)),
                     std::max_element(fullFiles.begin(),
                                      fullFiles.end(),
                                      [](const Measured &one, const Measured &other) {
                                          return one.peakKiB < other.peakKiB;
                                      })
                         ->peakKiB,
                     150);

            // Read as a stream, a larger file costs the same for each line and
            // no more memory: against the middle of the three imports of the
            // smaller file, the larger file goes into the most rows of all.
            std::sort(
                fullFiles.begin(), fullFiles.end(), [](const Measured &one, const Measured &other) {
                    return one.nanoseconds < other.nanoseconds;
                });
            const qint64 before = stored + small + RunsOfASize * lines;
            const Measured larger = ImportThroughFolderRun(importFolder, large, before, stored);
            PeakGoal(QStringLiteral("peak memory importing %1 lines").arg(Count(large)),
                     larger.peakKiB,
                     150);
            PerLineGoal(QStringLiteral("time per line, %1 lines / %2 lines (the middle of three)")
                            .arg(Count(large), Count(lines)),
                        fullFiles[RunsOfASize / 2],
                        lines,
                        larger,
                        large,
                        1.10);

            SaveThroughList(path, floorPath, lines, before + large);
        });
}

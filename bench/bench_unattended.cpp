// An unattended run's memory at scale: the enquiries of a file waiting in the
// enquirer's import folder imported, sent to the server double (in a process
// of its own, so that the memory measured is the client's alone), every
// keeper response collected and exported to the enquirer's export folder,
// then the table maintenance with its compaction, as `quarn /immediate`
// does it with the steps the program installs. The run's peak memory is
// measured whole and by step (import, sending and collecting, response
// export, statements, maintenance and compaction) at a tenth of the size,
// the size and a backlog of weeks; the goal is memory bounded by a batch,
// not by the number of enquiries waiting.
//
//     bench_unattended [--enquiries N] [--backlog M]

#include "BenchSupport.h"
#include "ServerProcess.h"
#include "TransmissionFixture.h"
#include "batch/DatabaseRoutines.h"
#include "batch/DebitStatementExport.h"
#include "batch/EnquiryImportRun.h"
#include "batch/VQ7Export.h"
#include "link/ImportExportSteps.h"
#include "link/TransmissionRun.h"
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
constexpr qint64 PeakGoalMiB = 150;
// How far the backlog's peak may lie above the peak of the usual size.
constexpr qint64 BacklogGrowthGoalMiB = 10;

// The enquirer with its import and export folders, permitted to the run's
// user.
void StoreEnquirer(const QString &importFolder, const QString &exportFolder)
{
    StoreImportingEnquirer(CurrentDatabase, EnquirerId, importFolder, exportFolder);
    auto permitted = std::make_shared<Enquirers>();
    permitted->SetDataSource(CurrentDatabase);
    permitted->Load();
    CurrentUser->SetDataSource(CurrentDatabase);
    CurrentUser->ReplaceEnquirers(permitted);
}

// A comma-separated file of enquiries, each about a mark of its own.
void WriteImportFile(const QString &path, qint64 lines, qint64 firstVrm)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    const QString event =
        TransmissionFixture::Now.date().addDays(-3).toString(QStringLiteral("yyyyMMdd"));
    QByteArray block;
    for (qint64 line = 0; line < lines; ++line) {
        block += (Vrm(firstVrm + line) + QLatin1Char(',') + event
                  + QStringLiteral(",UNA%1\r\n").arg(firstVrm + line))
                     .toLatin1();
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
}

// The lines of every file in the folder, the files removed.
qint64 ExportedLines(const QString &folder)
{
    qint64 lines = 0;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + name.toStdString());
        while (!file.atEnd()) {
            (void)file.readLine();
            ++lines;
        }
        file.close();
        file.remove();
    }
    return lines;
}

// The peak of each step, read when the step ends and started afresh for the
// next; the pages a step freed stay, as they would in the run.
class StepPeaks
{
public:
    void Install()
    {
        ImportExportSteps steps;
        steps.RunEnquiryFileImport = [this](LogLines &log, TransmissionResults &results) {
            RunEnquiryFileImport(log, results);
            m_import = Take();
        };
        steps.ExportVQ7s = [this](LogLines &log, TransmissionResults &results) {
            m_sending = Take();
            ExportVQ7s(log, results);
            m_export = Take();
        };
        steps.ExportDebs = [](LogLines &log, TransmissionResults &results) {
            ExportDebs(log, results);
        };
        ImportExportSteps::Install(std::move(steps));
    }
    void Start()
    {
        m_import = m_sending = m_export = 0;
        ResetPeakMemory();
    }
    qint64 Import() const { return m_import; }
    qint64 Sending() const { return m_sending; }
    qint64 Export() const { return m_export; }
    // The rest of the run: the statements and the run's end.
    static qint64 Rest() { return PeakMemoryKiB(); }

private:
    static qint64 Take()
    {
        const qint64 peak = PeakMemoryKiB();
        ResetPeakMemory(FreedPages::Keep);
        return peak;
    }

    qint64 m_import = 0;
    qint64 m_sending = 0;
    qint64 m_export = 0;
};

struct Measured
{
    qint64 enquiries = 0;
    qint64 nanoseconds = 0;
    qint64 peakKiB = 0;
    // The peak of each step, in the order StepNames gives them.
    std::vector<qint64> stepPeaksKiB;
};

const std::vector<QString> StepNames = {QStringLiteral("importing"),
                                        QStringLiteral("sending and collecting"),
                                        QStringLiteral("exporting the responses"),
                                        QStringLiteral("the rest (statements)"),
                                        QStringLiteral("maintenance and compaction"),
                                        QStringLiteral("the run")};

// Each step's peak at every size, side by side, so that what grows with the
// enquiries waiting shows at a glance.
void StepPeaksBySize(const std::vector<Measured> &runs)
{
    Heading(QStringLiteral("Peak memory by step and enquiries waiting"));
    QString sizes;
    for (const Measured &run : runs)
        sizes += (sizes.isEmpty() ? QString() : QStringLiteral(" / ")) + Count(run.enquiries);
    Figure(QStringLiteral("enquiries waiting"), sizes);
    for (std::size_t step = 0; step < StepNames.size(); ++step) {
        QString peaks;
        for (const Measured &run : runs)
            peaks += (peaks.isEmpty() ? QString() : QStringLiteral(" / "))
                     + Megabytes(run.stepPeaksKiB[step]);
        Figure(QStringLiteral("  ") + StepNames[step], peaks);
    }
}

// A backlog of weeks (or a large file dropped at once) stays within the goal
// and within a few MiB of the usual size's peak.
void BacklogGoal(const Measured &usual, const Measured &backlog)
{
    const qint64 aboveKiB = backlog.peakKiB - usual.peakKiB;
    const bool met =
        backlog.peakKiB < PeakGoalMiB * 1024 && aboveKiB <= BacklogGrowthGoalMiB * 1024;
    Figure(QStringLiteral("peak memory at %1 over %2 waiting")
               .arg(Count(backlog.enquiries), Count(usual.enquiries)),
           (aboveKiB < 0 ? QStringLiteral("-") : QStringLiteral("+")) + Megabytes(qAbs(aboveKiB))
               + QStringLiteral(" (goal under %1 MiB and at most %2 MiB above: %3)")
                     .arg(PeakGoalMiB)
                     .arg(BacklogGrowthGoalMiB)
                     .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED")));
}

Measured UnattendedRun(StepPeaks &peaks,
                       const QString &importFolder,
                       const QString &exportFolder,
                       qint64 enquiries,
                       qint64 firstVrm)
{
    WriteImportFile(importFolder + QStringLiteral("/VQ3BENCH.IMP"), enquiries, firstVrm);
    auto log = std::make_shared<LogLines>();
    log->SetDataSource(CurrentDatabase);
    log->BeginLogging(QStringLiteral("AUTOEXEC"),
                      QStringLiteral("Immediate execution"),
                      TransmissionFixture::UserName);
    TransmissionResults results;
    peaks.Start();
    const Phase phase;
    DoImportTransmissionAndExport(*log, results);
    const qint64 elapsed = phase.Nanoseconds();
    const qint64 processor = phase.ProcessorTime();
    const qint64 rest = StepPeaks::Rest();
    // The maintenance that follows a successful run, into the same run.
    ResetPeakMemory(FreedPages::Keep);
    const Phase maintaining;
    const bool maintained = RunTableMaintenance(MaintenanceRetention(), log, false);
    const qint64 maintenanceElapsed = maintaining.Nanoseconds();
    const qint64 maintenance = PeakMemoryKiB();
    if (!maintained)
        throw std::runtime_error("the table maintenance failed");
    log->EndLogging();
    const qint64 exported = ExportedLines(exportFolder);
    if (results.HaveFatalErrors() || results.VQ3sImported() != enquiries
        || results.VQ3sSent() != enquiries || results.VQ7sReceived() != enquiries
        || results.VQ7sExported() != enquiries || exported != enquiries)
        throw std::runtime_error(
            QStringLiteral("the run did not finish: %1 imported, %2 sent, %3 received, %4 "
                           "exported (%5 lines); %6 %7 %8")
                .arg(results.VQ3sImported())
                .arg(results.VQ3sSent())
                .arg(results.VQ7sReceived())
                .arg(results.VQ7sExported())
                .arg(exported)
                .arg(results.FatalVQ3ImportErrorMessage(),
                     results.FatalVQ3ErrorMessage(),
                     results.FatalVQ7ErrorMessage())
                .toStdString());
    const qint64 peak =
        std::max({peaks.Import(), peaks.Sending(), peaks.Export(), rest, maintenance});
    Figure(QStringLiteral("unattended run of %1 waiting enquiries").arg(Count(enquiries)),
           Timing(elapsed, processor, enquiries));
    Figure(QStringLiteral("  peak memory importing"), Megabytes(peaks.Import()));
    Figure(QStringLiteral("  peak memory sending and collecting"), Megabytes(peaks.Sending()));
    Figure(QStringLiteral("  peak memory exporting the responses"), Megabytes(peaks.Export()));
    Figure(QStringLiteral("  peak memory of the rest (statements)"), Megabytes(rest));
    Figure(QStringLiteral("  table maintenance and compaction"), Duration(maintenanceElapsed));
    Figure(QStringLiteral("  peak memory of the maintenance and compaction"),
           Megabytes(maintenance));
    PeakGoal(QStringLiteral("  peak memory of the run (VmHWM)"), peak, PeakGoalMiB);
    Figure(QStringLiteral("  load average"), LoadAverage());
    return {enquiries,
            elapsed,
            peak,
            {peaks.Import(), peaks.Sending(), peaks.Export(), rest, maintenance, peak}};
}

} // namespace

int main(int argc, char *argv[])
{
    return RunBenchmark(
        argc,
        argv,
        "bench_unattended",
        {{"enquiries", "Enquiries waiting in the import file.", 100000},
         {"backlog", "Enquiries waiting in a last run, a backlog of weeks (0: none).", 300000}},
        [](const OptionValues &options) {
            const qint64 enquiries = options.value(QStringLiteral("enquiries"));
            const qint64 backlog = options.value(QStringLiteral("backlog"));
            TransmissionFixture fixture(RunningMode::Automatic);
            ServerProcess server;
            LinkSettings settings;
            settings.host = server.Url();
            fixture.Link().Configure(settings);
            CurrentDatabase = fixture.File().Connect(true);
            QTemporaryDir folder;
            const QString importFolder = folder.filePath(QStringLiteral("import"));
            const QString exportFolder = folder.filePath(QStringLiteral("export"));
            QDir().mkpath(importFolder);
            QDir().mkpath(exportFolder);
            StoreEnquirer(importFolder, exportFolder);
            StepPeaks peaks;
            peaks.Install();

            Heading(QStringLiteral("Unattended run (import, send and receive, export)"));
            // A tenth first: memory bounded by a batch stays about level
            // from one to the other, and on to the backlog.
            const qint64 small = qMax<qint64>(1, enquiries / 10);
            std::vector<Measured> runs;
            runs.push_back(UnattendedRun(peaks, importFolder, exportFolder, small, 0));
            runs.push_back(UnattendedRun(peaks, importFolder, exportFolder, enquiries, small));
            Growth(QStringLiteral("enquiries"), runs[0].nanoseconds, runs[1].nanoseconds);
            MemoryGrowth(QStringLiteral("enquiries"), runs[0].peakKiB, runs[1].peakKiB);
            if (backlog > 0) {
                runs.push_back(
                    UnattendedRun(peaks, importFolder, exportFolder, backlog, small + enquiries));
                BacklogGoal(runs[1], runs[2]);
            }
            StepPeaksBySize(runs);
        });
}

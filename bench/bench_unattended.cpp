// An unattended run's memory at scale: the enquiries of a file waiting in the
// enquirer's import folder imported, sent to the server double (in a process
// of its own, so that the memory measured is the client's alone), every
// keeper response collected and exported to the enquirer's export folder,
// then the table maintenance with its compaction, as `quarn /immediate`
// does it with the steps the program installs. The run's peak memory is
// measured whole and by step (import, sending and collecting, response
// export, statements, maintenance and compaction) at a tenth of the size,
// the size and a backlog of weeks; the goal is memory bounded by a batch,
// not by the number of enquiries waiting. Then the same sizes once more,
// each waiting for the program itself, started as the cron line starts it,
// its peak the kernel's maximum resident size of that process: what the
// computer sees, from the start to the end.
//
//     bench_unattended [--enquiries N] [--backlog M] [--as-cron 0|1]

#include "BenchSupport.h"
#include "ProgramFolderFixture.h"
#include "ScheduledInstallation.h"
#include "ServerLinkFixture.h"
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
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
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

// A comma-separated file of enquiries, each about a mark of its own, of an
// event three days before the day given.
void WriteImportFile(const QString &path, qint64 lines, qint64 firstVrm, QDate today)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    const QString event = today.addDays(-3).toString(QStringLiteral("yyyyMMdd"));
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
                                        QStringLiteral("maintenance and compaction")};

// Each step's peak at every size, side by side, so that what grows with the
// enquiries waiting shows at a glance.
void StepPeaksBySize(const std::vector<Measured> &runs)
{
    const auto bySize = [&runs](const std::function<QString(const Measured &)> &figure) {
        QString line;
        for (const Measured &run : runs)
            line += (line.isEmpty() ? QString() : QStringLiteral(" / ")) + figure(run);
        return line;
    };
    Heading(QStringLiteral("Peak memory by step and enquiries waiting"));
    Figure(QStringLiteral("enquiries waiting"),
           bySize([](const Measured &run) { return Count(run.enquiries); }));
    for (std::size_t step = 0; step < StepNames.size(); ++step)
        Figure(QStringLiteral("  ") + StepNames[step],
               bySize([step](const Measured &run) { return Megabytes(run.stepPeaksKiB[step]); }));
    Figure(QStringLiteral("  the run"),
           bySize([](const Measured &run) { return Megabytes(run.peakKiB); }));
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
    WriteImportFile(importFolder + QStringLiteral("/VQ3BENCH.IMP"),
                    enquiries,
                    firstVrm,
                    TransmissionFixture::Now.date());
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
            {peaks.Import(), peaks.Sending(), peaks.Export(), rest, maintenance}};
}

// The program started as the README's cron line starts it: cron's own few
// variables, off screen, the program folder named, no input; what it
// writes goes to the output file. It is started through bench_child_usage,
// so that its peak is its own and not that of this process.
struct CronStart
{
    int status = -1;
    qint64 nanoseconds = 0;
    qint64 processor = 0;
    qint64 peakKiB = 0; // the kernel's maximum resident size of the process
};

CronStart StartAsCron(const QString &programFolder, const QString &outputFile)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray user = qgetenv("LOGNAME").isEmpty() ? qgetenv("USER") : qgetenv("LOGNAME");
    std::vector<QByteArray> variables = {"HOME=" + home,
                                         "LOGNAME=" + user,
                                         "PATH=/usr/bin:/bin",
                                         "SHELL=/bin/sh",
                                         "QT_QPA_PLATFORM=offscreen",
                                         "QUARN_PROGRAM_FOLDER=" + programFolder.toLocal8Bit()};
    std::vector<char *> environment;
    for (QByteArray &variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    const QString reportFile = outputFile + QStringLiteral(".usage");
    std::vector<QByteArray> words = {
        QUARN_CHILD_USAGE, reportFile.toLocal8Bit(), QUARN_EXECUTABLE, "/immediate"};
    std::vector<char *> arguments;
    for (QByteArray &word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    const QByteArray output = outputFile.toLocal8Bit();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(
        &actions, 1, output.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const Phase phase;
    pid_t launcher = 0;
    const int spawned = posix_spawn(
        &launcher, arguments[0], &actions, nullptr, arguments.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot start ") + arguments[0]);
    int state = 0;
    if (waitpid(launcher, &state, 0) != launcher || !WIFEXITED(state) || WEXITSTATUS(state) != 0)
        throw std::runtime_error("the program's usage was not reported");
    CronStart start;
    start.nanoseconds = phase.Nanoseconds();
    QFile report(reportFile);
    if (!report.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + reportFile.toStdString());
    const QList<QByteArray> figures = report.readAll().trimmed().split(' ');
    if (figures.size() != 4)
        throw std::runtime_error("cannot read " + reportFile.toStdString());
    start.status = figures[0].toInt();
    start.processor = (figures[1].toLongLong() + figures[2].toLongLong()) * 1000;
    start.peakKiB = figures[3].toLongLong();
    return start;
}

// The sizes again, each waiting for the program itself in an installation
// of its own, one after the other in its database.
std::vector<Measured> RunsAsCron(const QString &serverUrl, const std::vector<qint64> &sizes)
{
    Heading(QStringLiteral("Unattended run as cron starts it (quarn /immediate)"));
    ProgramFolderFixture folder;
    ScheduledAccounts accounts;
    accounts.serverUser = ServerLinkFixture::UserName;
    accounts.serverPassword = ServerLinkFixture::Password;
    PrepareScheduledInstallation(folder, serverUrl, accounts);
    const QString output = folder.FilePath(QStringLiteral("immediate.out"));
    std::vector<Measured> runs;
    qint64 firstVrm = 0;
    for (const qint64 enquiries : sizes) {
        WriteImportFile(folder.FilePath(QStringLiteral("Acme/Import/VQ3BENCH.IMP")),
                        enquiries,
                        firstVrm,
                        QDate::currentDate());
        firstVrm += enquiries;
        const CronStart start = StartAsCron(folder.Path(), output);
        const qint64 exported = ExportedLines(folder.FilePath(QStringLiteral("Acme/Export")));
        if (start.status != 0 || exported != enquiries) {
            QFile written(output);
            (void)written.open(QIODevice::ReadOnly);
            throw std::runtime_error(
                QStringLiteral("the program ended with %1 and exported %2 lines of %3:\n%4")
                    .arg(start.status)
                    .arg(exported)
                    .arg(enquiries)
                    .arg(QString::fromLocal8Bit(written.readAll().right(4000)))
                    .toStdString());
        }
        Figure(QStringLiteral("quarn /immediate, %1 waiting enquiries").arg(Count(enquiries)),
               Timing(start.nanoseconds, start.processor, enquiries));
        PeakGoal(QStringLiteral("  peak memory of the process (maximum resident size)"),
                 start.peakKiB,
                 PeakGoalMiB);
        Figure(QStringLiteral("  load average"), LoadAverage());
        runs.push_back({enquiries, start.nanoseconds, start.peakKiB, {}});
    }
    return runs;
}

} // namespace

int main(int argc, char *argv[])
{
    return RunBenchmark(
        argc,
        argv,
        "bench_unattended",
        {{"enquiries", "Enquiries waiting in the import file.", 100000},
         {"backlog", "Enquiries waiting in a last run, a backlog of weeks (0: none).", 300000},
         {"as-cron", "Also start the program for each size as cron starts it (0: not).", 1}},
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

            if (options.value(QStringLiteral("as-cron")) == 0)
                return;
            std::vector<qint64> sizes;
            for (const Measured &run : runs)
                sizes.push_back(run.enquiries);
            const std::vector<Measured> started = RunsAsCron(server.Url(), sizes);
            if (started.size() > 2)
                BacklogGoal(started[1], started[2]);
        });
}

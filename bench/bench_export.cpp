// The keeper-response export at scale: the responses waiting for export
// written to an enquirer's export file by the transmission run's export
// step, in a database that holds a million responses exported before.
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
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

using namespace Quarn;
using namespace Quarn::Bench;

namespace {

const QString EnquirerId = QStringLiteral("BE123");

// One export step of a transmission run; prints its figures and returns its
// time.
qint64 Export(const QString &path, const QString &folder, qint64 count, qint64 firstKey)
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
    return elapsed;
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
            // with the data.
            const qint64 small = qMax<qint64>(1, responses / 10);
            const qint64 smallTime = Export(path, exportFolder, small, stored + 1);
            const qint64 fullTime = Export(path, exportFolder, responses, stored + small + 1);
            Growth(QStringLiteral("responses"), smallTime, fullTime);
        });
}

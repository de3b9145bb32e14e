// A transmission run at scale: the waiting enquiries sent to the server
// double on loopback and every keeper response collected, in a database
// that may already hold many answered enquiries. The double runs on the
// client's thread; the time it spends on requests is counted apart, so that
// the client's own share of the run shows.
//
//     bench_transmission [--enquiries N] [--stored S] [--shared]

#include "BenchSupport.h"
#include "QuarnServerDouble.h"
#include "TransmissionFixture.h"
#include "link/TransmissionRun.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <stdexcept>

using namespace Quarn;
using namespace Quarn::Bench;

namespace {

// One run of the enquiries waiting; prints its figures and returns its time.
qint64 Run(TransmissionFixture &fixture, qint64 enquiries, qint64 firstKey, qint64 firstVrm)
{
    const qint64 stored = Scalar("SELECT COUNT(*) FROM VQ3_Enquiries");
    CurrentDatabase->Disconnect();
    FillEnquiries(fixture.File().Path(),
                  {.firstKey = firstKey,
                   .count = enquiries,
                   .firstVrm = firstVrm,
                   .enquirerId = QStringLiteral("BE123"),
                   .isTest = ApplicationSettings::Instance().RunInTestMode(),
                   .sent = false,
                   .lastEventDate = TransmissionFixture::Now.date().addDays(-3)});

    LogLines log;
    log.SetDataSource(CurrentDatabase);
    log.BeginLogging(
        QStringLiteral("COMRUN"), QStringLiteral("Send & Receive"), TransmissionFixture::UserName);
    TransmissionResults results;
    fixture.Server().ClearRequests();
    fixture.Server().ResetHandlingTime();

    ResetPeakMemory();
    const Phase phase;
    // The first request of the collection ends the sending. The double's
    // record of every request and reply is let go as the run goes: it is not
    // the client's memory, and it grows with the run.
    qint64 sendTime = -1;
    qint64 exchanges = 0;
    QObject context;
    QObject::connect(
        &fixture.Server(), &QuarnServerDouble::RequestReceived, &context, [&](int index) {
            ++exchanges;
            if (sendTime < 0
                && fixture.Server().Requests().at(index).messageType
                       == QLatin1String("VQ7AvailableRequest"))
                sendTime = phase.Nanoseconds();
            fixture.Server().ClearRequests();
        });
    DoTransmissionAndExport(log, results);
    const qint64 elapsed = phase.Nanoseconds();
    const qint64 processor = phase.ProcessorTime();
    const qint64 peak = PeakMemoryKiB();
    const qint64 server = fixture.Server().HandlingNanoseconds();
    log.EndLogging();

    if (results.HaveFatalErrors() || results.VQ3sSent() != enquiries
        || results.VQ7sReceived() != enquiries)
        throw std::runtime_error(
            QStringLiteral("the run did not finish: %1 sent, %2 received; %3 %4")
                .arg(results.VQ3sSent())
                .arg(results.VQ7sReceived())
                .arg(results.FatalVQ3ErrorMessage(), results.FatalVQ7ErrorMessage())
                .toStdString());
    const qint64 collect = sendTime < 0 ? 0 : elapsed - sendTime;
    Figure(QStringLiteral("run of %1 enquiries and responses, %2 stored")
               .arg(Count(enquiries), Count(stored)),
           Timing(elapsed, processor, enquiries));
    Figure(QStringLiteral("  sending"), Duration(elapsed - collect));
    Figure(QStringLiteral("  collecting"), Duration(collect));
    Figure(QStringLiteral("  exchanges with the server"), Count(exchanges));
    Figure(QStringLiteral("  peak memory (VmHWM, server double included)"), Megabytes(peak));
    // The processor time of the process less the double's is the client's
    // own; what is left of the clock is waiting (loopback, the event loop).
    const qint64 client = qMax<qint64>(0, processor - server);
    Figure(QStringLiteral("  the server double's time"), Duration(server));
    Figure(QStringLiteral("  the client's own processor time"), Duration(client));
    Figure(QStringLiteral("  waiting (neither)"),
           Duration(qMax<qint64>(0, elapsed - client - server)));
    Share(QStringLiteral("  the client's share of the run"), client, elapsed, 50);
    Figure(QStringLiteral("  load average"), LoadAverage());
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    return RunBenchmark(
        argc,
        argv,
        "bench_transmission",
        {{"enquiries", "Enquiries of the run.", 10000},
         {"stored", "Answered enquiries stored first.", 0},
         {"shared",
          "A shared connection (server and client installations) in place of a "
          "standalone one."}},
        [](const OptionValues &options) {
            const qint64 enquiries = options.value(QStringLiteral("enquiries"));
            const qint64 stored = options.value(QStringLiteral("stored"));
            const bool shared = options.value(QStringLiteral("shared")) != 0;
            TransmissionFixture fixture(RunningMode::Automatic);
            fixture.Server().State().SetAutoRespond(true);
            CurrentDatabase = fixture.File().Connect(!shared);
            fixture.AddEnquirer(QStringLiteral("BE123"), QStringLiteral("Bench Parking"));

            Heading(QStringLiteral("Transmission run (%1 connection)")
                        .arg(shared ? QStringLiteral("shared") : QStringLiteral("standalone")));
            if (stored > 0) {
                CurrentDatabase->Disconnect();
                const Phase phase;
                FillEnquiries(fixture.File().Path(),
                              {.firstKey = 1,
                               .count = stored,
                               .firstVrm = 0,
                               .enquirerId = QStringLiteral("BE123"),
                               .isTest = ApplicationSettings::Instance().RunInTestMode(),
                               .sent = true,
                               .lastEventDate = TransmissionFixture::Now.date().addDays(-30)});
                Figure(
                    QStringLiteral("set-up: %1 answered enquiries (direct SQL)").arg(Count(stored)),
                    Duration(phase.Nanoseconds()));
            }
            // A tenth first: ten times the enquiries should take about ten
            // times as long; more would be a cost per enquiry that grows with
            // the data.
            const qint64 small = qMax<qint64>(1, enquiries / 10);
            const qint64 smallTime = Run(fixture, small, stored + 1, stored);
            const qint64 fullTime = Run(fixture, enquiries, stored + small + 1, stored + small);
            Growth(QStringLiteral("enquiries"), smallTime, fullTime);
        });
}

// A transmission run at scale: the waiting enquiries sent to the server
// double on loopback and every keeper response collected, in a database
// that may already hold many answered enquiries. The double runs in a
// process of its own (bench_transmission_server), so that this process's
// processor time is the client's alone; --in-process runs it on the client's
// thread instead and counts the time of its request handler apart (its HTTP
// server's work then counts as the client's).
//
//     bench_transmission [--enquiries N] [--stored S] [--shared] [--in-process]

#include "BenchSupport.h"
#include "QuarnServerDouble.h"
#include "TransmissionFixture.h"
#include "link/TransmissionRun.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QCoreApplication>
#include <QProcess>

#include <memory>
#include <stdexcept>

using namespace Quarn;
using namespace Quarn::Bench;

namespace {

// The double's process: started listening, told when a run begins, asked for
// its figures when it ends.
class ServerProcess
{
public:
    ServerProcess()
    {
        m_process.setProgram(QCoreApplication::applicationDirPath()
                             + QStringLiteral("/bench_transmission_server"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted())
            throw std::runtime_error("the server double's process did not start");
        const QByteArray url = ReadLine();
        if (!url.startsWith("url "))
            throw std::runtime_error("the server double's process did not listen");
        m_url = QString::fromUtf8(url.mid(4));
    }
    ~ServerProcess()
    {
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished())
            m_process.kill();
    }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    QString Url() const { return m_url; }

    void Reset()
    {
        if (Command("reset") != "ok")
            throw std::runtime_error("the server double's process did not reset");
    }
    struct Report
    {
        qint64 exchanges = 0;
        qint64 firstCollect = -1; // monotonic clock
        qint64 processor = 0;
        qint64 peakKiB = 0;
    };
    Report Figures()
    {
        const QList<QByteArray> words = Command("report").split(' ');
        if (words.size() != 8)
            throw std::runtime_error("the server double's process did not report");
        return {words.at(1).toLongLong(),
                words.at(3).toLongLong(),
                words.at(5).toLongLong(),
                words.at(7).toLongLong()};
    }

private:
    QByteArray Command(const char *command)
    {
        m_process.write(QByteArray(command) + '\n');
        m_process.waitForBytesWritten();
        return ReadLine();
    }
    QByteArray ReadLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000))
                throw std::runtime_error("the server double's process did not answer");
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    QString m_url;
};

// One run of the enquiries waiting; prints its figures and returns its time.
qint64 Run(TransmissionFixture &fixture,
           ServerProcess *server,
           qint64 enquiries,
           qint64 firstKey,
           qint64 firstVrm)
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
    if (server)
        server->Reset();

    ResetPeakMemory();
    const Phase phase;
    const qint64 start = MonotonicNanoseconds();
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
    // The double's time: its whole process's, or its handler's on this thread.
    qint64 serverTime = fixture.Server().HandlingNanoseconds();
    qint64 serverPeak = 0;
    if (server) {
        const ServerProcess::Report report = server->Figures();
        exchanges = report.exchanges;
        sendTime = report.firstCollect < 0 ? -1 : report.firstCollect - start;
        serverTime = report.processor;
        serverPeak = report.peakKiB;
    }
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
    if (server) {
        Figure(QStringLiteral("  peak memory of the client (VmHWM)"), Megabytes(peak));
        Figure(QStringLiteral("  peak memory of the server double's process"),
               Megabytes(serverPeak));
    } else {
        Figure(QStringLiteral("  peak memory (VmHWM, server double included)"), Megabytes(peak));
    }
    // In its own process, the double's time is that process's processor
    // time and this process's is the client's; on this thread, the client's
    // is this process's less the double's handler. What is left of the clock
    // is waiting (loopback, the event loop).
    const qint64 client = server ? processor : qMax<qint64>(0, processor - serverTime);
    Figure(server ? QStringLiteral("  the server double's process time")
                  : QStringLiteral("  the server double's time"),
           Duration(serverTime));
    Figure(QStringLiteral("  the client's own processor time"), Duration(client));
    Figure(QStringLiteral("  waiting (neither)"),
           Duration(qMax<qint64>(0, elapsed - client - serverTime)));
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
          "standalone one."},
         {"in-process",
          "The server double on the client's thread (its handler's time counted "
          "apart) in place of its own process."}},
        [](const OptionValues &options) {
            const qint64 enquiries = options.value(QStringLiteral("enquiries"));
            const qint64 stored = options.value(QStringLiteral("stored"));
            const bool shared = options.value(QStringLiteral("shared")) != 0;
            const bool inProcess = options.value(QStringLiteral("in-process")) != 0;
            TransmissionFixture fixture(RunningMode::Automatic);
            fixture.Server().State().SetAutoRespond(true);
            std::unique_ptr<ServerProcess> server;
            if (!inProcess) {
                server = std::make_unique<ServerProcess>();
                LinkSettings settings;
                settings.host = server->Url();
                fixture.Link().Configure(settings);
            }
            CurrentDatabase = fixture.File().Connect(!shared);
            fixture.AddEnquirer(QStringLiteral("BE123"), QStringLiteral("Bench Parking"));

            Heading(QStringLiteral("Transmission run (%1 connection, server double %2)")
                        .arg(shared ? QStringLiteral("shared") : QStringLiteral("standalone"),
                             inProcess ? QStringLiteral("on the client's thread")
                                       : QStringLiteral("in its own process")));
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
            const qint64 smallTime = Run(fixture, server.get(), small, stored + 1, stored);
            const qint64 fullTime =
                Run(fixture, server.get(), enquiries, stored + small + 1, stored + small);
            Growth(QStringLiteral("enquiries"), smallTime, fullTime);
        });
}

// A transmission run at scale: the waiting enquiries sent to the server
// double on loopback and every keeper response collected, in a database
// that may already hold many answered enquiries. The double runs in a
// process of its own (bench_transmission_server), so that this process's
// processor time is the client's alone; --in-process runs it on the client's
// thread instead and counts the time of its request handler apart (its HTTP
// server's work then counts as the client's).
//
// The client is judged against the floor of its own work, measured in the
// same run: the very SQLite statements the run executes, replayed through
// prepared statements with the same commits on a copy of the database as
// the run finds it, and the very request bodies posted to the same double
// (its state put back as the run found it) by a plain Qt loop that reads
// each reply and drops it; what the client takes beyond the two is the
// program's own code. The statements are recorded in a run of their own
// first, on another copy and against the same state of the double: the
// recording would slow the run it records. The share of the run's wall
// time is shown as well; it depends on how quickly the disk flushes.
// Each size runs three times, each run on enquiries of its own against its
// own floor, and the goal is held against the middle run: the disk's
// flushes move one run's ratio too far for one run to tell.
//
//     bench_transmission [--enquiries N] [--stored S] [--shared] [--in-process]

#include "BenchSupport.h"
#include "QuarnServerDouble.h"
#include "ServerProcess.h"
#include "TransmissionFixture.h"
#include "link/TransmissionRun.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QScopeGuard>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace Quarn;
using namespace Quarn::Bench;

namespace {

// The double, in its own process or on this thread: its state kept when a
// run begins, and the bodies of the run's requests taken afterwards with
// that state put back, so that the same bodies posted again are answered as
// they were.
class Double
{
public:
    Double(TransmissionFixture &fixture, ServerProcess *process)
        : m_fixture(fixture)
        , m_process(process)
    {
        QObject::connect(&m_fixture.Server(),
                         &QuarnServerDouble::RequestReceived,
                         &m_context,
                         [this](int index) {
                             m_bodies.append(m_fixture.Server().Requests().at(index).rawBody);
                         });
    }
    QUrl Url() const { return m_process ? QUrl(m_process->Url()) : m_fixture.Server().Url(); }
    void Keep()
    {
        m_fixture.Server().ClearRequests();
        m_fixture.Server().ResetHandlingTime();
        if (m_process)
            m_process->Reset();
        m_kept = m_fixture.Server().State();
        m_bodies.clear();
    }
    QList<QByteArray> TakeBodies(const QString &path)
    {
        if (m_process)
            return m_process->Bodies(path);
        m_fixture.Server().State() = m_kept;
        return std::exchange(m_bodies, {});
    }

private:
    TransmissionFixture &m_fixture;
    ServerProcess *m_process;
    QObject m_context;
    QuarnServerState m_kept;
    QList<QByteArray> m_bodies;
};

// The bodies posted one after the other by a plain Qt loop, each reply read
// and dropped; returns the processor time taken.
qint64 PostBodies(const QUrl &url, const QList<QByteArray> &bodies)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const Phase phase;
    for (const QByteArray &body : bodies) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        const std::unique_ptr<QNetworkReply> reply(manager.post(request, body));
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (reply->error() != QNetworkReply::NoError || reply->readAll().isEmpty())
            throw std::runtime_error("the floor's post failed: "
                                     + reply->errorString().toStdString());
    }
    return phase.ProcessorTime();
}

// A run as the program does it, its log begun and ended around it; a run
// that does not send and collect every enquiry raises.
void TransmissionRun(qint64 enquiries)
{
    LogLines log;
    log.SetDataSource(CurrentDatabase);
    log.BeginLogging(
        QStringLiteral("COMRUN"), QStringLiteral("Send & Receive"), TransmissionFixture::UserName);
    TransmissionResults results;
    DoTransmissionAndExport(log, results);
    log.EndLogging();
    if (results.HaveFatalErrors() || results.VQ3sSent() != enquiries
        || results.VQ7sReceived() != enquiries)
        throw std::runtime_error(
            QStringLiteral("the run did not finish: %1 sent, %2 received; %3 %4")
                .arg(results.VQ3sSent())
                .arg(results.VQ7sReceived())
                .arg(results.FatalVQ3ErrorMessage(), results.FatalVQ7ErrorMessage())
                .toStdString());
}

// The floor's part: the statements the run executes, recorded in a run of
// the same enquiries on a copy of the database against the same state of
// the double, with a copy of the database as that run found it to replay
// them on, and the bodies it posted.
struct RecordedRun
{
    std::vector<RecordedStatement> statements;
    QList<QByteArray> bodies;
};
RecordedRun RecordRun(
    const QString &path, const QString &floorPath, bool shared, Double &server, qint64 enquiries)
{
    const QString recordPath = path + QStringLiteral(".recorded");
    CopyDatabase(path, recordPath);
    CopyDatabase(path, floorPath);
    const std::shared_ptr<CDataBase> program = CurrentDatabase;
    UseDatabase(recordPath, shared);
    const auto back = qScopeGuard([&] {
        CurrentDatabase->Disconnect();
        CurrentDatabase = program;
        QFile::remove(recordPath);
    });
    RecordedRun recorded;
    server.Keep();
    StatementRecorder::Start(QString());
    try {
        TransmissionRun(enquiries);
    } catch (...) {
        StatementRecorder::Stop();
        throw;
    }
    recorded.statements = StatementRecorder::StopRecorded();
    recorded.bodies = server.TakeBodies(path + QStringLiteral(".bodies"));
    return recorded;
}

// What one run took, beside its floor.
struct RunTimes
{
    qint64 elapsed = 0;
    qint64 client = 0;
    qint64 floor = 0;
};

// One run of the enquiries waiting, and its floor; prints its figures.
RunTimes Run(TransmissionFixture &fixture,
             ServerProcess *process,
             Double &server,
             bool shared,
             qint64 enquiries,
             qint64 firstKey,
             qint64 firstVrm)
{
    const qint64 stored = Scalar("SELECT COUNT(*) FROM VQ3_Enquiries");
    CurrentDatabase->Disconnect();
    const QString path = fixture.File().Path();
    FillEnquiries(path,
                  {.firstKey = firstKey,
                   .count = enquiries,
                   .firstVrm = firstVrm,
                   .enquirerId = QStringLiteral("BE123"),
                   .isTest = ApplicationSettings::Instance().RunInTestMode(),
                   .sent = false,
                   .lastEventDate = TransmissionFixture::Now.date().addDays(-3)});
    const QString floorPath = path + QStringLiteral(".floor");
    const auto removeFloor = qScopeGuard([&] { QFile::remove(floorPath); });
    const RecordedRun recorded = RecordRun(path, floorPath, shared, server, enquiries);
    // A connection of its own, as the recorded run had: a connection keeps
    // what it knows of the key counters from one run to the next.
    CurrentDatabase = fixture.File().Connect(!shared);

    server.Keep();
    ResetPeakMemory(FreedPages::Keep);
    StatementRecorder::StartCounting();
    const qint64 start = MonotonicNanoseconds();
    const Phase phase;
    // The first request of the collection ends the sending. The double's
    // record of every request and reply is let go as the run goes: it is not
    // the client's memory, and it grows with the run.
    qint64 sendTime = -1;
    qint64 exchanges = 0;
    auto context = std::make_unique<QObject>();
    QObject::connect(
        &fixture.Server(), &QuarnServerDouble::RequestReceived, context.get(), [&](int index) {
            ++exchanges;
            if (sendTime < 0
                && fixture.Server().Requests().at(index).messageType
                       == QLatin1String("VQ7AvailableRequest"))
                sendTime = phase.Nanoseconds();
            fixture.Server().ClearRequests();
        });
    TransmissionRun(enquiries);
    const qint64 elapsed = phase.Nanoseconds();
    const qint64 processor = phase.ProcessorTime();
    const qint64 peak = PeakMemoryKiB();
    const qint64 statements = StatementRecorder::StopCounting();
    context.reset();
    // The double's time: its whole process's, or its handler's on this thread.
    qint64 serverTime = fixture.Server().HandlingNanoseconds();
    qint64 serverPeak = 0;
    if (process) {
        const ServerProcess::Report report = process->Figures();
        exchanges = report.exchanges;
        sendTime = report.firstCollect < 0 ? -1 : report.firstCollect - start;
        serverTime = report.processor;
        serverPeak = report.peakKiB;
    }
    const QList<QByteArray> bodies = server.TakeBodies(path + QStringLiteral(".bodies"));
    // The recorded run must have done what the measured one did.
    if (statements != qint64(recorded.statements.size()) || bodies != recorded.bodies)
        throw std::runtime_error(QStringLiteral("the recorded run differs from the measured one: "
                                                "%1 statements and %2 exchanges against %3 and %4")
                                     .arg(recorded.statements.size())
                                     .arg(recorded.bodies.size())
                                     .arg(statements)
                                     .arg(bodies.size())
                                     .toStdString());

    const qint64 collect = sendTime < 0 ? 0 : elapsed - sendTime;
    Figure(QStringLiteral("run of %1 enquiries and responses, %2 stored")
               .arg(Count(enquiries), Count(stored)),
           Timing(elapsed, processor, enquiries));
    Figure(QStringLiteral("  sending"), Duration(elapsed - collect));
    Figure(QStringLiteral("  collecting"), Duration(collect));
    Figure(QStringLiteral("  exchanges with the server"), Count(exchanges));
    if (process) {
        Figure(QStringLiteral("  peak memory of the client (VmHWM)"), Megabytes(peak));
        Figure(QStringLiteral("  peak memory of the server double's process"),
               Megabytes(serverPeak));
    } else {
        Figure(QStringLiteral("  peak memory (VmHWM, server double included)"), Megabytes(peak));
    }
    // In its own process, the double's time is that process's processor
    // time and this process's is the client's; on this thread, the client's
    // is this process's less the double's handler. What is left of the clock
    // is waiting (loopback, the event loop, the disk).
    const qint64 client = process ? processor : qMax<qint64>(0, processor - serverTime);
    Figure(process ? QStringLiteral("  the server double's process time")
                   : QStringLiteral("  the server double's time"),
           Duration(serverTime));
    Figure(QStringLiteral("  the client's own processor time"), Duration(client));
    Figure(QStringLiteral("  waiting (neither)"),
           Duration(qMax<qint64>(0, elapsed - client - serverTime)));
    Share(QStringLiteral("  the client's share of the run's wall time"), client, elapsed, 0);
    Figure(QStringLiteral("  load average"), LoadAverage());

    // The floor: the statements on the copy, then the same bodies to the
    // double, its state put back as the run found it.
    const ReplayTime sqlite = ReplayStatements(floorPath, recorded.statements);
    fixture.Server().ResetHandlingTime();
    const qint64 posting = PostBodies(server.Url(), bodies);
    // On this thread, the double's handling is no part of the floor.
    const qint64 http =
        qMax<qint64>(0, posting - (process ? 0 : fixture.Server().HandlingNanoseconds()));
    const qint64 floor = sqlite.processor + http;
    Figure(QStringLiteral("floor: the run's statements by SQLite alone"),
           QStringLiteral("processor ") + Duration(sqlite.processor) + QStringLiteral(" (clock ")
               + Duration(sqlite.elapsed) + QStringLiteral("), ") + Count(statements)
               + QStringLiteral(" statements, ") + Count(sqlite.commits)
               + QStringLiteral(" commits"));
    Figure(QStringLiteral("floor: the run's exchanges by a plain Qt loop"),
           QStringLiteral("processor ") + Duration(http) + QStringLiteral(", ")
               + Count(bodies.size()) + QStringLiteral(" exchanges"));
    // What the client takes beyond the floor is its own code's.
    const qint64 own = client - floor;
    Figure(QStringLiteral("  the client's processor time, split"),
           QStringLiteral("SQLite ") + Duration(sqlite.processor) + QStringLiteral(", HTTP ")
               + Duration(http) + QStringLiteral(", the program's own code ") + Duration(own)
               + QStringLiteral(" (")
               + QString::number(100.0 * static_cast<double>(own)
                                     / static_cast<double>(qMax<qint64>(1, client)),
                                 'f',
                                 0)
               + QStringLiteral("%)"));
    Ratio(QStringLiteral("  the client's processor time / floor"), client, floor, 0);
    return {elapsed, client, floor};
}

// Runs of one size, each against the floor measured right after it, the
// goal held against the middle one: the disk's flushes alone move one run's
// ratio by a fifth either way, on the client's side or on the floor's.
// Returns the time of the first.
qint64 Runs(TransmissionFixture &fixture,
            ServerProcess *process,
            Double &server,
            bool shared,
            qint64 enquiries,
            qint64 &nextKey)
{
    qint64 first = 0;
    std::vector<TimedRun> runs;
    for (int run = 0; run < RunsOfASize; ++run) {
        const RunTimes times =
            Run(fixture, process, server, shared, enquiries, nextKey, nextKey - 1);
        nextKey += enquiries;
        if (run == 0)
            first = times.elapsed;
        runs.push_back({times.client, times.floor});
    }
    MiddleRun(
        QStringLiteral("runs of %1: the client's processor time / floor").arg(Count(enquiries)),
        runs,
        1.5);
    return first;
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
            // Before the first connection opens: every one is recorded from.
            StatementRecorder::Install();
            TransmissionFixture fixture(RunningMode::Automatic);
            fixture.Server().State().SetAutoRespond(true);
            std::unique_ptr<ServerProcess> process;
            if (!inProcess) {
                process = std::make_unique<ServerProcess>();
                LinkSettings settings;
                settings.host = process->Url();
                fixture.Link().Configure(settings);
            }
            Double server(fixture, process.get());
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
            qint64 nextKey = stored + 1;
            const qint64 smallTime = Runs(fixture, process.get(), server, shared, small, nextKey);
            const qint64 fullTime =
                Runs(fixture, process.get(), server, shared, enquiries, nextKey);
            Growth(QStringLiteral("enquiries"), smallTime, fullTime);
        });
}

// Memory while reading the server's replies: one process reads many
// keeper-response replies inside one transmission-log run, as a long
// transmission run reads them, and prints its resident memory at every
// tenth. Whatever the number of replies, the memory must stay flat: growth
// per reply is something the program holds.
//
//     bench_replies [--replies N] [--responses K]

#include "BenchSupport.h"
#include "QuarnServerDouble.h"
#include "QuarnServerReplyWriter.h"
#include "TransmissionFixture.h"
#include "link/QuarnVQ7.h"
#include "records/VQ7Responses.h"
#include "store/CDataBase.h"

#include <QFile>

#include <stdexcept>

using namespace Quarn;
using namespace Quarn::Bench;

namespace {

// Flat: what a reply leaves behind is at most what the allocator and
// SQLite's page cache settle on, far below a line of the log.
constexpr qint64 GrowthGoalBytes = 50;

// The process's resident memory now (VmRSS), in KiB; 0 when unknown.
qint64 ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// A reply of the given number of keeper responses, every field filled.
QString ReplyBody(qint64 responses)
{
    QList<ServerKeeperResponse> answers;
    for (qint64 number = 0; number < responses; ++number) {
        ReceivedEnquiry enquiry;
        enquiry.controlReference = 900;
        enquiry.dateOfEvent = QStringLiteral("2024-03-14");
        enquiry.vrm = Vrm(number);
        enquiry.enquiryReference = QStringLiteral("REF%1").arg(number);
        answers.append(ServerKeeperResponse::AnswerTo(enquiry, TransmissionFixture::Now));
    }
    return WriteKeeperResponses(answers);
}

} // namespace

int main(int argc, char *argv[])
{
    return RunBenchmark(
        argc,
        argv,
        "bench_replies",
        {{"replies", "Replies read in the one process.", 100000},
         {"responses", "Keeper responses in each reply.", 1}},
        [](const OptionValues &options) {
            const qint64 replies = options.value(QStringLiteral("replies"));
            const qint64 responses = options.value(QStringLiteral("responses"));
            TransmissionFixture fixture(RunningMode::Automatic);
            fixture.Server().Script(
                ScriptedAnswer::Ack(ReplyBody(responses), 900), QStringLiteral("VQ7Request"), -1);
            // The double's record of every request is not the client's memory.
            QObject context;
            QObject::connect(&fixture.Server(),
                             &QuarnServerDouble::RequestReceived,
                             &context,
                             [&fixture](int) { fixture.Server().ClearRequests(); });

            Heading(QStringLiteral("Reading %1 replies of %2 keeper responses in one run")
                        .arg(Count(replies), Count(responses)));
            const qint64 tenth = qMax<qint64>(1, replies / 10);
            const qint64 before = ResidentKiB();
            Figure(QStringLiteral("resident memory before the first reply"), Megabytes(before));
            qint64 atFirstTenth = 0;
            const Phase phase;
            for (qint64 reply = 1; reply <= replies; ++reply) {
                VQ7Responses read;
                read.SetDataSource(CurrentDatabase, false);
                if (!RequestVQ7Responses(
                        QStringLiteral("900"), read, fixture.Log(), fixture.Results(), false)
                    || read.Count() != responses)
                    throw std::runtime_error("a reply was not read");
                if (reply % tenth == 0) {
                    const qint64 now = ResidentKiB();
                    if (atFirstTenth == 0)
                        atFirstTenth = now;
                    Figure(QStringLiteral("  after %1 replies").arg(Count(reply)), Megabytes(now));
                }
            }
            Figure(QStringLiteral("time"),
                   Timing(phase.Nanoseconds(), phase.ProcessorTime(), replies));
            const qint64 after = ResidentKiB();
            const qint64 perReply =
                replies > tenth ? (after - atFirstTenth) * 1024 / (replies - tenth) : 0;
            Figure(QStringLiteral("growth from the first tenth to the end, per reply"),
                   QStringLiteral("%1 bytes (goal at most %2 bytes: %3)")
                       .arg(perReply)
                       .arg(GrowthGoalBytes)
                       .arg(perReply <= GrowthGoalBytes ? QStringLiteral("met")
                                                        : QStringLiteral("MISSED")));
        });
}

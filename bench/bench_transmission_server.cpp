// The server double of bench_transmission in a process of its own, so that
// the benchmark's processor time is the client's alone: the double's HTTP
// server, its reading of requests and its writing of replies all run here.
// It answers as the transmission fixture's double does (the fixture's
// account and clock, every enquiry answered), prints "url <address>" once it
// listens, and then takes one command a line on its standard input:
//
//     reset    the figures start afresh, and the double's state as it
//              stands now is kept; answers "ok"
//     report   answers "exchanges <n> first-collect <ns> processor <ns>
//              peak <KiB>": requests since the reset, the monotonic clock
//              (CLOCK_MONOTONIC) at the first request of the collection or
//              -1, and the process's processor time and peak memory since
//     bodies <path>
//              writes the bodies of the requests since the reset to the
//              file (WriteBodies), and puts back the state kept at the reset,
//              so that the same bodies posted again are answered as they
//              were; answers "ok <count>"
//     quit     (or the end of the input) ends the process

#include "BenchSupport.h"
#include "QuarnServerDouble.h"
#include "ServerLinkFixture.h"
#include "TransmissionFixture.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <exception>
#include <unistd.h>

using namespace Quarn;

namespace {

// One line of the standard input without its end; false at its end.
bool ReadCommand(QByteArray &line)
{
    line.clear();
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n')
            return true;
        line.append(c);
    }
    return !line.isEmpty();
}

void Answer(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    try {
        Clock::SetNow(TransmissionFixture::Now);
        QuarnServerDouble server;
        server.Start();
        server.State().SetAccount(ServerLinkFixture::UserName, ServerLinkFixture::Password);
        server.State().SetAutoRespond(true);

        qint64 exchanges = 0;
        qint64 firstCollect = -1;
        qint64 processorAtReset = Bench::ProcessorNanoseconds();
        QuarnServerState stateAtReset = server.State();
        QList<QByteArray> bodies;
        // The record of every request and reply is let go as the run goes.
        QObject::connect(&server, &QuarnServerDouble::RequestReceived, &server, [&](int index) {
            ++exchanges;
            const ReceivedRequest &request = server.Requests().at(index);
            bodies.append(request.rawBody);
            if (firstCollect < 0 && request.messageType == QLatin1String("VQ7AvailableRequest"))
                firstCollect = Bench::MonotonicNanoseconds();
            server.ClearRequests();
        });

        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
            QByteArray command;
            if (!ReadCommand(command) || command == "quit") {
                input.setEnabled(false);
                application.quit();
            } else if (command == "reset") {
                exchanges = 0;
                firstCollect = -1;
                stateAtReset = server.State();
                bodies.clear();
                Bench::ResetPeakMemory();
                processorAtReset = Bench::ProcessorNanoseconds();
                Answer("ok");
            } else if (command == "report") {
                Answer("exchanges " + QByteArray::number(exchanges) + " first-collect "
                       + QByteArray::number(firstCollect) + " processor "
                       + QByteArray::number(Bench::ProcessorNanoseconds() - processorAtReset)
                       + " peak " + QByteArray::number(Bench::PeakMemoryKiB()));
            } else if (command.startsWith("bodies ")) {
                Bench::WriteBodies(QString::fromUtf8(command.mid(7)), bodies);
                server.State() = stateAtReset;
                Answer("ok " + QByteArray::number(bodies.size()));
                bodies.clear();
            } else {
                Answer("unknown command " + command);
            }
        });
        Answer("url " + server.Address().toUtf8());
        return application.exec();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_transmission_server: %s\n", error.what());
        return 1;
    }
}

#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

namespace Quarn::Bench {

// The server double in a process of its own (bench_transmission_server):
// started listening, told when a run begins, asked for its figures when it
// ends, so that the benchmark's processor time and memory are the client's
// alone.
class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    QString Url() const { return m_url; }

    void Reset();
    struct Report
    {
        qint64 exchanges = 0;
        qint64 firstCollect = -1; // monotonic clock
        qint64 processor = 0;
        qint64 peakKiB = 0;
    };
    // The bodies of the requests since the reset, and the double's state put
    // back as it was at the reset.
    QList<QByteArray> Bodies(const QString &path);
    Report Figures();

private:
    QByteArray Command(const char *command);
    QByteArray ReadLine();

    QProcess m_process;
    QString m_url;
};

} // namespace Quarn::Bench

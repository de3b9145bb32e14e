/*
 * Drives a child process through line-based pipes: each command is one line on its standard input,
 * each answer one line on its standard output. The constructor blocks until the child announces
 * its URL; later calls send a command and wait, so answers match commands by order alone.
 */
#include "ServerProcess.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <stdexcept>

namespace Quarn::Bench {

ServerProcess::ServerProcess()
{
    m_process.setProgram(QCoreApplication::applicationDirPath()
                         + QStringLiteral("/bench_transmission_server"));
    // Only standard error is passed through; standard output must stay readable here, since it
    // carries the answers.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted())
        throw std::runtime_error("the server double's process did not start");
    const QByteArray url = ReadLine();
    if (!url.startsWith("url "))
        throw std::runtime_error("the server double's process did not listen");
    m_url = QString::fromUtf8(url.mid(4));
}

ServerProcess::~ServerProcess()
{
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    // Waits up to Qt's default 30 seconds before killing.
    if (!m_process.waitForFinished())
        m_process.kill();
}

void ServerProcess::Reset()
{
    if (Command("reset") != "ok")
        throw std::runtime_error("the server double's process did not reset");
}

QList<QByteArray> ServerProcess::Bodies(const QString &path)
{
    // The temporary byte array lives until the full expression ends, so the pointer stays valid
    // throughout Command.
    if (!Command(("bodies " + path.toUtf8()).constData()).startsWith("ok "))
        throw std::runtime_error("the server double's process did not write the bodies");
    QList<QByteArray> bodies = ReadBodies(path);
    QFile::remove(path);
    return bodies;
}

ServerProcess::Report ServerProcess::Figures()
{
    // Four label and value pairs make eight words; the values sit at odd positions, in Report's
    // field order.
    const QList<QByteArray> words = Command("report").split(' ');
    if (words.size() != 8)
        throw std::runtime_error("the server double's process did not report");
    return {words.at(1).toLongLong(),
            words.at(3).toLongLong(),
            words.at(5).toLongLong(),
            words.at(7).toLongLong()};
}

QByteArray ServerProcess::Command(const char *command)
{
    m_process.write(QByteArray(command) + '\n');
    m_process.waitForBytesWritten();
    return ReadLine();
}

QByteArray ServerProcess::ReadLine()
{
    while (!m_process.canReadLine()) {
        // The limit applies to each wait, so a partial line restarts it.
        if (!m_process.waitForReadyRead(30000))
            throw std::runtime_error("the server double's process did not answer");
    }
    return m_process.readLine().trimmed();
}

} // namespace Quarn::Bench

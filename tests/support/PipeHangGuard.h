#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

// A named pipe that the code under test must never wait on: should the test
// not have ended a minute after the guard was made, the guard writes to the
// pipe, so that a reader blocked on it goes on, and the test sees Hung()
// and fails instead of hanging for good.
class PipeHangGuard
{
public:
    explicit PipeHangGuard(const QString &pipe)
        : m_pipe(QFile::encodeName(pipe))
        , m_thread([this] { Guard(); })
    {}
    ~PipeHangGuard()
    {
        m_ended = true;
        m_thread.join();
    }
    PipeHangGuard(const PipeHangGuard &) = delete;
    PipeHangGuard &operator=(const PipeHangGuard &) = delete;

    bool Hung() const { return m_hung; }

private:
    void Guard()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!m_ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (std::chrono::steady_clock::now() < deadline)
                continue;
            const int writer = ::open(m_pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                m_hung = true;
                ::close(writer);
            }
        }
    }

    const QByteArray m_pipe;
    std::atomic<bool> m_hung = false;
    std::atomic<bool> m_ended = false;
    std::thread m_thread;
};

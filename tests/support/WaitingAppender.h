#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Another program that appends to a file as ">>" does, on its own thread:
// its open of the file waits while a program holds a read lease on it,
// until that program lets the lease go. Opened with O_NONBLOCK (openFlags),
// the open would fail with EAGAIN instead while the lease is held.
class WaitingAppender
{
public:
    WaitingAppender(const QString &path, QByteArray bytes, int openFlags = 0)
        : m_thread([this, path = QFile::encodeName(path), bytes = std::move(bytes), openFlags] {
            const int file = ::open(path.constData(), O_WRONLY | O_APPEND | openFlags);
            m_written =
                file >= 0 && ::write(file, bytes.constData(), size_t(bytes.size())) == bytes.size();
            if (file >= 0)
                ::close(file);
            m_done = true;
        })
    {}
    ~WaitingAppender() { m_thread.join(); }
    WaitingAppender(const WaitingAppender &) = delete;
    WaitingAppender &operator=(const WaitingAppender &) = delete;

    bool Done() const { return m_done; }
    bool Written() const { return m_written; }

private:
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_written = false;
    std::thread m_thread;
};

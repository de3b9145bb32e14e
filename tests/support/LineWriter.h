#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

// Another system's program that keeps writing to an import file without a
// lock, as a producer of a day's file does: on its own thread, from the
// moment it is made until it is stopped, it adds the next line once every
// period, each opened (made afresh when it has gone), appended and closed.
// line(n) gives the text of line n, counted from the first given.
class LineWriter
{
public:
    LineWriter(const QString &path,
               std::chrono::milliseconds period,
               int first,
               std::function<QByteArray(int)> line)
        : m_written(first)
        , m_thread([this, path = QFile::encodeName(path), period, line = std::move(line)] {
            while (!m_stopped) {
                std::this_thread::sleep_for(period);
                const QByteArray text = line(m_written);
                const int file = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
                if (file < 0)
                    continue;
                if (::write(file, text.constData(), static_cast<size_t>(text.size()))
                    == text.size())
                    ++m_written;
                ::close(file);
            }
        })
    {}
    ~LineWriter() { Stop(); }
    LineWriter(const LineWriter &) = delete;
    LineWriter &operator=(const LineWriter &) = delete;

    // The number of the next line: every line before it was written whole.
    int Written() const { return m_written; }

    void Stop()
    {
        m_stopped = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<int> m_written;
    std::atomic<bool> m_stopped = false;
    std::thread m_thread;
};

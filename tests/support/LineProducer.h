#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Another system's program that writes an import file without a lock, as
// transfer tools do: the moment an import reads the file (inotify's
// IN_ACCESS on the file itself, while the import holds the file's lock, so
// that a file dialog looking into it does not count), it adds the lines to
// the file one every 20 ms, each opened, appended and closed, on a thread
// of its own. Done() tells whether every line was added; the destructor
// waits until the lines are added or the import never read.
class LineProducer
{
public:
    LineProducer(const QString &folder, const QString &fileName, QList<QByteArray> lines)
        : m_path(QFile::encodeName(folder + u'/' + fileName))
        , m_lines(std::move(lines))
        , m_watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        ::inotify_add_watch(m_watch, m_path.constData(), IN_ACCESS);
        m_thread = std::thread([this] { Watch(); });
    }
    ~LineProducer()
    {
        m_ended = true;
        m_thread.join();
        ::close(m_watch);
    }
    LineProducer(const LineProducer &) = delete;
    LineProducer &operator=(const LineProducer &) = delete;

    bool Done() const { return m_done; }

private:
    // Whether another program holds the file locked: the import reading it.
    // Read from /proc/locks, since a lock taken to find out would refuse
    // the import's own at that moment.
    bool ReadByTheImport() const
    {
        struct stat status
        {};
        if (::stat(m_path.constData(), &status) != 0)
            return false;
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        const QByteArray inode = ':' + QByteArray::number(quint64(status.st_ino)) + ' ';
        for (const QByteArray &lock : locks.readAll().split('\n')) {
            if (lock.contains(" FLOCK ") && lock.contains(inode))
                return true;
        }
        return false;
    }

    void Watch()
    {
        while (!m_ended) {
            pollfd event{m_watch, POLLIN, 0};
            if (::poll(&event, 1, 20) <= 0)
                continue;
            char buffer[4096];
            if (::read(m_watch, buffer, sizeof buffer) <= 0 || !ReadByTheImport())
                continue;
            m_done = Produce();
            return;
        }
    }

    bool Produce() const
    {
        for (const QByteArray &line : m_lines) {
            const int file = ::open(m_path.constData(), O_WRONLY | O_APPEND);
            if (file < 0)
                return false;
            const bool written =
                ::write(file, line.constData(), static_cast<size_t>(line.size())) == line.size();
            ::close(file);
            if (!written)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    const QByteArray m_path;
    const QList<QByteArray> m_lines;
    const int m_watch;
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_ended = false;
    std::thread m_thread;
};

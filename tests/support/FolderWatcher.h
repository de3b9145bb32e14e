#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

// Another account's program that watches a folder and acts, on its own
// thread, the moment the folder first sees one of the events (inotify's
// mask: a file made in it, the folder closed after a listing), as a program
// racing the one under test would: it puts a link or a pipe where the
// program is about to look. Acted() tells whether the action was done and
// succeeded. Given ready, it acts at the first event at which ready holds.
class FolderWatcher
{
public:
    FolderWatcher(const QString &folder,
                  std::uint32_t events,
                  std::function<bool()> action,
                  std::function<bool()> ready = {})
        : m_watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
        , m_action(std::move(action))
        , m_ready(std::move(ready))
    {
        ::inotify_add_watch(m_watch, QFile::encodeName(folder).constData(), events);
        m_thread = std::thread([this] { Watch(); });
    }
    ~FolderWatcher()
    {
        m_ended = true;
        m_thread.join();
        ::close(m_watch);
    }
    FolderWatcher(const FolderWatcher &) = delete;
    FolderWatcher &operator=(const FolderWatcher &) = delete;

    bool Acted() const { return m_acted; }

private:
    void Watch()
    {
        while (!m_ended) {
            pollfd event{m_watch, POLLIN, 0};
            if (::poll(&event, 1, 20) <= 0)
                continue;
            char buffer[4096];
            if (::read(m_watch, buffer, sizeof buffer) <= 0 || (m_ready && !m_ready()))
                continue;
            m_acted = m_action();
            return;
        }
    }

    const int m_watch;
    const std::function<bool()> m_action;
    const std::function<bool()> m_ready;
    std::atomic<bool> m_acted = false;
    std::atomic<bool> m_ended = false;
    std::thread m_thread;
};

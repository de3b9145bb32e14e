#pragma once

#include <QByteArray>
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
        : FolderWatcher(folder, events, QByteArray(), std::move(action), std::move(ready))
    {}
    // Acts at the first of the events on an entry whose name begins with the
    // given text ("quarn.INI": the file or a temporary file of it made).
    FolderWatcher(const QString &folder,
                  std::uint32_t events,
                  QByteArray begins,
                  std::function<bool()> action,
                  std::function<bool()> ready = {})
        : m_watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
        , m_begins(std::move(begins))
        , m_action(std::move(action))
        , m_ready(std::move(ready))
    {
        ::inotify_add_watch(m_watch, QFile::encodeName(folder).constData(), events);
        m_thread = std::thread([this] { Watch(); });
    }
    ~FolderWatcher()
    {
        m_ended = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_watch);
    }
    FolderWatcher(const FolderWatcher &) = delete;
    FolderWatcher &operator=(const FolderWatcher &) = delete;

    bool Acted() const { return m_acted; }

    // Stops watching once every event seen so far has been looked at (once
    // the program under test has ended, every event it caused), however
    // late the watcher's thread runs on a loaded machine; whether it acted.
    bool Finish()
    {
        m_finishing = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_acted;
    }

private:
    void Watch()
    {
        while (!m_ended) {
            // Read before the poll: an event queued before Finish() was
            // called is read by this round or an earlier one.
            const bool last = m_finishing;
            pollfd event{m_watch, POLLIN, 0};
            const int ready = ::poll(&event, 1, last ? 0 : 20);
            if (ready <= 0 && last)
                return;
            if (ready <= 0)
                continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = ::read(m_watch, buffer, sizeof buffer);
            if (length <= 0 || !Named(buffer, length) || (m_ready && !m_ready()))
                continue;
            m_acted = m_action();
            return;
        }
    }

    bool Named(const char *buffer, ssize_t length) const
    {
        if (m_begins.isEmpty())
            return true;
        for (const char *at = buffer; at < buffer + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            if (event->len > 0 && QByteArray(event->name).startsWith(m_begins))
                return true;
            at += sizeof(inotify_event) + event->len;
        }
        return false;
    }

    const int m_watch;
    const QByteArray m_begins;
    const std::function<bool()> m_action;
    const std::function<bool()> m_ready;
    std::atomic<bool> m_acted = false;
    std::atomic<bool> m_ended = false;
    std::atomic<bool> m_finishing = false;
    std::thread m_thread;
};

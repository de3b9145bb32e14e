/*
 * Collects inotify's open events for one folder. The kernel queues them from construction on, and
 * Take empties the queue without waiting, so a second call gives only what was opened since the
 * first.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/inotify.h>
#include <unistd.h>

// The names of the files in a folder that were opened since it was watched,
// each time one was.
class FileOpenings
{
public:
    explicit FileOpenings(const QString &folder)
        : m_watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        ::inotify_add_watch(m_watch, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~FileOpenings() { ::close(m_watch); }
    FileOpenings(const FileOpenings &) = delete;
    FileOpenings &operator=(const FileOpenings &) = delete;

    QStringList Take()
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(m_watch, buffer, sizeof buffer)) > 0) {
            for (char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                // An event without a name concerns the folder itself. The length includes the
                // padding after the name, so adding it leads to the next event.
                if (event->len > 0)
                    names << QFile::decodeName(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    const int m_watch;
};

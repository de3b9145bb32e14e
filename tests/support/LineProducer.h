#pragma once

#include "FolderWatcher.h"
#include "ListedLocks.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Another system's program that writes an import file without a lock, as
// transfer tools do: the moment an import reads the file (inotify's
// IN_ACCESS on the file itself, while the import holds the file's lock, so
// that a file dialog looking into it does not count), it adds the lines to
// the file one every 20 ms, each opened, appended and closed, on the
// watcher's thread. Done() tells whether every line was added; the
// destructor waits until the lines are added or the import never read.
class LineProducer
{
public:
    LineProducer(const QString &folder, const QString &fileName, QList<QByteArray> lines)
        : m_watcher(
            folder + u'/' + fileName,
            IN_ACCESS,
            [path = QFile::encodeName(folder + u'/' + fileName), lines = std::move(lines)] {
                return Produce(path, lines);
            },
            [path = QFile::encodeName(folder + u'/' + fileName)] { return IsLocked(path); })
    {}

    bool Done() const { return m_watcher.Acted(); }

private:
    // Whether a program holds the file locked: the import reading it. Read
    // from /proc/locks, since a lock taken to find out would refuse the
    // import's own at that moment.
    static bool IsLocked(const QByteArray &path) { return LockListed(path, {" FLOCK "}); }

    static bool Produce(const QByteArray &path, const QList<QByteArray> &lines)
    {
        for (const QByteArray &line : lines) {
            const int file = ::open(path.constData(), O_WRONLY | O_APPEND);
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

    FolderWatcher m_watcher;
};

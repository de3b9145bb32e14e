#pragma once

#include "FolderWatcher.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

// Another system's program that writes an import file without a lock, as
// transfer tools do: the moment a program first reads the file (inotify's
// IN_ACCESS on the file itself, not on its folder, which a listing reads; on
// the watcher's own thread), it adds the lines to the file one every 20 ms,
// each opened, appended and closed. Done() tells
// whether every line was added; the destructor waits until they are.
class LineProducer
{
public:
    LineProducer(const QString &folder, const QString &fileName, QList<QByteArray> lines)
        : m_watcher(folder + u'/' + fileName,
                    IN_ACCESS,
                    [path = QFile::encodeName(folder + u'/' + fileName), lines = std::move(lines)] {
                        for (const QByteArray &line : lines) {
                            const int file = ::open(path.constData(), O_WRONLY | O_APPEND);
                            if (file < 0)
                                return false;
                            const bool written =
                                ::write(file, line.constData(), static_cast<size_t>(line.size()))
                                == line.size();
                            ::close(file);
                            if (!written)
                                return false;
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        }
                        return true;
                    })
    {}

    bool Done() const { return m_watcher.Acted(); }

private:
    FolderWatcher m_watcher;
};

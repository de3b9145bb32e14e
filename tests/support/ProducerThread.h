#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <utility>

// A producer of an import file, as real ones write them, on its own thread:
// its steps are the bytes it writes, each followed by a pause (seconds). It
// keeps the file open from its first write to its last, or opens it with
// O_APPEND, writes and closes it for each step, as ">>" does. A file it
// makes is given to the owner named, as another account's producer leaves
// it. Each write is checked to have gone into the file still at its name:
// one that left its folder while written would lose what was written to it.
class ProducerThread
{
public:
    ProducerThread(const QString &path,
                   QList<std::pair<QByteArray, int>> steps,
                   bool keptOpen,
                   uid_t owner = uid_t(-1))
        : m_thread(
            [this, path = QFile::encodeName(path), steps = std::move(steps), keptOpen, owner] {
                int file = -1;
                for (const auto &[bytes, pause] : steps) {
                    if (file < 0) {
                        file = ::open(
                            path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
                        if (file >= 0 && owner != uid_t(-1) && ::fchown(file, owner, owner) != 0)
                            m_failed = true;
                    }
                    if (file < 0
                        || ::write(file, bytes.constData(), size_t(bytes.size())) != bytes.size())
                        m_failed = true;
                    struct stat written
                    {};
                    struct stat named
                    {};
                    if (file >= 0
                        && (::fstat(file, &written) != 0 || ::stat(path.constData(), &named) != 0
                            || written.st_ino != named.st_ino))
                        m_leftWhileWritten = true;
                    if (!keptOpen && file >= 0) {
                        ::close(file);
                        file = -1;
                    }
                    std::this_thread::sleep_for(std::chrono::seconds(pause));
                }
                if (file >= 0)
                    ::close(file);
                m_done = true;
            })
    {}
    ~ProducerThread() { m_thread.join(); }
    ProducerThread(const ProducerThread &) = delete;
    ProducerThread &operator=(const ProducerThread &) = delete;

    bool Done() const { return m_done; }
    bool Failed() const { return m_failed; }
    bool LeftWhileWritten() const { return m_leftWhileWritten; }

private:
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_failed = false;
    std::atomic<bool> m_leftWhileWritten = false;
    std::thread m_thread;
};

// Runs the check at random moments, at most that many milliseconds apart,
// until the producer has written all: the first fault a check gives, or
// that the producer could not write, or that its file left its folder while
// it wrote; empty when none.
inline QString FaultWhileWritten(const ProducerThread &producer,
                                 QRandomGenerator &moments,
                                 int mostMilliseconds,
                                 const std::function<QString()> &check)
{
    do {
        QTest::qWait(int(moments.bounded(mostMilliseconds)));
        if (const QString fault = check(); !fault.isEmpty())
            return fault;
    } while (!producer.Done());
    if (producer.Failed())
        return QStringLiteral("the producer could not write its file");
    if (producer.LeftWhileWritten())
        return QStringLiteral("the file left its folder while its producer wrote it");
    return QString();
}

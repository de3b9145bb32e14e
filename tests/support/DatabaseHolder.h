#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace Quarn {

using namespace Qt::StringLiterals;

// Another program that takes the database at a moment of its own and holds
// it for a time: the sqlite3 tool in a write transaction (BEGIN EXCLUSIVE,
// then a change it commits at the end) or in a read transaction (a report,
// a backup). Like any program of SQLite it waits its turn for the lock, so
// that it holds the database for the whole time once it has it.
class DatabaseHolder : public QObject
{
public:
    enum Kind { Writer, Reader };

    // Holds it for holdMilliseconds once it has it; below 0, until Release.
    DatabaseHolder(const QString &database, Kind kind, int holdMilliseconds)
        : m_kind(kind)
        , m_holdMilliseconds(holdMilliseconds)
    {
        m_release.setSingleShot(true);
        connect(&m_release, &QTimer::timeout, this, [this] { Release(); });
        connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
            m_output += m_process.readAllStandardOutput();
            if (m_held || !m_output.contains("held"))
                return;
            m_held = true;
            if (m_holdMilliseconds >= 0)
                m_release.start(m_holdMilliseconds);
        });
        m_process.start(u"sqlite3"_s, {database});
        m_process.waitForStarted();
        m_process.write(".timeout 600000\n");
    }
    ~DatabaseHolder() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Takes the database once milliseconds have passed on this test's event
    // loop.
    void TakeAfter(int milliseconds)
    {
        QTimer::singleShot(milliseconds, this, [this] { Take(); });
    }
    void Take()
    {
        m_process.write(m_kind == Writer
                            ? "BEGIN EXCLUSIVE;\nUPDATE System_Parameters SET SetupComplete=1;\n"
                              "SELECT 'held';\n"
                            : "BEGIN;\nSELECT count(*) FROM System_Parameters;\nSELECT 'held';\n");
    }
    // Commits and ends; the reader's commit only ends its read.
    void Release()
    {
        if (m_released)
            return;
        m_released = true;
        m_process.write("COMMIT;\n");
        m_process.closeWriteChannel();
    }

    // The same without the event loop, for a test whose program is itself
    // waiting (its wait runs no timer and no socket): returns once the tool
    // holds the database, or has let go of it.
    bool TakeNow(int withinMilliseconds = 30000)
    {
        Take();
        return Answered("held", withinMilliseconds) && (m_held = true);
    }
    bool ReleaseNow(int withinMilliseconds = 30000)
    {
        if (m_released)
            return true;
        m_released = true;
        m_process.write("COMMIT;\nSELECT 'free';\n");
        return Answered("free", withinMilliseconds);
    }

    bool Held() const { return m_held; }
    qint64 ProcessId() const { return m_process.processId(); }
    // Serves the event loop until the tool has let go and ended: whether it
    // held the database and ended without an error.
    bool WaitUntilDone(int withinMilliseconds)
    {
        if (m_process.state() != QProcess::NotRunning) {
            QEventLoop loop;
            connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(withinMilliseconds, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return m_held && m_process.state() == QProcess::NotRunning
               && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QString Errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    bool Answered(const QByteArray &word, int withinMilliseconds)
    {
        m_process.waitForBytesWritten(withinMilliseconds);
        QElapsedTimer elapsed;
        elapsed.start();
        while (!m_output.contains(word) && elapsed.elapsed() < withinMilliseconds) {
            if (!m_process.waitForReadyRead(100))
                continue;
            m_output += m_process.readAllStandardOutput();
        }
        return m_output.contains(word);
    }

    Kind m_kind;
    int m_holdMilliseconds;
    QProcess m_process;
    QTimer m_release;
    QByteArray m_output;
    bool m_held = false;
    bool m_released = false;
};

} // namespace Quarn

#pragma once

#include <QProcess>
#include <QString>

namespace Quarn {

using namespace Qt::StringLiterals;

// However loaded the machine, the sqlite3 tool has answered by then.
inline constexpr int WriterWaitMilliseconds = 180000;

// Another process writing the database with the sqlite3 tool: holding its
// write transaction until released, or killed in the middle of one after its
// changes reached the file, leaving a journal only a writer can undo.
class DatabaseWriter
{
public:
    enum Kind { HoldLock, LeaveHalfWritten };

    DatabaseWriter(const QString &database, Kind kind)
    {
        m_process.start(u"sqlite3"_s, {database});
        // A page cache of one page spills the changes into the file at once.
        const QByteArray changes =
            kind == HoldLock ? "BEGIN EXCLUSIVE;\n"
                               "UPDATE System_Parameters SET SetupComplete=1;\n"
                             : "PRAGMA cache_size=1;\n"
                               "BEGIN;\n"
                               "UPDATE System_Parameters SET SetupComplete=1;\n"
                               "CREATE TABLE Spill(b);\n"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                               "WHERE i<2000) INSERT INTO Spill SELECT randomblob(500) FROM n;\n";
        m_process.write(changes + "SELECT 'written';\n");
        while (!m_written && m_process.waitForReadyRead(WriterWaitMilliseconds))
            m_written = m_process.readAllStandardOutput().contains("written");
    }
    ~DatabaseWriter()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool Holding() const { return m_written && m_process.state() == QProcess::Running; }
    qint64 ProcessId() const { return m_process.processId(); }
    // Ends without a commit: the transaction is rolled back.
    bool Release()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(WriterWaitMilliseconds) && m_process.exitCode() == 0;
    }
    bool KillMidTransaction()
    {
        if (!Holding())
            return false;
        m_process.kill();
        return m_process.waitForFinished(WriterWaitMilliseconds);
    }

private:
    QProcess m_process;
    bool m_written = false;
};

} // namespace Quarn

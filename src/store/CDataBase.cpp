#include "store/CDataBase.h"

#include "foundation/CStopWatch.h"
#include "foundation/HeldInput.h"
#include "foundation/basDiskFunctions1.h"
#include "store/DatabaseError.h"
#include "store/DatabaseInUse.h"
#include "store/ErrorPersist.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

// The connection and its transactions; statements, schema changes and the
// literal forms of values have files of their own.

namespace Quarn {

void CDataBase::HandleCloser::operator()(sqlite3 *handle) const
{
    sqlite3_close_v2(handle);
}

CDataBase::CDataBase()
    : m_retryWait(WaitKeepingStepsOut)
{}

CDataBase::~CDataBase()
{
    try {
        Disconnect();
    } catch (...) {
        // Closing rolls back whatever was left open; nothing more can be done.
    }
}

// ---------------------------------------------------------------- connection

void CDataBase::SetConnectionParams(const QString &source,
                                    const QString &provider,
                                    const QString &dbPassword,
                                    const QString &user,
                                    const QString &userPassword)
{
    if (!m_singleUser)
        ReleaseConnection();
    m_parameters.Source = source;
    m_parameters.Provider = provider;
    m_parameters.DbPassword = dbPassword;
    m_parameters.User = user;
    m_parameters.UserPassword = userPassword;
}

void CDataBase::SetIsSingleUserConnection(bool singleUser)
{
    Disconnect();
    m_singleUser = singleUser;
}

void CDataBase::Connect()
{
    OpenMyConnection(false);
}

void CDataBase::Disconnect()
{
    if (!m_connectionSource)
        return;
    RollbackAll();
    CloseHandle();
    m_connectionSource.reset();
}

QString CDataBase::ConnectionString() const
{
    QString text = QStringLiteral("Provider=") + m_parameters.Provider + QLatin1Char(';')
                   + QStringLiteral("Data Source=") + m_parameters.Source + QLatin1Char(';');
    if (!m_parameters.DbPassword.isEmpty())
        text += QStringLiteral("Jet OLEDB:Database Password=")
                + QString(m_parameters.DbPassword.size(), QLatin1Char('*')) + QLatin1Char(';');
    if (!m_parameters.User.isEmpty()) {
        text += QStringLiteral("User Id=") + m_parameters.User + QLatin1Char(';');
        if (!m_parameters.UserPassword.isEmpty())
            text += QStringLiteral("Password=")
                    + QString(m_parameters.UserPassword.size(), QLatin1Char('*'))
                    + QLatin1Char(';');
    } else {
        text += QStringLiteral("User Id=Admin;");
    }
    return text + QStringLiteral(";Mode=Share Deny None");
}

SimpleDBkeyMaker &CDataBase::KeyMaker()
{
    m_keyMaker.SetDataSource(this);
    return m_keyMaker;
}

void CDataBase::SetRetryWait(RetryWait wait)
{
    m_retryWait = wait ? std::move(wait) : RetryWait(WaitKeepingStepsOut);
}

CDataBase::Handle CDataBase::OpenFile(const QString &path) const
{
    const QString source = QStringLiteral("OpenMyConnection");
    if (path.isEmpty())
        throw DatabaseError(
            SQLITE_CANTOPEN, QStringLiteral("No database file has been named."), source);
    // An absolute path is never read as a "file:" URI.
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    sqlite3 *raw = nullptr;
    // A connection is used by the one thread that opened it: SQLite need not
    // lock it around every call (three for each value read from a row).
    const int opened = sqlite3_open_v2(
        name.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Handle handle(raw);
    if (opened != SQLITE_OK) {
        const DatabaseError error = DatabaseError::FromConnection(handle.get(), opened, source);
        throw DatabaseError(error.ResultCode(),
                            QStringLiteral("Could not open the database ") + path
                                + QStringLiteral(": ") + error.Description(),
                            source);
    }
    sqlite3_extended_result_codes(handle.get(), 1);
    // While the connection is being got, a held lock fails the attempt at
    // once: the series paces its attempts itself (OpenMyConnection).
    sqlite3_busy_timeout(handle.get(), 0);
    // A page cache of up to 64 MiB (the default is 2 MiB): the indexes of a
    // table of a million rows are written all over, and a long import or
    // transmission run would read the same pages again and again. The pages
    // are taken only as they are used and given back when the file closes.
    // Content that an update or a delete replaces is overwritten in the
    // file, whatever the library's own default: an anonymised keeper's
    // names and address must leave no trace in free space.
    for (const char *setUp : {"PRAGMA journal_mode=DELETE",
                              "PRAGMA cache_size=-65536",
                              "PRAGMA secure_delete=ON",
                              "SELECT count(*) FROM sqlite_master"}) {
        const int result = sqlite3_exec(handle.get(), setUp, nullptr, nullptr, nullptr);
        if (result != SQLITE_OK)
            throw DatabaseError::FromConnection(handle.get(), result, source);
    }
    return handle;
}

void CDataBase::OpenMyConnection(bool beginTransaction)
{
    if (m_connectionWaiting)
        throw AppError(AppErrorBase,
                       QStringLiteral("Connection is currently being got"),
                       QStringLiteral("OpenMyConnection"));
    if (!m_connectionSource) {
        m_connectionSource = m_parameters.Source;
    } else {
        if (m_depth > 0)
            return;
        if (m_handle && !m_singleUser)
            CloseHandle();
    }

    m_connectionWaiting = true;
    // However the series ends, the connection is no longer being got.
    const auto gotten = qScopeGuard([this] { m_connectionWaiting = false; });
    int attempts = 0;
    for (;;) {
        try {
            if (!m_handle)
                m_handle = OpenFile(*m_connectionSource);
            if (beginTransaction) {
                sqlite3_busy_timeout(m_handle.get(), 0);
                ExecuteRaw("BEGIN IMMEDIATE", QStringLiteral("BeginTrans"));
            }
            // Once the lock is held, a statement may still meet another
            // program's (the commit waits for readers to finish).
            WaitOnLocksOfOthers();
            m_connectionFailures = 0;
            if (beginTransaction)
                ErrorPersist::Instance().Clear();
            return;
        } catch (const DatabaseError &error) {
            ErrorPersist::Instance().Load(error);
            bool waitedThrough = false;
            if (error.IsBusy() && m_connectionFailures < 2) {
                ++attempts;
                m_retryWait(RetryPauseMilliseconds);
                if (attempts < MaximumAttempts)
                    continue;
                ++m_connectionFailures;
                waitedThrough = true;
            }
            ReleaseConnection();
            if (!error.IsBusy())
                throw DatabaseError(error.ResultCode(), error.Description(), error.Source());
            // Who holds it is asked while it is still held.
            const QString inUse =
                DatabaseInUseText(*m_connectionSource, error.Description(), waitedThrough);
            if (waitedThrough && m_reportWaitRanOut)
                ReportDatabaseWaitRanOut(inUse);
            else
                // Given up at once after earlier waits ran out, or left to
                // a caller that passes the work over: the box that tells of
                // it says what to do next all the same.
                NoteDatabaseWaitRanOut(inUse);
            throw DatabaseError(error.ResultCode(), inUse, QStringLiteral("OpenMyConnection"));
        }
    }
}

void CDataBase::WaitOnLocksOfOthers()
{
    m_busyPastTheWait.clear();
    if (m_busyTimeout <= 0)
        sqlite3_busy_timeout(m_handle.get(), 0);
    else
        sqlite3_busy_handler(m_handle.get(), &CDataBase::WaitWhileBusy, this);
}

int CDataBase::WaitWhileBusy(void *database, int attempts)
{
    auto *self = static_cast<CDataBase *>(database);
    const int pause = std::min(self->m_busyTimeout, int{RetryPauseMilliseconds});
    const int allowed = (self->m_busyTimeout + pause - 1) / pause;
    // Nothing may leave the engine's call by an exception.
    try {
        if (attempts < allowed) {
            self->m_retryWait(pause);
            return 1;
        }
        self->m_busyPastTheWait =
            DatabaseInUseText(self->m_connectionSource.value_or(self->m_parameters.Source),
                              QStringLiteral("database is locked"),
                              true);
        // What was not committed is put back, by SQLite from its journal
        // should the handler end the program here.
        if (self->m_reportWaitRanOut)
            ReportDatabaseWaitRanOut(self->m_busyPastTheWait);
    } catch (...) {
    }
    return 0;
}

void CDataBase::ReleaseConnection()
{
    // Never under an open transaction: the handle serves it to its end.
    if (m_handle && !m_singleUser && m_depth == 0)
        CloseHandle();
}

void CDataBase::CloseHandle()
{
    // A statement still prepared would keep the file open after the close.
    ForgetKeptStatements();
    m_handle.reset();
}

void CDataBase::ExecuteRaw(const char *statement, const QString &source)
{
    const int result = sqlite3_exec(m_handle.get(), statement, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw DatabaseError::FromConnection(m_handle.get(), result, source);
}

// -------------------------------------------------------------- transactions

void CDataBase::BeginTrans()
{
    if (m_depth == 0)
        OpenMyConnection(true);
    ++m_depth;
}

void CDataBase::CommitTrans()
{
    if (m_depth <= 0)
        return;
    if (m_depth > 1) {
        --m_depth;
        return;
    }
    EndOutermostLevel();
}

void CDataBase::EndOutermostLevel()
{
    const bool rollback = m_rollbackMark;
    m_depth = 0;
    m_rollbackMark = false;
    // SQLite itself ends a transaction after some failures (a full disk, a
    // lost lock); there is then nothing left to commit or roll back.
    const bool open = m_handle && !sqlite3_get_autocommit(m_handle.get());
    // The connection is released however the end goes.
    const auto release = qScopeGuard([this] { ReleaseConnection(); });
    if (!open)
        return;
    // A failed commit leaves no transaction open behind it.
    auto abandon = qScopeGuard([this] {
        if (m_handle && !sqlite3_get_autocommit(m_handle.get()))
            sqlite3_exec(m_handle.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    });
    try {
        ExecuteRaw(rollback ? "ROLLBACK" : "COMMIT", QStringLiteral("CommitTrans"));
    } catch (const DatabaseError &error) {
        // A commit that waited for other programs' readers until the wait
        // ran out says who held the database.
        if (!error.IsBusy() || m_busyPastTheWait.isEmpty())
            throw;
        throw DatabaseError(error.ResultCode(), m_busyPastTheWait, error.Source());
    }
    abandon.dismiss();
}

void CDataBase::Rollback()
{
    // At depth 0 there is nothing to mark; a mark left set would roll back
    // the next, unrelated transaction.
    if (m_depth <= 0)
        return;
    m_rollbackMark = true;
    CommitTrans();
}

void CDataBase::RollbackAll()
{
    if (m_depth <= 0)
        return;
    m_depth = 1;
    try {
        Rollback();
    } catch (...) {
        // Abandoning everything cannot fail any further.
    }
}

void CDataBase::EndFailedLevel() noexcept
{
    // A failed statement changed nothing; when the engine gave up the whole
    // transaction because of it, the outermost end must not report a commit.
    if (m_depth > 0 && m_handle && sqlite3_get_autocommit(m_handle.get()))
        m_rollbackMark = true;
    try {
        CommitTrans();
    } catch (...) {
        // The statement's own error is the one the caller needs.
    }
}

CDataBase::WaitRanOutOnlyRaises::WaitRanOutOnlyRaises(CDataBase &database)
    : m_database(database)
    , m_reported(std::exchange(database.m_reportWaitRanOut, false))
{}

CDataBase::WaitRanOutOnlyRaises::~WaitRanOutOnlyRaises()
{
    m_database.m_reportWaitRanOut = m_reported;
}

void CDataBase::Compact(WhenHeld whenHeld)
{
    Disconnect();
    const bool reported = m_reportWaitRanOut;
    m_reportWaitRanOut = reported && whenHeld == WhenHeld::ReportWaitRanOut;
    const auto reportAgain = qScopeGuard([this, reported] { m_reportWaitRanOut = reported; });
    // The compaction works in place (its copy lies in the temporary folder),
    // so a file beside the database, ".comp" or any other, is not one of its
    // own and stays as it is. Another program that holds the file is waited
    // for with the program's one wait, first to open it, then to compact it.
    Handle handle;
    for (int attempts = 1; !handle; ++attempts) {
        try {
            handle = OpenFile(m_parameters.Source);
        } catch (const DatabaseError &error) {
            if (!error.IsBusy())
                throw;
            if (attempts >= MaximumAttempts) {
                const QString inUse =
                    DatabaseInUseText(m_parameters.Source, error.Description(), true);
                if (m_reportWaitRanOut)
                    ReportDatabaseWaitRanOut(inUse);
                throw DatabaseError(error.ResultCode(), inUse, QStringLiteral("Compact"));
            }
            m_retryWait(RetryPauseMilliseconds);
        }
    }
    m_busyPastTheWait.clear();
    if (m_busyTimeout > 0)
        sqlite3_busy_handler(handle.get(), &CDataBase::WaitWhileBusy, this);
    // The compaction copies the file into a temporary one and back, through
    // two page caches of the connection's size (the file's and the copy's),
    // which a large file would fill. It reads and writes each page about
    // once, so a small cache costs it little, and its memory stays bounded
    // whatever the size of the file; the copy lies on the disk, never in
    // memory.
    for (const char *setUp : {"PRAGMA cache_size=-8192", "PRAGMA temp_store=FILE"}) {
        const int result = sqlite3_exec(handle.get(), setUp, nullptr, nullptr, nullptr);
        if (result != SQLITE_OK)
            throw DatabaseError::FromConnection(handle.get(), result, QStringLiteral("Compact"));
    }
    const int result = sqlite3_exec(handle.get(), "VACUUM", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        const DatabaseError error =
            DatabaseError::FromConnection(handle.get(), result, QStringLiteral("Compact"));
        if (error.IsBusy() && !m_busyPastTheWait.isEmpty())
            throw DatabaseError(error.ResultCode(), m_busyPastTheWait, error.Source());
        throw error;
    }
}

} // namespace Quarn

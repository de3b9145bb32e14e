/*
 * Compiles, binds and runs SQL on the database's SQLite connection inside transaction levels.
 * Updates and fully read queries go through a store of prepared statements keyed by text, while
 * forward-only recordsets own a statement each and draw on a second list of idle ones. The entry
 * points begin a level, arm a guard that ends it as failed, do the work, then dismiss the guard.
 * Updates commit at once, whereas an opened recordset takes the level over. m_lastStatement is a
 * shortcut into the store and must be cleared when the entry it points to goes.
 */
#include "store/CDataBase.h"
#include "store/DatabaseError.h"
#include "store/RowBinder.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace Quarn {

namespace {

SqliteStatement Compile(sqlite3 *handle, const Sql &statement, const QString &source)
{
    const QByteArray text = statement.Text().toUtf8();
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    const int result =
        sqlite3_prepare_v2(handle, text.constData(), static_cast<int>(text.size()), &raw, &tail);
    // Ownership is taken before the checks, so a statement refused below is still finalized when
    // the exception leaves.
    SqliteStatement prepared(raw);
    if (result != SQLITE_OK)
        throw DatabaseError::FromConnection(handle, result, source);
    // SQLite gives no statement for blank text, and leaves in tail whatever follows the first one.
    // "DELETE FROM A; DELETE FROM B" leaves the second DELETE and is refused, while a closing
    // semicolon and line break pass.
    if (!prepared || QByteArray(tail).trimmed().size() > 0)
        throw DatabaseError(SQLITE_MISUSE,
                            QStringLiteral("One statement was expected: ") + statement.ToString(),
                            source);
    return prepared;
}

// Binds the statement's values in order; with a buffer, their texts are
// read by SQLite from it in place (see RowBinder).
void Bind(sqlite3 *handle,
          sqlite3_stmt *raw,
          const Sql &statement,
          const QString &source,
          std::vector<char> *textBuffer = nullptr,
          std::size_t *wantedRoom = nullptr)
{
    const QVariantList &values = statement.Values();
    // A reset keeps the old bindings, so with too few values a kept statement would run with a
    // value left from its previous run.
    if (sqlite3_bind_parameter_count(raw) != values.size())
        throw DatabaseError(SQLITE_RANGE,
                            QStringLiteral("The statement's values do not match it: ")
                                + statement.ToString(),
                            source);
    RowBinder row(handle, raw, source, textBuffer, wantedRoom);
    for (const QVariant &value : values)
        row.Value(value);
}

SqliteStatement Prepare(sqlite3 *handle, const Sql &statement, const QString &source)
{
    SqliteStatement prepared = Compile(handle, statement, source);
    Bind(handle, prepared.get(), statement, source);
    return prepared;
}

// Statements of closed forward-only recordsets kept for their next use.
constexpr std::size_t MaximumIdleForwardOnlyStatements = 16;

// Statements kept prepared at once; a statement text beyond them takes the
// place of the one run longest ago, so texts made with varying lists cannot
// grow the store without end, nor push out the few a long save runs.
constexpr std::size_t MaximumKeptStatements = 64;

} // namespace

// The slot comes back reset, with the binding left to the caller: KeptStatement takes the
// statement's own values, RunBound a callback. The reference holds only until another text pushes
// the slot out or the store is emptied.
CDataBase::KeptStatementSlot &CDataBase::KeptSlot(const Sql &statement, const QString &source)
{
    const QString &text = statement.Text();
    KeptStatementSlot *slot = m_lastStatement;
    // This compares addresses, not characters, which is enough when a caller passes the same
    // shared QString again. m_lastStatementText holds a share of that buffer, so its address
    // cannot pass to another text meanwhile. An equal text in another buffer just takes the lookup
    // below.
    if (!slot || text.constData() != m_lastStatementText.constData()
        || text.size() != m_lastStatementText.size()) {
        auto kept = m_preparedStatements.find(text);
        if (kept == m_preparedStatements.end()) {
            // Room is made before the insertion, so the store stays within its limit. If Compile
            // then throws, the removed statement stays forgotten.
            if (m_preparedStatements.size() >= MaximumKeptStatements)
                ForgetLeastRecentlyRunStatement();
            kept = m_preparedStatements
                       .emplace(text, KeptStatementSlot{Compile(m_handle.get(), statement, source)})
                       .first;
        }
        slot = &kept->second;
        m_lastStatement = slot;
        m_lastStatementText = text;
    }
    // The counter rises with each use, so the slot with the lowest number is the one unused
    // longest.
    slot->lastRun = ++m_keptStatementRuns;
    // Every parameter is bound afresh, so none needs clearing first.
    sqlite3_reset(slot->statement.get());
    return *slot;
}

sqlite3_stmt *CDataBase::KeptStatement(const Sql &statement, const QString &source)
{
    KeptStatementSlot &slot = KeptSlot(statement, source);
    sqlite3_stmt *prepared = slot.statement.get();
    // The buffer belongs to the slot because SQLite reads the texts from it while the statement is
    // stepped, after this method has returned.
    Bind(m_handle.get(), prepared, statement, source, &slot.boundText, &slot.wantedRoom);
    return prepared;
}

void CDataBase::ForgetLeastRecentlyRunStatement()
{
    const auto oldest = std::min_element(m_preparedStatements.begin(),
                                         m_preparedStatements.end(),
                                         [](const auto &left, const auto &right) {
                                             return left.second.lastRun < right.second.lastRun;
                                         });
    if (oldest == m_preparedStatements.end())
        return;
    // Otherwise KeptSlot could match the remembered text and hand out a slot that no longer
    // exists.
    if (&oldest->second == m_lastStatement) {
        m_lastStatement = nullptr;
        m_lastStatementText.clear();
    }
    m_preparedStatements.erase(oldest);
}

// Pointers obtained from KeptStatement and slots from KeptSlot must not be used after this call.
void CDataBase::ForgetKeptStatements()
{
    m_lastStatement = nullptr;
    m_lastStatementText.clear();
    m_preparedStatements.clear();
    m_idleForwardOnly.clear();
}

SqliteStatement CDataBase::ForwardOnlyStatement(const Sql &query, const QString &source)
{
    const QString &text = query.Text();
    // The one closed last is the likeliest.
    for (auto idle = m_idleForwardOnly.rbegin(); idle != m_idleForwardOnly.rend(); ++idle) {
        if (idle->first == text) {
            SqliteStatement statement = std::move(idle->second);
            // The entry goes once its statement is moved out, so a second recordset of the same
            // text gets a statement of its own. A reverse iterator's base() is one past its
            // element: with three entries and a match on the last, idle.base() is the end and
            // std::next(idle).base() is index 2.
            m_idleForwardOnly.erase(std::next(idle).base());
            Bind(m_handle.get(), statement.get(), query, source);
            return statement;
        }
    }
    return Prepare(m_handle.get(), query, source);
}

void CDataBase::KeepForwardOnlyStatement(const QString &text, SqliteStatement statement)
{
    // A statement of another connection, or a text already kept, is let go.
    if (!statement || !m_handle || sqlite3_db_handle(statement.get()) != m_handle.get())
        return;
    // Without the reset, a read stopped halfway would stay active on the connection while the
    // statement lies idle.
    sqlite3_reset(statement.get());
    for (const auto &idle : m_idleForwardOnly) {
        if (idle.first == text)
            return;
    }
    // Entries are appended on closing and taken out on reuse, so the first has lain idle longest.
    // A seventeenth text pushes it out.
    if (m_idleForwardOnly.size() >= MaximumIdleForwardOnlyStatements)
        m_idleForwardOnly.erase(m_idleForwardOnly.begin());
    m_idleForwardOnly.emplace_back(text, std::move(statement));
}

void CDataBase::RequireLiveTransaction(const QString &source) const
{
    // SQLite returns to autocommit when it rolls a transaction back by itself, as it may on a full
    // disk. Statements run after that would each commit on their own, so they are refused.
    if (!m_handle || sqlite3_get_autocommit(m_handle.get()))
        throw DatabaseError(SQLITE_ABORT,
                            QStringLiteral("The transaction was ended by an earlier failure."),
                            source);
}

int CDataBase::Step(sqlite3_stmt *prepared, const QString &source)
{
    for (;;) {
        const int result = sqlite3_step(prepared);
        if (result == SQLITE_DONE)
            break;
        if (result != SQLITE_ROW) {
            // The error is read before the reset because it lives on the connection, where later
            // calls can replace it.
            const DatabaseError error =
                DatabaseError::FromConnection(m_handle.get(), result, source);
            sqlite3_reset(prepared);
            throw error;
        }
    }
    // The number is meaningful after an INSERT, UPDATE or DELETE; other statements leave SQLite's
    // earlier count in place.
    const int changed = sqlite3_changes(m_handle.get());
    sqlite3_reset(prepared);
    return changed;
}

int CDataBase::Run(const Sql &statement, const QString &source)
{
    RequireLiveTransaction(source);
    return Step(KeptStatement(statement, source), source);
}

int CDataBase::RunBound(const Sql &statement,
                        const QString &source,
                        const std::function<void(RowBinder &)> &bind)
{
    RequireLiveTransaction(source);
    KeptStatementSlot &slot = KeptSlot(statement, source);
    sqlite3_stmt *prepared = slot.statement.get();
    {
        RowBinder row(m_handle.get(), prepared, source, &slot.boundText, &slot.wantedRoom);
        bind(row);
        // Values held by the statement object are not looked at here, only those the callback
        // bound. With three parameters and two bound values this throws before anything is
        // stepped.
        if (row.Count() != sqlite3_bind_parameter_count(prepared))
            throw DatabaseError(SQLITE_RANGE,
                                QStringLiteral("The statement's values do not match it: ")
                                    + statement.ToString(),
                                source);
    }
    return Step(prepared, source);
}

void CDataBase::Execute(const Sql &statement)
{
    ExecuteUpdate(statement);
}

int CDataBase::ExecuteUpdate(const Sql &statement)
{
    return ExecuteUpdate(statement, nullptr);
}

int CDataBase::ExecuteUpdate(const Sql &statement, const std::function<void(RowBinder &)> &bind)
{
    const QString source = QStringLiteral("CDataBase.Execute");
    BeginTrans();
    // The guard is armed only once BeginTrans has succeeded, as before that there is no level to
    // end. It is dismissed ahead of CommitTrans, so it does not act on a failure of the commit
    // itself.
    auto failed = qScopeGuard([this] { EndFailedLevel(); });
    const int changed = bind ? RunBound(statement, source, bind) : Run(statement, source);
    failed.dismiss();
    CommitTrans();
    return changed;
}

std::unique_ptr<RecordSet> CDataBase::OpenRecordSet(const Sql &query)
{
    BeginTrans();
    auto failed = qScopeGuard([this] { EndFailedLevel(); });
    auto recordSet = Query(query, QStringLiteral("CDataBase.OpenRecordSet"));
    failed.dismiss();
    return recordSet;
}

std::unique_ptr<RecordSet> CDataBase::OpenForwardOnlyRecordSet(const Sql &query)
{
    BeginTrans();
    auto failed = qScopeGuard([this] { EndFailedLevel(); });
    auto recordSet = Query(query, QStringLiteral("CDataBase.OpenForwardOnlyRecordSet"), true);
    failed.dismiss();
    return recordSet;
}

std::unique_ptr<RecordSet>
CDataBase::Query(const Sql &query, const QString &source, bool forwardOnly)
{
    if (!m_handle || sqlite3_get_autocommit(m_handle.get()))
        throw DatabaseError(SQLITE_ABORT,
                            QStringLiteral("The transaction was ended by an earlier failure."),
                            source);
    // Until m_database is set the recordset holds no level. A read that throws therefore leaves
    // the level to the guard of the calling method alone, and it is not ended twice.
    std::unique_ptr<RecordSet> recordSet;
    if (forwardOnly) {
        // Its own statement: it steps while the caller reads.
        recordSet.reset(new RecordSet(ForwardOnlyStatement(query, source), true));
        recordSet->m_statementText = query.Text();
        recordSet->ReadFirstRow(source);
    } else {
        sqlite3_stmt *prepared = KeptStatement(query, source);
        recordSet.reset(new RecordSet(SqliteStatement(), false));
        // The kept statement is left ready for its next use, read or not.
        const auto reset = qScopeGuard([prepared] { sqlite3_reset(prepared); });
        recordSet->ReadAllRows(prepared, source);
    }
    // From here the recordset holds the level, and its destructor ends it.
    recordSet->m_database = this;
    return recordSet;
}

QByteArrayView RowTexts::Text(int column) const
{
    // The text must be asked for before the byte count: this call may convert a number to UTF-8,
    // and the count is that of the converted form. The view lasts only until the statement is
    // stepped again.
    const auto *text = sqlite3_column_text(m_statement, column);
    if (!text)
        return {};
    return QByteArrayView(reinterpret_cast<const char *>(text),
                          sqlite3_column_bytes(m_statement, column));
}

bool RowTexts::IsNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

// The same row object is passed each time and reads the statement's current row, so the reader
// must copy what it wants to keep. If the reader throws, the reading stops and the level ends as
// failed.
void CDataBase::ReadTextRows(const Sql &query,
                             const std::function<void(const RowTexts &row)> &reader)
{
    const QString source = QStringLiteral("CDataBase.ReadTextRows");
    BeginTrans();
    auto failed = qScopeGuard([this] { EndFailedLevel(); });
    {
        if (!m_handle || sqlite3_get_autocommit(m_handle.get()))
            throw DatabaseError(SQLITE_ABORT,
                                QStringLiteral("The transaction was ended by an earlier failure."),
                                source);
        // The statement lives in this inner block so that it is gone before the level is committed
        // or, after an exception, ended as failed.
        const SqliteStatement statement = Prepare(m_handle.get(), query, source);
        const RowTexts row(statement.get());
        for (;;) {
            const int result = sqlite3_step(statement.get());
            if (result == SQLITE_DONE)
                break;
            if (result != SQLITE_ROW)
                throw DatabaseError::FromConnection(m_handle.get(), result, source);
            reader(row);
        }
    }
    failed.dismiss();
    CommitTrans();
}

void CDataBase::CloseRecordSet(std::unique_ptr<RecordSet> &recordSet)
{
    if (!recordSet)
        return;
    // The caller's pointer is emptied first, so a Close that throws leaves no half-closed
    // recordset behind in it.
    std::unique_ptr<RecordSet> closing = std::move(recordSet);
    closing->Close();
}

void CDataBase::RunScript(const QString &script)
{
    BeginTrans();
    auto failed = qScopeGuard([this] {
        // Part of a script may have run: the whole transaction must go.
        m_rollbackMark = true;
        EndFailedLevel();
    });
    const QByteArray text = script.toUtf8();
    // The statements run in turn up to the first failure, with the earlier ones already applied.
    // Rows they give are dropped, as there is no callback.
    const int result = sqlite3_exec(m_handle.get(), text.constData(), nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw DatabaseError::FromConnection(
            m_handle.get(), result, QStringLiteral("CDataBase.RunScript"));
    failed.dismiss();
    CommitTrans();
}

} // namespace Quarn

#pragma once

#include "store/RecordSet.h"
#include "store/SimpleDBkeyMaker.h"
#include "store/Sql.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Quarn {

class RowBinder;

// One row as CDataBase::ReadTextRows hands it over: each column as the text
// SQLite holds (UTF-8); a Null reads as the empty text. Valid only during
// the reader's call.
class RowTexts
{
public:
    QByteArrayView Text(int column) const;
    bool IsNull(int column) const;

private:
    friend class CDataBase;
    explicit RowTexts(sqlite3_stmt *statement)
        : m_statement(statement)
    {}
    sqlite3_stmt *m_statement;
};

// What a connection is opened with. Only Source reaches SQLite; the others
// are kept because the installation's settings still carry them.
struct ConnectionParameters
{
    QString Provider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
    QString Source;
    QString DbPassword;
    QString User;
    QString UserPassword;
};

// The program's one way to a database file.
//
// Transactions nest with a deferred rollback: only the outermost BeginTrans
// begins (BEGIN IMMEDIATE, so the write lock is held from the start and two
// computers never deadlock over it), a Rollback at any level marks the whole
// transaction, and the outermost end commits or rolls everything back.
// Execute, ExecuteUpdate and OpenRecordSet each run inside a level of their
// own, which they end also when they fail.
//
// A shared connection (server and client installations) is opened for each
// outermost level and closed after it, so that other computers can use the
// file between transactions; a single-user connection stays open.
class CDataBase
{
public:
    static constexpr int MaximumAttempts = 60;
    static constexpr int RetryPauseMilliseconds = 500;
    // Once the transaction is begun, a statement that meets another
    // program's lock (a commit waiting for a reader to finish) waits as long
    // as an open series does: the program has one wait for its database.
    static constexpr int DefaultBusyTimeoutMilliseconds = MaximumAttempts * RetryPauseMilliseconds;

    CDataBase();
    ~CDataBase();
    CDataBase(const CDataBase &) = delete;
    CDataBase &operator=(const CDataBase &) = delete;

    // Connection
    void SetConnectionParams(const QString &source,
                             const QString &provider,
                             const QString &dbPassword,
                             const QString &user,
                             const QString &userPassword);
    QString Source() const { return m_parameters.Source; }
    void SetSource(const QString &source) { m_parameters.Source = source; }
    bool IsSingleUserConnection() const { return m_singleUser; }
    void SetIsSingleUserConnection(bool singleUser);
    void Connect();
    void Disconnect();
    bool Connected() const { return m_handle != nullptr; }
    // The parameters as one text, for display: the password is masked.
    QString ConnectionString() const;
    QString DbPassword() const { return m_parameters.DbPassword; }
    bool ConnectionWaiting() const { return m_connectionWaiting; }
    qint16 ConnectionFailures() const { return m_connectionFailures; }
    SimpleDBkeyMaker &KeyMaker();

    // The pause between two attempts of an open series, and between two
    // attempts of a statement that meets another program's lock. The
    // default repaints the windows but begins no timer, click or other step
    // of the program while it waits (WaitKeepingStepsOut), so that nothing
    // reaches the database while it is being waited for; tests put in one
    // that does not sleep.
    using RetryWait = std::function<void(int milliseconds)>;
    void SetRetryWait(RetryWait wait);
    // How long a statement of an open transaction waits on the lock of
    // another program (a commit waiting for its readers) before it fails,
    // paced by the same pauses. The attempts of an open series never wait:
    // its pauses pace it.
    void SetBusyTimeout(int milliseconds) { m_busyTimeout = milliseconds; }

    // Transactions
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    void RollbackAll();
    bool IsInTransaction() const { return m_depth > 0; }
    qint16 TransactionCount() const { return m_depth; }

    // Statements
    void Execute(const Sql &statement);
    int ExecuteUpdate(const Sql &statement);
    // The same for a statement run many times, whose values `bind` gives
    // one by one, in order, straight from where they are held; the
    // statement's own values are used when there is no `bind`.
    int ExecuteUpdate(const Sql &statement, const std::function<void(RowBinder &)> &bind);
    std::unique_ptr<RecordSet> OpenRecordSet(const Sql &query);
    // The same as a forward-only recordset (see RecordSet), for reading
    // more rows than are worth holding. Nothing may write to the tables it
    // reads while it is open.
    std::unique_ptr<RecordSet> OpenForwardOnlyRecordSet(const Sql &query);
    void CloseRecordSet(std::unique_ptr<RecordSet> &recordSet);
    // Hands every row of the query to the reader as texts, in one level and
    // without a recordset: for lists of very many rows of a few short
    // columns, read without a value object or a string made for each cell.
    // Nothing may write to the tables it reads until it returns.
    void ReadTextRows(const Sql &query, const std::function<void(const RowTexts &row)> &reader);
    // Several statements of the program's own (the schema scripts), in one
    // nesting level; never text that holds an outside value.
    void RunScript(const QString &script);

    // Schema and structure. Names come from constants; Jet column types
    // ("Integer", "Bit", "Varchar(255)", "DateTime"...) are mapped to the
    // storage forms of this database.
    QString GetDatabaseSchemaVersion();
    void UpdateDatabaseSchemaVersion(const QString &schemaVersion);
    void AddField(const QString &tableName,
                  const QString &fieldName,
                  const QString &fieldType,
                  bool allowNulls,
                  bool isPrimaryKey);
    // SQLite keeps no column lengths and cannot alter a column: a change
    // within the same storage form (a longer text) needs nothing, and one
    // between forms is refused.
    void AlterField(const QString &tableName, const QString &fieldName, const QString &fieldType);
    void AddIndex(const QString &tableName,
                  const QString &fieldList,
                  const QString &indexName,
                  bool primary,
                  bool unique);
    void AddTable(const QString &tableName,
                  const QString &fieldName,
                  const QString &fieldType,
                  bool allowNulls);
    void DropField(const QString &tableName, const QString &fieldName);
    void DropTable(const QString &tableName);
    void DropIndex(const QString &tableName, const QString &indexName);

    // Whether a compaction that another program keeps from the file past the
    // program's one wait also says that the wait ran out (which ends an
    // unattended start), or only raises its busy error naming the holder,
    // for a caller that can leave the compaction to a later time.
    enum class WhenHeld { ReportWaitRanOut, OnlyRaise };
    // Rewrites the file in place (VACUUM): there is never a moment without a
    // database file under its name. The connection stays closed afterwards.
    void Compact(WhenHeld whenHeld = WhenHeld::ReportWaitRanOut);

    // While one lives, every wait for the database that runs out only
    // raises its busy error naming the holder (as Compact with OnlyRaise):
    // for work that can be left to a later time, which its caller passes
    // over with a line of its own instead of ending the run.
    class WaitRanOutOnlyRaises
    {
    public:
        explicit WaitRanOutOnlyRaises(CDataBase &database);
        ~WaitRanOutOnlyRaises();
        WaitRanOutOnlyRaises(const WaitRanOutOnlyRaises &) = delete;
        WaitRanOutOnlyRaises &operator=(const WaitRanOutOnlyRaises &) = delete;

    private:
        CDataBase &m_database;
        bool m_reported;
    };

    // The literal forms of values, for display, logs and tests. Statements
    // take the bound counterparts of Sql, which these are made from.
    static QString EscapeQuotes(const QString &inputString);
    static QString EscapeQuotesOrNull(const QString &inputString);
    static QString EscapeQuotesOrNullWhere(const QString &inputString);
    static QString FormatSQLDate(const QVariant &date);
    static QString FormatSQLDateTime(const QVariant &date);
    static QString FormatSQLDateTimeWhere(const QVariant &date);
    static QString FormatSQLBetweenDates(const QDate &date1, const QDate &date2);
    static QString SQLTimeStamp(const QVariant &timeStamp);
    static QString SQLTimeStampWhere(const QVariant &timeStamp);
    static QString
    ConcatWhereClause(const QString &clause, const QString &toAdd, const QString &op);

    // A row time stamp: the date as yyyymmdd, ":" and the seconds since
    // midnight with two decimals, no digit before the point under one second
    // (20160520:46800.50, 20160520:.25).
    static QVariant MakeTimestamp();
    // A new stamp for a row that holds `previous`: never equal to it, so the
    // time-stamp guard still tells two saves apart within one hundredth of a
    // second.
    static QVariant MakeTimestampAfter(const QVariant &previous);

private:
    friend class RecordSet;
    struct HandleCloser
    {
        void operator()(sqlite3 *handle) const;
    };
    using Handle = std::unique_ptr<sqlite3, HandleCloser>;

    void OpenMyConnection(bool beginTransaction);
    // The busy handler of a begun transaction: another attempt after a
    // pause, until the busy time-out is spent.
    static int WaitWhileBusy(void *database, int attempts);
    void WaitOnLocksOfOthers();
    Handle OpenFile(const QString &path) const;
    void ReleaseConnection();
    // Closes the file, and first the statements kept prepared for it.
    void CloseHandle();
    void ExecuteRaw(const char *statement, const QString &source);
    struct KeptStatementSlot;
    // The kept statement of the text (compiled on first use), reset.
    KeptStatementSlot &KeptSlot(const Sql &statement, const QString &source);
    // The same, bound to the statement's values.
    sqlite3_stmt *KeptStatement(const Sql &statement, const QString &source);
    void ForgetKeptStatements();
    void ForgetLeastRecentlyRunStatement();
    void RequireLiveTransaction(const QString &source) const;
    // Runs a bound statement through; the rows it changed.
    int Step(sqlite3_stmt *prepared, const QString &source);
    int Run(const Sql &statement, const QString &source);
    // The same with the values `bind` gives in place of the statement's.
    int RunBound(const Sql &statement,
                 const QString &source,
                 const std::function<void(RowBinder &)> &bind);
    // The statement of a forward-only recordset: one left by a recordset of
    // the same text that has closed, else compiled; bound to the values.
    SqliteStatement ForwardOnlyStatement(const Sql &query, const QString &source);
    // Takes back the statement of a forward-only recordset that has closed.
    void KeepForwardOnlyStatement(const QString &text, SqliteStatement statement);
    std::unique_ptr<RecordSet>
    Query(const Sql &query, const QString &source, bool forwardOnly = false);
    // Ends the level a failed statement began, keeping the first error.
    void EndFailedLevel() noexcept;
    void EndOutermostLevel();

    ConnectionParameters m_parameters;
    // The path the connection object was created with; parameters changed
    // later take effect after Disconnect.
    std::optional<QString> m_connectionSource;
    Handle m_handle;
    // A statement kept prepared, with the buffer its text values are bound
    // from: SQLite reads them in place until they are bound again, so a row
    // saved costs no copy of its texts beyond the one into UTF-8.
    struct KeptStatementSlot
    {
        SqliteStatement statement;
        std::vector<char> boundText = {};
        // The room its texts needed when last bound.
        std::size_t wantedRoom = 0;
        // When it was last run, counted in statements run.
        quint64 lastRun = 0;
    };
    // Statements kept prepared by their text while the file is open: a save
    // of many records runs the same few again and again, and so do the
    // queries of a long import. Declared after the handle, so they are
    // finalised before it closes.
    std::unordered_map<QString, KeptStatementSlot> m_preparedStatements;
    // The text last run and its slot: a save of many rows hands the same
    // shared text each time, known again without hashing and comparing it.
    // Holding the text keeps its characters from changing or being reused.
    QString m_lastStatementText;
    KeptStatementSlot *m_lastStatement = nullptr;
    // Statements of forward-only recordsets that have closed, reset, by
    // their text, the one closed last at the back: a list read in parts
    // opens the same few texts again and again. Each is owned by one
    // recordset at a time, so recordsets of one text may be open together.
    std::vector<std::pair<QString, SqliteStatement>> m_idleForwardOnly;
    quint64 m_keptStatementRuns = 0;
    qint16 m_depth = 0;
    bool m_rollbackMark = false;
    bool m_singleUser = false;
    bool m_connectionWaiting = false;
    qint16 m_connectionFailures = 0;
    int m_busyTimeout = DefaultBusyTimeoutMilliseconds;
    // Said when a statement's wait on another program ran out: who held the
    // database then, for the error of the statement.
    QString m_busyPastTheWait;
    // Off only while a compaction that may be left for later waits.
    bool m_reportWaitRanOut = true;
    RetryWait m_retryWait;
    SimpleDBkeyMaker m_keyMaker;
};

// The program-wide connection: made by start-up, used by screens and
// processes directly, handed to records through SetDataSource, and released
// at the end of the program.
inline std::shared_ptr<CDataBase> CurrentDatabase;

} // namespace Quarn

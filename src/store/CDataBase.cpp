#include "store/CDataBase.h"

#include "foundation/CStopWatch.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/Clock.h"
#include "store/DatabaseError.h"
#include "store/ErrorPersist.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

namespace Quarn {

namespace {

SqliteStatement Compile(sqlite3 *handle, const Sql &statement, const QString &source)
{
    const QByteArray text = statement.Text().toUtf8();
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    const int result =
        sqlite3_prepare_v2(handle, text.constData(), static_cast<int>(text.size()), &raw, &tail);
    SqliteStatement prepared(raw);
    if (result != SQLITE_OK)
        throw DatabaseError::FromConnection(handle, result, source);
    if (!prepared || QByteArray(tail).trimmed().size() > 0)
        throw DatabaseError(SQLITE_MISUSE,
                            QStringLiteral("One statement was expected: ") + statement.ToString(),
                            source);
    return prepared;
}

void Bind(sqlite3 *handle, sqlite3_stmt *raw, const Sql &statement, const QString &source)
{
    const QVariantList &values = statement.Values();
    if (sqlite3_bind_parameter_count(raw) != values.size())
        throw DatabaseError(SQLITE_RANGE,
                            QStringLiteral("The statement's values do not match it: ")
                                + statement.ToString(),
                            source);
    for (int index = 0; index < values.size(); ++index) {
        const QVariant &value = values.at(index);
        const int position = index + 1;
        int bound = SQLITE_OK;
        if (value.isNull()) {
            bound = sqlite3_bind_null(raw, position);
        } else {
            switch (value.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::LongLong:
                bound = sqlite3_bind_int64(raw, position, value.toLongLong());
                break;
            case QMetaType::Double:
                bound = sqlite3_bind_double(raw, position, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                bound = sqlite3_bind_blob(raw,
                                          position,
                                          bytes.constData(),
                                          static_cast<int>(bytes.size()),
                                          SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray utf8 = value.toString().toUtf8();
                bound = sqlite3_bind_text(raw,
                                          position,
                                          utf8.constData(),
                                          static_cast<int>(utf8.size()),
                                          SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (bound != SQLITE_OK)
            throw DatabaseError::FromConnection(handle, bound, source);
    }
}

SqliteStatement Prepare(sqlite3 *handle, const Sql &statement, const QString &source)
{
    SqliteStatement prepared = Compile(handle, statement, source);
    Bind(handle, prepared.get(), statement, source);
    return prepared;
}

// Statements kept prepared at once; a statement text beyond them starts the
// store afresh, so texts made with varying lists cannot grow it without end.
constexpr std::size_t MaximumKeptStatements = 64;

// A Jet column type as this database stores it. Texts compare without regard
// to case, as they did in the original database.
Sql ColumnType(const QString &jetType)
{
    static const QRegularExpression form(QStringLiteral("^([A-Za-z]+)\\s*(\\(\\s*\\d+\\s*\\))?$"));
    const auto match = form.match(jetType.trimmed());
    const QString kind = match.hasMatch() ? match.captured(1).toLower() : QString();
    static const QStringList texts{QStringLiteral("text"),
                                   QStringLiteral("varchar"),
                                   QStringLiteral("char"),
                                   QStringLiteral("memo"),
                                   QStringLiteral("longtext"),
                                   QStringLiteral("string")};
    static const QStringList integers{QStringLiteral("bit"),
                                      QStringLiteral("yesno"),
                                      QStringLiteral("logical"),
                                      QStringLiteral("integer"),
                                      QStringLiteral("int"),
                                      QStringLiteral("long"),
                                      QStringLiteral("short"),
                                      QStringLiteral("smallint"),
                                      QStringLiteral("byte"),
                                      QStringLiteral("counter"),
                                      QStringLiteral("currency"),
                                      QStringLiteral("money")};
    static const QStringList dates{
        QStringLiteral("datetime"), QStringLiteral("date"), QStringLiteral("time")};
    static const QStringList reals{QStringLiteral("double"),
                                   QStringLiteral("single"),
                                   QStringLiteral("float"),
                                   QStringLiteral("real")};
    if (texts.contains(kind))
        return Sql("TEXT COLLATE NOCASE");
    if (integers.contains(kind))
        return Sql("INTEGER");
    if (dates.contains(kind))
        return Sql("TEXT");
    if (reals.contains(kind))
        return Sql("REAL");
    throw AppError(AppErrorBase,
                   QStringLiteral("Unknown column type: ") + jetType,
                   QStringLiteral("CDataBase"));
}

QString Affinity(const QString &declaredType)
{
    const QString type = declaredType.toUpper();
    if (type.contains(QLatin1String("INT")))
        return QStringLiteral("INTEGER");
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
        || type.contains(QLatin1String("TEXT")))
        return QStringLiteral("TEXT");
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return QStringLiteral("BLOB");
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA"))
        || type.contains(QLatin1String("DOUB")))
        return QStringLiteral("REAL");
    return QStringLiteral("NUMERIC");
}

// "yyyyMMdd" as a number: every save of every record takes a stamp, and the
// general formatter asks the calendar and the locale for each one.
QString StampDate(const QDate &date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyyMMdd"));
    return QString::number(date.year() * 10000 + date.month() * 100 + date.day())
        .rightJustified(8, QLatin1Char('0'));
}

QString TimestampText(const QDate &date, qint64 centiseconds)
{
    const qint64 whole = centiseconds / 100;
    const QString fraction = QStringLiteral("%1").arg(centiseconds % 100, 2, 10, QLatin1Char('0'));
    return StampDate(date) + QLatin1Char(':') + (whole > 0 ? QString::number(whole) : QString())
           + QLatin1Char('.') + fraction;
}

} // namespace

void CDataBase::HandleCloser::operator()(sqlite3 *handle) const
{
    sqlite3_close_v2(handle);
}

CDataBase::CDataBase()
    : m_retryWait(WaitLettingEventsRun)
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
    m_retryWait = wait ? std::move(wait) : RetryWait(WaitLettingEventsRun);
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
    const int opened = sqlite3_open_v2(name.constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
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
    int attempts = 0;
    for (;;) {
        try {
            if (!m_handle)
                m_handle = OpenFile(*m_connectionSource);
            if (beginTransaction) {
                sqlite3_busy_timeout(m_handle.get(), 0);
                ExecuteRaw("BEGIN IMMEDIATE", QStringLiteral("BeginTrans"));
            }
            // Once the lock is held, a statement may still wait briefly
            // (the commit for readers of other computers to finish).
            sqlite3_busy_timeout(m_handle.get(), m_busyTimeout);
            m_connectionFailures = 0;
            m_connectionWaiting = false;
            if (beginTransaction)
                ErrorPersist::Instance().Clear();
            return;
        } catch (const DatabaseError &error) {
            ErrorPersist::Instance().Load(error);
            if (error.IsBusy() && m_connectionFailures < 2) {
                ++attempts;
                try {
                    m_retryWait(RetryPauseMilliseconds);
                } catch (...) {
                    m_connectionWaiting = false;
                    throw;
                }
                if (attempts < MaximumAttempts)
                    continue;
                ++m_connectionFailures;
            }
            m_connectionWaiting = false;
            ReleaseConnection();
            throw DatabaseError(error.ResultCode(),
                                error.Description(),
                                error.IsBusy() ? QStringLiteral("OpenMyConnection")
                                               : error.Source());
        } catch (...) {
            m_connectionWaiting = false;
            throw;
        }
    }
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
    m_preparedStatements.clear();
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
    try {
        if (open)
            ExecuteRaw(rollback ? "ROLLBACK" : "COMMIT", QStringLiteral("CommitTrans"));
    } catch (...) {
        if (m_handle && !sqlite3_get_autocommit(m_handle.get()))
            sqlite3_exec(m_handle.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        ReleaseConnection();
        throw;
    }
    ReleaseConnection();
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

// ---------------------------------------------------------------- statements

sqlite3_stmt *CDataBase::KeptStatement(const Sql &statement, const QString &source)
{
    auto kept = m_preparedStatements.find(statement.Text());
    if (kept == m_preparedStatements.end()) {
        if (m_preparedStatements.size() >= MaximumKeptStatements)
            m_preparedStatements.clear();
        kept = m_preparedStatements
                   .emplace(statement.Text(), Compile(m_handle.get(), statement, source))
                   .first;
    }
    sqlite3_stmt *prepared = kept->second.get();
    sqlite3_reset(prepared);
    sqlite3_clear_bindings(prepared);
    Bind(m_handle.get(), prepared, statement, source);
    return prepared;
}

int CDataBase::Run(const Sql &statement, const QString &source)
{
    if (!m_handle || sqlite3_get_autocommit(m_handle.get()))
        throw DatabaseError(SQLITE_ABORT,
                            QStringLiteral("The transaction was ended by an earlier failure."),
                            source);
    sqlite3_stmt *prepared = KeptStatement(statement, source);
    for (;;) {
        const int result = sqlite3_step(prepared);
        if (result == SQLITE_DONE)
            break;
        if (result != SQLITE_ROW) {
            const DatabaseError error =
                DatabaseError::FromConnection(m_handle.get(), result, source);
            sqlite3_reset(prepared);
            throw error;
        }
    }
    const int changed = sqlite3_changes(m_handle.get());
    sqlite3_reset(prepared);
    return changed;
}

void CDataBase::Execute(const Sql &statement)
{
    ExecuteUpdate(statement);
}

int CDataBase::ExecuteUpdate(const Sql &statement)
{
    BeginTrans();
    int changed = 0;
    try {
        changed = Run(statement, QStringLiteral("CDataBase.Execute"));
    } catch (...) {
        EndFailedLevel();
        throw;
    }
    CommitTrans();
    return changed;
}

std::unique_ptr<RecordSet> CDataBase::OpenRecordSet(const Sql &query)
{
    BeginTrans();
    try {
        return Query(query, QStringLiteral("CDataBase.OpenRecordSet"));
    } catch (...) {
        EndFailedLevel();
        throw;
    }
}

std::unique_ptr<RecordSet> CDataBase::OpenForwardOnlyRecordSet(const Sql &query)
{
    BeginTrans();
    try {
        return Query(query, QStringLiteral("CDataBase.OpenForwardOnlyRecordSet"), true);
    } catch (...) {
        EndFailedLevel();
        throw;
    }
}

std::unique_ptr<RecordSet>
CDataBase::Query(const Sql &query, const QString &source, bool forwardOnly)
{
    if (!m_handle || sqlite3_get_autocommit(m_handle.get()))
        throw DatabaseError(SQLITE_ABORT,
                            QStringLiteral("The transaction was ended by an earlier failure."),
                            source);
    std::unique_ptr<RecordSet> recordSet;
    if (forwardOnly) {
        // Its own statement: it steps while the caller reads.
        recordSet.reset(new RecordSet(Prepare(m_handle.get(), query, source), true));
        recordSet->ReadFirstRow(source);
    } else {
        sqlite3_stmt *prepared = KeptStatement(query, source);
        recordSet.reset(new RecordSet(SqliteStatement(), false));
        try {
            recordSet->ReadAllRows(prepared, source);
        } catch (...) {
            sqlite3_reset(prepared);
            throw;
        }
        sqlite3_reset(prepared);
    }
    // From here the recordset holds the level, and its destructor ends it.
    recordSet->m_database = this;
    return recordSet;
}

QByteArrayView RowTexts::Text(int column) const
{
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

void CDataBase::ReadTextRows(const Sql &query,
                             const std::function<void(const RowTexts &row)> &reader)
{
    const QString source = QStringLiteral("CDataBase.ReadTextRows");
    BeginTrans();
    try {
        if (!m_handle || sqlite3_get_autocommit(m_handle.get()))
            throw DatabaseError(SQLITE_ABORT,
                                QStringLiteral("The transaction was ended by an earlier failure."),
                                source);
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
    } catch (...) {
        EndFailedLevel();
        throw;
    }
    CommitTrans();
}

void CDataBase::CloseRecordSet(std::unique_ptr<RecordSet> &recordSet)
{
    if (!recordSet)
        return;
    std::unique_ptr<RecordSet> closing = std::move(recordSet);
    closing->Close();
}

void CDataBase::RunScript(const QString &script)
{
    BeginTrans();
    try {
        const QByteArray text = script.toUtf8();
        const int result =
            sqlite3_exec(m_handle.get(), text.constData(), nullptr, nullptr, nullptr);
        if (result != SQLITE_OK)
            throw DatabaseError::FromConnection(
                m_handle.get(), result, QStringLiteral("CDataBase.RunScript"));
    } catch (...) {
        // Part of a script may have run: the whole transaction must go.
        m_rollbackMark = true;
        EndFailedLevel();
        throw;
    }
    CommitTrans();
}

// ------------------------------------------------------ schema and structure

QString CDataBase::GetDatabaseSchemaVersion()
{
    auto recordSet = OpenRecordSet("SELECT SCHEMAID FROM DBVERSION WHERE DBVID=1");
    const QString version = recordSet->HasRow() ? recordSet->Value(0).toString() : QString();
    CloseRecordSet(recordSet);
    return version;
}

void CDataBase::UpdateDatabaseSchemaVersion(const QString &schemaVersion)
{
    Execute("UPDATE DBVERSION SET SCHEMAID=" + Sql::Text(schemaVersion) + " WHERE DBVID=1");
}

void CDataBase::AddField(const QString &tableName,
                         const QString &fieldName,
                         const QString &fieldType,
                         bool allowNulls,
                         bool isPrimaryKey)
{
    Execute("ALTER TABLE " + Sql::Name(tableName) + " ADD COLUMN " + Sql::Name(fieldName) + " "
            + ColumnType(fieldType) + (allowNulls ? Sql(" NULL") : Sql(" NOT NULL")));
    if (isPrimaryKey)
        Execute("CREATE UNIQUE INDEX " + Sql::Name(tableName + QStringLiteral("_PrimaryKey"))
                + " ON " + Sql::Name(tableName) + " (" + Sql::Name(fieldName) + ")");
}

void CDataBase::AlterField(const QString &tableName,
                           const QString &fieldName,
                           const QString &fieldType)
{
    const Sql wanted = ColumnType(fieldType);
    auto columns = OpenRecordSet("SELECT type FROM pragma_table_info(" + Sql::Text(tableName)
                                 + ") WHERE name=" + Sql::Text(fieldName) + " COLLATE NOCASE");
    const bool found = columns->HasRow();
    const QString current = found ? columns->Value(0).toString() : QString();
    CloseRecordSet(columns);
    if (!found)
        throw DatabaseError(SQLITE_ERROR,
                            QStringLiteral("no such column: ") + tableName + QLatin1Char('.')
                                + fieldName,
                            QStringLiteral("CDataBase.AlterField"));
    if (Affinity(current) != Affinity(wanted.Text()))
        throw AppError(AppErrorBase,
                       QStringLiteral("The column ") + tableName + QLatin1Char('.') + fieldName
                           + QStringLiteral(" cannot be changed from ") + current
                           + QStringLiteral(" to ") + fieldType,
                       QStringLiteral("CDataBase.AlterField"));
}

void CDataBase::AddIndex(const QString &tableName,
                         const QString &fieldList,
                         const QString &indexName,
                         bool /*primary: a table's key is fixed when SQLite creates it*/,
                         bool unique)
{
    Sql fields;
    const QStringList names = fieldList.split(QLatin1Char(','));
    for (const QString &name : names) {
        if (!fields.IsEmpty())
            fields += ", ";
        fields += Sql::Name(name.trimmed());
    }
    Execute(Sql("CREATE ") + (unique ? Sql("UNIQUE ") : Sql()) + "INDEX " + Sql::Name(indexName)
            + " ON " + Sql::Name(tableName) + " (" + fields + ")");
}

void CDataBase::AddTable(const QString &tableName,
                         const QString &fieldName,
                         const QString &fieldType,
                         bool allowNulls)
{
    Execute("CREATE TABLE " + Sql::Name(tableName) + " (" + Sql::Name(fieldName) + " "
            + ColumnType(fieldType) + (allowNulls ? Sql(" NULL") : Sql(" NOT NULL")) + ")");
}

void CDataBase::DropField(const QString &tableName, const QString &fieldName)
{
    Execute("ALTER TABLE " + Sql::Name(tableName) + " DROP COLUMN " + Sql::Name(fieldName));
}

void CDataBase::DropTable(const QString &tableName)
{
    Execute("DROP TABLE " + Sql::Name(tableName));
}

void CDataBase::DropIndex(const QString & /*tableName: SQLite names indexes per file*/,
                          const QString &indexName)
{
    Execute("DROP INDEX " + Sql::Name(indexName));
}

// --------------------------------------------------------------- maintenance

void CDataBase::Compact()
{
    Disconnect();
    // Earlier versions compacted into a copy beside the file; one left by an
    // interrupted attempt is of no use.
    const QString failure = DeleteFileChecked(m_parameters.Source + QStringLiteral(".comp"));
    if (!failure.isEmpty())
        throw AppError(AppErrorBase, failure, QStringLiteral("Compact"));
    Handle handle = OpenFile(m_parameters.Source);
    const int result = sqlite3_exec(handle.get(), "VACUUM", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw DatabaseError::FromConnection(handle.get(), result, QStringLiteral("Compact"));
}

// ------------------------------------------------------------------ literals

QString CDataBase::EscapeQuotes(const QString &inputString)
{
    QString escaped = inputString;
    return escaped.replace(QLatin1Char('\''), QLatin1String("''"));
}

QString CDataBase::EscapeQuotesOrNull(const QString &inputString)
{
    return Sql::TextOrNull(inputString).ToString();
}

QString CDataBase::EscapeQuotesOrNullWhere(const QString &inputString)
{
    return Sql::TextOrNullWhere(inputString).ToString();
}

QString CDataBase::FormatSQLDate(const QVariant &date)
{
    return Sql::Date(date).ToString();
}

QString CDataBase::FormatSQLDateTime(const QVariant &date)
{
    return Sql::DateTime(date).ToString();
}

QString CDataBase::FormatSQLDateTimeWhere(const QVariant &date)
{
    return Sql::DateTimeWhere(date).ToString();
}

QString CDataBase::FormatSQLBetweenDates(const QDate &date1, const QDate &date2)
{
    return Sql::BetweenDates(date1, date2).ToString();
}

QString CDataBase::SQLTimeStamp(const QVariant &timeStamp)
{
    return Sql::TimeStamp(timeStamp).ToString();
}

QString CDataBase::SQLTimeStampWhere(const QVariant &timeStamp)
{
    return Sql::TimeStampWhere(timeStamp).ToString();
}

QString CDataBase::ConcatWhereClause(const QString &clause, const QString &toAdd, const QString &op)
{
    if (clause.isEmpty())
        return QStringLiteral(" where ") + toAdd;
    return clause + QLatin1Char(' ') + op + QLatin1Char(' ') + toAdd;
}

QVariant CDataBase::MakeTimestamp()
{
    const QDateTime now = Clock::Now();
    return TimestampText(now.date(), now.time().msecsSinceStartOfDay() / 10);
}

QVariant CDataBase::MakeTimestampAfter(const QVariant &previous)
{
    const QDateTime now = Clock::Now();
    const qint64 centiseconds = now.time().msecsSinceStartOfDay() / 10;
    QString stamp = TimestampText(now.date(), centiseconds);
    if (!previous.isNull() && stamp == previous.toString())
        stamp = TimestampText(now.date(), centiseconds + 1);
    return stamp;
}

} // namespace Quarn

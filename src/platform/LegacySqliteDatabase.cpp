#include "platform/LegacySqliteDatabase.h"

#include "platform/jetreader/JetToSqlite.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

QString LastError(sqlite3 *handle)
{
    return QString::fromUtf8(sqlite3_errmsg(handle));
}

// A statement finalised whichever way its reader is left.
class Statement
{
public:
    Statement(sqlite3 *handle, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        if (sqlite3_prepare_v2(
                handle, utf8.constData(), static_cast<int>(utf8.size()), &m_statement, nullptr)
            != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *get() const { return m_statement; }

private:
    sqlite3_stmt *m_statement = nullptr;
};

QVariant ColumnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return static_cast<qint64>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
            sqlite3_column_bytes(statement, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return {};
    }
}

enum class DeclaredKind { Stored, Boolean, DateTime };

DeclaredKind KindOf(sqlite3_stmt *statement, int column)
{
    const char *declared = sqlite3_column_decltype(statement, column);
    if (!declared)
        return DeclaredKind::Stored;
    if (std::strcmp(declared, JetReader::BooleanType) == 0)
        return DeclaredKind::Boolean;
    if (std::strcmp(declared, JetReader::DateTimeType) == 0)
        return DeclaredKind::DateTime;
    return DeclaredKind::Stored;
}

QVariant DeclaredValue(sqlite3_stmt *statement, int column, DeclaredKind kind)
{
    QVariant value = ColumnValue(statement, column);
    if (value.isNull())
        return value;
    if (kind == DeclaredKind::Boolean)
        return value.toLongLong() != 0;
    if (kind == DeclaredKind::DateTime) {
        const QDateTime date = QDateTime::fromString(value.toString(), u"yyyy-MM-dd HH:mm:ss"_s);
        if (date.isValid())
            return date;
    }
    return value;
}

// A name as an SQL identifier: in double quotes, its own quotes doubled.
QString QuotedName(const QString &name)
{
    QString quoted = name;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u"\""_s + quoted + u"\""_s;
}

} // namespace

std::unique_ptr<LegacySqliteDatabase>
LegacySqliteDatabase::Open(const QString &path, QString &errorString, ValueKinds kinds)
{
    sqlite3 *handle = nullptr;
    const int opened = sqlite3_open_v2(
        QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<LegacySqliteDatabase> database(new LegacySqliteDatabase(path, handle, kinds));
    if (opened != SQLITE_OK) {
        errorString = LastError(handle);
        return {};
    }
    Statement tables(handle,
                     u"SELECT name FROM sqlite_master WHERE type = 'table' "
                     "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"_s);
    if (!tables.get()) {
        errorString = LastError(handle);
        return {};
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(tables.get())) == SQLITE_ROW)
        database->m_tables.append(ColumnValue(tables.get(), 0).toString());
    if (step != SQLITE_DONE) {
        errorString = LastError(handle);
        return {};
    }
    return database;
}

QString LegacySqliteDatabase::Compact(const QString &path)
{
    sqlite3 *handle = nullptr;
    const int opened = sqlite3_open_v2(
        QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    QString failure;
    if (opened != SQLITE_OK
        || sqlite3_exec(handle, "VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK)
        failure = LastError(handle);
    sqlite3_close(handle);
    return failure;
}

LegacySqliteDatabase::LegacySqliteDatabase(const QString &path, sqlite3 *handle, ValueKinds kinds)
    : LegacyDatabase(path)
    , m_handle(handle)
    , m_kinds(kinds)
{}

LegacySqliteDatabase::~LegacySqliteDatabase()
{
    sqlite3_close(m_handle);
}

QString LegacySqliteDatabase::Format() const
{
    return u"SQLite"_s;
}

QStringList LegacySqliteDatabase::TableNames() const
{
    return m_tables;
}

QString LegacySqliteDatabase::StoredName(const QString &name)
{
    for (const QString &table : m_tables) {
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    }
    SetErrorString(u"There is no table "_s + name);
    return QString();
}

std::optional<LegacyTable> LegacySqliteDatabase::ReadTable(const QString &name)
{
    const QString stored = StoredName(name);
    if (stored.isEmpty())
        return std::nullopt;
    // The name is the file's own spelling of a name the program asked for.
    Statement select(m_handle, u"SELECT * FROM "_s + QuotedName(stored) + u" ORDER BY rowid"_s);
    if (!select.get()) {
        SetErrorString(LastError(m_handle));
        return std::nullopt;
    }
    LegacyTable result;
    result.Name = stored;
    const int columnCount = sqlite3_column_count(select.get());
    std::vector<DeclaredKind> kinds;
    for (int i = 0; i < columnCount; ++i) {
        result.Columns.append(QString::fromUtf8(sqlite3_column_name(select.get(), i)));
        kinds.push_back(m_kinds == ValueKinds::AsDeclared ? KindOf(select.get(), i)
                                                          : DeclaredKind::Stored);
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i)
            row.append(DeclaredValue(select.get(), i, kinds[static_cast<size_t>(i)]));
        result.Rows.push_back(std::move(row));
    }
    if (step != SQLITE_DONE) {
        SetErrorString(LastError(m_handle));
        return std::nullopt;
    }
    return result;
}

std::optional<QStringList> LegacySqliteDatabase::ColumnNames(const QString &table)
{
    const QString stored = StoredName(table);
    if (stored.isEmpty())
        return std::nullopt;
    // Prepared, never run: the names come without a row.
    Statement select(m_handle, u"SELECT * FROM "_s + QuotedName(stored));
    if (!select.get()) {
        SetErrorString(LastError(m_handle));
        return std::nullopt;
    }
    QStringList columns;
    for (int i = 0; i < sqlite3_column_count(select.get()); ++i)
        columns.append(QString::fromUtf8(sqlite3_column_name(select.get(), i)));
    return columns;
}

bool LegacySqliteDatabase::ForEachValue(const QString &table,
                                        const QString &column,
                                        const std::function<void(const QVariant &)> &take)
{
    const std::optional<QStringList> columns = ColumnNames(table);
    if (!columns)
        return false;
    QString stored;
    for (const QString &name : *columns) {
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            stored = name;
    }
    if (stored.isEmpty()) {
        SetErrorString(u"There is no column "_s + column + u" in the table "_s + table);
        return false;
    }
    Statement select(m_handle,
                     u"SELECT "_s + QuotedName(stored) + u" FROM "_s + QuotedName(StoredName(table))
                         + u" ORDER BY rowid"_s);
    if (!select.get()) {
        SetErrorString(LastError(m_handle));
        return false;
    }
    const DeclaredKind kind =
        m_kinds == ValueKinds::AsDeclared ? KindOf(select.get(), 0) : DeclaredKind::Stored;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW)
        take(DeclaredValue(select.get(), 0, kind));
    if (step != SQLITE_DONE) {
        SetErrorString(LastError(m_handle));
        return false;
    }
    return true;
}

} // namespace Quarn

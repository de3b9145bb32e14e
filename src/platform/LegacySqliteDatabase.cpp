/*
 * Reads the tables of an SQLite file through SQLite's C interface and hands their rows to a
 * visitor in batches. Open fills the list of tables once; later lookups by name go through that
 * list, so a name in any case reaches the SQL in the file's own spelling, quoted. Values are first
 * taken as SQLite stored them and then, for a file read as declared, turned into bool or QDateTime
 * by the type of their column. For a requested order, the caller's RowOrder is lent to SQLite as
 * an SQL function, and rows are sorted only if one pass shows that they do not already lie in that
 * order.
 */
#include "platform/LegacySqliteDatabase.h"

#include "platform/DigitDateTime.h"
#include "platform/jetreader/JetToSqlite.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

QString LastError(sqlite3 *handle)
{
    // The message belongs to the latest call on the connection, so it has to be taken before
    // anything else is called on it or it is closed.
    return QString::fromUtf8(sqlite3_errmsg(handle));
}

// A statement finalised whichever way its reader is left.
class Statement
{
public:
    Statement(sqlite3 *handle, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // A statement that does not compile leaves get() null, which is what callers test before
        // stepping.
        if (sqlite3_prepare_v2(
                handle, utf8.constData(), static_cast<int>(utf8.size()), &m_statement, nullptr)
            != SQLITE_OK)
            m_statement = nullptr;
    }
    // Finalising a null statement does nothing, so a failed preparation needs no case of its own.
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *get() const { return m_statement; }

private:
    sqlite3_stmt *m_statement = nullptr;
};

QVariant StoredValue(sqlite3_value *value)
{
    // The type is asked of the value itself, not of its column: SQLite lets one column hold values
    // of different types from row to row.
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return static_cast<qint64>(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_TEXT:
        // The length is passed along, so text with a zero character inside is not cut short there.
        // The bytes are copied, since SQLite's own memory lasts only until the statement moves on.
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                 sqlite3_value_bytes(value));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(value)),
                          sqlite3_value_bytes(value));
    default:
        // NULL becomes an invalid QVariant, whose isNull() DeclaredValue relies on.
        return {};
    }
}

QVariant ColumnValue(sqlite3_stmt *statement, int column)
{
    return StoredValue(sqlite3_column_value(statement, column));
}

// Which conversion a column's values get; Stored means none. ReadRows and ForEachValue settle it
// once per column, before the first row is read.
enum class DeclaredKind { Stored, Boolean, DateTime };

DeclaredKind KindOf(sqlite3_stmt *statement, int column)
{
    const char *declared = sqlite3_column_decltype(statement, column);
    // SQLite gives no declared type for an expression or for a column declared without one.
    if (!declared)
        return DeclaredKind::Stored;
    // The comparison is exact, case included: a type spelled differently from the Jet reader's
    // counts as Stored.
    if (std::strcmp(declared, JetReader::BooleanType) == 0)
        return DeclaredKind::Boolean;
    if (std::strcmp(declared, JetReader::DateTimeType) == 0)
        return DeclaredKind::DateTime;
    return DeclaredKind::Stored;
}

QVariant DeclaredValue(sqlite3_value *stored, DeclaredKind kind)
{
    QVariant value = StoredValue(stored);
    // NULL stays NULL whatever the kind, so a Boolean column can give true, false or nothing.
    if (value.isNull())
        return value;
    // Any number but 0 is true: 1 and -1 both give true.
    if (kind == DeclaredKind::Boolean)
        return value.toLongLong() != 0;
    // Only text is parsed as a date; a number in a DATETIME column is returned as it was stored.
    if (kind == DeclaredKind::DateTime && value.typeId() == QMetaType::QString) {
        const auto &text = *static_cast<const QString *>(value.constData());
        // Two readings are tried in turn, and text that neither accepts falls through to the end
        // and is returned as text, so nothing stored is lost.
        if (const std::optional<QDateTime> steady = SteadyDigitDateTime(text))
            return *steady;
        if (const auto parts = DigitDateTime(text))
            return WallClockDateTime(parts->first, parts->second);
    }
    return value;
}

QVariant DeclaredValue(sqlite3_stmt *statement, int column, DeclaredKind kind)
{
    return DeclaredValue(sqlite3_column_value(statement, column), kind);
}

// A name as an SQL identifier: in double quotes, its own quotes doubled.
QString QuotedName(const QString &name)
{
    QString quoted = name;
    // For example, the name a"b becomes "a""b".
    quoted.replace(u"\""_s, u"\"\""_s);
    return u"\""_s + quoted + u"\""_s;
}

// The SQL function by which a table's row numbers are sorted in a RowOrder:
// the order's number of the value as a row would hold it. Registered on the
// connection for as long as the object lives.
class RowNumbering
{
public:
    static constexpr QLatin1StringView Function{"quarn_row_order"};

    RowNumbering(sqlite3 *handle, const RowOrder &order, DeclaredKind kind)
        : m_handle(handle)
        , m_order(order)
        , m_kind(kind)
    {
        // SQLite keeps this object's address for its calls, which is why the object must stay in
        // place and cannot be copied. The deterministic flag promises that equal values give equal
        // numbers, so the RowOrder must not change its answers during a reading.
        sqlite3_create_function_v2(m_handle,
                                   Function.data(),
                                   1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   this,
                                   &RowNumbering::Call,
                                   nullptr,
                                   nullptr,
                                   nullptr);
    }
    ~RowNumbering()
    {
        // Registering the same name and argument count without callbacks removes the function, so
        // SQLite no longer holds the address of an object that is gone. SQLite refuses this while
        // a statement is running on the connection.
        sqlite3_create_function_v2(m_handle,
                                   Function.data(),
                                   1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr);
    }
    RowNumbering(const RowNumbering &) = delete;
    RowNumbering &operator=(const RowNumbering &) = delete;

private:
    static void Call(sqlite3_context *context, int, sqlite3_value **arguments)
    {
        const auto *self = static_cast<const RowNumbering *>(sqlite3_user_data(context));
        // An exception must not pass through SQLite's C frames. It becomes an SQL error instead,
        // which makes the running sqlite3_step fail and so reaches the reader as a failed reading.
        try {
            sqlite3_result_int64(context,
                                 self->m_order.Number(DeclaredValue(arguments[0], self->m_kind)));
        } catch (...) {
            sqlite3_result_error(context, "the order of the rows could not be found", -1);
        }
    }

    sqlite3 *m_handle;
    // Held by reference: the caller's order has to outlive this object.
    const RowOrder &m_order;
    DeclaredKind m_kind;
};

// Whether the numbers RowNumbering gives the column's values never fall in
// the file's order; nothing when the table cannot be read.
std::optional<bool> InOrderAlready(sqlite3 *handle, const QString &table, const QString &column)
{
    // A table written in the order of its numbers (as a program that numbers
    // its rows as it adds them writes it) is read once, in the file's order,
    // instead of a sort of every row and a search for each: the first number
    // lower than the one before ends the reading. Rows of equal number come
    // in the file's order either way.
    Statement numbers(handle,
                      u"SELECT "_s + RowNumbering::Function + u"("_s + column + u") FROM "_s + table
                          + u" ORDER BY rowid"_s);
    if (!numbers.get())
        return std::nullopt;
    // Starting from the lowest number, the first row can never count as a fall, and an empty table
    // counts as in order.
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(numbers.get())) == SQLITE_ROW) {
        const std::int64_t number = sqlite3_column_int64(numbers.get(), 0);
        // Numbers 3, 3, 5 are in order; with 3, 5, 4 the reading ends at the third row.
        if (number < last)
            return false;
        last = number;
    }
    // The loop also ends on an error, which must not pass for a table read to its end.
    if (step != SQLITE_DONE)
        return std::nullopt;
    return true;
}

} // namespace

std::unique_ptr<LegacySqliteDatabase>
LegacySqliteDatabase::Open(const QString &path, QString &errorString, ValueKinds kinds)
{
    sqlite3 *handle = nullptr;
    const int opened = sqlite3_open_v2(
        QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    // Built before the result is checked, because SQLite usually gives a handle even when opening
    // fails, and it has to be closed: the destructor does that on every way out. The constructor
    // is private, so std::make_unique could not reach it.
    std::unique_ptr<LegacySqliteDatabase> database(new LegacySqliteDatabase(path, handle, kinds));
    if (opened != SQLITE_OK) {
        errorString = LastError(handle);
        return {};
    }
    // The escape makes the underscore literal; as a wildcard it would also hide a table named
    // sqlite3data. Declared after the database, the statement is finalised before the connection
    // closes.
    Statement tables(handle,
                     u"SELECT name FROM sqlite_master WHERE type = 'table' "
                     "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"_s);
    // SQLite reads the file only when it first needs it, so a file that is no database usually
    // fails here rather than at opening.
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
    // Without the create flag, a missing file is an error and no empty one is made in its place.
    const int opened = sqlite3_open_v2(
        QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    QString failure;
    // A file without free pages (as the Jet reader writes them) has nothing
    // to give back: rewriting it would only cost the time of a copy.
    std::optional<qint64> freePages;
    if (opened == SQLITE_OK) {
        // The inner block finalises this statement before VACUUM, which SQLite refuses while
        // another statement is running.
        Statement count(handle, u"PRAGMA freelist_count"_s);
        if (count.get() && sqlite3_step(count.get()) == SQLITE_ROW)
            freePages = sqlite3_column_int64(count.get(), 0);
    }
    // Evaluated left to right, so VACUUM runs only on an opened file whose count was read and is
    // above 0. With a count of 0 the whole condition is false and the text stays empty.
    if (opened != SQLITE_OK || !freePages
        || (*freePages > 0
            && sqlite3_exec(handle, "VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK))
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
    // sqlite3_close refuses while statements are left unfinalised; the methods here keep theirs
    // local, so none is left by now.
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

QString LegacySqliteDatabase::StoredName(const QString &name) const
{
    for (const QString &table : m_tables) {
        // SQLite ignores case in names for ASCII letters only, while this comparison does so for
        // others too. The SQL therefore has to use the spelling returned here, not the one asked
        // for.
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    }
    return QString();
}

bool LegacySqliteDatabase::ReadRows(const QString &name,
                                    qsizetype batchRows,
                                    const RowBatchVisitor &visit,
                                    const RowOrder *order,
                                    const QStringList &wanted)
{
    const QString stored = StoredName(name);
    if (stored.isEmpty()) {
        SetErrorString(u"There is no table "_s + name);
        return false;
    }
    // The names are the file's own spellings of names the program asked for.
    const QString table = QuotedName(stored);
    QString selected = u"*"_s;
    if (!wanted.isEmpty()) {
        const std::optional<QStringList> all = ColumnNames(stored);
        if (!all)
            return false;
        QStringList kept;
        for (const QString &column : *all) {
            // The order's column is kept even when it is not wanted, since it is looked up below
            // among the selected columns. With columns Id, Name, Note, wanted Name and an order by
            // Id, Id and Name are read, in the file's sequence.
            if (wanted.contains(column, Qt::CaseInsensitive)
                || (order && column.compare(order->Column, Qt::CaseInsensitive) == 0))
                kept.append(QuotedName(column));
        }
        // When no wanted name matches, the selection stays at every column.
        if (!kept.isEmpty())
            selected = kept.join(u", "_s);
    }
    // Prepared even if the rows later come through the sorted statements: the names and kinds of
    // the columns are taken from it.
    Statement select(m_handle,
                     u"SELECT "_s + selected + u" FROM "_s + table + u" ORDER BY rowid"_s);
    if (!select.get()) {
        SetErrorString(LastError(m_handle));
        return false;
    }
    LegacyTable columns;
    columns.Name = stored;
    const int columnCount = sqlite3_column_count(select.get());
    std::vector<DeclaredKind> kinds;
    for (int i = 0; i < columnCount; ++i) {
        columns.Columns.append(QString::fromUtf8(sqlite3_column_name(select.get(), i)));
        kinds.push_back(m_kinds == ValueKinds::AsDeclared ? KindOf(select.get(), i)
                                                          : DeclaredKind::Stored);
    }
    // A negative index, as when no order is given, leaves the rows in rowid order.
    const int orderColumn = order ? columns.ColumnIndex(order->Column) : -1;
    // The sequence of these three matters: they are destroyed in reverse, so the statements that
    // call the function are finalised before it is removed.
    std::optional<RowNumbering> numbering;
    std::optional<Statement> ordered;
    std::optional<Statement> byRowid;
    if (orderColumn >= 0) {
        // The order is given the column's kind, so it numbers the same bool or QDateTime that the
        // batch will hold.
        numbering.emplace(m_handle, *order, kinds[static_cast<size_t>(orderColumn)]);
        const std::optional<bool> inOrder =
            InOrderAlready(m_handle, table, QuotedName(columns.Columns.at(orderColumn)));
        if (!inOrder) {
            SetErrorString(LastError(m_handle));
            return false;
        }
        // Rows the file keeps in their order already are read as they come.
        if (*inOrder)
            numbering.reset();
    }
    // The rowid breaks ties: rows 1, 2, 3 with the numbers 5, 2, 5 come as 2, 1, 3.
    if (numbering) {
        // Only the row numbers are sorted (SQLite's sorter spills to its
        // temporary files past its cache); each row is then read by its own.
        ordered.emplace(m_handle,
                        u"SELECT rowid FROM "_s + table + u" ORDER BY "_s + RowNumbering::Function
                            + u"("_s + QuotedName(columns.Columns.at(orderColumn)) + u"), rowid"_s);
        // Selects the same columns as the first statement, so the names and kinds gathered from
        // that one fit these rows by index.
        byRowid.emplace(m_handle,
                        u"SELECT "_s + selected + u" FROM "_s + table + u" WHERE rowid = ?"_s);
        if (!ordered->get() || !byRowid->get()) {
            SetErrorString(LastError(m_handle));
            return false;
        }
    }
    // The next row into the batch; false at the end.
    const auto nextRow = [&](int &step) {
        if (!ordered) {
            step = sqlite3_step(select.get());
            return step == SQLITE_ROW ? select.get() : nullptr;
        }
        step = sqlite3_step(ordered->get());
        // The cast gives this return the same type as the others, which the lambda's deduced
        // return type requires.
        if (step != SQLITE_ROW)
            return static_cast<sqlite3_stmt *>(nullptr);
        // A statement that has been stepped must be reset before a new value can be bound to it.
        sqlite3_reset(byRowid->get());
        sqlite3_bind_int64(byRowid->get(), 1, sqlite3_column_int64(ordered->get(), 0));
        step = sqlite3_step(byRowid->get());
        return step == SQLITE_ROW ? byRowid->get() : nullptr;
    };
    bool first = true;
    int step = SQLITE_ROW;
    while (step == SQLITE_ROW) {
        LegacyTable batch = columns;
        // Expects batchRows of at least 1: with 0 no row would be read, and a negative number
        // turns into a huge one that puts the whole table into one batch.
        while (batch.Rows.size() < static_cast<size_t>(batchRows)) {
            sqlite3_stmt *row = nextRow(step);
            if (!row)
                break;
            QVariantList values;
            values.reserve(columnCount);
            for (int i = 0; i < columnCount; ++i)
                values.append(DeclaredValue(row, i, kinds[static_cast<size_t>(i)]));
            batch.Rows.push_back(std::move(values));
        }
        // On an error the rows gathered for this batch are dropped, though earlier batches have
        // already been visited.
        if (step != SQLITE_ROW && step != SQLITE_DONE) {
            SetErrorString(LastError(m_handle));
            return false;
        }
        // An empty table is still visited once, with its columns and no rows. Later empty batches
        // are not: 4 rows in batches of 2 make two visits, and the third, empty batch ends the
        // loop.
        if (batch.Rows.empty() && !first)
            break;
        first = false;
        // A visitor that returns false ends the reading early, which still counts as success.
        if (!visit(batch))
            break;
    }
    return true;
}

std::optional<QStringList> LegacySqliteDatabase::ColumnNames(const QString &table)
{
    const QString stored = StoredName(table);
    if (stored.isEmpty()) {
        SetErrorString(u"There is no table "_s + table);
        return std::nullopt;
    }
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
    // A missing table is reported in here, so the second lookup of its name below finds one.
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
    // NULL values are passed on too, as invalid variants, so the calls match the rows one for one.
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW)
        take(DeclaredValue(select.get(), 0, kind));
    // The values read before an error have already been handed over; false tells the caller that
    // they are not the whole column.
    if (step != SQLITE_DONE) {
        SetErrorString(LastError(m_handle));
        return false;
    }
    return true;
}

} // namespace Quarn

/*
 * Gives the rows of an SQLite query by column name or index, in one of two ways. A buffered
 * recordset copies every row into m_rows and moves m_position over them; a forward-only one keeps
 * the statement and reads each value from the row it stands on, so a value has to be taken before
 * MoveNext. In both, ReadColumns comes before the first ReadRow. Close hands a forward-only
 * statement back to the database and ends the transaction level the recordset holds.
 */
#include "store/RecordSet.h"

#include "store/CDataBase.h"
#include "store/DatabaseError.h"

#include <sqlite3.h>

namespace Quarn {

void SqliteStatementFinalizer::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

RecordSet::RecordSet(SqliteStatement statement, bool forwardOnly)
    : m_statement(std::move(statement))
    , m_forwardOnly(forwardOnly)
{}

RecordSet::~RecordSet()
{
    try {
        Close();
    } catch (...) {
        // A destructor only guarantees the level ends; the error of ending it
        // belongs to the path that closes the recordset itself.
    }
}

void RecordSet::ReadColumns(sqlite3_stmt *statement, const QString &source)
{
    m_source = source;
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        const QString name = QString::fromUtf8(sqlite3_column_name(statement, column));
        m_columns.append(name);
        // Folded in the same way as the name asked in IndexOf; the two must stay alike for names
        // to match without regard to case.
        m_columnIndex.insert(name.toCaseFolded(), column);
    }
}

void RecordSet::ReadAllRows(sqlite3_stmt *statement, const QString &source)
{
    ReadColumns(statement, source);
    // The body is empty because ReadRow itself appends to m_rows. The loop ends at SQLITE_DONE,
    // and an error leaves it as an exception.
    while (ReadRow(statement)) {
    }
}

// Steps once, so that a forward-only recordset stands on its first row when it is handed out, or
// at its end when the query gives none.
void RecordSet::ReadFirstRow(const QString &source)
{
    ReadColumns(m_statement.get(), source);
    ReadRow(m_statement.get());
}

namespace {

// The column of the row the statement stands on, in the form every reader
// gets it: Null, a whole number, a double, bytes or text.
QVariant ColumnValue(sqlite3_stmt *statement, int column)
{
    // The type is asked before any value is read, since SQLite leaves it undefined once a value
    // has been converted.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return static_cast<qlonglong>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        break;
    }
    // The text first, then its length: the order SQLite asks for.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

} // namespace

bool RecordSet::ReadRow(sqlite3_stmt *statement)
{
    // Cleared before the step, so that after the last row or a raised error the recordset does not
    // pass for standing on a row.
    m_onRow = false;
    const int result = sqlite3_step(statement);
    if (result == SQLITE_DONE)
        return false;
    if (result != SQLITE_ROW)
        throw DatabaseError::FromConnection(sqlite3_db_handle(statement), result, m_source);
    if (m_forwardOnly) {
        m_onRow = true;
        return true;
    }
    // The width comes from m_columns, so rows read before ReadColumns would be stored empty.
    const int columns = static_cast<int>(m_columns.size());
    QVariantList row;
    row.reserve(columns);
    for (int column = 0; column < columns; ++column)
        row.append(ColumnValue(statement, column));
    m_rows.push_back(std::move(row));
    return true;
}

void RecordSet::MoveNext()
{
    // At the end nothing is stepped: sqlite3_step on a statement that has finished would start the
    // query over from its first row.
    if (AtEnd())
        return;
    if (!m_forwardOnly) {
        ++m_position;
        return;
    }
    if (m_statement)
        ReadRow(m_statement.get());
    else
        m_onRow = false;
}

int RecordSet::IndexOf(QAnyStringView name) const
{
    // A record asks for the same names in the same order row after row, each
    // usually twice (HasColumn, then Value): the name asked last and the one
    // after it are tried before any folding and hashing.
    for (const std::size_t candidate : {m_lastAsked, m_lastAsked + 1, std::size_t(0)}) {
        // With A, B and C asked in each row, B after A is hit as the next entry, the second
        // question for B as the last one, and A of the next row as entry 0. The comparison minds
        // case, so "id" and "Id" become two entries with the same index.
        if (candidate < m_asked.size() && QAnyStringView::equal(m_asked[candidate].Name, name)) {
            m_lastAsked = candidate;
            return m_asked[candidate].Index;
        }
    }
    for (std::size_t known = 0; known < m_asked.size(); ++known) {
        if (QAnyStringView::equal(m_asked[known].Name, name)) {
            m_lastAsked = known;
            return m_asked[known].Index;
        }
    }
    const QString asked = name.toString();
    // A name without a column is remembered as -1, so asking for it again row after row costs no
    // folding either. This fills members from a const method: one recordset is not for two threads
    // at once, even for reading.
    m_asked.push_back({asked, m_columnIndex.value(asked.toCaseFolded(), -1)});
    m_lastAsked = m_asked.size() - 1;
    return m_asked.back().Index;
}

bool RecordSet::HasColumn(QAnyStringView name) const
{
    return IndexOf(name) >= 0;
}

QVariant RecordSet::Value(QAnyStringView name) const
{
    // The name is looked up before the row is, so an unknown name raises 3265 even at the end,
    // where a known one raises 3021.
    const int index = IndexOf(name);
    if (index < 0)
        throw AppError(3265,
                       QStringLiteral("Item cannot be found in the collection corresponding to the "
                                      "requested name or ordinal: ")
                           + name.toString(),
                       QStringLiteral("RecordSet.Value"));
    return Value(index);
}

QVariant RecordSet::Value(int index) const
{
    if (AtEnd())
        throw AppError(3021,
                       QStringLiteral("Either BOF or EOF is True, or the current record has been "
                                      "deleted."),
                       QStringLiteral("RecordSet.Value"));
    if (index < 0 || index >= ColumnCount())
        throw AppError(3265,
                       QStringLiteral("Item cannot be found in the collection corresponding to the "
                                      "requested name or ordinal."),
                       QStringLiteral("RecordSet.Value"));
    if (m_forwardOnly)
        return ColumnValue(m_statement.get(), index);
    return m_rows[static_cast<std::size_t>(m_position)].at(index);
}

bool RecordSet::IsNull(int index) const
{
    if (AtEnd() || index < 0 || index >= ColumnCount())
        return Value(index).isNull(); // raises as Value does
    if (m_forwardOnly)
        return sqlite3_column_type(m_statement.get(), index) == SQLITE_NULL;
    return m_rows[static_cast<std::size_t>(m_position)].at(index).isNull();
}

RecordSet::StoredColumn RecordSet::Stored(int index) const
{
    // Value repeats these checks and raises the fitting error, so nothing below runs without a row
    // and a valid index.
    if (AtEnd() || index < 0 || index >= ColumnCount())
        (void)Value(index); // raises
    // An empty result means that there is no direct form, as for buffered rows, doubles and bytes;
    // Value reads all of these.
    if (!m_forwardOnly)
        return {};
    sqlite3_stmt *statement = m_statement.get();
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_NULL:
        return {StoredColumn::Kind::Null, 0, {}};
    case SQLITE_INTEGER:
        return {StoredColumn::Kind::Integer, sqlite3_column_int64(statement, index), {}};
    case SQLITE_TEXT: {
        // The text first, then its length: the order SQLite asks for.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, index));
        // The view points into SQLite's own memory and holds only until the statement moves on or
        // is closed, so a caller that keeps the text copies it.
        return {StoredColumn::Kind::Text,
                0,
                QByteArrayView(text, sqlite3_column_bytes(statement, index))};
    }
    default:
        return {};
    }
}

void RecordSet::Close()
{
    if (!m_database)
        return;
    CDataBase *database = m_database;
    // Forgotten before the calls that can raise, so that a second Close, such as the destructor's,
    // does not end a level twice.
    m_database = nullptr;
    m_onRow = false;
    // Reset (no longer reading) before the level ends.
    if (m_statement)
        database->KeepForwardOnlyStatement(m_statementText, std::move(m_statement));
    // Leaves no statement behind in either case, so none is still reading through this recordset
    // when CommitTrans runs.
    m_statement.reset();
    database->CommitTrans();
}

} // namespace Quarn

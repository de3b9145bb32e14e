#include "store/RecordSet.h"

#include "store/CDataBase.h"
#include "store/DatabaseError.h"

#include <sqlite3.h>

namespace Quarn {

void SqliteStatementFinalizer::operator()(sqlite3_stmt *statement) const
{
    sqlite3_finalize(statement);
}

RecordSet::RecordSet(SqliteStatement statement)
    : m_statement(std::move(statement))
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

void RecordSet::ReadRows(const QString &source)
{
    sqlite3_stmt *statement = m_statement.get();
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        const QString name = QString::fromUtf8(sqlite3_column_name(statement, column));
        m_columns.append(name);
        m_columnIndex.insert(name.toCaseFolded(), column);
    }
    for (;;) {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_DONE)
            break;
        if (result != SQLITE_ROW)
            throw DatabaseError::FromConnection(sqlite3_db_handle(statement), result, source);
        QVariantList row;
        row.reserve(columns);
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_NULL:
                row.append(QVariant());
                break;
            case SQLITE_INTEGER:
                row.append(static_cast<qlonglong>(sqlite3_column_int64(statement, column)));
                break;
            case SQLITE_FLOAT:
                row.append(sqlite3_column_double(statement, column));
                break;
            case SQLITE_BLOB:
                row.append(
                    QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                               sqlite3_column_bytes(statement, column)));
                break;
            default:
                row.append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                    sqlite3_column_bytes(statement, column)));
                break;
            }
        }
        m_rows.push_back(std::move(row));
    }
}

void RecordSet::MoveNext()
{
    if (!AtEnd())
        ++m_position;
}

bool RecordSet::HasColumn(QAnyStringView name) const
{
    return m_columnIndex.contains(name.toString().toCaseFolded());
}

QVariant RecordSet::Value(QAnyStringView name) const
{
    const auto found = m_columnIndex.constFind(name.toString().toCaseFolded());
    if (found == m_columnIndex.constEnd())
        throw AppError(3265,
                       QStringLiteral("Item cannot be found in the collection corresponding to the "
                                      "requested name or ordinal: ")
                           + name.toString(),
                       QStringLiteral("RecordSet.Value"));
    return Value(*found);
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
    return m_rows[static_cast<std::size_t>(m_position)].at(index);
}

void RecordSet::Close()
{
    if (!m_database)
        return;
    m_statement.reset();
    CDataBase *database = m_database;
    m_database = nullptr;
    database->CommitTrans();
}

} // namespace Quarn

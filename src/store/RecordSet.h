#pragma once

#include <QAnyStringView>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

struct sqlite3_stmt;

namespace Quarn {

class CDataBase;

// A prepared statement, finalised whichever way its owner is left.
struct SqliteStatementFinalizer
{
    void operator()(sqlite3_stmt *statement) const;
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

// The rows a query selected, read when the recordset opens (a static
// cursor), with a current row that moves forward. Columns are found by name
// without regard to case; a Null column reads as a null QVariant.
//
// A forward-only recordset (CDataBase::OpenForwardOnlyRecordSet) holds no
// row of its own: it reads each value from its statement when asked, and the
// next row as it moves, so a query of very many rows never sits in memory
// whole and a value read once into a record is made once; its RecordCount is
// -1, as it cannot be known.
//
// A recordset holds a nesting level of its database open until it is closed:
// CDataBase::CloseRecordSet where the code pairs it, and the destructor on
// every other path. It must not outlive its database.
class RecordSet
{
public:
    ~RecordSet();
    RecordSet(const RecordSet &) = delete;
    RecordSet &operator=(const RecordSet &) = delete;

    // Before the first row: never once open; after the last: AtEnd.
    bool AtEnd() const
    {
        return m_forwardOnly ? !m_onRow : m_position >= static_cast<qsizetype>(m_rows.size());
    }
    bool HasRow() const { return !AtEnd(); }
    void MoveNext();
    qsizetype RecordCount() const
    {
        return m_forwardOnly ? -1 : static_cast<qsizetype>(m_rows.size());
    }

    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    QString ColumnName(int index) const { return m_columns.at(index); }
    bool HasColumn(QAnyStringView name) const;
    // The column of the name, -1 for none.
    int ColumnIndex(QAnyStringView name) const { return IndexOf(name); }
    // The column of the current row; raises for an unknown name or no row.
    QVariant Value(QAnyStringView name) const;
    QVariant Value(int index) const;
    // Whether the column of the current row is Null, without a copy of it;
    // raises as Value does.
    bool IsNull(int index) const;

    // The column of the row a forward-only recordset stands on as SQLite
    // stores it, read without making a QVariant: Null, a whole number, or
    // text as its UTF-8 bytes (valid until the recordset moves). A double,
    // bytes, and every column of a static recordset are Other: read them
    // with Value. Raises as Value does.
    struct StoredColumn
    {
        enum class Kind { Null, Integer, Text, Other };
        Kind kind = Kind::Other;
        qint64 integer = 0;
        QByteArrayView text;
    };
    StoredColumn Stored(int index) const;

    bool IsOpen() const { return m_database != nullptr; }

    // The columns a reader found for its names (a record class's fields),
    // kept with the recordset for every row read after: a list load makes a
    // new record for each row, which must not look its columns up again.
    // One reader's at a time, told apart by the key it gives.
    const std::vector<int> *KeptColumns(const void *reader) const
    {
        return m_keptColumnsOf == reader ? &m_keptColumns : nullptr;
    }
    const std::vector<int> &KeepColumns(const void *reader, std::vector<int> columns) const
    {
        m_keptColumnsOf = reader;
        m_keptColumns = std::move(columns);
        return m_keptColumns;
    }

private:
    friend class CDataBase;
    // A forward-only recordset owns its statement, which it steps as it
    // moves; a static one is given none.
    RecordSet(SqliteStatement statement, bool forwardOnly);
    // A static recordset: steps the statement to its end, keeping every row.
    // The statement stays its caller's, who may run it again once this
    // returns. Raises on failure.
    void ReadAllRows(sqlite3_stmt *statement, const QString &source);
    // A forward-only recordset: steps its own statement to the first row.
    void ReadFirstRow(const QString &source);
    void ReadColumns(sqlite3_stmt *statement, const QString &source);
    // Steps to the next row and keeps it (forward-only: stays on it); false
    // at the end.
    bool ReadRow(sqlite3_stmt *statement);
    // The column of the name, -1 for none.
    int IndexOf(QAnyStringView name) const;
    // Ends the nesting level; the statement is finalised.
    void Close();

    CDataBase *m_database = nullptr;
    SqliteStatement m_statement;
    // Forward-only: the text of the statement, which its database keeps
    // for the next recordset of the same text once this one closes.
    QString m_statementText;
    QStringList m_columns;
    QHash<QString, int> m_columnIndex;
    // Names as asked for, with their column (-1: none), in the order first
    // asked, and the one asked last.
    struct AskedName
    {
        QString Name;
        int Index;
    };
    mutable std::vector<AskedName> m_asked;
    mutable std::size_t m_lastAsked = 0;
    mutable const void *m_keptColumnsOf = nullptr;
    mutable std::vector<int> m_keptColumns;
    std::vector<QVariantList> m_rows;
    qsizetype m_position = 0;
    bool m_forwardOnly = false;
    // Forward-only: the statement stands on a row.
    bool m_onRow = false;
    QString m_source;
};

} // namespace Quarn

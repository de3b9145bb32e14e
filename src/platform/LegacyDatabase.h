#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Quarn {

// Rows of one table of a predecessor database (all of them, or one batch):
// the column names as the file gives them and each row's values in that
// order.
//
// A value keeps the kind the file stored it as: null (an invalid QVariant),
// bool, qint64, double, QString, QDateTime or QByteArray. A currency column
// of a Jet file gives its exact decimal text ("12.3400"). Nothing here turns
// one kind into another: whoever reads a value decides what it may become.
struct LegacyTable
{
    QString Name;
    QStringList Columns;
    std::vector<QVariantList> Rows;

    // The position of the column of that name, letter case not counting; -1
    // when there is none.
    int ColumnIndex(QStringView name) const;
};

// The order in which ReadRows gives a table's rows: ascending by the number
// Number gives each row's value of the column (letter case not counting),
// rows of equal number in the order the file keeps them. Number is given the
// value as a row would hold it and must not raise. A table without that
// column gives its rows in the file's order.
struct RowOrder
{
    QString Column;
    std::function<std::int64_t(const QVariant &value)> Number;
};

// Given each batch of rows read: the table's name, its columns and at most
// the batch's number of rows, the visitor's to keep or change; returns false
// to stop the reading.
using RowBatchVisitor = std::function<bool(LegacyTable &batch)>;

// A database of the predecessor program, opened for reading only: a Jet
// (Access) file through libmdb, or an SQLite file of the same tables.
class LegacyDatabase
{
public:
    virtual ~LegacyDatabase();

    QString Path() const { return m_path; }
    // "Jet" or "SQLite".
    virtual QString Format() const = 0;
    // The user tables, as the file names them.
    virtual QStringList TableNames() const = 0;
    // The table of that name (letter case not counting), every row in the
    // order the file keeps them. Empty, with ErrorString, when there is no
    // such table or it cannot be read.
    std::optional<LegacyTable> ReadTable(const QString &name);
    // The rows of the table of that name, batchRows at a time, so that only
    // one batch is held however large the table: in the order given, else
    // in the order the file keeps them. The first batch comes even when the
    // table is empty, later ones hold at least one row. False,
    // with ErrorString, when there is no such table or it cannot be read
    // (batches before the failure may have been given); an error raised by
    // visit ends the reading and passes on. With columns named, only those
    // of them the table has are read (letter case not counting), in the
    // table's order, with the order's column; all of them when it has none
    // of those.
    virtual bool ReadRows(const QString &name,
                          qsizetype batchRows,
                          const RowBatchVisitor &visit,
                          const RowOrder *order = nullptr,
                          const QStringList &columns = {}) = 0;
    // The column names of the table of that name (letter case not
    // counting), as the file gives them, without reading its rows. Empty,
    // with ErrorString, when there is no such table or it cannot be read.
    virtual std::optional<QStringList> ColumnNames(const QString &table) = 0;
    // Hands the value of the column in each row of the table to the
    // function, one row at a time, in the order the file keeps them, as
    // ReadTable gives it. False, with ErrorString, when there is no such
    // table or column or it cannot be read.
    virtual bool ForEachValue(const QString &table,
                              const QString &column,
                              const std::function<void(const QVariant &)> &take) = 0;
    // Why the last open or read failed.
    QString ErrorString() const { return m_errorString; }

    // Whether a table of that name exists, letter case not counting.
    bool HasTable(const QString &name) const;

protected:
    explicit LegacyDatabase(const QString &path);
    void SetErrorString(const QString &text) { m_errorString = text; }

private:
    QString m_path;
    QString m_errorString;
};

// Opens the file as an SQLite file when it starts like one, else as a Jet
// file, of which only the tables named are read (all when none is named; see
// JetDatabase). Empty, with the reason in errorString, when it is neither,
// cannot be read whole, is empty, or is not a regular file.
std::unique_ptr<LegacyDatabase>
OpenLegacyDatabase(const QString &path, QString &errorString, const QStringList &tables = {});

// Compacts an SQLite file in place. A Jet file is left as it is: nothing
// here writes Jet files. Returns an empty text, else why it failed.
QString CompactLegacyDatabase(const QString &path);

} // namespace Quarn

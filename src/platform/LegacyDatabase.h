#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Quarn {

// The rows of one table of a predecessor database, read whole: the column
// names as the file gives them and each row's values in that order.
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
    virtual std::optional<LegacyTable> ReadTable(const QString &name) = 0;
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

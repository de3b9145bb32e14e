#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace Quarn {

// Column types of a Jet 4 table, with the numbers the file stores.
enum class JetType : quint8 {
    Boolean = 0x01,
    Integer = 0x03, // 16 bits
    LongInteger = 0x04,
    Currency = 0x05, // given as qint64 ten-thousandths
    Double = 0x07,
    DateTime = 0x08, // given as QDateTime, or as the stored days (double)
    Text = 0x0a,     // at most 255 characters; a QByteArray: the stored bytes
    Ole = 0x0b,      // long binary; only ever null here
    Memo = 0x0c,     // long text, kept inside its row; likewise
};

struct JetColumn
{
    QString Name;
    JetType Type = JetType::Text;
};

// One table and its rows; a row holds one value per column in column order,
// an invalid QVariant for a null.
struct JetTable
{
    QString Name;
    QList<JetColumn> Columns;
    std::vector<QVariantList> Rows;
};

// Writes a small Jet 4 (Access 2000) database holding the tables, as the
// file-format notes that ship with mdbtools describe it: the database page,
// the catalog table MSysObjects, and for each table its definition page, a
// usage map and its data pages. No indexes, no properties, no encryption;
// every row lives inside one data page. Enough for a reader of Jet files, not
// for Access itself. Raises std::invalid_argument for a table that does not
// fit these limits.
QByteArray WriteJet4Database(const QList<JetTable> &tables);

} // namespace Quarn

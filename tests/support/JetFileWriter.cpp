/*
 * Builds a whole Jet 4 database file in memory from table descriptions and their rows.
 * WriteJet4Database first encodes each table's rows and packs them into pages, which settles the
 * page numbers; then it fills the catalog and the usage maps with those numbers, and at last joins
 * the pages in number order. A page's number is its position in the file, so the numbers given out
 * at the start must match the order of joining at the end. Input that breaks one of the checked
 * size limits raises std::invalid_argument.
 */
#include "JetFileWriter.h"

#include <QDateTime>

#include <cstring>
#include <stdexcept>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr int PageSize = 4096;
constexpr int DataPageHeaderSize = 14;
// The column entries start here, right after the last header field, the 4-byte map pointer at 59;
// with no indexes nothing stands between them.
constexpr int TableDefinitionStart = 63;
constexpr int ColumnEntrySize = 25;
// The catalog table's definition is always on page 2.
constexpr quint32 CatalogPage = 2;
// Page 1 holds the usage maps of every table, as rows of a data page.
constexpr quint32 MapPage = 1;
// A type 0 usage map: type, first page, then one bit per page.
constexpr int MapBytes = 64;
// 64 bytes of 8 bits cover pages 0 to 511, so a file can reach 512 pages of 4096 bytes, 2 MiB.
constexpr quint32 MaxMappedPage = MapBytes * 8;

// The version byte of a Jet 4 database page, and the database key, which
// the page keeps scrambled: this value reads back as key 0 (no encryption).
constexpr quint8 Jet4 = 0x01;
constexpr quint32 ScrambledNoKey = 0x4ebc8afb;

// The Put functions overwrite bytes in place, lowest byte first, whatever the machine's own order:
// Put16 of 0x0409 writes 09, then 04. The offset must already lie inside the array; Append16 is
// the one that makes room.
void Put8(QByteArray &bytes, int offset, quint32 value)
{
    bytes[offset] = static_cast<char>(value & 0xff);
}
void Put16(QByteArray &bytes, int offset, quint32 value)
{
    Put8(bytes, offset, value);
    Put8(bytes, offset + 1, value >> 8);
}
void Put32(QByteArray &bytes, int offset, quint32 value)
{
    Put16(bytes, offset, value & 0xffff);
    Put16(bytes, offset + 2, value >> 16);
}
void Put64(QByteArray &bytes, int offset, quint64 value)
{
    Put32(bytes, offset, static_cast<quint32>(value & 0xffffffffu));
    Put32(bytes, offset + 4, static_cast<quint32>(value >> 32));
}
void Append16(QByteArray &bytes, quint32 value)
{
    const int at = static_cast<int>(bytes.size());
    bytes.resize(at + 2);
    Put16(bytes, at, value);
}

// No byte order mark and no terminator is written; the length is kept elsewhere, in the name list,
// the row's offsets or the memo's header.
QByteArray Utf16(const QString &text)
{
    QByteArray bytes;
    for (const QChar character : text)
        Append16(bytes, character.unicode());
    return bytes;
}

bool IsFixed(JetType type)
{
    return type != JetType::Text && type != JetType::Memo && type != JetType::Ole;
}

// The length a column's definition entry declares, which is not always what a row spends: a
// Boolean declares 1 but takes no row bytes, and Text declares its maximum of 510.
int StoredLength(JetType type)
{
    switch (type) {
    case JetType::Boolean:
        return 1;
    case JetType::Integer:
        return 2;
    case JetType::LongInteger:
        return 4;
    case JetType::Currency:
    case JetType::Double:
    case JetType::DateTime:
        return 8;
    case JetType::Text:
        return 255 * 2;
    case JetType::Memo:
    case JetType::Ole:
        return 0;
    }
    return 0;
}

// Bytes a fixed column takes in the row; a Boolean lives in the null mask.
int FixedBytes(JetType type)
{
    return type == JetType::Boolean ? 0 : StoredLength(type);
}

// Days since 30 December 1899; the fraction is the time of day, and before
// that day the whole value counts down while the time still counts up.
double JetDate(const QDateTime &value)
{
    // Wall-clock time, counted without time zones or summer time.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const qint64 seconds = epoch.secsTo(QDateTime(value.date(), value.time(), Qt::UTC));
    if (seconds >= 0)
        return static_cast<double>(seconds) / 86400.0;
    // Rounds down to the day before or at the time, where plain division would round towards zero.
    // 29 December 1899, 06:00 is -64800 seconds: the day is -1, the fraction 21600 / 86400 = 0.25,
    // and the result -1.25.
    const qint64 day = (seconds - 86399) / 86400;
    const double fraction = static_cast<double>(seconds - day * 86400) / 86400.0;
    return static_cast<double>(day) - fraction;
}

// Gives exactly FixedBytes(type) bytes, so a Boolean gives none. Currency is written as the
// integer it is given, so the caller passes it already scaled to ten-thousandths.
QByteArray FixedValue(JetType type, const QVariant &value)
{
    QByteArray bytes(FixedBytes(type), '\0');
    switch (type) {
    case JetType::Integer:
        Put16(bytes, 0, static_cast<quint32>(value.toInt()));
        break;
    case JetType::LongInteger:
        Put32(bytes, 0, static_cast<quint32>(value.toInt()));
        break;
    case JetType::Currency:
        Put64(bytes, 0, static_cast<quint64>(value.toLongLong()));
        break;
    case JetType::Double: {
        const double number = value.toDouble();
        quint64 bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        Put64(bytes, 0, bits);
        break;
    }
    case JetType::DateTime: {
        // A Double is taken as a finished day count, which lets a caller store a value that no
        // QDateTime would give.
        const double days =
            value.typeId() == QMetaType::Double ? value.toDouble() : JetDate(value.toDateTime());
        quint64 bits = 0;
        std::memcpy(&bits, &days, sizeof bits);
        Put64(bytes, 0, bits);
        break;
    }
    default:
        break;
    }
    return bytes;
}

QByteArray VariableValue(JetType type, const QVariant &value)
{
    // A QByteArray is stored byte for byte; anything else goes through its text form into UTF-16.
    const QByteArray text =
        value.typeId() == QMetaType::QByteArray ? value.toByteArray() : Utf16(value.toString());
    if (type == JetType::Text) {
        if (value.toString().size() > 255)
            throw std::invalid_argument("a Text value longer than 255 characters");
        return text;
    }
    // A memo kept in its row: length and the in-row flag, two empty
    // pointers, then the text.
    QByteArray memo(12, '\0');
    // The length counts bytes, not characters, and the top bit is the in-row flag: "abc" gives 6
    // and so 0x80000006.
    Put32(memo, 0, static_cast<quint32>(text.size()) | 0x80000000u);
    return memo + text;
}

// One row as a Jet 4 data page stores it.
QByteArray EncodeRow(const JetTable &table, const QVariantList &values)
{
    // The row is laid out as column count, fixed values, variable values, end of the data,
    // variable starts in reverse, number of variable columns, null mask. The last parts are found
    // by reading back from the row's end, so their order and sizes must not change.
    const int columnCount = static_cast<int>(table.Columns.size());
    if (values.size() != columnCount)
        throw std::invalid_argument("a row without one value per column");
    // One bit per column, set when a value is present, rounded up to whole bytes: 8 columns take 1
    // byte, 9 take 2.
    QByteArray nullMask((columnCount + 7) / 8, '\0');
    QByteArray fixed;
    QByteArray variable;
    QList<int> variableStarts;
    for (int column = 0; column < columnCount; ++column) {
        const JetType type = table.Columns.at(column).Type;
        const QVariant &value = values.at(column);
        bool present = !value.isNull();
        // For a Boolean the mask bit is the value itself, so Null and false are stored alike.
        if (type == JetType::Boolean)
            present = value.toBool();
        if (present)
            nullMask[column / 8] = static_cast<char>(nullMask.at(column / 8) | (1 << (column % 8)));
        if (IsFixed(type)) {
            // A Null still takes its full width in zero bytes, because the definition page gives
            // each fixed column one offset that holds for every row.
            fixed += value.isNull() ? QByteArray(FixedBytes(type), '\0') : FixedValue(type, value);
        } else {
            // Counts the 2 bytes of the column count and only the fixed values met so far; the
            // loop below adds the later ones. A Null adds no data, so its start equals the end of
            // its value.
            variableStarts.append(static_cast<int>(2 + fixed.size() + variable.size()));
            if (!value.isNull())
                variable += VariableValue(type, value);
        }
    }
    QByteArray row;
    Append16(row, static_cast<quint32>(columnCount));
    row += fixed;
    // The variable columns start after all fixed ones: shift their offsets.
    const int fixedSize = static_cast<int>(fixed.size());
    int earlierFixed = 0;
    int variableIndex = 0;
    for (int column = 0; column < columnCount; ++column) {
        const JetType type = table.Columns.at(column).Type;
        if (IsFixed(type)) {
            earlierFixed += FixedBytes(type);
            continue;
        }
        // For a LongInteger, the Text "AB" and an Integer, the Text start is first 2 + 4 = 6. The
        // fixed values take 6 bytes in all, 4 of them before the Text, so 2 is added and the start
        // becomes 8.
        variableStarts[variableIndex] += fixedSize - earlierFixed;
        ++variableIndex;
    }
    row += variable;
    if (!variableStarts.isEmpty()) {
        Append16(row, static_cast<quint32>(row.size())); // end of the data
        // Written last to first, so that a reader going back from the count meets the first
        // column's start first. A table without variable columns has none of these fields.
        for (qsizetype i = variableStarts.size() - 1; i >= 0; --i)
            Append16(row, static_cast<quint32>(variableStarts.at(i)));
        Append16(row, static_cast<quint32>(variableStarts.size()));
    }
    row += nullMask;
    return row;
}

// Packs rows into data pages of the table whose definition is on tdefPage.
QList<QByteArray> DataPages(const QList<QByteArray> &rows, quint32 tdefPage)
{
    QList<QByteArray> pages;
    QList<QByteArray> pending;
    int used = DataPageHeaderSize;
    // Writes the pending rows as one page and starts the next. Row data fills the page from its
    // end downwards while the 2-byte offsets grow up from byte 14: rows of 100 and 50 bytes start
    // at 3996 and 3946.
    const auto flush = [&] {
        QByteArray page(PageSize, '\0');
        Put8(page, 0, 0x01);
        Put8(page, 1, 0x01);
        Put32(page, 4, tdefPage);
        Put16(page, 12, static_cast<quint32>(pending.size()));
        int end = PageSize;
        for (qsizetype i = 0; i < pending.size(); ++i) {
            const QByteArray &row = pending.at(i);
            end -= static_cast<int>(row.size());
            page.replace(end, static_cast<int>(row.size()), row);
            Put16(page, DataPageHeaderSize + static_cast<int>(i) * 2, static_cast<quint32>(end));
        }
        // The free space between the last offset and the lowest row; in that example 3946 - 14 - 4
        // = 3928.
        Put16(page, 2, static_cast<quint32>(end - DataPageHeaderSize - pending.size() * 2));
        pages.append(page);
        pending.clear();
        used = DataPageHeaderSize;
    };
    for (const QByteArray &row : rows) {
        // The 2 extra bytes are the row's offset entry, so the largest row that fits is 4080
        // bytes. Rows keep their order and none is split over two pages.
        const int needed = static_cast<int>(row.size()) + 2;
        if (needed + DataPageHeaderSize > PageSize)
            throw std::invalid_argument("a row larger than a page");
        if (used + needed > PageSize)
            flush();
        pending.append(row);
        used += needed;
    }
    // An empty table still gets one page, so the result is never empty and callers may take its
    // first page.
    if (!pending.isEmpty() || pages.isEmpty())
        flush();
    return pages;
}

// The definition page of a table whose usage maps are rows usedRow and
// usedRow + 1 of the map page.
QByteArray DefinitionPage(const JetTable &table, int usedRow)
{
    QByteArray definition;
    // The two counters run apart: a variable column is numbered among the variable ones, in the
    // order EncodeRow lists their starts, and a fixed column gets its byte offset after the row's
    // column count.
    int variableCount = 0;
    int fixedOffset = 0;
    QByteArray entries;
    QByteArray names;
    for (qsizetype i = 0; i < table.Columns.size(); ++i) {
        const JetColumn &column = table.Columns.at(i);
        QByteArray entry(ColumnEntrySize, '\0');
        Put8(entry, 0, static_cast<quint8>(column.Type));
        Put16(entry, 5, static_cast<quint32>(i));
        Put16(entry, 9, static_cast<quint32>(i));
        if (column.Type == JetType::Text || column.Type == JetType::Memo)
            Put16(entry, 11, 0x409); // the general sort order
        if (IsFixed(column.Type)) {
            Put8(entry, 15, 0x03);
            // A LongInteger, a Boolean and an Integer get the offsets 0, 4 and 4, since the
            // Boolean takes no bytes. EncodeRow must add the fixed values in this same order.
            Put16(entry, 21, static_cast<quint32>(fixedOffset));
            fixedOffset += FixedBytes(column.Type);
        } else {
            Put8(entry, 15, 0x02);
            Put16(entry, 7, static_cast<quint32>(variableCount));
            ++variableCount;
        }
        Put16(entry, 23, static_cast<quint32>(StoredLength(column.Type)));
        entries += entry;
        const QByteArray name = Utf16(column.Name);
        Append16(names, static_cast<quint32>(name.size()));
        names += name;
    }

    QByteArray page(PageSize, '\0');
    Put8(page, 0, 0x02);
    Put8(page, 1, 0x01);
    Put32(page, 4, 0); // no next definition page
    Put32(page, 16, static_cast<quint32>(table.Rows.size()));
    Put8(page, 40, 0x4e); // a user table
    Put16(page, 41, static_cast<quint32>(table.Columns.size()));
    Put16(page, 43, static_cast<quint32>(variableCount));
    Put16(page, 45, static_cast<quint32>(table.Columns.size()));
    Put32(page, 47, 0); // indexes
    Put32(page, 51, 0); // index entries
    // A map pointer keeps the row in its low byte and the page above it: row 4 of page 1 is 0x104.
    Put32(page, 55, (MapPage << 8) | static_cast<quint32>(usedRow));
    Put32(page, 59, (MapPage << 8) | static_cast<quint32>(usedRow + 1));
    int at = TableDefinitionStart;
    page.replace(at, static_cast<int>(entries.size()), entries);
    at += static_cast<int>(entries.size());
    page.replace(at, static_cast<int>(names.size()), names);
    at += static_cast<int>(names.size());
    Put16(page, at, 0xffff); // no usage maps of single columns
    at += 2;
    if (at > PageSize)
        throw std::invalid_argument("a table definition larger than a page");
    // The length leaves out the first 8 bytes. The catalog's six columns take 150 bytes of entries
    // and 70 of names, so the definition ends at 63 + 150 + 70 + 2 = 285 and the length is 277.
    Put32(page, 8, static_cast<quint32>(at - 8));
    Put16(page, 2, static_cast<quint32>(PageSize - at - 8));
    return page;
}

QByteArray UsageMap(const QList<quint32> &pages)
{
    QByteArray map(1 + 4 + MapBytes, '\0');
    Put8(map, 0, 0x00);
    Put32(map, 1, 0);
    for (const quint32 page : pages) {
        if (page >= MaxMappedPage)
            throw std::invalid_argument("a database larger than one usage map covers");
        // The bits start after the type byte and the 4-byte first page, which is 0 here, so page
        // numbers are used as they are: page 10 is bit 2 of byte 6.
        map[5 + static_cast<int>(page / 8)] =
            static_cast<char>(map.at(5 + static_cast<int>(page / 8)) | (1 << (page % 8)));
    }
    return map;
}

QByteArray DatabasePage()
{
    QByteArray page(PageSize, '\0');
    Put8(page, 0, 0x00);
    Put8(page, 1, 0x01);
    page.replace(4, 15, QByteArrayLiteral("Standard Jet DB"));
    Put32(page, 0x14, Jet4);
    Put32(page, 0x3e, ScrambledNoKey);
    return page;
}

// The catalog rows built in WriteJet4Database list their values in this column order, so both must
// change together.
JetTable CatalogTable()
{
    return JetTable{u"MSysObjects"_s,
                    {{u"Id"_s, JetType::LongInteger},
                     {u"ParentId"_s, JetType::LongInteger},
                     {u"Name"_s, JetType::Text},
                     {u"Type"_s, JetType::Integer},
                     {u"Flags"_s, JetType::LongInteger},
                     {u"LvProp"_s, JetType::Ole}},
                    {}};
}

} // namespace

QByteArray WriteJet4Database(const QList<JetTable> &tables)
{
    // Pages: 0 the database, 1 the usage maps, 2 the catalog's definition, 3
    // its rows, then each table's definition and data pages.
    const quint32 catalogDataPage = 3;
    quint32 next = catalogDataPage + 1;
    QList<quint32> definitionPages;
    QList<QList<QByteArray>> dataPages;
    for (const JetTable &table : tables) {
        // The number is taken before the rows are packed, because each data page names its
        // definition page. The data pages follow directly: if the first table needs two, the
        // definitions are pages 4 and 7.
        const quint32 definitionPage = next++;
        QList<QByteArray> rows;
        for (const QVariantList &values : table.Rows)
            rows.append(EncodeRow(table, values));
        dataPages.append(DataPages(rows, definitionPage));
        definitionPages.append(definitionPage);
        next += static_cast<quint32>(dataPages.constLast().size());
    }

    JetTable catalog = CatalogTable();
    // The cast keeps the bit pattern: the value is negative as a qint32, and Put32 writes the same
    // 32 bits back.
    constexpr qint32 SystemFlags = static_cast<qint32>(0x80000002u);
    // The catalog lists itself first, then each table with the page of its definition; the closing
    // Null leaves LvProp without data.
    catalog.Rows.push_back(
        {static_cast<qint32>(CatalogPage), 0, catalog.Name, 1, SystemFlags, QVariant()});
    for (qsizetype i = 0; i < tables.size(); ++i)
        catalog.Rows.push_back(
            {static_cast<qint32>(definitionPages.at(i)), 0, tables.at(i).Name, 1, 0, QVariant()});
    QList<QByteArray> catalogRows;
    for (const QVariantList &values : catalog.Rows)
        catalogRows.append(EncodeRow(catalog, values));
    const QList<QByteArray> catalogPages = DataPages(catalogRows, CatalogPage);
    // The numbering above leaves the catalog's rows just page 3, so a second page would shift
    // every table.
    if (catalogPages.size() != 1)
        throw std::invalid_argument("more tables than one catalog page holds");

    // The usage maps: for the catalog and then each table, the pages it owns
    // and the pages with free space (the same pages here).
    QList<QByteArray> maps;
    maps.append(UsageMap({catalogDataPage}));
    maps.append(UsageMap({catalogDataPage}));
    // Goes through the page numbers again as the first loop gave them out: one for the definition,
    // then the data pages. The two loops must stay in step, or the maps would mark pages of other
    // tables.
    quint32 page = catalogDataPage + 1;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        QList<quint32> owned;
        for (qsizetype j = 0; j < dataPages.at(i).size(); ++j)
            owned.append(page + 1 + static_cast<quint32>(j));
        maps.append(UsageMap(owned));
        maps.append(UsageMap(owned));
        page += 1 + static_cast<quint32>(dataPages.at(i).size());
    }

    QByteArray file = DatabasePage();
    // The map page is packed like table rows, but with 0 as its definition page, as it belongs to
    // no table.
    file += DataPages(maps, 0).constFirst();
    file += DefinitionPage(catalog, 0);
    file += catalogPages.constFirst();
    for (qsizetype i = 0; i < tables.size(); ++i) {
        // Rows 0 and 1 of the map page are the catalog's, so the tables' pairs start at 2: the
        // second table uses 4 and 5.
        file += DefinitionPage(tables.at(i), 2 + static_cast<int>(i) * 2);
        for (const QByteArray &data : dataPages.at(i))
            file += data;
    }
    return file;
}

} // namespace Quarn

#include "JetToSqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mdbtools.h>
#include <memory>

namespace Quarn::JetReader {

namespace {

// The longest value libmdb hands over as text: numbers, currency, GUIDs and
// short binary values. Texts, memos and dates are not bound: they are read
// from the row with their lengths.
constexpr size_t BindSize = 4096;
// A memo longer than this is taken as damage, not as text.
constexpr size_t LongestMemo = size_t{64} << 20;
// The flags in the first four bytes of a memo value: kept in the row itself,
// or in one row of a long-value page; neither: in a chain of such rows.
constexpr unsigned long MemoInRow = 0x80000000UL;
constexpr unsigned long MemoInOnePage = 0x40000000UL;
constexpr unsigned long MemoLengthMask = 0x3fffffffUL;

// The days of a Jet date count from 30 December 1899, the fraction is the
// time of day; before that day the whole days count down while the time
// still counts up (-1.25 is 29 December 1899, 06:00). Jet keeps the years
// 100 to 9999.
constexpr double FirstJetDay = -657434.0;     // 1 January 100
constexpr double AfterLastJetDay = 2958466.0; // 1 January 10000
constexpr long long SecondsPerDay = 86400;
// 30 December 1899 counted from 1 January 1970.
constexpr long long JetEpochDay = -25569;

// The year, month and day of a day counted from 1 January 1970, in the
// Gregorian calendar carried back before its start, as Jet counts.
void CivilDate(long long day, long long &year, unsigned &month, unsigned &dayOfMonth)
{
    day += 719468; // from 1 March of the year 0
    const long long era = (day >= 0 ? day : day - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(day - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    dayOfMonth = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// A stored Jet date as "yyyy-mm-dd hh:mm:ss", to the nearest second; false
// for a value no Jet date can hold. libmdb's own conversion gives nothing
// before 1900 or after about 4637.
bool JetDateText(double days, std::string &text)
{
    if (!std::isfinite(days))
        return false;
    // The day is the whole part: before 30 December 1899 a time of day makes
    // the number more negative than its day.
    const double whole = std::trunc(days);
    if (whole < FirstJetDay || days >= AfterLastJetDay)
        return false;
    long long day = static_cast<long long>(whole);
    long long seconds = std::llround(std::fabs(days - whole) * SecondsPerDay);
    if (seconds >= SecondsPerDay) {
        seconds -= SecondsPerDay;
        ++day;
    }
    long long year = 0;
    unsigned month = 0;
    unsigned dayOfMonth = 0;
    CivilDate(day + JetEpochDay, year, month, dayOfMonth);
    if (year > 9999)
        return false;
    const auto second = static_cast<int>(seconds);
    char buffer[64];
    std::snprintf(buffer,
                  sizeof buffer,
                  "%04d-%02u-%02u %02d:%02d:%02d",
                  static_cast<int>(year),
                  month,
                  dayOfMonth,
                  second / 3600,
                  second / 60 % 60,
                  second % 60);
    text = buffer;
    return true;
}

void AppendUtf8(std::string &text, char32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xc0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xe0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// The UTF-16 units of a Jet 4 text: two bytes each, or, after the marker
// FF FE, "compressed": one byte each, a zero byte switching between one and
// two bytes a unit (as Access writes it and libmdb reads it). An odd byte at
// the end is no unit.
std::u16string Jet4Units(const unsigned char *bytes, size_t length)
{
    std::u16string units;
    units.reserve(length);
    size_t at = 0;
    if (length >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe) {
        bool oneByte = true;
        for (at = 2; at < length;) {
            if (bytes[at] == 0) {
                oneByte = !oneByte;
                ++at;
            } else if (oneByte) {
                units += static_cast<char16_t>(bytes[at++]);
            } else if (at + 1 < length) {
                units += static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
                at += 2;
            } else {
                break;
            }
        }
        return units;
    }
    for (; at + 1 < length; at += 2)
        units += static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
    return units;
}

// UTF-8 of the units, a character beyond the first 65536 from its pair of
// surrogates (libmdb reads the units as UCS-2 and gives "??" for it). A
// surrogate without its partner stands for no character: "?", as libmdb
// gives it.
std::string Utf8OfUnits(const std::u16string &units)
{
    std::string text;
    text.reserve(units.size() * 3);
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        const bool high = unit >= 0xd800 && unit <= 0xdbff;
        const bool low = unit >= 0xdc00 && unit <= 0xdfff;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
            AppendUtf8(text, 0x10000 + ((char32_t{unit} - 0xd800) << 10) + (units[i + 1] - 0xdc00));
            ++i;
        } else if (high || low) {
            text += '?';
        } else {
            AppendUtf8(text, unit);
        }
    }
    return text;
}

template<typename T>
T *Item(GPtrArray *array, guint index)
{
    return static_cast<T *>(array->pdata[index]);
}

bool SameName(const char *stored, const std::string &asked)
{
    const size_t length = std::strlen(stored);
    if (length != asked.size())
        return false;
    for (size_t i = 0; i < length; ++i) {
        const auto a = static_cast<unsigned char>(stored[i]);
        const auto b = static_cast<unsigned char>(asked[i]);
        if (std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

std::string Quoted(const std::string &name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

const char *DeclaredType(int columnType)
{
    switch (columnType) {
    case MDB_BOOL:
        return BooleanType;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return "INTEGER";
    case MDB_FLOAT:
    case MDB_DOUBLE:
        return "REAL";
    case MDB_DATETIME:
        return DateTimeType;
    case MDB_OLE:
    case MDB_BINARY:
        return "BLOB";
    default:
        return "TEXT";
    }
}

// The handles are closed whichever way the conversion is left.
struct HandleCloser
{
    void operator()(MdbHandle *handle) const { mdb_close(handle); }
};
struct TableFreer
{
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};
struct DatabaseCloser
{
    void operator()(sqlite3 *database) const { sqlite3_close(database); }
};
struct StatementFinaliser
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinaliser>;

// A column bound for libmdb to fill at each row.
struct BoundColumn
{
    MdbColumn *column = nullptr;
    std::unique_ptr<char[]> buffer;
    int length = 0;
};

class Conversion
{
public:
    Conversion(MdbHandle *mdb, sqlite3 *output)
        : m_mdb(mdb)
        , m_output(output)
    {}

    std::string CopyTable(MdbCatalogEntry *entry);

private:
    std::string Execute(const std::string &sql);
    // The text of the bytes the file keeps for a text value (UTF-16,
    // compressed or not, or the code page of a Jet 3 file), as UTF-8.
    std::string TextOf(const unsigned char *bytes, size_t length);
    // The stored bytes of a memo value, from the row or its long-value pages.
    bool MemoBytes(int start, int size, std::string &bytes, std::string &reason);
    bool InPage(long start, size_t length) const
    {
        const auto pageSize = static_cast<size_t>(m_mdb->fmt->pg_size);
        return start >= 0 && length <= pageSize && static_cast<size_t>(start) + length <= pageSize;
    }
    std::string BindValue(sqlite3_stmt *insert, int index, const BoundColumn &bound);

    MdbHandle *m_mdb;
    sqlite3 *m_output;
};

std::string Conversion::Execute(const std::string &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_output, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return {};
    std::string reason = "the copy cannot be written: ";
    reason += message ? message : sqlite3_errmsg(m_output);
    sqlite3_free(message);
    return reason;
}

std::string Conversion::TextOf(const unsigned char *bytes, size_t length)
{
    if (!IS_JET3(m_mdb))
        return Utf8OfUnits(Jet4Units(bytes, length));
    // A Jet 3 text is in the file's code page: UTF-8 of it takes at most
    // three bytes for one.
    std::string text(length * 3 + 16, '\0');
    const int written = mdb_unicode2ascii(
        m_mdb, reinterpret_cast<const char *>(bytes), length, text.data(), text.size());
    text.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return text;
}

bool Conversion::MemoBytes(int start, int size, std::string &bytes, std::string &reason)
{
    bytes.clear();
    if (size < MDB_MEMO_OVERHEAD)
        return true;
    if (!InPage(start, static_cast<size_t>(size))) {
        reason = "a memo lies outside its page";
        return false;
    }
    const unsigned long header =
        static_cast<unsigned long>(mdb_get_int32(m_mdb->pg_buf, start)) & 0xffffffffUL;
    const size_t length = header & MemoLengthMask;
    if (header & MemoInRow) {
        bytes.assign(reinterpret_cast<const char *>(m_mdb->pg_buf) + start + MDB_MEMO_OVERHEAD,
                     static_cast<size_t>(size - MDB_MEMO_OVERHEAD));
        return true;
    }
    const auto read = [this, &reason](long pageRow, const char *&data, size_t &rowLength) {
        void *page = nullptr;
        int offset = 0;
        rowLength = 0;
        if (mdb_find_pg_row(m_mdb, static_cast<int>(pageRow), &page, &offset, &rowLength) != 0
            || !InPage(offset, rowLength)) {
            reason = "a page of a memo cannot be read";
            return false;
        }
        data = static_cast<const char *>(page) + offset;
        return true;
    };
    long pageRow = mdb_get_int32(m_mdb->pg_buf, start + 4);
    const char *data = nullptr;
    size_t rowLength = 0;
    if (header & MemoInOnePage) {
        if (!read(pageRow, data, rowLength))
            return false;
        bytes.assign(data, rowLength);
        return true;
    }
    if ((header & 0xff000000UL) != 0) {
        reason = "a memo is of an unknown kind";
        return false;
    }
    // A chain: each row starts with where the next one is.
    while ((pageRow >> 8) != 0) {
        if (!read(pageRow, data, rowLength))
            return false;
        if (rowLength < 4 || bytes.size() + rowLength - 4 > std::min(length, LongestMemo)) {
            reason = "a memo is longer than it says";
            return false;
        }
        bytes.append(data + 4, rowLength - 4);
        pageRow = mdb_get_int32(const_cast<char *>(data), 0);
    }
    if (bytes.size() != length) {
        reason = "a memo is shorter than it says";
        return false;
    }
    return true;
}

std::string Conversion::BindValue(sqlite3_stmt *insert, int index, const BoundColumn &bound)
{
    const MdbColumn &column = *bound.column;
    const char *value = bound.buffer ? bound.buffer.get() : "";
    const size_t length = bound.length > 0 ? static_cast<size_t>(bound.length) : 0;
    int result = SQLITE_OK;
    const auto bindText = [&](const std::string &text) {
        return text.empty()
                   ? sqlite3_bind_null(insert, index)
                   : sqlite3_bind_text64(
                       insert, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    };
    switch (column.col_type) {
    case MDB_BOOL:
        result = sqlite3_bind_int(insert, index, std::strcmp(value, "0") != 0 ? 1 : 0);
        break;
    case MDB_TEXT: {
        // Read from the row itself: the bound copy ends at the first NUL.
        const int start = column.cur_value_start;
        const int size = column.cur_value_len;
        if (size <= 0) {
            result = sqlite3_bind_null(insert, index);
            break;
        }
        if (!InPage(start, static_cast<size_t>(size)))
            return "a text lies outside its page";
        result = bindText(TextOf(m_mdb->pg_buf + start, static_cast<size_t>(size)));
        break;
    }
    case MDB_DATETIME: {
        // Read from the row itself: libmdb gives nothing for a date before
        // 1900 or after about 4637.
        const int start = column.cur_value_start;
        const int size = column.cur_value_len;
        if (size <= 0) {
            result = sqlite3_bind_null(insert, index);
            break;
        }
        if (size != 8 || !InPage(start, 8))
            return "a date lies outside its page";
        const double days = mdb_get_double(m_mdb->pg_buf, start);
        std::string text;
        // A value no date can hold stays the number it is, which the
        // program then reports as no date.
        result = JetDateText(days, text) ? sqlite3_bind_text64(
                     insert, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8)
                                         : sqlite3_bind_double(insert, index, days);
        break;
    }
    case MDB_MEMO: {
        std::string bytes;
        std::string reason;
        if (column.cur_value_len > 0
            && !MemoBytes(column.cur_value_start, column.cur_value_len, bytes, reason))
            return reason;
        result =
            bindText(TextOf(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()));
        break;
    }
    default:
        if (length == 0) {
            // libmdb gives a null and an empty value alike, as nothing.
            result = sqlite3_bind_null(insert, index);
            break;
        }
        if (column.col_type == MDB_BYTE || column.col_type == MDB_INT
            || column.col_type == MDB_LONGINT) {
            char *end = nullptr;
            errno = 0;
            const long long number = std::strtoll(value, &end, 10);
            if (errno == 0 && end == value + length) {
                result = sqlite3_bind_int64(insert, index, number);
                break;
            }
        } else if (column.col_type == MDB_FLOAT || column.col_type == MDB_DOUBLE) {
            char *end = nullptr;
            const double number = std::strtod(value, &end);
            if (end == value + length) {
                result = sqlite3_bind_double(insert, index, number);
                break;
            }
        } else if (column.col_type == MDB_OLE || column.col_type == MDB_BINARY) {
            result = sqlite3_bind_blob64(insert, index, value, length, SQLITE_TRANSIENT);
            break;
        }
        // Currency and decimals (their exact text), GUIDs, and a
        // number libmdb could not give as one.
        result = sqlite3_bind_text64(insert, index, value, length, SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    if (result != SQLITE_OK)
        return std::string("the copy cannot be written: ") + sqlite3_errmsg(m_output);
    return {};
}

std::string Conversion::CopyTable(MdbCatalogEntry *entry)
{
    const std::string name = entry->object_name;
    const std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
    if (!table || !mdb_read_columns(table.get()))
        return "the definition of the table " + name + " cannot be read";
    const guint columnCount = table->num_cols;
    std::vector<BoundColumn> columns(columnCount);
    std::string create = "CREATE TABLE " + Quoted(name) + " (";
    std::string insertSql = "INSERT INTO " + Quoted(name) + " VALUES (";
    for (guint i = 0; i < columnCount; ++i) {
        BoundColumn &bound = columns[i];
        bound.column = Item<MdbColumn>(table->columns, i);
        const int type = bound.column->col_type;
        if (type != MDB_TEXT && type != MDB_MEMO && type != MDB_DATETIME) {
            bound.buffer.reset(new char[BindSize + 1]);
            bound.buffer[0] = '\0';
            mdb_bind_column(
                table.get(), static_cast<int>(i) + 1, bound.buffer.get(), &bound.length);
        }
        create += (i ? ", " : "") + Quoted(bound.column->name) + " "
                  + DeclaredType(bound.column->col_type);
        insertSql += i ? ", ?" : "?";
    }
    create += ")";
    insertSql += ")";
    if (const std::string failure = Execute(create); !failure.empty())
        return failure;
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(m_output, insertSql.c_str(), -1, &prepared, nullptr) != SQLITE_OK)
        return std::string("the copy cannot be written: ") + sqlite3_errmsg(m_output);
    const Statement insert(prepared);

    mdb_rewind_table(table.get());
    unsigned long rows = 0;
    while (mdb_fetch_row(table.get())) {
        ++rows;
        for (guint i = 0; i < columnCount; ++i) {
            const std::string failure =
                BindValue(insert.get(), static_cast<int>(i) + 1, columns[i]);
            if (!failure.empty())
                return failure + " (table " + name + ")";
        }
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            return std::string("the copy cannot be written: ") + sqlite3_errmsg(m_output);
        sqlite3_reset(insert.get());
    }
    // libmdb ends a table early, without a word, where a page is missing.
    if (rows != table->num_rows)
        return "the table " + name + " gives " + std::to_string(rows)
               + " rows where its definition counts " + std::to_string(table->num_rows);
    return {};
}

} // namespace

std::string ConvertJetFile(const std::string &jetFile,
                           const std::string &sqliteFile,
                           const std::vector<std::string> &tables)
{
    const std::unique_ptr<MdbHandle, HandleCloser> mdb(mdb_open(jetFile.c_str(), MDB_NOFLAGS));
    if (!mdb)
        return NotJetReason;
    mdb_set_boolean_fmt_numbers(mdb.get());
    mdb_set_bind_size(mdb.get(), BindSize);
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        return "its catalogue cannot be read";

    std::vector<MdbCatalogEntry *> chosen;
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        MdbCatalogEntry *entry = Item<MdbCatalogEntry>(mdb->catalog, i);
        if (!mdb_is_user_table(entry))
            continue;
        bool wanted = tables.empty();
        for (const std::string &name : tables)
            wanted = wanted || SameName(entry->object_name, name);
        bool seen = false;
        for (const MdbCatalogEntry *earlier : chosen)
            seen = seen || SameName(earlier->object_name, entry->object_name);
        if (wanted && !seen)
            chosen.push_back(entry);
    }

    sqlite3 *opened = nullptr;
    const int status = sqlite3_open_v2(
        sqliteFile.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const std::unique_ptr<sqlite3, DatabaseCloser> output(opened);
    if (status != SQLITE_OK)
        return std::string("the copy cannot be written: ") + sqlite3_errstr(status);
    Conversion conversion(mdb.get(), output.get());
    const char *begin = "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN";
    if (sqlite3_exec(output.get(), begin, nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::string("the copy cannot be written: ") + sqlite3_errmsg(output.get());
    for (MdbCatalogEntry *entry : chosen) {
        if (const std::string failure = conversion.CopyTable(entry); !failure.empty())
            return failure;
    }
    if (sqlite3_exec(output.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::string("the copy cannot be written: ") + sqlite3_errmsg(output.get());
    return {};
}

} // namespace Quarn::JetReader

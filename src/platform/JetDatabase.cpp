#include "platform/JetDatabase.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <mdbtools.h>
#include <vector>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Dates come from libmdb in this form, long and short ones alike.
constexpr char LibraryDateFormat[] = "%Y-%m-%d %H:%M:%S";
const QString DateFormat = u"yyyy-MM-dd HH:mm:ss"_s;
// The longest value of one column that is read whole.
constexpr size_t BindSize = 1 << 16;

template<typename T>
T *Item(GPtrArray *array, guint index)
{
    return static_cast<T *>(array->pdata[index]);
}

QVariant ValueOf(const MdbColumn &column, const char *text, int length)
{
    const QByteArray bytes(text, length);
    switch (column.col_type) {
    case MDB_BOOL:
        return bytes != QByteArrayLiteral("0");
    default:
        break;
    }
    // libmdb gives a null and an empty text alike, as nothing.
    if (length == 0)
        return {};
    switch (column.col_type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: {
        bool ok = false;
        const qint64 number = bytes.toLongLong(&ok);
        return ok ? QVariant(number) : QVariant(QString::fromUtf8(bytes));
    }
    case MDB_FLOAT:
    case MDB_DOUBLE: {
        bool ok = false;
        const double number = bytes.toDouble(&ok);
        return ok ? QVariant(number) : QVariant(QString::fromUtf8(bytes));
    }
    case MDB_DATETIME: {
        const QDateTime value = QDateTime::fromString(QString::fromUtf8(bytes), DateFormat);
        return value.isValid() ? QVariant(value) : QVariant(QString::fromUtf8(bytes));
    }
    case MDB_OLE:
    case MDB_BINARY:
        return bytes;
    default:
        // Text, memo, currency and decimal (their exact text), GUIDs.
        return QString::fromUtf8(bytes);
    }
}

} // namespace

struct JetHandle
{
    explicit JetHandle(MdbHandle *handle)
        : mdb(handle)
    {}
    ~JetHandle()
    {
        if (mdb)
            mdb_close(mdb);
    }
    JetHandle(const JetHandle &) = delete;
    JetHandle &operator=(const JetHandle &) = delete;

    MdbHandle *mdb;
};

namespace {

// A table definition read by libmdb, freed whichever way it is left.
struct TableDefinition
{
    explicit TableDefinition(MdbTableDef *definition)
        : table(definition)
    {}
    ~TableDefinition()
    {
        if (table)
            mdb_free_tabledef(table);
    }
    TableDefinition(const TableDefinition &) = delete;
    TableDefinition &operator=(const TableDefinition &) = delete;

    MdbTableDef *table;
};

} // namespace

std::unique_ptr<JetDatabase> JetDatabase::Open(const QString &path, QString &errorString)
{
    auto handle =
        std::make_unique<JetHandle>(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!handle->mdb) {
        errorString = u"It is neither a Jet (Access) nor an SQLite database"_s;
        return {};
    }
    mdb_set_date_fmt(handle->mdb, LibraryDateFormat);
    mdb_set_shortdate_fmt(handle->mdb, LibraryDateFormat);
    mdb_set_boolean_fmt_numbers(handle->mdb);
    mdb_set_bind_size(handle->mdb, BindSize);
    if (!mdb_read_catalog(handle->mdb, MDB_TABLE)) {
        errorString = u"The catalog of the Jet database cannot be read"_s;
        return {};
    }
    std::unique_ptr<JetDatabase> database(new JetDatabase(path, std::move(handle)));
    MdbHandle *mdb = database->m_handle->mdb;
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        MdbCatalogEntry *entry = Item<MdbCatalogEntry>(mdb->catalog, i);
        if (mdb_is_user_table(entry))
            database->m_tables.append(QString::fromUtf8(entry->object_name));
    }
    return database;
}

JetDatabase::JetDatabase(const QString &path, std::unique_ptr<JetHandle> handle)
    : LegacyDatabase(path)
    , m_handle(std::move(handle))
{}

JetDatabase::~JetDatabase() = default;

QString JetDatabase::Format() const
{
    return u"Jet"_s;
}

QStringList JetDatabase::TableNames() const
{
    return m_tables;
}

std::optional<LegacyTable> JetDatabase::ReadTable(const QString &name)
{
    MdbHandle *mdb = m_handle->mdb;
    MdbCatalogEntry *found = nullptr;
    for (guint i = 0; i < mdb->num_catalog && !found; ++i) {
        MdbCatalogEntry *entry = Item<MdbCatalogEntry>(mdb->catalog, i);
        if (mdb_is_user_table(entry)
            && QString::fromUtf8(entry->object_name).compare(name, Qt::CaseInsensitive) == 0)
            found = entry;
    }
    if (!found) {
        SetErrorString(u"There is no table "_s + name);
        return std::nullopt;
    }
    TableDefinition definition(mdb_read_table(found));
    MdbTableDef *table = definition.table;
    if (!table || !mdb_read_columns(table)) {
        SetErrorString(u"The table "_s + name + u" cannot be read"_s);
        return std::nullopt;
    }
    mdb_rewind_table(table);

    LegacyTable result;
    result.Name = QString::fromUtf8(table->name);
    const guint columnCount = table->num_cols;
    std::vector<QByteArray> buffers(columnCount,
                                    QByteArray(static_cast<qsizetype>(BindSize), '\0'));
    std::vector<int> lengths(columnCount, 0);
    for (guint i = 0; i < columnCount; ++i) {
        const MdbColumn *column = Item<MdbColumn>(table->columns, i);
        result.Columns.append(QString::fromUtf8(column->name));
        mdb_bind_column(table, static_cast<int>(i) + 1, buffers[i].data(), &lengths[i]);
    }
    while (mdb_fetch_row(table)) {
        QVariantList row;
        row.reserve(columnCount);
        for (guint i = 0; i < columnCount; ++i)
            row.append(
                ValueOf(*Item<MdbColumn>(table->columns, i), buffers[i].constData(), lengths[i]));
        result.Rows.push_back(std::move(row));
    }
    return result;
}

} // namespace Quarn

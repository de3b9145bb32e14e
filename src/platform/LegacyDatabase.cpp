#include "platform/LegacyDatabase.h"

#include "platform/JetDatabase.h"
#include "platform/LegacySqliteDatabase.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

bool StartsLikeSqlite(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(16) == QByteArrayLiteral("SQLite format 3\0");
}

} // namespace

int LegacyTable::ColumnIndex(QStringView name) const
{
    // Asked for every value of every row: the name as the file spells it is
    // found by a plain comparison first, and only a name spelt otherwise has
    // its letters folded; a name of another length is passed over at once
    // (folding the case keeps the length).
    for (qsizetype i = 0; i < Columns.size(); ++i) {
        if (Columns.at(i) == name)
            return static_cast<int>(i);
    }
    for (qsizetype i = 0; i < Columns.size(); ++i) {
        const QString &column = Columns.at(i);
        if (column.size() == name.size() && column.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

LegacyDatabase::LegacyDatabase(const QString &path)
    : m_path(path)
{}

LegacyDatabase::~LegacyDatabase() = default;

std::optional<LegacyTable> LegacyDatabase::ReadTable(const QString &name)
{
    LegacyTable whole;
    const bool read =
        ReadRows(name, std::numeric_limits<qsizetype>::max(), [&whole](LegacyTable &batch) {
            whole = std::move(batch);
            return true;
        });
    if (!read)
        return std::nullopt;
    return whole;
}

bool LegacyDatabase::HasTable(const QString &name) const
{
    return TableNames().contains(name, Qt::CaseInsensitive);
}

std::unique_ptr<LegacyDatabase>
OpenLegacyDatabase(const QString &path, QString &errorString, const QStringList &tables)
{
    const QFileInfo file(path);
    if (!file.exists()) {
        errorString = u"The file does not exist"_s;
        return {};
    }
    if (!file.isFile()) {
        errorString = u"It is not a regular file"_s;
        return {};
    }
    if (!file.isReadable()) {
        errorString = u"The file cannot be read"_s;
        return {};
    }
    std::unique_ptr<LegacyDatabase> database;
    if (StartsLikeSqlite(path))
        database = LegacySqliteDatabase::Open(path, errorString);
    else
        database = JetDatabase::Open(path, errorString, tables);
    return database;
}

QString CompactLegacyDatabase(const QString &path)
{
    if (!StartsLikeSqlite(path))
        return QString();
    return LegacySqliteDatabase::Compact(path);
}

} // namespace Quarn

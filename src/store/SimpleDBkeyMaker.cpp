#include "store/SimpleDBkeyMaker.h"

#include "foundation/AppError.h"
#include "foundation/MakeGuid.h"
#include "foundation/Utils.h"
#include "store/CDataBase.h"

#include <limits>

namespace Quarn {

namespace {

const QString KeySource = QStringLiteral("GenerateKey");

void CheckCounter(qint64 counter)
{
    if (counter >= std::numeric_limits<qint32>::max() || counter < 0)
        throw AppError(6, QStringLiteral("Overflow"), KeySource);
}

// The prefix and the counter, padded with noughts to the width (counters
// are never negative).
QString KeyText(const QString &prefix, qint64 width, qint64 counter)
{
    const int digits = static_cast<int>(qMax<qint64>(width, DecimalDigits(counter)));
    QString key;
    key.reserve(prefix.size() + digits);
    key += prefix;
    AppendDigits(key, counter, digits);
    return key;
}

// Moves the counter on only while the row still holds everything the key
// is made of: the counter expected, the prefix and the length as read.
const Sql &MoveOnWhileUnchanged()
{
    static const Sql statement =
        "UPDATE TKEYS SET KEYVALUE=" + Sql::Placeholder() + " WHERE TABLENAME=" + Sql::Placeholder()
        + " AND KEYVALUE=" + Sql::Placeholder() + " AND PREFIX IS " + Sql::Placeholder()
        + " COLLATE BINARY AND KEYLENGTH IS " + Sql::Placeholder();
    return statement;
}

} // namespace

QString SimpleDBkeyMaker::GenerateKey(const QString &table, qint32 useThisValue)
{
    if (!m_carried.isEmpty()) {
        QString key;
        if (useThisValue >= 0 && TakeCarriedKey(table, useThisValue, key))
            return key;
        WriteCarriedCounter(table);
    }
    if (useThisValue < 0) {
        // Few tables hold reserved keys at once: each is compared as it
        // stands, with no folded copy of the name made for every key.
        for (auto reserved = m_reserved.begin(); reserved != m_reserved.end(); ++reserved) {
            if (reserved.key().compare(table, Qt::CaseInsensitive) != 0)
                continue;
            if (reserved->next < reserved->end)
                return KeyText(reserved->prefix, reserved->width, reserved->next++);
            break;
        }
    }
    KeyRow row;
    const qint64 counter = MoveOn(table, useThisValue, 1, row);
    return KeyText(row.prefix, row.width, counter);
}

bool SimpleDBkeyMaker::ReserveKeys(const QString &table, qint64 count)
{
    const QString folded = Folded(table);
    if (count <= 0 || m_reserved.contains(folded))
        return false;
    KeyRow row;
    const qint64 first = MoveOn(table, -1, count, row);
    m_reserved.insert(folded, {row.prefix, row.width, first, first + count});
    return true;
}

QString SimpleDBkeyMaker::Folded(const QString &table)
{
    if (table != m_lastName || m_lastName.isNull()) {
        m_lastFolded = table.toCaseFolded();
        m_lastName = table;
    }
    return m_lastFolded;
}

void SimpleDBkeyMaker::BeginCarriedKeys(const QString &table)
{
    const QString folded = Folded(table);
    // The row is read afresh by the first key: what was known of it may
    // have changed since.
    m_lastRows.remove(folded);
    m_carried.insert(folded, -1);
}

void SimpleDBkeyMaker::EndCarriedKeys(const QString &table)
{
    WriteCarriedCounter(table);
    m_carried.remove(Folded(table));
}

bool SimpleDBkeyMaker::TakeCarriedKey(const QString &table, qint32 counter, QString &key)
{
    const QString folded = Folded(table);
    const auto carried = m_carried.find(folded);
    if (carried == m_carried.end())
        return false;
    // The first key reads and writes the row as any other would, so that
    // its prefix and length are known and the row is held for writing.
    const auto known = m_lastRows.constFind(folded);
    if (known == m_lastRows.constEnd())
        return false;
    CheckCounter(counter);
    *carried = counter;
    key = KeyText(known->prefix, known->width, counter);
    return true;
}

void SimpleDBkeyMaker::WriteCarriedCounter(const QString &table)
{
    const auto carried = m_carried.find(Folded(table));
    if (carried == m_carried.end() || *carried < 0)
        return;
    const qint64 counter = *carried;
    *carried = -1;
    KeyRow row;
    (void)MoveOn(table, static_cast<qint32>(counter), 1, row);
}

qint64
SimpleDBkeyMaker::MoveOn(const QString &table, qint32 useThisValue, qint64 count, KeyRow &row)
{
    if (!m_dataSource)
        throw AppError(AppErrorBase, QStringLiteral("No database for the key maker"), KeySource);
    CDataBase &database = *m_dataSource;

    // The row as this key maker last left it: when it still holds the same
    // counter, prefix and length, moving the counter on in one statement
    // hands out exactly the keys a fresh read would, under the same write
    // lock. Anything else (another computer's keys, a rollback, a changed
    // row) fails that statement and the row is read afresh. A value given
    // (a carried-over key) is set the same way: besides it, only the prefix
    // and the length of the row make the key.
    const QString folded = Folded(table);
    const auto known = m_lastRows.constFind(folded);
    if (known != m_lastRows.constEnd()) {
        const qint64 counter = useThisValue >= 0 ? useThisValue : known->next;
        if (counter + count - 1 < std::numeric_limits<qint32>::max()) {
            row = *known;
            const int moved = database.ExecuteUpdate(MoveOnWhileUnchanged().WithValues(
                {counter + count, table, row.next, row.storedPrefix, row.storedLength}));
            if (moved == 1) {
                row.next = counter + count;
                m_lastRows.insert(folded, row);
                return counter;
            }
        }
    }

    auto keys = database.OpenRecordSet("SELECT * FROM TKEYS WHERE TABLENAME=" + Sql::Text(table));
    if (!keys->HasRow())
        throw AppError(AppErrorOffset::NoKeyRow, QStringLiteral("No Keys in TKEYS"), KeySource);

    row = KeyRow();
    row.storedPrefix = keys->Value(u"Prefix");
    row.storedLength = keys->Value(u"KeyLength");
    row.prefix = row.storedPrefix.toString();
    const qint64 counter = useThisValue >= 0 ? useThisValue : keys->Value(u"KeyValue").toLongLong();
    CheckCounter(counter);
    CheckCounter(counter + count - 1);
    row.width = row.storedLength.toLongLong() - row.prefix.size();
    if (row.width < 0)
        throw AppError(5,
                       QStringLiteral("The key length of ") + table
                           + QStringLiteral(" is shorter than its prefix"),
                       KeySource);

    database.Execute("UPDATE TKEYS SET KEYVALUE=" + Sql::Integer(counter + count)
                     + " WHERE TABLENAME=" + Sql::Text(table));
    database.CloseRecordSet(keys);
    row.next = counter + count;
    m_lastRows.insert(folded, row);
    return counter;
}

QString SimpleDBkeyMaker::GenerateKeyGUID(const QString & /*table*/, qint32 /*useThisValue*/)
{
    return NewGuidString();
}

void SimpleDBkeyMaker::InitialiseTableEntry(const QString &table,
                                            const QString &prefix,
                                            qint32 keyLength,
                                            qint32 initialValue)
{
    m_dataSource->Execute("INSERT INTO TKEYS (TABLENAME, PREFIX, KEYLENGTH, KEYVALUE) VALUES ("
                          + Sql::Text(table) + "," + Sql::Text(prefix) + ","
                          + Sql::Integer(keyLength) + "," + Sql::Integer(initialValue) + ")");
}

} // namespace Quarn

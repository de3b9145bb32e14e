#include "store/SimpleDBkeyMaker.h"

#include "foundation/AppError.h"
#include "foundation/MakeGuid.h"
#include "store/CDataBase.h"

#include <limits>

namespace Quarn {

QString SimpleDBkeyMaker::GenerateKey(const QString &table, qint32 useThisValue)
{
    const QString source = QStringLiteral("GenerateKey");
    if (!m_dataSource)
        throw AppError(AppErrorBase, QStringLiteral("No database for the key maker"), source);
    CDataBase &database = *m_dataSource;
    auto keys = database.OpenRecordSet("SELECT * FROM TKEYS WHERE TABLENAME=" + Sql::Text(table));
    if (!keys->HasRow())
        throw AppError(AppErrorOffset::NoKeyRow, QStringLiteral("No Keys in TKEYS"), source);

    const qint64 keyLength = keys->Value(u"KeyLength").toLongLong();
    const QString prefix = keys->Value(u"Prefix").toString();
    const qint64 counter = useThisValue >= 0 ? useThisValue : keys->Value(u"KeyValue").toLongLong();
    if (counter >= std::numeric_limits<qint32>::max() || counter < 0)
        throw AppError(6, QStringLiteral("Overflow"), source);
    const qint64 width = keyLength - prefix.size();
    if (width < 0)
        throw AppError(5,
                       QStringLiteral("The key length of ") + table
                           + QStringLiteral(" is shorter than its prefix"),
                       source);

    database.Execute("UPDATE TKEYS SET KEYVALUE=" + Sql::Integer(counter + 1)
                     + " WHERE TABLENAME=" + Sql::Text(table));
    const QString key =
        prefix + QStringLiteral("%1").arg(counter, static_cast<int>(width), 10, QLatin1Char('0'));
    database.CloseRecordSet(keys);
    return key;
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

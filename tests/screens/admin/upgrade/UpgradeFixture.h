#pragma once

#include "PredecessorDatabase.h"
#include "ProgramFolderFixture.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/EncryptionRoutines.h"
#include "foundation/TextLogFile.h"
#include "store/CDataBase.h"
#include "store/RecordSet.h"

#include <QDateTime>
#include <QStringList>

namespace Quarn {

inline const QDateTime MigrationDay(QDate(2016, 5, 20), QTime(9, 30, 0));

// Every row of every table of the database, as text: what "unchanged row for
// row" compares.
inline QStringList DatabaseDump(CDataBase &database)
{
    QStringList dump;
    // Each table with whether it keeps its rows in the order of its key
    // (a table without a row id) rather than the order they were added.
    QList<std::pair<QString, bool>> tables;
    {
        auto names = database.OpenRecordSet(
            Sql("SELECT name, sql LIKE '%WITHOUT ROWID' FROM sqlite_master WHERE type = 'table' "
                "ORDER BY name"));
        for (; names->HasRow(); names->MoveNext())
            tables.append({names->Value(0).toString(), names->Value(1).toBool()});
        database.CloseRecordSet(names);
    }
    for (const auto &[table, withoutRowid] : std::as_const(tables)) {
        auto rows = database.OpenRecordSet(Sql("SELECT * FROM ") + Sql::Name(table)
                                           + (withoutRowid ? Sql("") : Sql(" ORDER BY rowid")));
        for (; rows->HasRow(); rows->MoveNext()) {
            QStringList values;
            for (int i = 0; i < rows->ColumnCount(); ++i)
                values << (rows->Value(i).isNull() ? QStringLiteral("<null>")
                                                   : rows->Value(i).toString());
            dump << table + QStringLiteral(": ") + values.join(QLatin1Char('|'));
        }
        database.CloseRecordSet(rows);
    }
    return dump;
}

// The predecessor's System_Parameters row the tests start from.
inline QVariantMap PredecessorParameters()
{
    return {{QStringLiteral("Party_Code"), QStringLiteral("PARTY01")},
            {QStringLiteral("Party_Name"), QStringLiteral("Acme Parking Ltd")},
            {QStringLiteral("Password"), ScrambleText(QStringLiteral("Secret12"))},
            {QStringLiteral("VQ3_Control_Reference"), 4242},
            {QStringLiteral("VQ3_Maintenance_Term"), 6},
            {QStringLiteral("VQ3_Maintenance_Period"), QStringLiteral("Month")},
            {QStringLiteral("TransLog_Maintenance_Term"), 40},
            {QStringLiteral("TransLog_Maintenance_Period"), QStringLiteral("Day")}};
}

} // namespace Quarn

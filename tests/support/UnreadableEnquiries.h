#pragma once

#include "FreshDatabase.h"
#include "store/CDataBase.h"

#include <QString>
#include <QStringList>

namespace Quarn {

// Damage to the stored enquiries as the engine meets it, like a page that no
// longer reads: reading one column of the enquiries of one VRM fails
// ("integer overflow"), while every other read of the table goes on as
// before. The table itself is kept as VQ3_Enquiries_Readable, where a test
// counts what was stored.
inline void
MakeEnquiryColumnUnreadable(CDataBase &database, const QString &vrm, const QString &column)
{
    const QStringList columns =
        QueryColumn(database, "SELECT name FROM pragma_table_info('VQ3_Enquiries')");
    QStringList shown;
    for (const QString &name : columns)
        shown << (name == column ? QStringLiteral("CASE WHEN VRM='%1' THEN "
                                                  "abs(-9223372036854775807 - 1) ELSE %2 END AS %2")
                                       .arg(vrm, name)
                                 : name);
    database.RunScript(
        QStringLiteral("ALTER TABLE VQ3_Enquiries RENAME TO VQ3_Enquiries_Readable;\n"
                       "CREATE VIEW VQ3_Enquiries AS SELECT %1 FROM VQ3_Enquiries_Readable;\n")
            .arg(shown.join(QStringLiteral(", "))));
}

} // namespace Quarn

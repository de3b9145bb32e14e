#include "link/QuarnParameters.h"

#include "foundation/ApplicationSettings.h"

namespace Quarn {

const RecordDefinition &QuarnParameters::Definition()
{
    static const RecordDefinition definition{"QUARN_PARAMETERS",
                                             IdColumn,
                                             KeyRule::FromKeyTable,
                                             ColumnsOf<ColumnCount>({
                                                 {.Name = "Id", .Use = ColumnUse::InsertOnly},
                                                 {.Name = "UserName"},
                                                 {.Name = "QPassword"},
                                                 {.Name = "PendingQPassword"},
                                             })};
    return definition;
}

QuarnParameters::QuarnParameters()
    : StoredRecord(Definition())
{}

void QuarnParameters::Load()
{
    LoadFirstRow("select * from QUARN_PARAMETERS order by Id");
}

QVariant QuarnParameters::ToStorage(int column, const QVariant &value) const
{
    if (column == PendingPasswordColumn && value.toString().isEmpty())
        return QVariant();
    if (column != PasswordColumn && column != PendingPasswordColumn)
        return value;
    return ApplicationSettings::Instance().Cipher().Encipher(value.toString());
}

QVariant QuarnParameters::FromStorage(int column, const QVariant &stored) const
{
    if ((column != PasswordColumn && column != PendingPasswordColumn) || stored.isNull())
        return stored;
    return ApplicationSettings::Instance().Cipher().Decipher(stored.toString());
}

} // namespace Quarn

/*
 * Loads and saves the server account, converting its two password columns so that the fields hold
 * clear text and the row holds cipher text.
 */
#include "link/QuarnParameters.h"

#include "foundation/ApplicationSettings.h"

namespace Quarn {

const RecordDefinition &QuarnParameters::Definition()
{
    // The columns stand in the order of the Column enum, whose values are used as their positions.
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
    // The order makes the first row a definite one.
    LoadFirstRow("select * from QUARN_PARAMETERS order by Id");
}

const QVariant &
QuarnParameters::ToStorage(int column, const QVariant &value, QVariant &converted) const
{
    if (column != PasswordColumn && column != PendingPasswordColumn)
        return value;
    // No pending password is stored as NULL; an empty current password is enciphered like any
    // other. The result goes into the caller's converted, since a reference to a local would
    // dangle.
    if (column == PendingPasswordColumn && value.toString().isEmpty())
        converted = QVariant();
    else
        converted = ApplicationSettings::Instance().Cipher().Encipher(value.toString());
    return converted;
}

QVariant QuarnParameters::FromStorage(int column, const QVariant &stored) const
{
    // NULL is passed through, as it holds no text to decipher.
    if ((column != PasswordColumn && column != PendingPasswordColumn) || stored.isNull())
        return stored;
    return ApplicationSettings::Instance().Cipher().Decipher(stored.toString());
}

} // namespace Quarn

/*
 * Describes the OXA_MSG_ERROR table to the generic record code and supplies the GUID text that new
 * references start with.
 */
#include "records/OxaMessageError.h"

#include "foundation/MakeGuid.h"

namespace Quarn {

QVariant NewMessageReference()
{
    return NewGuidString();
}

const RecordDefinition &OxaMessageError::Definition()
{
    // Built once, on the first call, and shared by all errors. The columns must stand in the order
    // of the Column enum, whose values index the fields.
    static const RecordDefinition definition{
        "OXA_MSG_ERROR",
        IdColumn,
        KeyRule::FromKeyTable,
        ColumnsOf<ColumnCount>({
            {.Name = "ID", .Use = ColumnUse::InsertOnly, .MakeDefault = NewMessageReference},
            {.Name = "Description"},
            {.Name = "OxaMsgReference", .Compare = Comparison::NoCase},
            {.Name = "ErrorCode", .Compare = Comparison::NoCase},
        })};
    return definition;
}

OxaMessageError::OxaMessageError()
    : StoredRecord(Definition())
{}

} // namespace Quarn

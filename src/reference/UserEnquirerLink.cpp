/*
 * Maps a row of USER_ENQUIRER_LINK, which permits one enquirer to one user. User writes these
 * links one by one after its own row, but removes them by SQL without loading them.
 */
#include "reference/UserEnquirerLink.h"

namespace Quarn {

const RecordDefinition &UserEnquirerLink::Definition()
{
    static const RecordDefinition definition{
        "USER_ENQUIRER_LINK",
        IdColumn,
        KeyRule::FromKeyTable,
        ColumnsOf<ColumnCount>({
            {.Name = "ID", .Compare = Comparison::NoCase, .Use = ColumnUse::InsertOnly},
            {.Name = "EnquirerId", .Compare = Comparison::NoCase},
            {.Name = "UserId", .Compare = Comparison::NoCase},
        })};
    return definition;
}

UserEnquirerLink::UserEnquirerLink()
    : StoredRecord(Definition())
{}

void UserEnquirerLink::Load()
{
    // Finds the row by the ID this object holds, so that must be set first.
    LoadFirstRow("SELECT * FROM USER_ENQUIRER_LINK WHERE ID=" + Sql::Text(ID()));
}

} // namespace Quarn

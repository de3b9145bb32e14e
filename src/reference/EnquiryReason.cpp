/*
 * Describes how a reason maps to its table row and builds its display text.
 */
#include "reference/EnquiryReason.h"

namespace Quarn {

const RecordDefinition &EnquiryReason::Definition()
{
    // The key is written on insert only, so an update leaves it alone. By default a reason is
    // enabled, with a cut-off of 180 days.
    static const RecordDefinition definition{
        "ENQUIRY_REASON",
        IdColumn,
        KeyRule::Given,
        ColumnsOf<ColumnCount>({
            {.Name = "Id", .Compare = Comparison::NoCase, .Use = ColumnUse::InsertOnly},
            {.Name = "Description"},
            {.Name = "EnquiryCode"},
            {.Name = "EnquirerId"},
            {.Name = "IsDefault", .Type = FieldType::Flag},
            {.Name = "IsEnabled", .Type = FieldType::Flag, .Default = true},
            {.Name = "DateOfEventCutOff",
             .Type = FieldType::Int16,
             .Default = int(DefaultDateOfEventCutOff)},
        })};
    return definition;
}

EnquiryReason::EnquiryReason()
    : StoredRecord(Definition())
{}

QString EnquiryReason::DescriptionWithCode() const
{
    // Code "21" and description "Parking" give "21, Parking"; the separator stays even when either
    // is empty.
    return EnquiryCode() + QStringLiteral(", ") + Description();
}

} // namespace Quarn

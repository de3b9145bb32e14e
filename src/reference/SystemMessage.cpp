/*
 * Maps a server notice to a row of SYSTEM_MESSAGE and translates its priority between a letter and
 * the stored number. The numbers rise with the priority, so SystemMessages::Load can sort by the
 * column itself.
 */
#include "reference/SystemMessage.h"

namespace Quarn {

const RecordDefinition &SystemMessage::Definition()
{
    // The entries stand in the order of enum Column, whose values name the fields.
    static const RecordDefinition definition{
        "SYSTEM_MESSAGE",
        IdColumn,
        KeyRule::FromKeyTable,
        ColumnsOf<ColumnCount>({
            {.Name = "Id", .Compare = Comparison::Never, .Use = ColumnUse::InsertOnly},
            {.Name = "ServerMessageId", .Compare = Comparison::NoCase},
            {.Name = "EffectiveFrom", .Type = FieldType::Date},
            {.Name = "EffectiveTo", .Type = FieldType::Date},
            {.Name = "Priority", .Type = FieldType::Int16},
            {.Name = "Title"},
            {.Name = "Body"},
        })};
    return definition;
}

SystemMessage::SystemMessage()
    : StoredRecord(Definition())
{}

QString SystemMessage::Priority() const
{
    switch (Int16Field(PriorityColumn)) {
    case 0:
        return QStringLiteral("L");
    case 1:
        return QStringLiteral("M");
    case 2:
        return QStringLiteral("H");
    default:
        return {};
    }
}

void SystemMessage::SetPriority(const QString &letter)
{
    const QString upper = letter.toUpper();
    // Stays 0 for "L" and for any unknown text, so "x" reads back as "L", while "h" is stored as 2
    // and reads back as "H".
    int number = 0;
    if (upper == QLatin1String("M"))
        number = 1;
    else if (upper == QLatin1String("H"))
        number = 2;
    SetField(PriorityColumn, number);
}

} // namespace Quarn

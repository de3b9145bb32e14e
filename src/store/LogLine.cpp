/*
 * Describes the Transmission_Log row behind a log line and renders a line as one joined text. The
 * definition is built once, at the first call, and shared by every LogLine; the getters and
 * setters reach its columns by the enum of the header.
 */
#include "store/LogLine.h"

#include "foundation/LoggingGlobals.h"

#include <QDateTime>

namespace Quarn {

const RecordDefinition &LogLine::Definition()
{
    // The entries follow the order of the Column enum, whose values serve as field indexes:
    // Run_Number is third here and RunNumberColumn is 2. A new column goes to the same place in
    // both.
    static const RecordDefinition definition{
        "Transmission_Log",
        LogIdColumn,
        KeyRule::FromKeyTable,
        ColumnsOf<ColumnCount>({
            {.Name = "LogId", .Compare = Comparison::NoCase, .Use = ColumnUse::InsertOnly},
            {.Name = "Time_Of_Event", .Type = FieldType::DateTime},
            {.Name = "Run_Number", .Type = FieldType::Int32},
            {.Name = "Event_Code", .Type = FieldType::Int16},
            {.Name = "Event_Text", .Compare = Comparison::NoCase, .StoredLength = StoredTextLength},
            {.Name = "ProcessCode", .Compare = Comparison::NoCase},
            {.Name = "UserName", .Compare = Comparison::NoCase},
            {.Name = "ComputerName", .Compare = Comparison::NoCase},
        })};
    return definition;
}

LogLine::LogLine()
    : StoredRecord(Definition())
{}

QString LogLine::ToString(const QString &separator) const
{
    const QVariant time = TimeOfEvent();
    // A Null time still fills its place with an empty text, so the joined line has six fields
    // either way.
    const QString shownTime =
        time.isNull() ? QString()
                      : time.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QStringList{shownTime,
                       ProcessCode(),
                       QString::number(RunNumber()),
                       UserName(),
                       LogLevelName(EventCode()),
                       EventText()}
        .join(separator);
}

} // namespace Quarn

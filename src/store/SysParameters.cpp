/*
 * Binds the System_Parameters row to the generic record code and deals out control references from
 * a counter kept in that row. The column table drives the reading and saving done by the base
 * class. A request for references opens a transaction, reads the row afresh, moves the counter on,
 * saves and commits before the number is returned.
 */
#include "store/SysParameters.h"

#include "store/CDataBase.h"
#include "store/Transaction.h"

#include <limits>

namespace Quarn {

using namespace Qt::StringLiterals;

// The entries must stand in the order of the Column enum, because the accessors address fields by
// that index: RunningInTestMode is entry 25 in both. A new column goes into both at the same
// place.
const RecordDefinition &SysParameters::Definition()
{
    const auto term = [](const char *name, int byDefault) {
        return ColumnDefinition{.Name = name, .Type = FieldType::Int16, .Default = byDefault};
    };
    const auto period = [](const char *name) {
        return ColumnDefinition{
            .Name = name, .Compare = Comparison::NoCase, .Default = QStringLiteral("Month")};
    };
    const auto flag = [](const char *name) {
        return ColumnDefinition{.Name = name, .Type = FieldType::Flag};
    };
    static const RecordDefinition definition{
        "System_Parameters",
        IdColumn,
        KeyRule::Given,
        ColumnsOf<ColumnCount>({
            {.Name = "SysId", .Compare = Comparison::Never, .Use = ColumnUse::InsertOnly},
            {.Name = "Party_Name"},
            {.Name = "VQ3_Control_Reference", .Type = FieldType::Int32},
            term("VQ3_Maintenance_Term", 3),
            period("VQ3_Maintenance_Period"),
            term("VQ7_Maintenance_Term", 3),
            period("VQ7_Maintenance_Period"),
            term("DEB_Maintenance_Term", 3),
            period("DEB_Maintenance_Period"),
            term("TransLog_Maintenance_Term", 1),
            period("TransLog_Maintenance_Period"),
            flag("SetupComplete"),
            term("DuplicateNumberOfDays", 0),
            flag("DuplicatesToPrint"),
            flag("DuplicatesToFile"),
            {.Name = "DuplicateReportPath"},
            flag("OnlyReportCurrentDuplicates"),
            {.Name = "TimeOfLastDuplicate", .Type = FieldType::DateTime},
            flag("LegacyExport"),
            term("ExportFormat", 3),
            flag("ImportAutoExecuteVQ3Errors"),
            flag("ControlRefsSeeded"),
            flag("AutoCompactAtStartUp"),
            flag("AutoMaintenanceAtStartUp"),
            {.Name = "LastAutoCompactDate", .Type = FieldType::Date},
            {.Name = "RunningInTestMode", .Type = FieldType::Flag, .Default = true},
            term("BatchSize", 0),
            flag("TrimAsterisk"),
        })};
    return definition;
}

SysParameters::SysParameters()
    : StoredRecord(Definition())
{}

void SysParameters::Load()
{
    // The ordering makes the choice of row definite: the lowest SysId is read.
    LoadFirstRow("SELECT * FROM System_Parameters ORDER BY SysId");
}

void SysParameters::Apply()
{
    // Only a changed object that never read a row is refused; an unchanged one goes on to the base
    // class.
    if (IsDirty() && IsNew())
        throw AppError(AppErrorBase,
                       QStringLiteral("The system parameters cannot be saved: the database holds "
                                      "no System_Parameters row."),
                       QStringLiteral("SysParameters.Apply"));
    StoredRecord::Apply();
}

qint32 SysParameters::GetNextVQ3ControlReference()
{
    return GetNextVQ3ControlReferences(1);
}

qint32 SysParameters::GetNextVQ3ControlReferences(qint32 count)
{
    const QString source = u"GetNextVQ3ControlReference"_s;
    CDataBase &database = Database();
    if (database.IsInTransaction())
        throw AppError(AppErrorBase,
                       u"A control reference can only be spent outside any other transaction: "
                       "rolling that transaction back would hand the reference out again."_s,
                       source);
    // If the spending raises, the destructor rolls this transaction back and no number is
    // returned.
    Transaction spending(database);
    const qint32 first = SpendVQ3ControlReferences(count);
    spending.Commit();
    return first;
}

// The counter holds the last reference spent. With 41 stored and a count of 3, it saves 44 and
// returns 42, so the caller owns 42 to 44.
qint32 SysParameters::SpendVQ3ControlReferences(qint32 count)
{
    // Read inside the transaction, so that the sum starts from the stored counter and not from a
    // value this object loaded earlier.
    Load();
    const qint64 next = qint64(VQ3Controlreference()) + 1;
    // A count of zero or less spends one reference. The 64-bit sum can pass the 32-bit limit
    // without wrapping, which lets the next check see it.
    const qint64 last = next + qMax(count, 1) - 1;
    // Raised before the field is set, so the counter stays as it was. From 2147483646 a count of 1
    // still fits, a count of 2 does not.
    if (last > std::numeric_limits<qint32>::max())
        throw AppError(6, u"Overflow"_s, u"GetNextVQ3ControlReference"_s);
    SetVQ3Controlreference(static_cast<qint32>(last));
    Apply();
    return static_cast<qint32>(next);
}

bool SysParameters::GetInTestModeFromDB()
{
    // The column's default is true, so a Null or an absent row leaves test mode on; only a stored
    // 0 turns it off.
    ResetToDefaults();
    CDataBase &database = Database();
    auto row =
        database.OpenRecordSet("SELECT RunningInTestMode FROM System_Parameters ORDER BY SysId");
    if (row->HasRow() && !row->Value(0).isNull())
        SetRunningInTestMode(row->Value(0).toLongLong() != 0);
    database.CloseRecordSet(row);
    // Only one column was read: there is nothing here that a save could write.
    EndSetDefaultsEdit();
    return RunningInTestMode();
}

} // namespace Quarn

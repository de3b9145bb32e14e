/*
 * Describes a VRM_BLACKLIST row to the stored-record base, reads one by its mark, and puts its own
 * source name on a concurrency error raised by a save.
 */
#include "records/BlackListedVRM.h"

#include "foundation/AppError.h"

namespace Quarn {

const RecordDefinition &BlackListedVRM::Definition()
{
    static const RecordDefinition definition{
        "VRM_BLACKLIST",
        VRMColumn,
        KeyRule::Given,
        ColumnsOf<ColumnCount>({
            {.Name = "VRM"},
            {.Name = "Reason"},
            {.Name = "BlacklistedBy", .Compare = Comparison::NoCase},
            {.Name = "BlacklistedOn", .Type = FieldType::DateTime},
        })};
    return definition;
}

BlackListedVRM::BlackListedVRM()
    : StoredRecord(Definition())
{}

void BlackListedVRM::SetBlacklistedOn(const QDateTime &value)
{
    // An invalid time is stored as a null value, so "not known" has a single form in the field.
    SetField(BlacklistedOnColumn, value.isValid() ? QVariant(value) : QVariant());
}

void BlackListedVRM::Load(const QString &vrm)
{
    LoadFirstRow("SELECT * FROM VRM_BLACKLIST WHERE VRM=" + Sql::Text(vrm));
}

void BlackListedVRM::Apply()
{
    try {
        StoredRecord::Apply();
    } catch (const AppError &error) {
        // Number, description and place are kept and only the source changes; other errors pass
        // through untouched.
        if (error.Number() != AppErrorNumber(AppErrorOffset::Concurrency))
            throw;
        throw AppError(
            error.Number(), error.Description(), QStringLiteral("BlackListedVRM"), error.Where());
    }
}

} // namespace Quarn

/*
 * Ties a keeper response to its row in VQ7_Responses. Definition describes the columns, the
 * constructor hands that description to MessageRecord, and the loads pick a row by its key or by
 * its references through LoadFirstRow. Comments change their line breaks on the way in and out, so
 * that callers see CR LF while the field holds a visible escape. Two further methods give headings
 * and values as tab-separated lines that must match.
 */
#include "records/VQ7.h"

#include "records/SaveFileText.h"
#include "store/CDataBase.h"
#include "store/RecordSet.h"
#include "store/Sql.h"

#include <QStringList>

namespace Quarn {

namespace {

// Two characters, a backslash and an n, not a line feed.
const QLatin1StringView StoredLineBreak("\\n");
const QLatin1StringView LineBreak("\r\n");

} // namespace

// Built on the first call and shared by every later one. An entry states only what differs from a
// column's defaults: VRM, Enquiry_Reference and Comment give just a name, while the other columns
// without a type also ask for NoCase. VQ7ID alone is InsertOnly, and OxaMsgReference alone has a
// function that makes its default.
const RecordDefinition &VQ7::Definition()
{
    constexpr auto NoCase = Comparison::NoCase;
    constexpr auto Date = FieldType::Date;
    static const RecordDefinition definition{
        "VQ7_Responses",
        IdColumn,
        KeyRule::FromKeyTable,
        ColumnsOf<ColumnCount>({
            {.Name = "VQ7ID", .Compare = NoCase, .Use = ColumnUse::InsertOnly},
            {.Name = "Control_Reference", .Type = FieldType::Int32},
            {.Name = "When_Prepared", .Type = Date},
            {.Name = "When_Received", .Type = FieldType::DateTime},
            {.Name = "Date_Of_Response", .Type = Date},
            {.Name = "VRM"},
            {.Name = "Enquiry_Reference"},
            {.Name = "TORV_ERR_Code", .Compare = NoCase},
            {.Name = "Hardcopy_Code", .Compare = NoCase},
            {.Name = "Make", .Compare = NoCase},
            {.Name = "Model", .Compare = NoCase},
            {.Name = "Colour", .Compare = NoCase},
            {.Name = "Engine_Capacity", .Compare = NoCase},
            {.Name = "Seating_Capacity", .Compare = NoCase},
            {.Name = "Taxation_Category", .Compare = NoCase},
            {.Name = "VIN", .Compare = NoCase},
            {.Name = "Number_Of_Keepers", .Type = FieldType::Int16},
            {.Name = "Date_Last_Keeper_Change", .Type = Date},
            {.Name = "Date_Of_License_Expiry", .Type = Date},
            {.Name = "Date_Of_Theft", .Type = Date},
            {.Name = "Date_Of_Recovery", .Type = Date},
            {.Name = "Date_Of_Event", .Type = Date},
            {.Name = "Date_First_Registered", .Type = Date},
            {.Name = "Keeper_Name_Code", .Compare = NoCase},
            {.Name = "Keeper_Title_Code", .Compare = NoCase},
            {.Name = "Keeper_Name_1", .Compare = NoCase},
            {.Name = "Keeper_Name_2", .Compare = NoCase},
            {.Name = "Keeper_Address_1", .Compare = NoCase},
            {.Name = "Keeper_Address_2", .Compare = NoCase},
            {.Name = "Keeper_Address_3", .Compare = NoCase},
            {.Name = "Keeper_Address_4", .Compare = NoCase},
            {.Name = "Keeper_Post_Town", .Compare = NoCase},
            {.Name = "Keeper_Post_Code", .Compare = NoCase},
            {.Name = "Engine", .Compare = NoCase},
            {.Name = "Title", .Compare = NoCase},
            {.Name = "DateOfExport", .Type = Date},
            {.Name = "DateOfScrap", .Type = Date},
            {.Name = "CompanyName", .Compare = NoCase},
            {.Name = "OtherName", .Compare = NoCase},
            {.Name = "Comment"},
            {.Name = "OxaMsgReference", .Compare = NoCase, .MakeDefault = NewMessageReference},
            {.Name = "ForAutoExport", .Type = FieldType::Flag},
            {.Name = "OxaExportedDate", .Type = Date},
            {.Name = "EnquirerId", .Compare = NoCase},
            {.Name = "EnquirerName", .Compare = NoCase},
            {.Name = "EnquiryCode", .Compare = NoCase},
            {.Name = "EnquiryCodeDesc", .Compare = NoCase},
            {.Name = "IsTest", .Type = FieldType::Flag},
        })};
    return definition;
}

VQ7::VQ7()
    : MessageRecord(
        Definition(), OxaMsgReferenceColumn, EnquiryReferenceColumn, QLatin1StringView("QC3"))
{}

// The error is filled in completely, with this response's own message reference, before it joins
// the list. Set the response's reference first, as the error takes the one held at this moment.
void VQ7::AddError(const QString &errorCode, const QString &errorDescription)
{
    auto error = std::make_shared<OxaMessageError>();
    error->SetErrorCode(errorCode);
    error->SetDescription(errorDescription);
    error->SetOxaMsgReference(OxaMsgReference());
    GetErrors().Add(error);
}

QString VQ7::Comment() const
{
    // The replacement works on a local copy; the field keeps its stored form.
    QString comment = TextField(CommentColumn);
    comment.replace(StoredLineBreak, LineBreak);
    return comment;
}

void VQ7::SetComment(const QString &value)
{
    QString stored = value;
    // Only the pair CR LF is replaced: "a", CR, LF, "b" is stored as a, backslash, n, b, and
    // Comment() turns it back. A line feed or carriage return on its own is stored as it is.
    stored.replace(LineBreak, StoredLineBreak);
    SetField(CommentColumn, stored);
}

// Several responses can share both references; the order by VQ7ID makes the choice among them the
// same each time, the first by key.
void VQ7::LoadByEnquiryRefAndControlRef(const QString &enquiryReference, qint32 controlReference)
{
    LoadFirstRow("SELECT * FROM VQ7_Responses WHERE Enquiry_Reference="
                 + Sql::Text(enquiryReference)
                 + " AND Control_Reference=" + Sql::Integer(controlReference) + " ORDER BY VQ7ID");
}

// Reads the stored row, not the fields held here, so changes not yet saved do not show in it. The
// caller owns the record set.
std::unique_ptr<RecordSet> VQ7::GetAsRecordSet() const
{
    return Database().OpenRecordSet("SELECT * FROM VQ7_Responses WHERE VQ7ID=" + Sql::Text(ID()));
}

// The ID must be set beforehand, as it is all that picks the row.
void VQ7::Load()
{
    LoadFirstRow("SELECT * FROM VQ7_Responses WHERE VQ7ID=" + Sql::Text(ID()));
}

// Works on the list it is passed and does not fetch the response's own through GetErrors.
void VQ7::SaveErrors(OxaMessageErrors &errors)
{
    errors.Apply();
}

// These 13 headings stand in the order of the values in ColumnsToString; a column added, moved or
// dropped in one must be changed in the other. No tab or line break ends the line.
QString VQ7::ColumnHeadingsToString()
{
    return QStringList{QStringLiteral("Control Reference"),
                       QStringLiteral("When Prepared"),
                       QStringLiteral("When Received"),
                       QStringLiteral("Date Of Response"),
                       QStringLiteral("VRM"),
                       QStringLiteral("Enquiry Reference"),
                       QStringLiteral("TORV Error"),
                       QStringLiteral("Hardcopy"),
                       QStringLiteral("Enquirer Id"),
                       QStringLiteral("Enquirer Name"),
                       QStringLiteral("Enquiry Code"),
                       QStringLiteral("Enquiry Description"),
                       QStringLiteral("Exported on")}
        .join(QLatin1Char('\t'));
}

// An empty value still takes its place between two tabs, so later values stay under their
// headings. When Received is written with its time, as its column is the only DateTime; the other
// dates go out as dates alone.
QString VQ7::ColumnsToString() const
{
    return QStringList{QString::number(ControlReference()),
                       SaveFileDate(WhenPrepared()),
                       SaveFileDateAndTime(WhenReceived()),
                       SaveFileDate(DateOfResponse()),
                       VRM(),
                       EnquiryReference(),
                       TORVERRCode(),
                       HardcopyCode(),
                       EnquirerId(),
                       EnquirerName(),
                       EnquiryCode(),
                       EnquiryCodeDesc(),
                       SaveFileDate(OxaExportedDate())}
        .join(QLatin1Char('\t'));
}

} // namespace Quarn

/*
 * Defines the stored enquiry: its table columns, its errors, the XML request made from it and its
 * line in a save file. Setters and AddError change only the held record; a save writes the row and
 * then comes to SaveErrors, which stores the errors and reads them back. UnsendableFieldError
 * examines the same text fields that GetQuarnMessageXmlString writes. An enquiry is loaded either
 * by its own ID or by the details of a response that answers it.
 */
#include "records/VQ3.h"

#include "foundation/Utils.h"
#include "foundation/XMLUtils.h"
#include "records/SaveFileText.h"
#include "records/VQ7.h"
#include "store/CDataBase.h"
#include "store/Sql.h"

#include <QStringList>

#include <utility>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

// Appends a date as the request writes it, "yyyy-MM-dd"; nothing for none.
// The digits are written directly: the locale's date formatting is the
// larger part of building a request otherwise. Years the format would write
// otherwise than in four digits are left to it.
void AppendRequestDate(QString &xml, const QVariant &value)
{
    if (value.isNull())
        return;
    const QDate date = value.toDate();
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    // A held text that converts to no date gives an invalid QDate, whose toString is empty, so
    // nothing is added for it either.
    if (!date.isValid() || year < 1 || year > 9999) {
        xml += date.toString(QStringLiteral("yyyy-MM-dd"));
        return;
    }
    // Fixed widths keep the leading zeros: 5 March 2024 becomes "2024-03-05".
    AppendDigits(xml, year, 4);
    xml += u'-';
    AppendDigits(xml, month, 2);
    xml += u'-';
    AppendDigits(xml, day, 2);
}

// Appends "<name>" and "</name>" around what the content adds.
template<typename Content>
void AppendElement(QString &xml, QLatin1StringView name, Content content)
{
    xml += QLatin1Char('<');
    xml += name;
    xml += QLatin1Char('>');
    // The content writes into the same buffer, so it has to run between the two tags. If it adds
    // nothing, an empty element remains.
    content();
    xml += QLatin1String("</");
    xml += name;
    xml += QLatin1Char('>');
}

} // namespace

const RecordDefinition &VQ3::Definition()
{
    constexpr auto NoCase = Comparison::NoCase;
    // Built on the first call and shared by all enquiries. Through NewMessageReference, each new
    // enquiry starts with a reference of its own, so errors can be filed under it before it has a
    // key.
    static const RecordDefinition definition{
        "VQ3_Enquiries",
        IdColumn,
        KeyRule::FromKeyTable,
        ColumnsOf<ColumnCount>({
            {.Name = "VQ3ID", .Compare = NoCase, .Use = ColumnUse::InsertOnly},
            // The three dates hold a text as given: the validation reads it.
            {.Name = "When_Entered", .Type = FieldType::DateTime, .HoldsTextAsGiven = true},
            {.Name = "Date_Of_Enquiry", .Type = FieldType::Date, .HoldsTextAsGiven = true},
            // The setter applies its own rule (SetVRM).
            {.Name = "VRM", .Compare = Comparison::Never},
            {.Name = "Date_Of_Event", .Type = FieldType::Date, .HoldsTextAsGiven = true},
            {.Name = "Enquiry_Reference"},
            {.Name = "Hardcopy_Response", .Type = FieldType::Flag},
            {.Name = "Control_Reference", .Type = FieldType::Int32},
            {.Name = "When_Prepared", .Type = FieldType::DateTime},
            {.Name = "When_Sent", .Type = FieldType::DateTime},
            {.Name = "Response_Received", .Type = FieldType::Int32},
            {.Name = "Auto_Import", .Type = FieldType::Flag},
            {.Name = "Auto_Response_Exported", .Type = FieldType::Flag},
            {.Name = "TorvValidate", .Type = FieldType::Flag},
            {.Name = "OxaMsgReference", .Compare = NoCase, .MakeDefault = NewMessageReference},
            {.Name = "IntermediaryId", .Compare = NoCase},
            {.Name = "EnquirerId", .Compare = NoCase},
            {.Name = "EnquirerName"},
            {.Name = "EnquiryCode", .Compare = NoCase},
            {.Name = "EnquiryCodeDesc"},
            {.Name = "IsTest", .Type = FieldType::Flag},
        })};
    return definition;
}

// Tells the base which columns hold the two references; an enquiry saved without an enquiry
// reference under key 17 gets "QC3:17".
VQ3::VQ3()
    : MessageRecord(
        Definition(), OxaMsgReferenceColumn, EnquiryReferenceColumn, QLatin1StringView("QC3:"))
{}

void VQ3::AddError(const QString &errorCode, const QString &errorDescription)
{
    auto error = Errors().AddError(errorCode, errorDescription);
    // Set at once, so the error carries the right reference even before SaveErrors gives it out
    // again.
    error->SetOxaMsgReference(OxaMsgReference());
}

void VQ3::ClearValidatableErrors(const QString &errorCodeList)
{
    // The closing comma lets the last code match like the others and stops a shorter code from
    // matching the start of a longer one: in "OX500,OX501," the text "OX501," is found but "OX50,"
    // is not.
    const QString codes = errorCodeList + QLatin1Char(',');
    for (const auto &error : Errors()) {
        // An empty code gives a lone comma, which every list holds.
        if (codes.contains(error->ErrorCode() + QLatin1Char(','), Qt::CaseInsensitive))
            error->SetIsDeleted(true);
    }
}

QString VQ3::HeldVRM(const QString &mark)
{
    // "ab12 cde" becomes "AB12CDE". Only the plain space is removed, not tabs or other blanks.
    return mark.toUpper().remove(QLatin1Char(' '));
}

void VQ3::SetVRM(const QString &value)
{
    SetField(VrmColumn, HeldVRM(value));
    // Compares the text as given, not the form held: with "AB12CDE" saved, setting "ab12 cde"
    // holds the same mark yet counts as a change. The flag is only ever raised here, so setting
    // the saved mark again does not undo an earlier change.
    if (value != SavedField(VrmColumn).toString())
        SetIsDirty(true);
}

bool VQ3::IsDirty() const
{
    // An enquiry whose errors alone have changed must count as changed, or its save would be
    // skipped.
    return StoredRecord::IsDirty() || Errors().IsDirty();
}

QString VQ3::GetQuarnMessageXmlString() const
{
    // One buffer, built in order: a batch writes a hundred of these.
    QString xml;
    // Room set aside to avoid regrowing the buffer, not a limit; longer requests still fit.
    xml.reserve(384);
    xml += QLatin1String("<VQ3>");
    // The two dates and the mark are written even when empty, unlike the elements after them.
    AppendElement(xml, "DateOfEvent"_L1, [&] { AppendRequestDate(xml, DateOfEvent()); });
    AppendElement(xml, "DateOfEnquiry"_L1, [&] { AppendRequestDate(xml, DateOfEnquiry()); });
    AppendElement(xml, "VRM"_L1, [&] { xml += EscapeXmlText(VRM()); });
    // These four appear only when they have a value, in the order listed here.
    const std::pair<QLatin1StringView, QString> optional[] = {
        {"EnquirerId"_L1, EnquirerId()},
        {"EnquiryCode"_L1, EnquiryCode()},
        {"EnquiryReference"_L1, EnquiryReference()},
        {"IntermediaryId"_L1, IntermediaryId()},
    };
    for (const auto &[name, value] : optional) {
        if (!value.isEmpty())
            AppendElement(xml, name, [&] { xml += EscapeXmlText(value); });
    }
    // Present with "true" or left out altogether; "false" is never written.
    if (SkipVRMValidation())
        AppendElement(xml, "SkipVRMValidation"_L1, [&] { xml += QLatin1String("true"); });
    xml += QLatin1String("</VQ3>");
    return xml;
}

QString VQ3::UnsendableVrmText()
{
    // The same sentence that UnsendableFieldError puts together for the VRM field, so a change to
    // one wording belongs in the other too.
    return u"VRM holds a character that cannot be sent to the QUARN service"_s;
}

// Checks the fields in the order listed and reports only the first that fails; an empty
// ClientError means that all of them passed.
VQ3::ClientError VQ3::UnsendableFieldError() const
{
    const QString holds = u" holds a character that cannot be sent to the QUARN service"_s;
    // These are the text fields that the request carries, so a text field added to
    // GetQuarnMessageXmlString needs an entry here as well. XML 1.0 cannot represent most control
    // characters, and escaping does not help with them.
    const struct
    {
        const char16_t *code;
        const char16_t *name;
        QString value;
    } fields[] = {
        {u"OX500", u"VRM", VRM()},
        {u"OX501", u"Enquirer Id", EnquirerId()},
        {u"OX502", u"EnquiryCode", EnquiryCode()},
        {u"OX503", u"Intermediary Id", IntermediaryId()},
        {u"OX506", u"Enquiry reference", EnquiryReference()},
    };
    for (const auto &field : fields) {
        if (!IsXmlText(field.value))
            return {QString::fromUtf16(field.code), QString::fromUtf16(field.name) + holds};
    }
    return {};
}

void VQ3::Load()
{
    // The ID must be set beforehand, as it is what selects the row.
    LoadFirstRow("SELECT * FROM VQ3_Enquiries WHERE VQ3ID=" + Sql::Text(ID()));
}

void VQ3::LoadByMatchedVQ7(const VQ7 &response, bool notYetAutoExported)
{
    // Without a date of event nothing can match; the enquiry is left blank
    // as for a response that matches no row.
    if (response.DateOfEvent().isNull()) {
        ResetToNew();
        return;
    }
    // The mark is compared as the response gives it, while SetVRM stores marks in capitals without
    // spaces.
    Sql query = "SELECT * FROM VQ3_Enquiries WHERE VRM=" + Sql::Text(response.VRM())
                + " AND Enquiry_Reference=" + Sql::Text(response.EnquiryReference());
    // A control reference of 0 or less does not narrow the search; mark, enquiry reference and
    // date of event then decide alone.
    if (response.VQ3Controlreference() > 0)
        query += " AND Control_Reference=" + Sql::Integer(response.VQ3Controlreference());
    query += " AND Date_Of_Event=" + Sql::Date(response.DateOfEvent());
    // Limits the match to automatically imported enquiries whose response has not been exported
    // yet.
    if (notYetAutoExported)
        query += " AND Auto_Response_Exported=" + Sql::Flag(false)
                 + " AND Auto_Import=" + Sql::Flag(true);
    // Several enquiries can match; the order makes the choice the same each time, the first by
    // key.
    LoadFirstRow(query + " ORDER BY VQ3ID");
}

void VQ3::SaveErrors(OxaMessageErrors &errors)
{
    // Saving must come before loading, which replaces the list and would drop unsaved errors.
    // After the reload the list holds what the table holds, with stored keys in place of temporary
    // ones.
    errors.ApplyWithMessageReference(OxaMsgReference());
    errors.Load(OxaMsgReference());
}

QString VQ3::ColumnHeadingsToString()
{
    // Sixteen headings that must keep the order and number of the values in ColumnsToString, since
    // only the position ties a value to its heading.
    return QStringList{QStringLiteral("When Entered"),
                       QStringLiteral("Date OfEnquiry"),
                       QStringLiteral("VRM"),
                       QStringLiteral("Date Of Event"),
                       QStringLiteral("Enquiry Reference"),
                       QStringLiteral("Hardcopy Response"),
                       QStringLiteral("Control Reference"),
                       QStringLiteral("When Prepared"),
                       QStringLiteral("When Sent"),
                       QStringLiteral("Response Received"),
                       QStringLiteral("Validate VRM"),
                       QStringLiteral("Intermediary Id"),
                       QStringLiteral("Enquirer Id"),
                       QStringLiteral("EnquirerName"),
                       QStringLiteral("Enquiry Code"),
                       QStringLiteral("Enquiry Code Description")}
        .join(QLatin1Char('\t'));
}

QString VQ3::ColumnsToString() const
{
    // The entry time is written as a date alone, while prepared and sent keep their hours and
    // minutes. A Null date still takes up its place as an empty field, so the later columns do not
    // shift.
    return QStringList{SaveFileDate(WhenEntered()),
                       SaveFileDate(DateOfEnquiry()),
                       VRM(),
                       SaveFileDate(DateOfEvent()),
                       EnquiryReference(),
                       HardcopyResponse() ? QStringLiteral("Y") : QStringLiteral("N"),
                       QString::number(ControlReference()),
                       SaveFileDateAndTime(WhenPrepared()),
                       SaveFileDateAndTime(WhenSent()),
                       ResponseReceived() == 0 ? QStringLiteral("No") : QStringLiteral("Yes"),
                       SkipVRMValidation() ? QStringLiteral("Yes") : QStringLiteral("No"),
                       IntermediaryId(),
                       EnquirerId(),
                       EnquirerName(),
                       EnquiryCode(),
                       EnquiryCodeDesc()}
        .join(QLatin1Char('\t'));
}

} // namespace Quarn

#pragma once

#include "records/MessageRecord.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace Quarn {

class VQ7;

// One vehicle enquiry (a row of VQ3_Enquiries): who kept the vehicle with
// this registration mark on the date of an event. Its errors (the server's
// and the client validation's) are stored under its message reference, and
// count as changes of the enquiry. Dates are held as QDate, date-times as
// QDateTime, either Null when absent.
class VQ3 : public MessageRecord
{
public:
    enum Column {
        IdColumn,
        WhenEnteredColumn,
        DateOfEnquiryColumn,
        VrmColumn,
        DateOfEventColumn,
        EnquiryReferenceColumn,
        HardcopyResponseColumn,
        ControlReferenceColumn,
        WhenPreparedColumn,
        WhenSentColumn,
        ResponseReceivedColumn,
        AutoImportColumn,
        AutoResponseExportedColumn,
        SkipVRMValidationColumn,
        OxaMsgReferenceColumn,
        IntermediaryIdColumn,
        EnquirerIdColumn,
        EnquirerNameColumn,
        EnquiryCodeColumn,
        EnquiryCodeDescColumn,
        IsTestColumn,
        ColumnCount,
    };

    static const RecordDefinition &Definition();

    VQ3();

    // A new error under the enquiry's reference; the enquiry then counts as
    // changed.
    void AddError(const QString &errorCode, const QString &errorDescription);
    // The enquiry's own error list, replaced by every reset and load.
    OxaMessageErrors &Errors() const { return ErrorList(); }
    // Marks deleted every held error whose code is one of the comma-joined
    // codes (letters in any case), so that the next save removes them.
    void ClearValidatableErrors(const QString &errorCodeList);

    // The enquiry's element of a "VQ3Enquiry" request, every value escaped.
    QString GetQuarnMessageXmlString() const;

    // The text of the error that refuses a VRM holding a character that no
    // XML document may hold (IsXmlText).
    static QString UnsendableVrmText();
    // A client error that keeps the enquiry from being sent: the first field
    // of its request element holding a character that no XML document may
    // hold, as its error code ("OX5nn") and description; an empty code when
    // every value can be sent.
    struct ClientError
    {
        QString code;
        QString description;
    };
    ClientError UnsendableFieldError() const;

    QString ID() const { return TextField(IdColumn); }
    void SetID(const QString &value) { SetField(IdColumn, value); }
    QVariant WhenEntered() const { return Field(WhenEnteredColumn); }
    void SetWhenEntered(const QVariant &value) { SetField(WhenEnteredColumn, value); }
    QVariant DateOfEnquiry() const { return Field(DateOfEnquiryColumn); }
    void SetDateOfEnquiry(const QVariant &value) { SetField(DateOfEnquiryColumn, value); }
    QString VRM() const { return TextField(VrmColumn); }
    // Holds the mark upper-cased without blanks (HeldVRM); the enquiry
    // counts as changed when the text given differs from the saved mark.
    void SetVRM(const QString &value);
    static QString HeldVRM(const QString &mark);
    QVariant DateOfEvent() const { return Field(DateOfEventColumn); }
    void SetDateOfEvent(const QVariant &value) { SetField(DateOfEventColumn, value); }
    QString EnquiryReference() const { return TextField(EnquiryReferenceColumn); }
    void SetEnquiryReference(const QString &value) { SetField(EnquiryReferenceColumn, value); }
    bool HardcopyResponse() const { return FlagField(HardcopyResponseColumn); }
    void SetHardcopyResponse(bool value) { SetField(HardcopyResponseColumn, value); }
    qint32 ControlReference() const { return Int32Field(ControlReferenceColumn); }
    void SetControlReference(qint32 value) { SetField(ControlReferenceColumn, value); }
    QVariant WhenPrepared() const { return Field(WhenPreparedColumn); }
    void SetWhenPrepared(const QVariant &value) { SetField(WhenPreparedColumn, value); }
    QVariant WhenSent() const { return Field(WhenSentColumn); }
    void SetWhenSent(const QVariant &value) { SetField(WhenSentColumn, value); }
    qint32 ResponseReceived() const { return Int32Field(ResponseReceivedColumn); }
    void SetResponseReceived(qint32 value) { SetField(ResponseReceivedColumn, value); }
    bool AutoImport() const { return FlagField(AutoImportColumn); }
    void SetAutoImport(bool value) { SetField(AutoImportColumn, value); }
    bool AutoResponseExported() const { return FlagField(AutoResponseExportedColumn); }
    void SetAutoResponseExported(bool value) { SetField(AutoResponseExportedColumn, value); }
    QString IntermediaryId() const { return TextField(IntermediaryIdColumn); }
    void SetIntermediaryId(const QString &value) { SetField(IntermediaryIdColumn, value); }
    QString OxaMsgReference() const { return TextField(OxaMsgReferenceColumn); }
    void SetOxaMsgReference(const QString &value) { SetField(OxaMsgReferenceColumn, value); }
    bool SkipVRMValidation() const { return FlagField(SkipVRMValidationColumn); }
    void SetSkipVRMValidation(bool value) { SetField(SkipVRMValidationColumn, value); }
    QString EnquirerId() const { return TextField(EnquirerIdColumn); }
    void SetEnquirerId(const QString &value) { SetField(EnquirerIdColumn, value); }
    QString EnquirerName() const { return TextField(EnquirerNameColumn); }
    void SetEnquirerName(const QString &value) { SetField(EnquirerNameColumn, value); }
    QString EnquiryCode() const { return TextField(EnquiryCodeColumn); }
    void SetEnquiryCode(const QString &value) { SetField(EnquiryCodeColumn, value); }
    QString EnquiryCodeDesc() const { return TextField(EnquiryCodeDescColumn); }
    void SetEnquiryCodeDesc(const QString &value) { SetField(EnquiryCodeDescColumn, value); }
    bool IsTest() const { return FlagField(IsTestColumn); }
    void SetIsTest(bool value) { SetField(IsTestColumn, value); }
    using StoredRecord::SetIsDeleted;

    // Changed fields, or changed errors.
    bool IsDirty() const override;

    // Rereads the row of the enquiry's key with its errors; a row that is
    // gone leaves a new blank enquiry.
    void Load();
    // The enquiry a keeper response answers: same VRM, reference and date of
    // event, and the response's batch when it names one; with
    // notYetAutoExported, only an auto-imported enquiry whose response was not
    // exported automatically. Test and live rows alike. No match (or a
    // response without a date of event) leaves a new blank enquiry.
    void LoadByMatchedVQ7(const VQ7 &response, bool notYetAutoExported);

    // Apply saves the enquiry and its errors in one nesting level; an
    // enquiry without a reference then gets "QC3:" and its key.

    // The record save file: a heading line and the enquiry's line, 16
    // fields separated by TAB.
    static QString ColumnHeadingsToString();
    QString ColumnsToString() const;

protected:
    // Stored under the enquiry's reference, then read back under their keys.
    void SaveErrors(OxaMessageErrors &errors) override;
};

} // namespace Quarn

#pragma once

#include "records/MessageRecord.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>

namespace Quarn {

class RecordSet;

// One keeper response (a row of VQ7_Responses): the server's answer to one
// vehicle enquiry, with the errors the server sent about it stored under its
// message reference. Dates are held as QDate, date-times as QDateTime, either
// Null when absent.
class VQ7 : public MessageRecord
{
public:
    enum Column {
        IdColumn,
        ControlReferenceColumn,
        WhenPreparedColumn,
        WhenReceivedColumn,
        DateOfResponseColumn,
        VrmColumn,
        EnquiryReferenceColumn,
        TorvErrCodeColumn,
        HardcopyCodeColumn,
        MakeColumn,
        ModelColumn,
        ColourColumn,
        EngineCapacityColumn,
        SeatingCapacityColumn,
        TaxationCategoryColumn,
        VinColumn,
        NumberOfKeepersColumn,
        DateLastKeeperChangeColumn,
        DateOfLicenseExpiryColumn,
        DateOfTheftColumn,
        DateOfRecoveryColumn,
        DateOfEventColumn,
        DateFirstRegisteredColumn,
        KeeperNameCodeColumn,
        KeeperTitleCodeColumn,
        KeeperName1Column,
        KeeperName2Column,
        KeeperAddress1Column,
        KeeperAddress2Column,
        KeeperAddress3Column,
        KeeperAddress4Column,
        KeeperPostTownColumn,
        KeeperPostCodeColumn,
        EngineColumn,
        TitleColumn,
        DateofExportColumn,
        DateofScrapColumn,
        CompanyNameColumn,
        OtherNameColumn,
        CommentColumn,
        OxaMsgReferenceColumn,
        ForAutoExportColumn,
        OxaExportedDateColumn,
        EnquirerIdColumn,
        EnquirerNameColumn,
        EnquiryCodeColumn,
        EnquiryCodeDescColumn,
        IsTestColumn,
        ColumnCount,
    };

    static const RecordDefinition &Definition();

    VQ7();

    // A new error under the response's reference; the response itself does
    // not count as changed.
    void AddError(const QString &errorCode, const QString &errorDescription);
    OxaMessageErrors &GetErrors() const { return ErrorList(); }

    using StoredRecord::SetIsDeleted;
    bool IsTest() const { return FlagField(IsTestColumn); }
    void SetIsTest(bool value) { SetField(IsTestColumn, value); }
    QString ID() const { return TextField(IdColumn); }
    void SetID(const QString &value) { SetField(IdColumn, value); }
    qint32 ControlReference() const { return Int32Field(ControlReferenceColumn); }
    void SetControlReference(qint32 value) { SetField(ControlReferenceColumn, value); }
    // The control reference of the enquiry batch the response answers, as
    // the server gave it; never stored, -1 until set.
    qint32 VQ3Controlreference() const { return m_vq3ControlReference; }
    void SetVQ3Controlreference(qint32 value) { m_vq3ControlReference = value; }
    QVariant WhenPrepared() const { return Field(WhenPreparedColumn); }
    void SetWhenPrepared(const QVariant &value) { SetField(WhenPreparedColumn, value); }
    QVariant WhenReceived() const { return Field(WhenReceivedColumn); }
    void SetWhenReceived(const QVariant &value) { SetField(WhenReceivedColumn, value); }
    QVariant DateOfResponse() const { return Field(DateOfResponseColumn); }
    void SetDateOfResponse(const QVariant &value) { SetField(DateOfResponseColumn, value); }
    QString VRM() const { return TextField(VrmColumn); }
    void SetVRM(const QString &value) { SetField(VrmColumn, value); }
    QString EnquiryReference() const { return TextField(EnquiryReferenceColumn); }
    void SetEnquiryReference(const QString &value) { SetField(EnquiryReferenceColumn, value); }
    QString EnquirerId() const { return TextField(EnquirerIdColumn); }
    void SetEnquirerId(const QString &value) { SetField(EnquirerIdColumn, value); }
    QString TORVERRCode() const { return TextField(TorvErrCodeColumn); }
    void SetTORVERRCode(const QString &value) { SetField(TorvErrCodeColumn, value); }
    QString HardcopyCode() const { return TextField(HardcopyCodeColumn); }
    void SetHardcopyCode(const QString &value) { SetField(HardcopyCodeColumn, value); }
    QString Make() const { return TextField(MakeColumn); }
    void SetMake(const QString &value) { SetField(MakeColumn, value); }
    QString Model() const { return TextField(ModelColumn); }
    void SetModel(const QString &value) { SetField(ModelColumn, value); }
    QString Colour() const { return TextField(ColourColumn); }
    void SetColour(const QString &value) { SetField(ColourColumn, value); }
    QString EngineCapacity() const { return TextField(EngineCapacityColumn); }
    void SetEngineCapacity(const QString &value) { SetField(EngineCapacityColumn, value); }
    QString SeatingCapacity() const { return TextField(SeatingCapacityColumn); }
    void SetSeatingCapacity(const QString &value) { SetField(SeatingCapacityColumn, value); }
    QString TaxationCategory() const { return TextField(TaxationCategoryColumn); }
    void SetTaxationCategory(const QString &value) { SetField(TaxationCategoryColumn, value); }
    QString VIN() const { return TextField(VinColumn); }
    void SetVIN(const QString &value) { SetField(VinColumn, value); }
    qint16 NumberOfKeepers() const { return Int16Field(NumberOfKeepersColumn); }
    void SetNumberOfKeepers(qint16 value) { SetField(NumberOfKeepersColumn, value); }
    QVariant DateLastKeeperChange() const { return Field(DateLastKeeperChangeColumn); }
    void SetDateLastKeeperChange(const QVariant &value)
    {
        SetField(DateLastKeeperChangeColumn, value);
    }
    QVariant DateOfLicenseExpiry() const { return Field(DateOfLicenseExpiryColumn); }
    void SetDateOfLicenseExpiry(const QVariant &value)
    {
        SetField(DateOfLicenseExpiryColumn, value);
    }
    QVariant DateOfTheft() const { return Field(DateOfTheftColumn); }
    void SetDateOfTheft(const QVariant &value) { SetField(DateOfTheftColumn, value); }
    QVariant DateOfRecovery() const { return Field(DateOfRecoveryColumn); }
    void SetDateOfRecovery(const QVariant &value) { SetField(DateOfRecoveryColumn, value); }
    QVariant DateOfEvent() const { return Field(DateOfEventColumn); }
    void SetDateOfEvent(const QVariant &value) { SetField(DateOfEventColumn, value); }
    QVariant DateFirstRegistered() const { return Field(DateFirstRegisteredColumn); }
    void SetDateFirstRegistered(const QVariant &value)
    {
        SetField(DateFirstRegisteredColumn, value);
    }
    QString KeeperNameCode() const { return TextField(KeeperNameCodeColumn); }
    void SetKeeperNameCode(const QString &value) { SetField(KeeperNameCodeColumn, value); }
    QString KeeperTitleCode() const { return TextField(KeeperTitleCodeColumn); }
    void SetKeeperTitleCode(const QString &value) { SetField(KeeperTitleCodeColumn, value); }
    QString KeeperName1() const { return TextField(KeeperName1Column); }
    void SetKeeperName1(const QString &value) { SetField(KeeperName1Column, value); }
    QString KeeperName2() const { return TextField(KeeperName2Column); }
    void SetKeeperName2(const QString &value) { SetField(KeeperName2Column, value); }
    QString KeeperAddress1() const { return TextField(KeeperAddress1Column); }
    void SetKeeperAddress1(const QString &value) { SetField(KeeperAddress1Column, value); }
    QString KeeperAddress2() const { return TextField(KeeperAddress2Column); }
    void SetKeeperAddress2(const QString &value) { SetField(KeeperAddress2Column, value); }
    QString KeeperAddress3() const { return TextField(KeeperAddress3Column); }
    void SetKeeperAddress3(const QString &value) { SetField(KeeperAddress3Column, value); }
    QString KeeperAddress4() const { return TextField(KeeperAddress4Column); }
    void SetKeeperAddress4(const QString &value) { SetField(KeeperAddress4Column, value); }
    QString KeeperPostTown() const { return TextField(KeeperPostTownColumn); }
    void SetKeeperPostTown(const QString &value) { SetField(KeeperPostTownColumn, value); }
    QString KeeperPostCode() const { return TextField(KeeperPostCodeColumn); }
    void SetKeeperPostCode(const QString &value) { SetField(KeeperPostCodeColumn, value); }
    QString Engine() const { return TextField(EngineColumn); }
    void SetEngine(const QString &value) { SetField(EngineColumn, value); }
    QString Title() const { return TextField(TitleColumn); }
    void SetTitle(const QString &value) { SetField(TitleColumn, value); }
    QVariant DateofExport() const { return Field(DateofExportColumn); }
    void SetDateofExport(const QVariant &value) { SetField(DateofExportColumn, value); }
    QVariant DateofScrap() const { return Field(DateofScrapColumn); }
    void SetDateofScrap(const QVariant &value) { SetField(DateofScrapColumn, value); }
    QString CompanyName() const { return TextField(CompanyNameColumn); }
    void SetCompanyName(const QString &value) { SetField(CompanyNameColumn, value); }
    QString OtherName() const { return TextField(OtherNameColumn); }
    void SetOtherName(const QString &value) { SetField(OtherNameColumn, value); }
    // The operator's comment with its line breaks as CR LF. It is stored with
    // each CR LF written as backslash and "n" (and read back the same way).
    QString Comment() const;
    void SetComment(const QString &value);
    QString OxaMsgReference() const { return TextField(OxaMsgReferenceColumn); }
    void SetOxaMsgReference(const QString &value) { SetField(OxaMsgReferenceColumn, value); }
    bool ForAutoExport() const { return FlagField(ForAutoExportColumn); }
    void SetForAutoExport(bool value) { SetField(ForAutoExportColumn, value); }
    QVariant OxaExportedDate() const { return Field(OxaExportedDateColumn); }
    void SetOxaExportedDate(const QVariant &value) { SetField(OxaExportedDateColumn, value); }
    QString EnquirerName() const { return TextField(EnquirerNameColumn); }
    void SetEnquirerName(const QString &value) { SetField(EnquirerNameColumn, value); }
    QString EnquiryCode() const { return TextField(EnquiryCodeColumn); }
    void SetEnquiryCode(const QString &value) { SetField(EnquiryCodeColumn, value); }
    QString EnquiryCodeDesc() const { return TextField(EnquiryCodeDescColumn); }
    void SetEnquiryCodeDesc(const QString &value) { SetField(EnquiryCodeDescColumn, value); }

    // The first stored response with this reference and control reference,
    // or a new blank response when there is none.
    void LoadByEnquiryRefAndControlRef(const QString &enquiryReference, qint32 controlReference);
    // The stored row of the response's key, open; the caller closes it
    // (CDataBase::CloseRecordSet).
    std::unique_ptr<RecordSet> GetAsRecordSet() const;
    // Rereads the row of the response's key, with its errors; a row that is
    // gone leaves a new blank response.
    void Load();

    // Apply saves the response and its errors in one nesting level; a
    // response without an enquiry reference then gets "QC3" and its key.

    // The record save file: a heading line and the response's line, 13
    // fields separated by TAB.
    static QString ColumnHeadingsToString();
    QString ColumnsToString() const;

protected:
    // Each under the reference it was given when added.
    void SaveErrors(OxaMessageErrors &errors) override;
    void ResetOwnState() override { m_vq3ControlReference = -1; }

private:
    qint32 m_vq3ControlReference = -1;
};

} // namespace Quarn

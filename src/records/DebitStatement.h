#pragma once

#include "store/RecordSet.h"
#include "store/StoredRecord.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>

namespace Quarn {

// One debit statement: what the service charges an enquirer for the
// enquiries answered in one charge period, and the two bank accounts between
// which the sum moves. A row of Debit_Statements.
//
// Amounts are fixed-point with four decimals, held and stored as a whole
// number of ten-thousandths (12.3456 is 123456), so they survive every save
// and load exactly. Dates read as invalid while they are not known.
//
// Text fields count a change of letter case alone as no change. A statement
// is never deleted through the record: rows leave the table only through the
// purge of the statement list and the removal of test data.
class DebitStatement : public StoredRecord
{
public:
    enum Column {
        DebIdColumn,
        ControlReferenceColumn,
        WhenPreparedColumn,
        WhenReceivedColumn,
        DEBSTAReferenceColumn,
        IssueDateColumn,
        TransactionDateColumn,
        ChargePeriodStartColumn,
        ChargePeriodEndColumn,
        TotalAmountOfDebitColumn,
        NumberOfChargesColumn,
        RateOfChargeColumn,
        TotalAmountOfChargeColumn,
        TORVBankAccountNumberColumn,
        TORVBankAccountNameColumn,
        TORVBankSortCodeColumn,
        TPBankAccountNumberColumn,
        TPBankAccountNameColumn,
        TPBankSortCodeColumn,
        EnquirerIdColumn,
        EnquirerNameColumn,
        OxaExportedDateColumn,
        IsTestColumn,
        ColumnCount,
    };

    static const RecordDefinition &Definition();

    DebitStatement();

    QString ID() const { return TextField(DebIdColumn); }
    void SetID(const QString &value) { SetField(DebIdColumn, value); }
    // The control reference of the server reply that carried the statement.
    qint32 ControlReference() const { return Int32Field(ControlReferenceColumn); }
    void SetControlReference(qint32 value) { SetField(ControlReferenceColumn, value); }
    // The message time stamp of that reply.
    QDateTime WhenPrepared() const { return DateTimeField(WhenPreparedColumn); }
    void SetWhenPrepared(const QDateTime &value) { SetDateTimeField(WhenPreparedColumn, value); }
    // When the statement was received here; the purge goes by it.
    QDateTime WhenReceived() const { return DateTimeField(WhenReceivedColumn); }
    void SetWhenReceived(const QDateTime &value) { SetDateTimeField(WhenReceivedColumn, value); }
    QString DEBSTAReference() const { return TextField(DEBSTAReferenceColumn); }
    void SetDEBSTAReference(const QString &value) { SetField(DEBSTAReferenceColumn, value); }
    QDate IssueDate() const { return DateField(IssueDateColumn); }
    void SetIssueDate(const QDate &value) { SetDateField(IssueDateColumn, value); }
    QDate TransactionDate() const { return DateField(TransactionDateColumn); }
    void SetTransactionDate(const QDate &value) { SetDateField(TransactionDateColumn, value); }
    QDate ChargePeriodStart() const { return DateField(ChargePeriodStartColumn); }
    void SetChargePeriodStart(const QDate &value) { SetDateField(ChargePeriodStartColumn, value); }
    QDate ChargePeriodEnd() const { return DateField(ChargePeriodEndColumn); }
    void SetChargePeriodEnd(const QDate &value) { SetDateField(ChargePeriodEndColumn, value); }
    // Ten-thousandths.
    qint64 TotalAmountOfDebit() const { return Int64Field(TotalAmountOfDebitColumn); }
    void SetTotalAmountOfDebit(qint64 value) { SetField(TotalAmountOfDebitColumn, value); }
    qint32 NumberOfCharges() const { return Int32Field(NumberOfChargesColumn); }
    void SetNumberOfCharges(qint32 value) { SetField(NumberOfChargesColumn, value); }
    // Ten-thousandths.
    qint64 RateOfCharge() const { return Int64Field(RateOfChargeColumn); }
    void SetRateOfCharge(qint64 value) { SetField(RateOfChargeColumn, value); }
    // Ten-thousandths.
    qint64 TotalAmountOfCharge() const { return Int64Field(TotalAmountOfChargeColumn); }
    void SetTotalAmountOfCharge(qint64 value) { SetField(TotalAmountOfChargeColumn, value); }
    QString TORVBankAccountNumber() const { return TextField(TORVBankAccountNumberColumn); }
    void SetTORVBankAccountNumber(const QString &value)
    {
        SetField(TORVBankAccountNumberColumn, value);
    }
    QString TORVBankAccountName() const { return TextField(TORVBankAccountNameColumn); }
    void SetTORVBankAccountName(const QString &value)
    {
        SetField(TORVBankAccountNameColumn, value);
    }
    QString TORVBankSortCode() const { return TextField(TORVBankSortCodeColumn); }
    void SetTORVBankSortCode(const QString &value) { SetField(TORVBankSortCodeColumn, value); }
    QString TPBankAccountNumber() const { return TextField(TPBankAccountNumberColumn); }
    void SetTPBankAccountNumber(const QString &value)
    {
        SetField(TPBankAccountNumberColumn, value);
    }
    QString TPBankAccountName() const { return TextField(TPBankAccountNameColumn); }
    void SetTPBankAccountName(const QString &value) { SetField(TPBankAccountNameColumn, value); }
    QString TPBankSortCode() const { return TextField(TPBankSortCodeColumn); }
    void SetTPBankSortCode(const QString &value) { SetField(TPBankSortCodeColumn, value); }
    QString EnquirerId() const { return TextField(EnquirerIdColumn); }
    void SetEnquirerId(const QString &value) { SetField(EnquirerIdColumn, value); }
    // The enquirer's name as held when the statement was received; stored up
    // to 255 characters.
    QString EnquirerName() const { return TextField(EnquirerNameColumn); }
    void SetEnquirerName(const QString &value) { SetField(EnquirerNameColumn, value); }
    // The day the statement was exported; invalid while it has not been.
    QDate OxaExportedDate() const { return DateField(OxaExportedDateColumn); }
    void SetOxaExportedDate(const QDate &value) { SetDateField(OxaExportedDateColumn, value); }
    bool IsTest() const { return FlagField(IsTestColumn); }
    void SetIsTest(bool value) { SetField(IsTestColumn, value); }

    // The statement's row, open; the caller closes it with
    // CDataBase::CloseRecordSet.
    std::unique_ptr<RecordSet> GetAsRecordSet() const;
    // Reads the stored row of the ID or, when the ID is empty, the statement
    // with this ControlReference and TransactionDate in either test mode (a
    // statement received before); with no such row the record is left new
    // and blank, its ID empty too. An unknown transaction date matches none.
    void Load();

    // The heading line and the value line of the record save file: 21 fields
    // joined by tabs, dates in the long form of the regional settings,
    // amounts with two decimals.
    static QString ColumnHeadingsToString();
    QString ColumnsToString() const;

private:
    QDate DateField(int column) const { return Field(column).toDate(); }
    QDateTime DateTimeField(int column) const { return Field(column).toDateTime(); }
    void SetDateField(int column, const QDate &value);
    void SetDateTimeField(int column, const QDateTime &value);
};

} // namespace Quarn

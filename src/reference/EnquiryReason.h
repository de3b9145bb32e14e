#pragma once

#include "store/StoredRecord.h"

#include <QString>

namespace Quarn {

// One reason for enquiry of an enquirer, a row of ENQUIRY_REASON, as the
// server supplies it. Its key is made by EnquiryReasons::Add from the
// enquirer's id; the enquirer's save writes it.
class EnquiryReason : public StoredRecord
{
public:
    enum Column {
        IdColumn,
        DescriptionColumn,
        EnquiryCodeColumn,
        EnquirerIdColumn,
        IsDefaultColumn,
        IsEnabledColumn,
        DateOfEventCutOffColumn,
        ColumnCount,
    };
    static constexpr qint16 DefaultDateOfEventCutOff = 180;

    static const RecordDefinition &Definition();

    EnquiryReason();

    // "code, description", as the screens list reasons.
    QString DescriptionWithCode() const;

    QString Description() const { return TextField(DescriptionColumn); }
    void SetDescription(const QString &value) { SetField(DescriptionColumn, value); }
    QString ID() const { return TextField(IdColumn); }
    void SetID(const QString &value) { SetField(IdColumn, value); }
    QString EnquiryCode() const { return TextField(EnquiryCodeColumn); }
    void SetEnquiryCode(const QString &value) { SetField(EnquiryCodeColumn, value); }
    QString EnquirerId() const { return TextField(EnquirerIdColumn); }
    void SetEnquirerId(const QString &value) { SetField(EnquirerIdColumn, value); }
    // Days before today beyond which a date of event is refused; 0 sets no
    // limit of the reason's own.
    qint16 DateOfEventCutOff() const { return Int16Field(DateOfEventCutOffColumn); }
    void SetDateOfEventCutOff(qint16 value) { SetField(DateOfEventCutOffColumn, value); }
    bool IsDefault() const { return FlagField(IsDefaultColumn); }
    void SetIsDefault(bool value) { SetField(IsDefaultColumn, value); }
    bool IsEnabled() const { return FlagField(IsEnabledColumn); }
    void SetIsEnabled(bool value) { SetField(IsEnabledColumn, value); }
    using StoredRecord::SetIsDeleted;
};

} // namespace Quarn

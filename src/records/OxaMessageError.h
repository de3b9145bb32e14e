#pragma once

#include "store/StoredRecord.h"

#include <QString>

namespace Quarn {

// A new message reference, a braced GUID text: the first value of every
// record's OxaMsgReference and of a new error's ID.
QVariant NewMessageReference();

// One error stored under a message reference (table OXA_MSG_ERROR): a server
// code and text the server sent about an enquiry or a response, or a client
// validation code OX500 to OX509.
class OxaMessageError : public StoredRecord
{
public:
    enum Column {
        IdColumn,
        DescriptionColumn,
        OxaMsgReferenceColumn,
        ErrorCodeColumn,
        ColumnCount
    };

    static const RecordDefinition &Definition();

    OxaMessageError();

    // A new error holds a GUID until its first save gives it a key from TKEYS.
    QString ID() const { return TextField(IdColumn); }
    void SetID(const QString &value) { SetField(IdColumn, value); }
    QString Description() const { return TextField(DescriptionColumn); }
    void SetDescription(const QString &value) { SetField(DescriptionColumn, value); }
    QString OxaMsgReference() const { return TextField(OxaMsgReferenceColumn); }
    void SetOxaMsgReference(const QString &value) { SetField(OxaMsgReferenceColumn, value); }
    QString ErrorCode() const { return TextField(ErrorCodeColumn); }
    void SetErrorCode(const QString &value) { SetField(ErrorCodeColumn, value); }
    using StoredRecord::SetIsDeleted;
};

} // namespace Quarn

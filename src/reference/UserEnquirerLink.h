#pragma once

#include "store/StoredRecord.h"

#include <QString>

namespace Quarn {

// One enquirer a user may deal with, a row of USER_ENQUIRER_LINK. The rows
// are written by User::Apply when the user's enquirers were replaced, and
// deleted in bulk with their user or enquirer.
class UserEnquirerLink : public StoredRecord
{
public:
    enum Column { IdColumn, EnquirerIdColumn, UserIdColumn, ColumnCount };

    static const RecordDefinition &Definition();

    UserEnquirerLink();

    QString ID() const { return TextField(IdColumn); }
    void SetID(const QString &value) { SetField(IdColumn, value); }
    QString EnquirerId() const { return TextField(EnquirerIdColumn); }
    void SetEnquirerId(const QString &value) { SetField(EnquirerIdColumn, value); }
    QString UserId() const { return TextField(UserIdColumn); }
    void SetUserId(const QString &value) { SetField(UserIdColumn, value); }
    void SetIsDirty(bool dirty) { StoredRecord::SetIsDirty(dirty); }
    void SetIsNew(bool isNew) { StoredRecord::SetIsNew(isNew); }
    using StoredRecord::SetIsDeleted;

    // Reads the row of its ID.
    void Load();

private:
    // A link is never edited in a dialog.
    using StoredRecord::EndEdit;
    using StoredRecord::EndSetDefaultsEdit;
};

} // namespace Quarn

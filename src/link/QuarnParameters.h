#pragma once

#include "store/StoredRecord.h"

#include <QString>

namespace Quarn {

// The server account of the installation: the party ID the service issued
// and the password with which every request header is signed. The single
// row of QUARN_PARAMETERS, shared by a server installation and its clients.
//
// The password is held in clear in memory only. It has to be sent to the
// server, so it cannot be hashed: the row holds it enciphered with the
// installation's cipher (ApplicationSettings::Cipher), and so is a pending
// new password (NULL when there is none).
//
// Create, SetDataSource, Load; then read or change it and Apply. A stale
// save (another computer saved the account since it was loaded) raises
// "Concurrency prevented update.".
class QuarnParameters : public StoredRecord
{
public:
    enum Column { IdColumn, UserNameColumn, PasswordColumn, PendingPasswordColumn, ColumnCount };

    static const RecordDefinition &Definition();

    QuarnParameters();

    QString ID() const { return TextField(IdColumn); }
    void SetID(const QString &value) { SetField(IdColumn, value); }
    // Letter case counts in both.
    QString UserName() const { return TextField(UserNameColumn); }
    void SetUserName(const QString &value) { SetField(UserNameColumn, value); }
    QString Password() const { return TextField(PasswordColumn); }
    void SetPassword(const QString &value) { SetField(PasswordColumn, value); }
    // A new password whose change the server may or may not have taken
    // (its reply was lost), kept enciphered beside the password until an
    // exchange shows which of the two the server holds; empty for none.
    QString PendingPassword() const { return TextField(PendingPasswordColumn); }
    void SetPendingPassword(const QString &value) { SetField(PendingPasswordColumn, value); }

    // Reads the first row of the table; an empty table leaves the defaults
    // (no user name or password, new).
    void Load();

protected:
    const QVariant &
    ToStorage(int column, const QVariant &value, QVariant &converted) const override;
    QVariant FromStorage(int column, const QVariant &stored) const override;
};

} // namespace Quarn

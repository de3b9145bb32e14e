#pragma once

#include <QString>

#include <functional>

namespace Quarn {

// The server account that signs every request: the party ID the service issued
// and its password, in clear, as held in memory only.
struct ServerAccountCredentials
{
    QString UserName;
    QString Password;
    // A new password whose change the server may or may not have taken (its
    // reply was lost); empty when there is none.
    QString PendingPassword{};
};

// What the request documents need from the program's start-up. Each source is
// read at the time of the call, so a changed server password applies from the
// next request on. The program installs the sources at start-up; tests install
// fixed ones. (The settings the documents read come from ApplicationSettings.)
struct LinkEnvironment
{
    // "Quarn v1.27 DB v1.21", built once at start-up.
    std::function<QString()> ClientVersionText;
    // Loads the stored server account afresh; may raise a database error.
    std::function<ServerAccountCredentials()> LoadServerAccount;
    // Stores the password that the server accepted as the account's and
    // forgets the pending one; may raise a database error.
    std::function<void(const QString &password)> KeepServerPassword;

    // The program-wide sources. Until one is installed, the version text is
    // empty and the account is the stored one (QuarnParameters) of
    // CurrentDatabase; with no database open, loading it raises an error.
    static const LinkEnvironment &Current();
    static void Install(LinkEnvironment environment);
    static void Reset();
};

} // namespace Quarn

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
};

// What the request and reply documents need from the rest of the program. Each
// value is read at the time of the call, so a changed setting or a changed
// server password applies from the next request on. The program installs the
// sources at start-up; tests install fixed ones.
struct LinkEnvironment
{
    // "Quarn v1.27 DB v1.21", built once at start-up.
    std::function<QString()> ClientVersionText;
    std::function<bool()> RunInTestMode;
    std::function<bool()> IsInInteractiveMode;
    std::function<bool()> DontWriteXML1ProcessInstruction;
    std::function<QString()> HardCopyResponseCode;
    // Loads the stored server account afresh; may raise a database error.
    std::function<ServerAccountCredentials()> LoadServerAccount;

    // The program-wide sources. Until one is installed, a value reads as its
    // default (an empty version text, live mode, interactive, with the XML
    // declaration, hard-copy code "1"), and the account raises an error.
    static const LinkEnvironment &Current();
    static void Install(LinkEnvironment environment);
    static void Reset();
};

} // namespace Quarn

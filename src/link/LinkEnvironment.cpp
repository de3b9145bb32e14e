/*
 * Holds the program-wide sources for the version text and the server account, starting from
 * defaults that work on CurrentDatabase. Install fills the gaps in a partial set, so callers can
 * call each source without testing it first. Reset puts the defaults back.
 */
#include "link/LinkEnvironment.h"

#include "foundation/AppError.h"
#include "link/QuarnParameters.h"
#include "store/CDataBase.h"
#include "store/Transaction.h"

namespace Quarn {

namespace {

LinkEnvironment Defaults()
{
    LinkEnvironment environment;
    environment.ClientVersionText = [] {
        return QString();
    };
    // CurrentDatabase is looked up when the source is called, not when it is built, so the
    // defaults can be set up before a database is open.
    environment.LoadServerAccount = []() -> ServerAccountCredentials {
        if (!CurrentDatabase)
            throw AppError(AppErrorOffset::General,
                           QStringLiteral("The server account is not available"),
                           QStringLiteral("NewQuarnRequestHeader"));
        QuarnParameters account;
        account.SetDataSource(CurrentDatabase);
        account.Load();
        return {account.UserName(), account.Password(), account.PendingPassword()};
    };
    environment.KeepServerPassword = [](const QString &password) {
        if (!CurrentDatabase)
            throw AppError(AppErrorOffset::General,
                           QStringLiteral("The server account is not available"),
                           QStringLiteral("KeepServerPassword"));
        // The account is read, changed and applied in one transaction, so the accepted password
        // and the emptied pending one are saved together.
        Transaction keeping(*CurrentDatabase);
        QuarnParameters account;
        account.SetDataSource(CurrentDatabase);
        account.Load();
        account.SetPassword(password);
        account.SetPendingPassword(QString());
        account.Apply();
        keeping.Commit();
    };
    return environment;
}

LinkEnvironment &Installed()
{
    static LinkEnvironment environment = Defaults();
    return environment;
}

} // namespace

const LinkEnvironment &LinkEnvironment::Current()
{
    return Installed();
}

void LinkEnvironment::Install(LinkEnvironment environment)
{
    // A source left out keeps its default, so callers install only what they have.
    LinkEnvironment defaults = Defaults();
    // The fallbacks come from a new set of defaults, not from the installed one, so a source left
    // out does not inherit what an earlier Install put there.
    auto keep = [](auto &source, auto &fallback) {
        if (!source)
            source = std::move(fallback);
    };
    keep(environment.ClientVersionText, defaults.ClientVersionText);
    keep(environment.LoadServerAccount, defaults.LoadServerAccount);
    keep(environment.KeepServerPassword, defaults.KeepServerPassword);
    Installed() = std::move(environment);
}

void LinkEnvironment::Reset()
{
    Installed() = Defaults();
}

} // namespace Quarn

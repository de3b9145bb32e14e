/*
 * Finds out which of two passwords the server holds from the way it answers. A reply that is not a
 * refusal settles on the password it was signed with; a refused request is posted once more under
 * the other password. The account is read and saved through LinkEnvironment, and the caller's
 * request is left unchanged.
 */
#include "link/PendingServerPassword.h"

#include "foundation/AppError.h"
#include "link/LinkEnvironment.h"
#include "link/QuarnRequest.h"
#include "link/QuarnRequestHeader.h"
#include "link/QuarnResponse.h"
#include "store/LogLines.h"

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

void Log(const QuarnRequest &request, qint32 level, const QString &text)
{
    if (LogLines *log = request.GetLogger())
        log->AddToLog(level, text);
}

// Only "ERR" counts as a refusal; a reply of another type is taken as proof that the password was
// accepted.
bool Refused(const QuarnResponse &response)
{
    return response.GetHeader()->ResponseType() == "ERR"_L1;
}

// The header is copied as well as the request, so the new password does not reach the header the
// caller still holds.
std::shared_ptr<const QuarnRequest> SignedWith(const QuarnRequest &request, const QString &password)
{
    auto copy = std::make_shared<QuarnRequest>(request);
    auto header = std::make_shared<QuarnRequestHeader>(*request.GetHeader());
    header->SetPassword(password);
    copy->AddHeader(std::move(header));
    return copy;
}

} // namespace

std::unique_ptr<QuarnResponse>
SettlePendingServerPassword(const std::shared_ptr<const QuarnRequest> &request,
                            std::unique_ptr<QuarnResponse> response,
                            const PostRequest &post)
{
    // Without an answer from the server nothing is learnt about either password, so both stay as
    // they are.
    if (!request || !request->GetHeader() || !response->AnsweredByServer())
        return response;
    try {
        const LinkEnvironment &environment = LinkEnvironment::Current();
        const ServerAccountCredentials account = environment.LoadServerAccount();
        const QString used = request->GetHeader()->Password();
        if (account.PendingPassword.isEmpty()
            || (used != account.Password && used != account.PendingPassword))
            return response;

        if (!Refused(*response)) {
            environment.KeepServerPassword(used);
            Log(*request,
                LogLines::DetailLevel,
                u"The QUARN service accepted the server account's "_s
                    + (used == account.Password ? u"old"_s : u"new"_s)
                    + u" password; the other one is forgotten"_s);
            return response;
        }

        // With A stored and B pending, a refused request signed with A is repeated with B, and one
        // signed with B is repeated with A.
        const QString other = used == account.Password ? account.PendingPassword : account.Password;
        Log(*request,
            LogLines::DetailLevel,
            u"The QUARN service refused the request; it is sent again with the other password "
            "of the server account, as the outcome of a password change is not known"_s);
        auto second = post(SignedWith(*request, other));
        // The retry proved nothing, so nothing is stored and both passwords remain for a later
        // exchange to settle.
        if (!second || !second->AnsweredByServer() || Refused(*second))
            return response;
        environment.KeepServerPassword(other);
        Log(*request,
            LogLines::DetailLevel,
            u"The QUARN service accepted the other password of the server account; it is kept"_s);
        return second;
    } catch (...) {
        Log(*request,
            LogLines::ErrorLevel,
            u"The passwords of the server account could not be settled: "_s
                + CurrentAppError().Description());
        // The steps above only read response before returning it, so it is still intact here.
        return response;
    }
}

} // namespace Quarn

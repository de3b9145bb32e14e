/*
 * Changes the server account's password at the service first and in the database second, and
 * reports how far that got. The work runs inside RunLinkProcess, which supplies the log run, turns
 * exceptions into a flag and gives back the lock. The result leaves the work through a reference,
 * so it survives an exception there; read together with the flag, it tells a complete change from
 * one that only the server has made.
 */
#include "link/QuarnChangePassword.h"

#include "foundation/AskTellUser.h"
#include "foundation/XMLUtils.h"
#include "link/CommsLockHolder.h"
#include "link/LinkLog.h"
#include "link/LinkProcess.h"
#include "link/QuarnParameters.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/QuarnTransport.h"
#include "link/QuarnUtils.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/Transaction.h"

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString ProcessCode = u"CHGPWD"_s;

const QString UnknownOutcomeText =
    u"It is not known whether the QUARN service took the new password: its reply was lost."_s;

// While an earlier change was open, the exchange may have settled the
// account's passwords (and saved it): the account is read again.
void ReloadWhenSettled(QuarnParameters &account, bool pendingBefore)
{
    // Without this fresh read, the following Apply would work from values loaded before the
    // exchange. With no earlier change open, the first load still holds.
    if (pendingBefore)
        account.Load();
}

// One transaction covers both password fields, so the current and the pending password are not
// saved apart.
void StoreAccount(QuarnParameters &account)
{
    Transaction transaction(*CurrentDatabase);
    account.Apply();
    transaction.Commit();
}

// Changed once the server acknowledged; a failure after that leaves the
// result at Changed for the finish to turn into ChangedAtServerOnly. A
// request that left without a readable reply leaves the outcome open: the
// new password is kept beside the old one.
void ChangePassword(LogLines &log,
                    CommsLockHolder &lock,
                    const QString &newPassword,
                    const QString &confirmedPassword,
                    PasswordChangeResult &result)
{
    QuarnParameters account;
    account.SetDataSource(CurrentDatabase);
    account.Load();
    // Noted before sending, since the exchange itself may clear the pending password.
    const bool pendingBefore = !account.PendingPassword().isEmpty();
    lock.Acquire(CurrentDatabase);

    const auto request = NewChangePasswordRequest(&log);
    request->AddNewBodyLine(ChangePasswordBodyLine(newPassword, confirmedPassword));
    const auto response = SendQuarnRequest(request, false);
    if (response->GetHeader()->ResponseType() != "ACK"_L1) {
        LogResponseErrors(log, *response, LogLines::ErrorLevel);
        // Either the server answered without acknowledging or the request cannot have reached it,
        // so the old password still applies and result stays at NotChanged.
        if (response->AnsweredByServer() || !response->RequestMayHaveArrived())
            return;
        // Set before the account is saved, so an error while saving still reports the outcome as
        // unknown and not as unchanged.
        result = PasswordChangeResult::OutcomeUnknown;
        ReloadWhenSettled(account, pendingBefore);
        account.SetPendingPassword(newPassword);
        StoreAccount(account);
        log.AddToLog(LogLines::ErrorLevel,
                     UnknownOutcomeText
                         + u" Both passwords are kept until the service accepts one of them."_s);
        return;
    }

    // The confirmed password is the server's check; the account keeps the new one.
    result = PasswordChangeResult::Changed;
    ReloadWhenSettled(account, pendingBefore);
    account.SetPassword(newPassword);
    // Emptied along with the change, so later exchanges have no second password to try.
    account.SetPendingPassword(QString());
    StoreAccount(account);
}

} // namespace

PasswordChangeResult
RunQuarnNewPassword(LogLines &log, const QString &newPassword, const QString &confirmedPassword)
{
    // Lives outside the process frame, so if the release there fails, the destructor tries once
    // more when this function returns.
    CommsLockHolder lock(ProcessUserName());
    PasswordChangeResult result = PasswordChangeResult::NotChanged;
    const bool clean = RunLinkProcess(log, ProcessCode, u"RunQuarnNewPassword"_s, &lock, [&] {
        ChangePassword(log, lock, newPassword, confirmedPassword, result);
    });
    // For example, when the server acknowledges and Apply then throws, result is Changed but clean
    // is false, which becomes ChangedAtServerOnly. NotChanged and OutcomeUnknown are left alone,
    // as a failed clean-up adds nothing to what they say about the server.
    if (!clean && result == PasswordChangeResult::Changed)
        result = PasswordChangeResult::ChangedAtServerOnly;
    if (result == PasswordChangeResult::OutcomeUnknown)
        TellUserWarning(UnknownOutcomeText,
                        clean ? u"The new password has been kept beside the old one: the next "
                                "exchange with the QUARN service uses whichever of the two it "
                                "accepts."_s
                              : u"The new password could not be kept beside the old one; see "
                                "the transmission log."_s);
    return result;
}

// The logger travels with the request, so code that is handed only the request can write into the
// same run.
std::shared_ptr<QuarnRequest> NewChangePasswordRequest(LogLines *logger)
{
    auto request = std::make_shared<QuarnRequest>();
    request->AddHeader(NewQuarnRequestHeader(QStringLiteral("ChangePassword")));
    request->SetLogger(logger);
    return request;
}

QString ChangePasswordBodyLine(const QString &newPassword, const QString &confirmedPassword)
{
    // Escaping keeps a password containing characters such as < or & from breaking the elements
    // around it.
    return QStringLiteral("<ChangePassword><NewPassword>") + EscapeXmlText(newPassword)
           + QStringLiteral("</NewPassword><ConfirmedPassword>") + EscapeXmlText(confirmedPassword)
           + QStringLiteral("</ConfirmedPassword></ChangePassword>");
}

} // namespace Quarn

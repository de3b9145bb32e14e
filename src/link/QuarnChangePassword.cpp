#include "link/QuarnChangePassword.h"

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

namespace {

const QString ProcessCode = QStringLiteral("CHGPWD");

// Changed once the server acknowledged; a failure after that leaves the
// result at Changed for the finish to turn into ChangedAtServerOnly.
void ChangePassword(LogLines &log,
                    CommsLockHolder &lock,
                    const QString &newPassword,
                    const QString &confirmedPassword,
                    PasswordChangeResult &result)
{
    QuarnParameters account;
    account.SetDataSource(CurrentDatabase);
    account.Load();
    lock.Acquire(CurrentDatabase);

    const auto request = NewChangePasswordRequest(&log);
    request->AddNewBodyLine(ChangePasswordBodyLine(newPassword, confirmedPassword));
    const auto response = SendQuarnRequest(request, false);
    if (response->GetHeader()->ResponseType() != QLatin1String("ACK")) {
        LogResponseErrors(log, *response, LogLines::ErrorLevel);
        return;
    }

    // The confirmed password is the server's check; the account keeps the new one.
    result = PasswordChangeResult::Changed;
    account.SetPassword(newPassword);
    Transaction transaction(*CurrentDatabase);
    account.Apply();
    transaction.Commit();
}

} // namespace

PasswordChangeResult
RunQuarnNewPassword(LogLines &log, const QString &newPassword, const QString &confirmedPassword)
{
    CommsLockHolder lock(ProcessUserName());
    PasswordChangeResult result = PasswordChangeResult::NotChanged;
    const bool clean =
        RunLinkProcess(log, ProcessCode, QStringLiteral("RunQuarnNewPassword"), &lock, [&] {
            ChangePassword(log, lock, newPassword, confirmedPassword, result);
        });
    if (!clean && result == PasswordChangeResult::Changed)
        result = PasswordChangeResult::ChangedAtServerOnly;
    return result;
}

std::shared_ptr<QuarnRequest> NewChangePasswordRequest(LogLines *logger)
{
    auto request = std::make_shared<QuarnRequest>();
    request->AddHeader(NewQuarnRequestHeader(QStringLiteral("ChangePassword")));
    request->SetLogger(logger);
    return request;
}

QString ChangePasswordBodyLine(const QString &newPassword, const QString &confirmedPassword)
{
    return QStringLiteral("<ChangePassword><NewPassword>") + EscapeXmlText(newPassword)
           + QStringLiteral("</NewPassword><ConfirmedPassword>") + EscapeXmlText(confirmedPassword)
           + QStringLiteral("</ConfirmedPassword></ChangePassword>");
}

} // namespace Quarn

#pragma once

#include <QString>

#include <memory>

namespace Quarn {

class LogLines;
class QuarnRequest;

// What became of a change of the server password.
enum class PasswordChangeResult : qint16 {
    // The server gave no reply or did not acknowledge, or a step before the
    // request failed: nothing changed anywhere.
    NotChanged = 0,
    // Changed at the server and stored in the account.
    Changed = 1,
    // Acknowledged by the server, but storing the password, releasing the
    // lock or closing the log failed: the stored password may still be the
    // old one.
    ChangedAtServerOnly = 2,
    // The request left but no readable reply came: the server may hold the
    // old or the new password. The administrator has been told; the new
    // password is kept beside the old one, and the next exchange that the
    // server refuses tries the other and keeps the one it accepts.
    OutcomeUnknown = 3,
};

// The password change of the server account: a "ChangePassword" message
// signed with the stored password asks the server to take the new one; only
// after it acknowledged is the new password stored in the account, so every
// later request signs with it. The run is logged in the given log (process
// "CHGPWD", bound to the program's database) and the communications lock is
// held throughout. The caller has checked the entries (password rules, the
// two alike). Raises nothing; a failure of its own clean-up is shown in an
// error box.
PasswordChangeResult
RunQuarnNewPassword(LogLines &log, const QString &newPassword, const QString &confirmedPassword);

// The "ChangePassword" request with the account's header and no body yet.
std::shared_ptr<QuarnRequest> NewChangePasswordRequest(LogLines *logger);

// Its body line: the new and the confirmed password, escaped.
QString ChangePasswordBodyLine(const QString &newPassword, const QString &confirmedPassword);

} // namespace Quarn

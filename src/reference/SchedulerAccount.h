#pragma once

#include <QString>

#include <memory>

namespace Quarn {

class ApplicationSettings;
class CDataBase;

// The built-in user AUTOEXECUTE, under which unattended runs log on without
// anybody typing: its password lives only in the user's digest and,
// enciphered, in the settings file (AutoExecutePassword). The database
// ships with a password for it that anyone can read, so an installation
// replaces it with one that nobody knows.
namespace SchedulerAccount {

inline const QString UserName = QStringLiteral("AUTOEXECUTE");

// The most characters the log-on takes for a user's password.
inline constexpr int PasswordLength = 15;

// A password of PasswordLength characters drawn from the alphabet by the
// system's cryptographic generator; blanks are never drawn, since log-on
// passwords are trimmed. Raises when the alphabet holds nothing else.
QString NewPassword(const QString &alphabet);

// True when AUTOEXECUTE still has the password the database shipped with.
bool HasShippedPassword(const std::shared_ptr<CDataBase> &database);

// Gives AUTOEXECUTE a new password from the settings' cipher alphabet: its
// digest in the database and, enciphered, the settings file's
// AutoExecutePassword, so that unattended runs keep logging on. Either both
// change or neither (as far as a settings file can be taken back). The
// reason goes into a run of the transmission log, which never holds the
// password. False when there is no such user.
bool GiveNewPassword(const std::shared_ptr<CDataBase> &database,
                     ApplicationSettings &settings,
                     const QString &reason);

// At the start of an installation whose set-up is complete: replaces the
// shipped password, once, when AUTOEXECUTE still has it. True when it did.
bool ReplaceShippedPassword(const std::shared_ptr<CDataBase> &database,
                            ApplicationSettings &settings);

} // namespace SchedulerAccount

} // namespace Quarn

/*
 * Replaces the password of the unattended-run user in two places that must agree: the digest in
 * the database and the settings file. ReplaceShippedPassword tests for the shipped password and,
 * if it is found, hands over to GiveNewPassword, which draws a new one, writes both places and
 * logs the reason. The commit comes after the file is written, since the file can be written back
 * but a commit cannot.
 */
#include "reference/SchedulerAccount.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/Transaction.h"

#include <QRandomGenerator>

namespace Quarn::SchedulerAccount {

using namespace Qt::StringLiterals;

namespace {

// What the shipped database stores for AUTOEXECUTE. Known only to recognise
// it: it logs nobody on once it has been replaced.
const QString ShippedPassword = u"QuarnAuto1"_s;

User Scheduler(const std::shared_ptr<CDataBase> &database)
{
    User user;
    user.SetDataSource(database);
    user.LoadByUserName(UserName);
    return user;
}

void LogNewPassword(const std::shared_ptr<CDataBase> &database, const QString &reason)
{
    LogLines log;
    log.SetDataSource(database);
    // CurrentUser may be empty, and the entry then carries an empty user name.
    log.BeginLogging(u"AUTOPW"_s,
                     u"Unattended-Run Password"_s,
                     CurrentUser ? CurrentUser->UserName() : QString());
    log.AddToLog(LogLines::InformationLevel,
                 reason + u" The settings file holds the new password, enciphered."_s);
    log.EndLogging();
}

} // namespace

QString NewPassword(const QString &alphabet)
{
    QString pool;
    for (const QChar character : alphabet) {
        // Repeated characters are dropped so that each one is equally likely: "aab c" gives the
        // pool "abc".
        if (!character.isSpace() && !pool.contains(character))
            pool.append(character);
    }
    if (pool.isEmpty())
        throw AppError(AppErrorBase,
                       u"The cipher alphabet holds no character for a password"_s,
                       u"SchedulerAccount.NewPassword"_s);
    QRandomGenerator *generator = QRandomGenerator::system();
    QString password;
    password.reserve(PasswordLength);
    // bounded gives 0 up to the pool's size less one, so the index stays in range; it needs the
    // pool not to be empty, which was tested above.
    for (int position = 0; position < PasswordLength; ++position)
        password.append(pool.at(generator->bounded(static_cast<int>(pool.size()))));
    return password;
}

bool HasShippedPassword(const std::shared_ptr<CDataBase> &database)
{
    const User scheduler = Scheduler(database);
    // A user that does not exist loads as new and counts as not having the shipped password.
    return !scheduler.IsNew() && scheduler.CheckPassword(ShippedPassword);
}

bool GiveNewPassword(const std::shared_ptr<CDataBase> &database,
                     ApplicationSettings &settings,
                     const QString &reason)
{
    User scheduler = Scheduler(database);
    if (scheduler.IsNew())
        return false;
    const QString password = NewPassword(settings.CipherAlphabet());
    // Read before anything changes: it is what the settings file gets back
    // when the database refuses the new one.
    const QString previous = settings.AutoExecutePassword();
    {
        Transaction transaction(*database);
        scheduler.SetPassword(password);
        scheduler.Apply();
        // If this throws, Commit is not reached and the new digest is not committed.
        settings.SaveAutoExecutePassword(password);
        try {
            transaction.Commit();
        } catch (...) {
            try {
                settings.SaveAutoExecutePassword(previous);
            } catch (...) {
                // The commit's failure is the one to report.
            }
            throw;
        }
    }
    // Logged after the commit, so that the log does not report a password that was taken back.
    LogNewPassword(database, reason);
    return true;
}

bool ReplaceShippedPassword(const std::shared_ptr<CDataBase> &database,
                            ApplicationSettings &settings)
{
    // Once the password is replaced the shipped one no longer matches, so later calls end here.
    if (!HasShippedPassword(database))
        return false;
    return GiveNewPassword(database,
                           settings,
                           u"The unattended-run user "_s + UserName
                               + u" still had the password the program was shipped with, which "
                                 "anyone can read; it has a new one now."_s);
}

} // namespace Quarn::SchedulerAccount

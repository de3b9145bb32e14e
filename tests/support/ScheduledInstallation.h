#pragma once

#include "ProgramFolderFixture.h"

#include <QProcessEnvironment>
#include <QString>

namespace Quarn {

// The passwords and names a scheduled installation is given.
struct ScheduledAccounts
{
    QString autoExecutePassword = QStringLiteral("Sch3duled-Run");
    QString serverUser = QStringLiteral("QUARNPARTY");
    QString serverPassword = QStringLiteral("s3rver&pass");
    QString clerkName = QStringLiteral("CLERK");
    QString clerkPassword = QStringLiteral("Clerk2026");
};

// Makes the folder an installation as the operating system's scheduler
// finds it: the shipped database, set up (unless told) and with the
// upgrade result given in quarn.INI, which points at the service's address
// and holds the scheduler's password; one enquirer, Acme Parking (AB123),
// with its import and export folders Acme/Import and Acme/Export in the
// program folder and its default enquiry code 01PK (events up to 180 days
// old), permitted to the scheduler's account and to a clerk of the Normal
// Users; the service's account.
void PrepareScheduledInstallation(ProgramFolderFixture &folder,
                                  const QString &serverAddress,
                                  const ScheduledAccounts &accounts = {},
                                  bool setUp = true,
                                  int upgradeResult = 1);

// The environment cron gives a job (env -i and its few variables), and the
// variables the README's cron line sets: nothing of the build or of the test
// reaches the program.
QProcessEnvironment CronEnvironment(const QString &home, const QString &programFolder);

} // namespace Quarn

#include "app/UnattendedStart.h"

#include "foundation/ApplicationSettings.h"
#include "link/QuarnParameters.h"
#include "platform/Clock.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/RunErrorEcho.h"
#include "store/SysParameters.h"

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString SetupNotCompleteText =
    u"Set-up is not complete: an unattended run cannot start until an administrator has "
    "finished the set-up of this installation."_s;

QStringList HeldPasswords()
{
    QStringList secrets;
    try {
        secrets << ApplicationSettings::Instance().AutoExecutePassword();
    } catch (...) {
        // A password that cannot be read cannot be shown either.
    }
    return secrets;
}

bool SetupComplete()
{
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    parameters.Load();
    return parameters.IsSetupComplete();
}

} // namespace

bool UnattendedRunRequested()
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    return settings.IsInAutoExecuteMode() || settings.IsInAutoExecuteModeImmediateExecute();
}

void EchoUnattendedRunErrors()
{
    EchoRunErrors(true);
}

void MaskServerPasswordInEcho()
{
    QStringList secrets = HeldPasswords();
    try {
        if (CurrentDatabase) {
            QuarnParameters account;
            account.SetDataSource(CurrentDatabase);
            account.Load();
            secrets << account.Password() << account.PendingPassword();
        }
    } catch (...) {
        // Without the account no run can send its password either.
    }
    SetRunErrorEchoSecrets(secrets);
}

bool RefuseUnattendedStartBeforeSetup()
{
    if (!UnattendedRunRequested() || !CurrentDatabase)
        return false;
    try {
        if (SetupComplete())
            return false;
    } catch (...) {
        // A database that cannot say is no installation set up.
    }
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    bool echoed = false;
    try {
        LogLines run;
        run.SetDataSource(CurrentDatabase);
        run.BeginLogging(u"AUTOEXEC"_s,
                         settings.IsInAutoExecuteModeImmediateExecute()
                             ? u"Immediate execution in AutoExecute"_s
                             : u"Scheduled execution in AutoExecute"_s,
                         QString());
        run.AddToLog(LogLines::FatalLevel, SetupNotCompleteText);
        echoed = RunErrorsEchoed();
        run.EndLogging();
    } catch (...) {
        // Whatever the log could not keep, standard error still tells.
    }
    if (!echoed)
        WriteRunErrorEcho(Clock::Now().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u" AUTOEXEC F: "_s
                          + SetupNotCompleteText);
    return true;
}

} // namespace Quarn

#include "app/UnattendedStart.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/FormRegistry.h"
#include "foundation/UnattendedMessagePresenter.h"
#include "link/QuarnParameters.h"
#include "platform/Clock.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/RunErrorEcho.h"
#include "store/SysParameters.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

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

void DropQtMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // What Qt itself says (the offscreen platform cannot raise a window, a
    // font is missing) is no line of the program's; an abort still says why.
    if (type == QtFatalMsg)
        WriteRunErrorEcho(message);
}

QString StampedLine(const QString &text)
{
    return Clock::Now().toString(u"yyyy-MM-dd HH:mm:ss"_s) + QLatin1Char(' ') + text;
}

// Cancels a dialog that opens while nobody is at the screen, as Esc would,
// and says so: a scheduled job must never wait on a window.
class DialogRefusal : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !NobodyAtTheScreen())
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || !dialog->isWindow() || !dialog->isModal())
            return false;
        WriteRunErrorEcho(StampedLine(ApplicationTitle() + u": the window \""_s
                                      + dialog->windowTitle()
                                      + u"\" was not shown, as nobody is at the screen "
                                        "[answered Cancel]"_s));
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

bool NobodyAtTheScreen()
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    if (settings.ProgramRunningMode() != RunningMode::Automatic)
        return false;
    if (settings.IsInAutoExecuteModeImmediateExecute())
        return true;
    const QWidget *screen = FindLoadedForm(u"frmAutoExecute"_s);
    return !screen || !screen->isVisible();
}

bool CommandLineHas(const QStringList &arguments, const QString &switchText)
{
    return arguments.join(QLatin1Char(' ')).contains(switchText, Qt::CaseInsensitive);
}

void LeaveQtMessagesOut(int argc, char *argv[])
{
    QStringList arguments;
    for (int index = 1; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    if (CommandLineHas(arguments, u"/autostart"_s) || CommandLineHas(arguments, u"/immediate"_s))
        qInstallMessageHandler(&DropQtMessage);
}

void UnattendedStartGuard::Engage()
{
    if (m_windowWatch)
        return;
    m_windowWatch = std::make_unique<DialogRefusal>();
    SetMessageLogSink([](const MessageBoxRequest &box, MsgBoxAnswer answer) {
        WriteRunErrorEcho(StampedLine(MessageLogLine(box, answer)));
    });
    qInstallMessageHandler(&DropQtMessage);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(m_windowWatch.get());
}

UnattendedStartGuard::~UnattendedStartGuard()
{
    if (!m_windowWatch)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_windowWatch.get());
    qInstallMessageHandler(nullptr);
    SetMessageLogSink({});
}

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
        WriteRunErrorEcho(StampedLine(u"AUTOEXEC F: "_s + SetupNotCompleteText));
    return true;
}

} // namespace Quarn

#include "app/UnattendedStart.h"

#include "app/ScriptedInput.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/FormRegistry.h"
#include "foundation/IProperty.h"
#include "foundation/UnattendedMessagePresenter.h"
#include "link/QuarnParameters.h"
#include "platform/Clock.h"
#include "screens/operator/LogonRouting.h"
#include "screens/operator/frmLogon.h"
#include "store/CDataBase.h"
#include "store/RunErrorEcho.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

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

// Set-up needs a start with a person at the screen, which settings that ask
// for unattended runs never give: the line says how to get one.
QString SetupNotCompleteReason()
{
    if (!ApplicationSettings::Instance().RunOptions().contains(u"AutoExecute"_s,
                                                               Qt::CaseInsensitive))
        return SetupNotCompleteText;
    return SetupNotCompleteText
           + u" The settings file asks for unattended runs ([System] Options): take AutoExecute "
             "out of its Options, so that the next start opens the set-up."_s;
}

void DropQtMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // What Qt itself says (the offscreen platform cannot raise a window, a
    // font is missing) is no line of the program's; an abort still says why.
    if (type == QtFatalMsg)
        WriteRunErrorEcho(message);
}

// What Qt says before a start knows whether it is unattended, kept until it
// does: written out for a person, dropped for a scheduled job. A few lines
// at most are worth keeping.
struct HeldQtMessage
{
    QtMsgType type;
    QByteArray category; // "qt.qpa.xcb": part of the line Qt writes
    QString text;
};

struct HeldQtMessages
{
    std::mutex lock;
    bool holding = false;
    QtMessageHandler previous = nullptr;
    std::vector<HeldQtMessage> messages;
};

constexpr std::size_t MostHeldQtMessages = 100;

HeldQtMessages &Held()
{
    static HeldQtMessages held;
    return held;
}

QString StampedLine(const QString &text)
{
    return Clock::Now().toString(u"yyyy-MM-dd HH:mm:ss"_s) + QLatin1Char(' ') + text;
}

std::vector<HeldQtMessage> TakeHeldQtMessages()
{
    std::vector<HeldQtMessage> messages;
    HeldQtMessages &held = Held();
    const std::lock_guard guard(held.lock);
    messages.swap(held.messages);
    return messages;
}

QMessageLogContext ContextOf(const HeldQtMessage &message)
{
    return QMessageLogContext(
        nullptr, 0, nullptr, message.category.isEmpty() ? nullptr : message.category.constData());
}

// Qt's lines as Qt writes them, straight to standard error: from inside the
// message handler, where Qt's own output cannot be reached again.
void WriteQtLines(const std::vector<HeldQtMessage> &messages)
{
    for (const HeldQtMessage &message : messages) {
        const QByteArray line =
            (qFormatLogMessage(message.type, ContextOf(message), message.text) + u'\n').toUtf8();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    }
    std::fflush(stderr);
}

QString AccountName()
{
    const passwd *account = ::getpwuid(::geteuid());
    return account ? QString::fromLocal8Bit(account->pw_name) : QString::number(::geteuid());
}

QString ProgramPath()
{
    const QString path = QFileInfo(u"/proc/self/exe"_s).symLinkTarget();
    return path.isEmpty() ? u"quarn"_s : path;
}

// Qt ends a start whose platform found no screen with a fatal message that
// speaks of reinstalling, when the cause is the display: one the account may
// not open, or none, as a login shell (su -) clears DISPLAY.
QString UnreachableDisplayText()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString account = AccountName();
    const QString offScreen = u"start an unattended run off screen: QT_QPA_PLATFORM=offscreen "_s
                              + ProgramPath() + u" /immediate"_s;
    if (!platform.isEmpty() && !platform.startsWith(u"xcb"_s))
        return ApplicationTitle() + u": the Qt platform \""_s + platform
               + u"\" named by QT_QPA_PLATFORM could not be started. Name xcb there for a "
                 "screen, or "_s
               + offScreen;
    const QString fault =
        display.isEmpty()
            ? u"there is no display to open: DISPLAY is not set (a login shell such as \"su -\" "
              "clears it)"_s
            : u"the display \""_s + display + u"\" (DISPLAY) could not be opened by the account "_s
                  + account;
    return ApplicationTitle() + u": "_s + fault
           + u". Set DISPLAY to a screen this account may use (its owner grants it with \"xhost "
             "+SI:localuser:"_s
           + account + u"\"), or "_s + offScreen;
}

// A fatal message ends the start: what Qt held so far goes out first, since
// it says why ("could not connect to display :79"). A platform that could
// not start ends the program with status 1 and the line that says what to
// do; any other abort still says why.
void EndAtFatalQtMessage(const QString &message)
{
    WriteQtLines(TakeHeldQtMessages());
    if (!message.contains(u"no Qt platform plugin could be initialized"_s)) {
        WriteRunErrorEcho(message);
        return;
    }
    WriteRunErrorEcho(StampedLine(UnreachableDisplayText()));
    // Nothing of the program has started; the half-made application object
    // must not be taken down.
    std::_Exit(1);
}

void HoldQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        EndAtFatalQtMessage(message);
        return;
    }
    HeldQtMessages &held = Held();
    const std::lock_guard guard(held.lock);
    if (held.messages.size() < MostHeldQtMessages)
        held.messages.push_back({type, QByteArray(context.category), message});
}

void HoldQtMessages()
{
    HeldQtMessages &held = Held();
    const std::lock_guard guard(held.lock);
    held.holding = true;
    held.previous = qInstallMessageHandler(&HoldQtMessage);
}

// Ends the holding: the messages held go out through Qt's own handler when
// wanted, and so do the later ones. Nothing when nothing is held.
void EndHoldingQtMessages(bool writeHeld)
{
    std::vector<HeldQtMessage> messages;
    {
        HeldQtMessages &held = Held();
        const std::lock_guard guard(held.lock);
        if (!held.holding)
            return;
        held.holding = false;
        qInstallMessageHandler(held.previous);
        messages.swap(held.messages);
    }
    if (!writeHeld)
        return;
    for (const HeldQtMessage &message : messages)
        qt_message_output(message.type, ContextOf(message), message.text);
}

// Whether the windows of the platform reach no screen a person could look
// at: a box there would wait for an answer that never comes.
bool ScreenNobodySees()
{
    const QString platform = QGuiApplication::platformName();
    return platform == u"offscreen"_s || platform == u"minimal"_s;
}

// The one line of a start that ends before it writes anything.
void EndStart(const QString &reason)
{
    WriteRunErrorEcho(StampedLine(ApplicationTitle() + u": Quarn ends: "_s + reason));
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
        auto *window = qobject_cast<QWidget *>(watched);
        if (!window || !window->isWindow())
            return false;
        auto *dialog = qobject_cast<QDialog *>(window);
        if (!dialog || !dialog->isModal()) {
            // A window that waits for nobody (the progress of a run, the
            // splash) still does its work, off the screen: the Show event
            // comes before the window system is asked to show it.
            window->setAttribute(Qt::WA_DontShowOnScreen);
            return false;
        }
        WriteRunErrorEcho(StampedLine(ApplicationTitle() + u": the window \""_s
                                      + dialog->windowTitle()
                                      + u"\" was not shown, as nobody is at the screen "
                                        "[answered Cancel]"_s));
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

bool CommandLineHas(const QStringList &arguments, const QString &switchText)
{
    return arguments.join(QLatin1Char(' ')).contains(switchText, Qt::CaseInsensitive);
}

bool SwitchedUnattended(const QStringList &arguments)
{
    return CommandLineHas(arguments, u"/autostart"_s) || CommandLineHas(arguments, u"/immediate"_s);
}

void LeaveQtMessagesOut()
{
    HoldQtMessages();
}

void UnattendedStartGuard::Begin(const QStringList &arguments)
{
    // A console presenter put in place answers every box; an input script
    // is a person's keyboard and mouse, its boxes shown.
    SetNobodySeesThisStart(ScreenNobodySees() && !InstalledMessagePresenter()
                           && qEnvironmentVariableIsEmpty(ScriptedInput::EnvironmentVariable));
    if (SwitchedUnattended(arguments)) {
        Engage();
        return;
    }
    if (NobodySeesThisStart())
        WriteBoxesAsLines();
}

void UnattendedStartGuard::Decide(bool unattended)
{
    if (unattended)
        Engage();
    else if (!NobodySeesThisStart())
        EndHoldingQtMessages(true);
}

void UnattendedStartGuard::Engage()
{
    if (m_windowWatch)
        return;
    m_windowWatch = std::make_unique<DialogRefusal>();
    WriteBoxesAsLines();
    EndHoldingQtMessages(false);
    qInstallMessageHandler(&DropQtMessage);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(m_windowWatch.get());
}

void UnattendedStartGuard::WriteBoxesAsLines()
{
    SetMessageLogSink([](const MessageBoxRequest &box, MsgBoxAnswer answer) {
        WriteRunErrorEcho(StampedLine(MessageLogLine(box, answer)));
    });
}

UnattendedStartGuard::~UnattendedStartGuard()
{
    // What Qt said goes out only where a person may read it.
    const bool unseen = NobodySeesThisStart();
    SetNobodySeesThisStart(false);
    EndHoldingQtMessages(!unseen && !m_windowWatch);
    if (unseen || m_windowWatch)
        SetMessageLogSink({});
    if (!m_windowWatch)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_windowWatch.get());
    qInstallMessageHandler(nullptr);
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

bool RefuseStartNobodyCanAnswer(const StoredSetup &setup)
{
    using Reading = StoredSetup::Reading;
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    const bool unattended = UnattendedRunRequested();
    if (!unattended && !NobodySeesThisStart())
        return false;
    if (setup.reading == Reading::CannotTell) {
        EndStart(u"cannot tell whether the set-up of this installation is complete: "_s
                 + setup.why);
        return true;
    }
    // Set-up needs a person at the screen, which settings that ask for
    // unattended runs never give: the line says how to get one.
    if (unattended && setup.reading == Reading::NotComplete) {
        WriteRunErrorEcho(StampedLine(u"AUTOEXEC F: "_s + SetupNotCompleteReason()));
        return true;
    }
    if (!NobodySeesThisStart())
        return false;

    // The way the log-on screen would take, as it will choose it; a
    // database that cannot be read reports itself at the log-on at the
    // latest.
    LogonState state;
    state.setupComplete = setup.reading != Reading::NotComplete;
    state.hasEnabledAdministrator = true;
    state.unattendedRequested = unattended;
    state.clientInstallation = settings.ProgramInstallMode() == InstallMode::Client;
    state.bypassLogonSecurity = settings.BypassLogonSecurity();
    QString reason;
    switch (ChooseLogonRoute(state)) {
    case LogonRoute::AutoExecuteLogon:
        return false;
    case LogonRoute::SetupLogon:
    case LogonRoute::NoAdministratorForSetup:
        reason = (settings.V2UpgradeResult() == 0
                      ? u"this is the first start of this installation, which asks \"Are you "
                        "using QUARN for the first time?\" or takes OXA over, then opens the "
                        "set-up, "_s
                      : u"set-up is not complete, and this start would open it, "_s)
                 + u"and nobody can see this screen to answer. Nothing was changed. Start Quarn "
                   "once on a display to set it up; then /immediate runs unattended."_s;
        break;
    case LogonRoute::ClientRefused:
        reason = frmLogon::ClientRefusedText()
                 + u". Run the unattended runs on the server installation"_s
                 + (settings.RunOptions().contains(u"AutoExecute"_s, Qt::CaseInsensitive)
                        ? u", and take AutoExecute out of [System] Options in "_s
                              + ProgramSettingsFile() + u", which ask for them on this client."_s
                        : u"."_s);
        break;
    case LogonRoute::AdministratorLogon:
        reason = u"the settings file asks for an unattended run ([System] Options) without "
                 "BYPASSLOGONSECURITY, which waits for an administrator to log on at the screen, "
                 "and nobody can see this one. Add BYPASSLOGONSECURITY to Options in "_s
                 + ProgramSettingsFile() + u", or start Quarn with /immediate or /autostart."_s;
        break;
    case LogonRoute::OperatorLogon:
        reason = u"this start opens the log-on screen, which waits for someone to log on, and "
                 "nobody can see this screen. Start Quarn on a display, or with /immediate or "
                 "/autostart for an unattended run."_s;
        break;
    }
    EndStart(reason);
    return true;
}

} // namespace Quarn

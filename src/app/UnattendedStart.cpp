#include "app/UnattendedStart.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/FormRegistry.h"
#include "foundation/IProperty.h"
#include "foundation/UnattendedMessagePresenter.h"
#include "link/QuarnParameters.h"
#include "platform/Clock.h"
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

QString StampedLine(const QString &text);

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
    if (SwitchedUnattended(arguments)) {
        Engage();
        return;
    }
    if (!ScreenNobodySees())
        return;
    // Until the settings say, nobody is known to be at a screen nobody can
    // see: a start that cannot read them says why on standard error and ends,
    // instead of waiting on a box. A presenter already installed (the
    // console's) answers as before.
    m_undecided = std::make_unique<UnattendedMessagePresenter>();
    if (IMessagePresenter *installed = InstallMessagePresenter(m_undecided.get())) {
        InstallMessagePresenter(installed);
        m_undecided.reset();
        return;
    }
    WriteBoxesAsLines();
}

void UnattendedStartGuard::Decide(bool unattended)
{
    StopAnsweringUndecided();
    if (unattended)
        Engage();
    else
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

void UnattendedStartGuard::StopAnsweringUndecided()
{
    if (!m_undecided)
        return;
    InstallMessagePresenter(nullptr);
    m_undecided.reset();
    if (!m_windowWatch)
        SetMessageLogSink({});
}

UnattendedStartGuard::~UnattendedStartGuard()
{
    // A start that ended before it knew: what Qt said goes out only where a
    // person may read it.
    const bool undecidedUnseen = m_undecided != nullptr;
    StopAnsweringUndecided();
    EndHoldingQtMessages(!undecidedUnseen && !m_windowWatch);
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

void RefuseUnattendedStartBeforeSetup()
{
    WriteRunErrorEcho(StampedLine(u"AUTOEXEC F: "_s + SetupNotCompleteReason()));
}

bool RefuseLogonNobodyCanSee(bool someoneAnswers)
{
    if (someoneAnswers || !ScreenNobodySees())
        return false;
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    QString reason;
    if (UnattendedRunRequested()) {
        // The scheduler user logs on by itself, and a client is refused: only
        // the log-on by hand waits.
        if (settings.BypassLogonSecurity() || settings.ProgramInstallMode() == InstallMode::Client)
            return false;
        reason = u"the settings file asks for an unattended run ([System] Options) without "
                 "BYPASSLOGONSECURITY, which waits for an administrator to log on at the screen, "
                 "and nobody can see this one. Add BYPASSLOGONSECURITY to Options in "_s
                 + ProgramSettingsFile() + u", or start Quarn with /immediate or /autostart."_s;
    } else {
        reason = u"this start opens the log-on screen, which waits for someone to log on, and "
                 "nobody can see this screen. Start Quarn on a display, or with /immediate or "
                 "/autostart for an unattended run."_s;
    }
    WriteRunErrorEcho(StampedLine(ApplicationTitle() + u": Quarn ends: "_s + reason));
    return true;
}

} // namespace Quarn

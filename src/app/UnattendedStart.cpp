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
#include "store/DatabaseInUse.h"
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
#include <utility>
#include <vector>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Off screen, with no input script that logs on: the log-on screen would
// wait for nobody, whoever answers the boxes.
bool s_logonScreenUnseen = false;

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

// Set-up needs a start with a person at the screen: the line says how to
// get one where the settings ask for unattended runs, which they then have
// only once set-up is complete.
QString SetupNotCompleteReason()
{
    if (!ApplicationSettings::Instance().RunOptions().contains(u"AutoExecute"_s,
                                                               Qt::CaseInsensitive))
        return SetupNotCompleteText;
    return SetupNotCompleteText
           + u" The settings file asks for unattended runs ([System] Options), which start "
             "only once set-up is complete: start Quarn on a display, without a switch, to set "
             "it up."_s;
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

// Qt's last words in an unattended start, and whether that start is still
// under way: Qt ends the program by itself when the display it shows on goes
// away (a warning, then exit), and the warning is then all that says why.
// The line is made as Qt speaks: once the program is ending, what makes it
// (the time's text among them) may be gone already.
struct QtLastWords
{
    std::mutex lock;
    QString line;
    bool underWay = false;
    bool watched = false;
};

QtLastWords &LastWords()
{
    static QtLastWords words;
    return words;
}

// The switches of this start, as main was given them.
QStringList &StartArguments()
{
    static QStringList arguments;
    return arguments;
}

QString ProgramPath();

// The command that starts this start's work without a display: its own
// switches, or an unattended run when it has none that works off screen.
QString OffScreenCommand()
{
    QStringList switches;
    for (const QString &argument : std::as_const(StartArguments())) {
        for (const QString &known : {u"/immediate"_s, u"/autostart"_s, u"/unlockadmin"_s}) {
            if (argument.compare(known, Qt::CaseInsensitive) == 0)
                switches << known;
        }
    }
    if (switches.isEmpty())
        switches << u"/immediate"_s;
    return u"QT_QPA_PLATFORM=offscreen "_s + ProgramPath() + u' ' + switches.join(u' ');
}

// Where the windows were shown: the display, by its name.
QString WhereWindowsShow()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == u"xcb"_s)
        return u" on the display \""_s + qEnvironmentVariable("DISPLAY") + u"\" (DISPLAY)"_s;
    if (platform == u"wayland"_s)
        return u" on the display \""_s + qEnvironmentVariable("WAYLAND_DISPLAY")
               + u"\" (WAYLAND_DISPLAY)"_s;
    return platform.isEmpty() ? QString() : u" through the Qt platform \""_s + platform + u"\""_s;
}

QString QtEndedTheStartLine(const QString &message)
{
    return StampedLine(ApplicationTitle()
                       + u": Quarn ended before its work was done, stopped by Qt, which shows its "
                         "windows"_s
                       + WhereWindowsShow() + u": "_s + message
                       + u" What the run had not stored is put back, and the next run goes on "
                         "from there. To run without a display: "_s
                       + OffScreenCommand());
}

// Writes the line once, while the start is under way.
void SayQtEndedTheStart(const QString &line)
{
    {
        QtLastWords &words = LastWords();
        const std::lock_guard guard(words.lock);
        if (!words.underWay || line.isEmpty())
            return;
        words.underWay = false;
    }
    WriteRunErrorEcho(line);
}

void SayQtEndedTheStartAtExit()
{
    QString line;
    {
        QtLastWords &words = LastWords();
        const std::lock_guard guard(words.lock);
        line = words.line;
    }
    SayQtEndedTheStart(line);
}

void DropQtMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // What Qt itself says (the offscreen platform cannot raise a window, a
    // font is missing) is no line of the program's, unless Qt ends the
    // program after it: its last words are kept for that line.
    const QString line = QtEndedTheStartLine(message);
    if (type == QtFatalMsg) {
        SayQtEndedTheStart(line);
        return;
    }
    QtLastWords &words = LastWords();
    const std::lock_guard guard(words.lock);
    words.line = line;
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
    const QString offScreen = u"start it off screen: "_s + OffScreenCommand();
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

// Where nobody can be asked, a database still held after the whole wait
// ends the start or the run at once, with one line (two, with the run's
// summary, where only the save of a run's log or its record in its schedule
// was left):
// whatever it did next would meet the same lock, and wait again. What it had
// not committed SQLite puts back, from its journal at the next start at the
// latest.
[[noreturn]] void EndAsTheDatabaseWaitRanOut(const QString &inUse)
{
    {
        // The start ends its own way, not Qt's.
        QtLastWords &words = LastWords();
        const std::lock_guard guard(words.lock);
        words.underWay = false;
    }
    // A run whose work was done and that was saving its log, or recording
    // itself in its schedule, has lost only that: its lines say so, not that
    // work was put back.
    if (const QStringList lines = RunLogNotSavedLines(inUse); !lines.isEmpty()) {
        for (const QString &line : lines)
            WriteRunErrorEcho(line);
        std::fflush(stderr);
        std::_Exit(1);
    }
    WriteRunErrorEcho(StampedLine(
        ApplicationTitle() + u": Quarn ends: "_s + inUse
        + u" What it had not stored is put back, and the next run goes on from there: start "
          "Quarn again once that program has let the database go."_s));
    std::fflush(stderr);
    std::_Exit(1);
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

void LeaveQtMessagesOut(const QStringList &arguments)
{
    StartArguments() = arguments;
    HoldQtMessages();
}

void RunOffScreenWhereNoDisplayIs(const QStringList &arguments)
{
    // Only the unlock needs no window of its own; a start that shows one
    // still says that it finds no display, and how to run without one.
    if (!CommandLineHas(arguments, u"/unlockadmin"_s)
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
        || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

void UnattendedStartGuard::Begin(const QStringList &arguments, bool scriptDrivesLogon)
{
    const bool offScreen = ScreenNobodySees();
    // A console presenter put in place answers every box; an input script
    // is a person's keyboard and mouse, its boxes shown. Neither logs on at
    // a screen nobody sees, unless the script drives the log-on screen.
    SetNobodySeesThisStart(offScreen && !InstalledMessagePresenter()
                           && qEnvironmentVariableIsEmpty(ScriptedInput::EnvironmentVariable));
    s_logonScreenUnseen = offScreen && !scriptDrivesLogon;
    if (SwitchedUnattended(arguments)) {
        Engage();
        return;
    }
    if (NobodySeesThisStart()) {
        WriteBoxesAsLines();
        SetDatabaseWaitRanOut(&EndAsTheDatabaseWaitRanOut);
    }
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
    SetDatabaseWaitRanOut(&EndAsTheDatabaseWaitRanOut);
    EndHoldingQtMessages(false);
    {
        QtLastWords &words = LastWords();
        const std::lock_guard guard(words.lock);
        words.underWay = true;
        words.line = QtEndedTheStartLine(u"it gave no reason."_s);
        if (!std::exchange(words.watched, true))
            std::atexit(&SayQtEndedTheStartAtExit);
    }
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
    SetDatabaseWaitRanOut({});
    SetNobodySeesThisStart(false);
    s_logonScreenUnseen = false;
    EndHoldingQtMessages(!unseen && !m_windowWatch);
    if (unseen || m_windowWatch)
        SetMessageLogSink({});
    if (!m_windowWatch)
        return;
    {
        // The start ends its own way.
        QtLastWords &words = LastWords();
        const std::lock_guard guard(words.lock);
        words.underWay = false;
    }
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

StartVerdict JudgeStartNobodyCanAnswer(const std::function<StoredSetup()> &storedSetup,
                                       bool unlockAdministration)
{
    using Reading = StoredSetup::Reading;
    using Kind = StartVerdict::Kind;
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    const bool unattended = UnattendedRunRequested();
    const bool unseen = NobodySeesThisStart() || s_logonScreenUnseen;
    if (!unattended && !unseen)
        return {};
    const StoredSetup setup = storedSetup();
    if (setup.reading == Reading::Unreadable) {
        EndStart(setup.why);
        return {Kind::Ends, setup.why};
    }
    // Set-up needs a person at the screen, which settings that ask for
    // unattended runs never give: the line says how to get one.
    if (unattended && setup.reading == Reading::NotComplete) {
        WriteRunErrorEcho(StampedLine(u"AUTOEXEC F: "_s + SetupNotCompleteReason()));
        return {Kind::Ends, SetupNotCompleteReason()};
    }
    if (!unseen)
        return {};

    // The way the log-on screen would take, as it will choose it.
    LogonState state;
    state.setupComplete = setup.reading == Reading::Complete;
    state.hasEnabledAdministrator = true;
    state.unattendedRequested = unattended;
    state.clientInstallation = settings.ProgramInstallMode() == InstallMode::Client;
    state.bypassLogonSecurity = settings.BypassLogonSecurity();
    QString reason;
    // Past the set-up, "/unlockadmin" still clears the lock for whoever
    // asked, and the start ends there instead of at the log-on screen.
    bool unlockFirst = unlockAdministration;
    switch (ChooseLogonRoute(state)) {
    case LogonRoute::AutoExecuteLogon:
        return {};
    case LogonRoute::SetupLogon:
    case LogonRoute::NoAdministratorForSetup:
        unlockFirst = false;
        reason = (settings.V2UpgradeResult() == 0
                      ? u"this is the first start of this installation, which asks \"Are you "
                        "using QUARN for the first time?\" or takes OXA over, then opens the "
                        "set-up, "_s
                      : u"set-up is not complete, and this start would open it, "_s)
                 + u"and nobody can see this screen to answer."_s
                 + (setup.halfDoneChangePutBack
                        ? u" SQLite put back a change that a program stopped in the middle of had "
                          "left half-done; nothing else was changed."_s
                        : u" Nothing was changed."_s)
                 + u" Start Quarn once on a display to set it up; then /immediate runs "
                   "unattended."_s;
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
        reason = unlockFirst
                     ? u"The log-on screen is not opened: nobody can see it here."_s
                     : u"this start opens the log-on screen, which waits for someone to log on, "
                       "and nobody can see this screen. Start Quarn on a display, or with "
                       "/immediate or /autostart for an unattended run."_s;
        break;
    }
    if (unlockFirst)
        return {Kind::EndsOnceUnlocked, reason};
    EndStart(reason);
    return {Kind::Ends, reason};
}

void TellAdministrationUnlocked(const QString &cleared, const QString &endReason)
{
    // A person at the screen is told nothing, as always.
    if (!UnattendedRunRequested() && !NobodySeesThisStart() && !s_logonScreenUnseen)
        return;
    if (endReason.isEmpty())
        WriteRunErrorEcho(StampedLine(ApplicationTitle() + u": "_s + cleared + u"."_s));
    else
        EndStart(cleared + u". "_s + endReason.left(1).toUpper() + endReason.mid(1));
}

} // namespace Quarn

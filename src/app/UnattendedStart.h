#pragma once

#include "store/StartupServices.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace Quarn {

// Whether this start asks for an unattended run, by a switch or by the
// settings: after the start, the flags say so.
bool UnattendedRunRequested();

// From the program's start on, the error and fatal lines of the runs of the
// automatic running mode, and each run's summary, go to standard error as
// well, with the passwords the program holds masked.
void EchoUnattendedRunErrors();
// The server password joins the masked texts once the database is open.
void MaskServerPasswordInEcho();

// Whether the command line holds the switch, anywhere and in any case, as
// start-up reads it.
bool CommandLineHas(const QStringList &arguments, const QString &switchText);

// From the first moment, before the application object exists (it speaks
// while it is made): Qt's own messages are held until the start knows, from
// its switches or its settings, whether it is unattended
// (UnattendedStartGuard), and dropped if it is. A platform that finds no
// screen while the application object is made ends the start with status 1:
// Qt's lines held so far, then one line that names the display and what to
// do. The arguments are those of the start, for the command that line gives.
void LeaveQtMessagesOut(const QStringList &arguments);

// Before the application object exists: "/unlockadmin" where no display is
// named at all (a server without one) runs off screen, where it clears the
// lock and ends with its line, as the README says of "quarn /unlockadmin".
void RunOffScreenWhereNoDisplayIs(const QStringList &arguments);

// Once engaged, for the rest of an unattended start (by switch or by the
// settings):
// the boxes of the automatic running mode go to standard error as whole
// lines, Qt's own messages (the offscreen platform's notes among them) are
// dropped, so that standard error carries the program's own lines alone, a
// database still held by another program once the program's one wait for it
// has run out ends the start or the run at once with status 1 and one line
// that names the holder (DatabaseInUseText), a
// dialog that still opens while nobody is at the screen is logged and
// cancelled instead of waiting, and any other window that opens then is
// kept off the screen. Should Qt end the program before the guard ends (its
// fatal messages, or a display that goes away, after which Qt exits at
// once), one line on standard error says so with Qt's last words. Undone
// when the guard ends.
class UnattendedStartGuard
{
public:
    UnattendedStartGuard() = default;
    ~UnattendedStartGuard();
    // From the first line of a start, before it writes anything: decides
    // whether anybody can see it (NobodySeesThisStart): a screen a person can
    // look at, a console that answers its boxes, an input script. A start by
    // switch is engaged at once. In any start nobody sees, boxes are lines on
    // standard error from here on, and a wait for the database that runs out
    // ends the start with its one line. Off screen the log-on screen is seen only
    // by an input script that drives it (scriptDrivesLogon): the console
    // answers boxes, not windows.
    void Begin(const QStringList &arguments, bool scriptDrivesLogon = false);
    // The settings are read: an unattended start is engaged; any other that
    // somebody sees gets Qt's messages held so far.
    void Decide(bool unattended);
    void Engage(); // again: nothing more
    UnattendedStartGuard(const UnattendedStartGuard &) = delete;
    UnattendedStartGuard &operator=(const UnattendedStartGuard &) = delete;

private:
    static void WriteBoxesAsLines();

    std::unique_ptr<QObject> m_windowWatch;
};

// How a start goes on once it is judged before it writes anything.
struct StartVerdict
{
    enum class Kind {
        GoesOn,
        // It has written its one line.
        Ends,
        // "/unlockadmin" where nobody sees the log-on screen it would open:
        // the start clears the lock and then ends (TellAdministrationUnlocked)
        // without that screen, for the reason given.
        EndsOnceUnlocked,
    };
    Kind kind = Kind::GoesOn;
    QString reason;
};

// Before an unattended start, or one nobody sees, writes anything. Such a
// start ends, having written its one line to standard error that says why
// and what to do, when its database cannot be read once SQLite has put back
// what it can and the program has waited for whoever holds it (the line's
// advice fits the cause), when it is unattended and set-up is not complete
// (set-up needs a person at the screen), and, where nobody sees it or its
// log-on screen, when its way past the log-on screen would wait for
// somebody: the first start's questions and set-up, a log-on by hand (no
// unattended switch or option, or the option without BYPASSLOGONSECURITY),
// or a client installation refused an unattended run. With "/unlockadmin"
// (unlockAdministration) the last three clear the lock first and end then.
// Any other start goes on as always. The set-up is read (storedSetup) only
// for the starts judged.
StartVerdict JudgeStartNobodyCanAnswer(const std::function<StoredSetup()> &storedSetup,
                                       bool unlockAdministration);

// In a start nobody sees or an unattended one, the line that says which
// administration lock "/unlockadmin" cleared (cleared, as start-up words it);
// with endReason, the start ends there and the line says why.
void TellAdministrationUnlocked(const QString &cleared, const QString &endReason = {});

} // namespace Quarn

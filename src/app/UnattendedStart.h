#pragma once

#include "store/StartupServices.h"

#include <QObject>
#include <QStringList>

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
// do.
void LeaveQtMessagesOut();

// Once engaged, for the rest of an unattended start (by switch or by the
// settings):
// the boxes of the automatic running mode go to standard error as whole
// lines, Qt's own messages (the offscreen platform's notes among them) are
// dropped, so that standard error carries the program's own lines alone, a
// dialog that still opens while nobody is at the screen is logged and
// cancelled instead of waiting, and any other window that opens then is
// kept off the screen. Undone when the guard ends.
class UnattendedStartGuard
{
public:
    UnattendedStartGuard() = default;
    ~UnattendedStartGuard();
    // From the first line of a start, before it writes anything: decides
    // whether anybody can see it (NobodySeesThisStart): a screen a person can
    // look at, a console that answers its boxes, an input script. A start by
    // switch is engaged at once. In any start nobody sees, boxes are lines on
    // standard error from here on.
    void Begin(const QStringList &arguments);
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

// Before an unattended start, or one nobody sees, writes anything: true when
// it must end there, having written its one line to standard error that says
// why and what to do. Such a start ends when it cannot tell the set-up
// (a database busy, locked or left half-written), when it is unattended and
// set-up is not complete (set-up needs a person at the screen), and, where
// nobody sees it, when its way past the log-on screen would wait for
// somebody: the first start's questions and set-up, a log-on by hand (no
// unattended switch or option, or the option without BYPASSLOGONSECURITY),
// or a client installation refused an unattended run. False otherwise: a
// start somebody sees goes on as always.
bool RefuseStartNobodyCanAnswer(const StoredSetup &setup);

} // namespace Quarn

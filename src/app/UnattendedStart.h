#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

namespace Quarn {

class IMessagePresenter;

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
    // From the first line of a start: a start by switch is engaged at once.
    // Any other waits for its settings (Decide); meanwhile, on a screen
    // nobody can see, its boxes are lines on standard error as well.
    void Begin(const QStringList &arguments);
    // The settings are read: an unattended start is engaged; any other gets
    // Qt's messages held so far and shows its boxes again.
    void Decide(bool unattended);
    void Engage(); // again: nothing more
    UnattendedStartGuard(const UnattendedStartGuard &) = delete;
    UnattendedStartGuard &operator=(const UnattendedStartGuard &) = delete;

private:
    static void WriteBoxesAsLines();
    void StopAnsweringUndecided();

    std::unique_ptr<QObject> m_windowWatch;
    std::unique_ptr<IMessagePresenter> m_undecided;
};

// An unattended start on an installation whose set-up is not complete
// cannot go on: set-up needs a person at the screen, and a scheduled job
// that waited for one would wait for ever and could block the runs after
// it. Start-up ends such a start before it changes anything; this writes
// its one line to standard error: why, and what to change. Nothing goes to
// the database, whose log keys a take-over at the first attended start needs.
void RefuseUnattendedStartBeforeSetup();

// A start on a screen nobody can see (the offscreen platform, as a
// scheduled job runs), with nobody answering for a person (no console boxes,
// no input script), whose log-on screen would wait for someone to log on:
// an unattended run without BYPASSLOGONSECURITY, or any start without an
// unattended switch or option. It writes one line that says what to change
// and returns true, for the program to end with status 1. False otherwise,
// and always on a display, where the log-on screen shows.
bool RefuseLogonNobodyCanSee(bool someoneAnswers);

} // namespace Quarn

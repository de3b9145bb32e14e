#pragma once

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

// Whether nobody is at the screen: the automatic running mode, except while
// the unattended-run screen of "/autostart" is up, which a person may use.
bool NobodyAtTheScreen();

// Whether the command line holds the switch, anywhere and in any case, as
// start-up reads it.
bool CommandLineHas(const QStringList &arguments, const QString &switchText);

// For a start by "/autostart" or "/immediate": Qt's own messages stay off
// standard error from the first moment, before the application object
// exists (it speaks while it is made).
void LeaveQtMessagesOut(int argc, char *argv[]);

// Once engaged, for the rest of an unattended start (by switch or by the
// settings):
// the boxes of the automatic running mode go to standard error as whole
// lines, Qt's own messages (the offscreen platform's notes among them) are
// dropped, so that standard error carries the program's own lines alone, and
// a dialog that still opens while nobody is at the screen is logged and
// cancelled instead of waiting. Undone when the guard ends.
class UnattendedStartGuard
{
public:
    UnattendedStartGuard() = default;
    ~UnattendedStartGuard();
    void Engage(); // again: nothing more
    UnattendedStartGuard(const UnattendedStartGuard &) = delete;
    UnattendedStartGuard &operator=(const UnattendedStartGuard &) = delete;

private:
    std::unique_ptr<QObject> m_windowWatch;
};

// An unattended start on an installation whose set-up is not complete
// cannot go on: set-up needs a person at the screen, and a scheduled job
// that waited for one would wait for ever and could block the runs after
// it. Records the refusal as a fatal line of an "AUTOEXEC" run (which the
// echo writes to standard error; when the log cannot be written, the line
// goes there all the same) and returns true. False for any other start.
bool RefuseUnattendedStartBeforeSetup();

} // namespace Quarn

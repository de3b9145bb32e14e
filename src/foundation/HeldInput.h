#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class QAbstractButton;
class QObject;
class QWidget;

namespace Quarn {

// The keys, clicks and closes a person aims at a window while the program
// cannot take them: during a wait for the database and while work runs from
// a screen (ScreenAtWork, that screen). They are kept, in the order they
// came, and handed to the window they were aimed at once nothing holds it:
// a typist who keys on while a save waits finds the next enquiry typed in,
// and an Escape or a close never takes a screen away from under a handler
// still running on it. A window that has gone meanwhile gets nothing.
//
// A handler that waits holds every window shown at its waits that no other
// handler holds, until control is back in the event loop that called it;
// a window it shows afterwards takes its input as usual, and one it shows
// modally and waits on (a log, a print dialog) is its own once the wait is
// over: the handler's other windows stay held under it. A window's own
// handler that waits holds it in turn, until it returns; then what was kept
// for that window goes to it, even while an outer handler still runs.
//
// When a wait runs out, what was kept until then is not used (it was aimed
// at a screen whose step has failed), and the box that ends the step says
// so, with what to do next. A step that ends without a box all the same
// gets one of its own: nothing typed is dropped without a word.

// A wait for the database begins and ends (WaitKeepingStepsOut): each
// notes the windows then shown that no step holds yet.
void BeginDatabaseWait();
void EndDatabaseWait();
// True during such a wait.
bool DatabaseWaitUnderWay();

// A wait has run out (the database is in use as the text says, when given):
// what was kept is dropped, and the next box is told.
void NoteDatabaseWaitRanOut(const QString &inUse = QString());
// What the next box adds to its text after a wait that ran out (what to do
// next, and that what was typed meanwhile went unused); empty when nothing
// is to be added. Given once.
QString TakeWaitRanOutNote();

// A screen held at work (ScreenAtWork) keeps its input too, until the
// event loop is idle with no guard left on it.
void HoldScreenInput(QWidget *screen);

// A window whose input is taken during a wait all the same, because what
// it does cannot reach the database (the progress window's Cancel only
// marks the run, which reads the mark after the wait).
void TakeInputDuringWaits(QWidget *window);

// While it lives, the window shows a running step that the operator may
// stop: its close, Escape and the buttons given (a Cancel, clicked or keyed
// by its mnemonic) reach the window at once, during a wait for the database
// and while the handler that waited still runs, as they do without a wait.
// They only mark the step, which reads the mark between its units of work.
// Everything else aimed at the window is kept as before.
class StepControls
{
public:
    StepControls(QWidget *window, std::initializer_list<QAbstractButton *> stops);
    ~StepControls();

    StepControls(const StepControls &) = delete;
    StepControls &operator=(const StepControls &) = delete;

private:
    QPointer<QWidget> m_window;
    std::vector<QPointer<QAbstractButton>> m_stops;
};

// How many events are kept now.
int HeldInputCount();

// Windows that show that a wait goes on while it lasts (the progress
// window's text): called with true as each wait begins and false as it
// ends, for as long as the owner lives.
void WatchDatabaseWaits(QObject *owner, std::function<void(bool waiting)> shown);

} // namespace Quarn

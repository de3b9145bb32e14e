#pragma once

#include <QPointer>

class QWidget;

namespace Quarn {

// Long work started from a screen (an import, an export, a print, a send and
// receive) and every handler of a screen that may wait for the database let
// window messages run, so that a progress window's Cancel can be pressed
// and the windows repaint. While the work runs the screen holds still: a
// close of it, however asked for (its title bar, the window manager, a close
// event), and the operator's clicks and keys on it are kept (HeldInput) and
// reach it, in order, once the work has ended, so that nothing starts a
// second piece of work on it or takes it away from under the first, and
// nothing typed is lost. Windows above it (the progress window, the boxes
// and dialogs the work opens) take input as before. Guards nest.
class ScreenAtWork
{
public:
    explicit ScreenAtWork(QWidget *screen);
    ~ScreenAtWork();

    ScreenAtWork(const ScreenAtWork &) = delete;
    ScreenAtWork &operator=(const ScreenAtWork &) = delete;

    // False once the screen has gone all the same (the program unloaded
    // it): the work's caller then touches it no more.
    bool ScreenStillThere() const { return !m_screen.isNull(); }

private:
    QPointer<QWidget> m_screen;
};

// True while work runs from the window (or the window it lies in): what a
// person would wait for before using it.
bool IsScreenAtWork(const QWidget *widget);

} // namespace Quarn

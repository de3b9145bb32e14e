#pragma once

#include <QPointer>

#include <memory>

class QWidget;

namespace Quarn {

// Long work started from a screen (an import, an export, a print, a send and
// receive) lets window messages run, so that its progress window's Cancel
// can be pressed. While the work runs the screen holds still: its window
// refuses to close, however the close is asked for (its title bar, the
// window manager, a close event), and the operator's clicks and keys on it
// are dropped, so that nothing starts a second piece of work on it or takes
// it away from under the first. Windows above it (the progress window, the
// boxes and dialogs the work opens) take input as before. Guards nest.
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
    class Hold;
    QPointer<QWidget> m_screen;
    std::unique_ptr<Hold> m_hold;
};

// True while work runs from the window (or the window it lies in): what a
// person would wait for before using it.
bool IsScreenAtWork(const QWidget *widget);

} // namespace Quarn

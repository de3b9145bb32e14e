#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QTimer;

namespace Quarn {

// Closes the window as the window manager does when the close box of its
// title bar is pressed: a spontaneous close event through the window
// system, which here not even a modal window holds back. True when the
// window let itself be closed.
bool CloseThroughWindowSystem(QWidget *window);

// An operator who, while work runs from the screen (its waits let window
// messages run), tries to close it through the window system and clicks the
// button of the screen named (its Close button), once, as soon as the moment
// has come: the work has begun, and shows it.
class CloseDuringWork : public QObject
{
public:
    CloseDuringWork(QWidget *screen, const QString &buttonName, std::function<bool()> moment);

    // Whether the attempt was made while the work ran, and whether the screen
    // let itself be closed then.
    bool tried = false;
    bool closed = false;

private:
    void Poll();

    QPointer<QWidget> m_screen;
    QString m_buttonName;
    std::function<bool()> m_moment;
    QTimer *m_poll;
};

// The moment of an import or an export: its progress window shows.
bool ProgressWindowShown();

} // namespace Quarn

/*
 * Tries to close a screen while its work is running: a timer asks over and over whether the moment
 * has come, then makes one attempt through the window system and the named button, and records the
 * outcome.
 */
#include "CloseDuringWork.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace Quarn {

bool CloseThroughWindowSystem(QWidget *window)
{
    // A widget has no window handle until its native window exists; the result is then false.
    QWindow *handle = window->window()->windowHandle();
    return handle && handle->close();
}

CloseDuringWork::CloseDuringWork(QWidget *screen,
                                 const QString &buttonName,
                                 std::function<bool()> moment)
    : m_screen(screen)
    , m_buttonName(buttonName)
    , m_moment(std::move(moment))
    , m_poll(new QTimer(this))
{
    m_poll->setInterval(0);
    connect(m_poll, &QTimer::timeout, this, &CloseDuringWork::Poll);
    m_poll->start();
}

void CloseDuringWork::Poll()
{
    if (!m_screen) {
        m_poll->stop();
        return;
    }
    if (!m_moment())
        return;
    // Stopped first, because closing or clicking may run the event loop again and start a second
    // attempt.
    m_poll->stop();
    tried = true;
    // The close may delete the screen; the QPointer then turns null.
    const QPointer<QWidget> screen = m_screen;
    closed = CloseThroughWindowSystem(screen);
    if (screen && !m_buttonName.isEmpty()) {
        if (auto *button = screen->findChild<QAbstractButton *>(m_buttonName))
            QTest::mouseClick(button, Qt::LeftButton);
    }
    closed = closed || !screen || !screen->isVisible();
}

bool ProgressWindowShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *window) {
        return window->objectName() == QLatin1StringView("frmProgress") && window->isVisible();
    });
}

} // namespace Quarn

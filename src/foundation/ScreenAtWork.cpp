#include "foundation/ScreenAtWork.h"

#include "foundation/HeldInput.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace Quarn {

namespace {

// How many guards hold the window; kept on the window itself, so that a
// window that goes takes its count along.
constexpr const char *AtWorkProperty = "quarnScreenAtWork";

int WorkCount(const QWidget *window)
{
    return window ? window->property(AtWorkProperty).toInt() : 0;
}

} // namespace

ScreenAtWork::ScreenAtWork(QWidget *screen)
    : m_screen(screen ? screen->window() : nullptr)
{
    if (!m_screen || !qApp)
        return;
    m_screen->setProperty(AtWorkProperty, WorkCount(m_screen) + 1);
    HoldScreenInput(m_screen);
}

ScreenAtWork::~ScreenAtWork()
{
    if (m_screen)
        m_screen->setProperty(AtWorkProperty, WorkCount(m_screen) - 1);
}

bool IsScreenAtWork(const QWidget *widget)
{
    return widget && WorkCount(widget->window()) > 0;
}

} // namespace Quarn

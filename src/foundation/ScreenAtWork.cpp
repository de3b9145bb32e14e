#include "foundation/ScreenAtWork.h"

#include <QApplication>
#include <QEvent>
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

bool IsOperatorInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

} // namespace

// Sees every event of the application before its receiver: a close of the
// screen, and input meant for the screen or a control on it, end here.
class ScreenAtWork::Hold : public QObject
{
public:
    explicit Hold(QWidget *screen)
        : m_screen(screen)
    {
        qApp->installEventFilter(this);
    }
    ~Hold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (!m_screen || !receiver->isWidgetType())
            return false;
        const auto *widget = static_cast<QWidget *>(receiver);
        if (event->type() == QEvent::Close) {
            if (widget != m_screen)
                return false;
            event->ignore();
            return true;
        }
        return IsOperatorInput(event->type()) && widget->window() == m_screen;
    }

private:
    QPointer<QWidget> m_screen;
};

ScreenAtWork::ScreenAtWork(QWidget *screen)
    : m_screen(screen ? screen->window() : nullptr)
{
    if (!m_screen || !qApp)
        return;
    m_screen->setProperty(AtWorkProperty, WorkCount(m_screen) + 1);
    m_hold = std::make_unique<Hold>(m_screen);
}

ScreenAtWork::~ScreenAtWork()
{
    m_hold.reset();
    if (m_screen)
        m_screen->setProperty(AtWorkProperty, WorkCount(m_screen) - 1);
}

bool IsScreenAtWork(const QWidget *widget)
{
    return widget && WorkCount(widget->window()) > 0;
}

} // namespace Quarn

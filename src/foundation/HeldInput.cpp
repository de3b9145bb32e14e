#include "foundation/HeldInput.h"

#include "foundation/ScreenAtWork.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr const char *TakesInputProperty = "quarnTakesInputDuringWaits";

bool IsHeldKind(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// The top-level widget an event is aimed at: the window's own widget for an
// event the window system hands to a window, the widget's window otherwise.
QWidget *AimedAt(QObject *receiver)
{
    if (receiver->isWidgetType())
        return static_cast<QWidget *>(receiver)->window();
    if (auto *window = qobject_cast<QWindow *>(receiver)) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto found = std::find_if(windows.cbegin(), windows.cend(), [window](QWidget *w) {
            return w->windowHandle() == window;
        });
        return found == windows.cend() ? nullptr : *found;
    }
    return nullptr;
}

struct HeldEvent
{
    QPointer<QObject> receiver;
    QPointer<QWidget> window;
    std::unique_ptr<QEvent> event;
};

struct Watcher
{
    QPointer<QObject> owner;
    std::function<void(bool)> shown;
};

class InputHold : public QObject
{
public:
    static InputHold &Instance()
    {
        static InputHold *hold = new InputHold;
        return *hold;
    }

    void BeginWait()
    {
        if (m_waits++ == 0 && m_waitWindows.empty()) {
            for (QWidget *window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    m_waitWindows.emplace_back(window);
        }
        BeginStep();
        Tell(true);
    }

    void EndWait()
    {
        if (m_waits > 0)
            --m_waits;
        Tell(false);
    }

    bool Waiting() const { return m_waits > 0; }

    void RanOut()
    {
        m_refused = m_refused || !m_held.empty();
        m_held.clear();
        m_ranOut = true;
    }

    QString TakeNote()
    {
        if (!m_ranOut)
            return QString();
        QString note = u"Try again once that program has finished."_s;
        if (m_refused)
            note += u" What was typed or clicked while Quarn waited has not been used."_s;
        m_ranOut = false;
        m_refused = false;
        return note;
    }

    void ScreenHeld() { BeginStep(); }

    int Count() const { return static_cast<int>(m_held.size()); }

    void AddWatcher(QObject *owner, std::function<void(bool)> shown)
    {
        m_watchers.push_back({owner, std::move(shown)});
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (!IsHeldKind(event->type()))
            return false;
        QWidget *window = AimedAt(receiver);
        if (!window || window->property(TakesInputProperty).toBool() || !Holds(window))
            return false;
        // A shortcut would act on the window now: taken as the window's, the
        // key itself comes as a key press, which is kept.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        m_held.push_back({receiver, window, std::unique_ptr<QEvent>(event->clone())});
        event->ignore();
        return true;
    }

private:
    InputHold() = default;

    bool Holds(QWidget *window)
    {
        if (IsScreenAtWork(window))
            return true;
        const bool noted =
            std::any_of(m_waitWindows.cbegin(),
                        m_waitWindows.cend(),
                        [window](const QPointer<QWidget> &w) { return w == window; });
        if (noted && (m_waits > 0 || !m_replaying))
            return true;
        if (m_replaying || !HeldFor(window))
            return false;
        // The work the screen kept its input for has ended (its guard is
        // gone) and new input comes before the event loop has handed on what
        // was kept: that goes first, and what comes behind it waits behind
        // it while it cannot go.
        if (m_waits == 0)
            Replay();
        return HeldFor(window);
    }

    bool HeldFor(const QWidget *window) const
    {
        return std::any_of(m_held.cbegin(), m_held.cend(), [window](const HeldEvent &held) {
            return held.window == window;
        });
    }

    // Hands on what was kept, in order, while its window is free.
    void Replay()
    {
        m_replaying = true;
        while (!m_held.empty() && m_waits == 0) {
            HeldEvent &front = m_held.front();
            if (IsScreenAtWork(front.window))
                break;
            HeldEvent held = std::move(front);
            m_held.pop_front();
            if (!held.receiver || !held.window)
                continue;
            // A close event alone does not take a widget away: the close
            // that was asked for does.
            if (held.event->type() == QEvent::Close && held.receiver->isWidgetType())
                static_cast<QWidget *>(held.receiver.data())->close();
            else
                QCoreApplication::sendEvent(held.receiver, held.event.get());
        }
        m_replaying = false;
    }

    // The step under way (the handler that waited or holds its screen) has
    // ended once control is back in the event loop that called it: where
    // Qt deletes an object whose deletion was asked for during the step.
    void BeginStep()
    {
        if (!m_filtering) {
            qApp->installEventFilter(this);
            m_filtering = true;
        }
        auto *sentinel = new QObject;
        ++m_steps;
        connect(sentinel, &QObject::destroyed, this, [this] {
            --m_steps;
            StepEnded();
        });
        sentinel->deleteLater();
    }

    // What was kept goes to its windows while nothing holds them.
    void StepEnded()
    {
        if (m_waits > 0 || m_steps > 0 || m_replaying)
            return;
        m_waitWindows.clear();
        Replay();
        if (m_held.empty() && m_waits == 0 && m_steps == 0 && !AnyScreenAtWork()) {
            qApp->removeEventFilter(this);
            m_filtering = false;
        }
    }

    static bool AnyScreenAtWork()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *window) {
            return IsScreenAtWork(window);
        });
    }

    void Tell(bool waiting)
    {
        std::erase_if(m_watchers, [](const Watcher &watcher) { return !watcher.owner; });
        const std::vector<Watcher> watchers = m_watchers;
        for (const Watcher &watcher : watchers)
            if (watcher.owner)
                watcher.shown(waiting);
    }

    int m_waits = 0;
    int m_steps = 0;
    bool m_replaying = false;
    bool m_filtering = false;
    bool m_ranOut = false;
    bool m_refused = false;
    std::vector<QPointer<QWidget>> m_waitWindows;
    std::deque<HeldEvent> m_held;
    std::vector<Watcher> m_watchers;
};

bool HaveWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void BeginDatabaseWait()
{
    if (HaveWidgets())
        InputHold::Instance().BeginWait();
}

void EndDatabaseWait()
{
    if (HaveWidgets())
        InputHold::Instance().EndWait();
}

bool DatabaseWaitUnderWay()
{
    return HaveWidgets() && InputHold::Instance().Waiting();
}

void NoteDatabaseWaitRanOut()
{
    if (HaveWidgets())
        InputHold::Instance().RanOut();
}

QString TakeWaitRanOutNote()
{
    return HaveWidgets() ? InputHold::Instance().TakeNote() : QString();
}

void HoldScreenInput(QWidget *screen)
{
    if (screen && HaveWidgets())
        InputHold::Instance().ScreenHeld();
}

void TakeInputDuringWaits(QWidget *window)
{
    if (window)
        window->setProperty(TakesInputProperty, true);
}

int HeldInputCount()
{
    return HaveWidgets() ? InputHold::Instance().Count() : 0;
}

void WatchDatabaseWaits(QObject *owner, std::function<void(bool waiting)> shown)
{
    if (owner && HaveWidgets())
        InputHold::Instance().AddWatcher(owner, std::move(shown));
}

} // namespace Quarn

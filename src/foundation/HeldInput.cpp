#include "foundation/HeldInput.h"

#include "foundation/AskTellUser.h"
#include "foundation/ScreenAtWork.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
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
// How many StepControls stand on a window, and the buttons that stop its step.
constexpr const char *RunningStepProperty = "quarnRunningSteps";
constexpr const char *StopsStepProperty = "quarnStopsItsStep";

bool StopsItsStep(const QWidget *widget)
{
    for (; widget && !widget->isWindow(); widget = widget->parentWidget())
        if (widget->property(StopsStepProperty).toInt() > 0)
            return true;
    return false;
}

// The key of a stop button of the window (its mnemonic), or Escape.
bool StopsByKey(const QWidget *window, const QKeyEvent &key)
{
    if (key.key() == Qt::Key_Escape && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
        return true;
    const QKeySequence typed(
        QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    const auto buttons = window->findChildren<QAbstractButton *>();
    return std::any_of(buttons.cbegin(), buttons.cend(), [&typed](const QAbstractButton *button) {
        return StopsItsStep(button) && button->isVisible() && button->isEnabled()
               && !button->shortcut().isEmpty() && button->shortcut() == typed;
    });
}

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

// A handler that waited for the database, from its first wait until control
// is back in the event loop that called it. It holds the windows that were
// shown at one of its waits and that no other step held then: a handler
// that opens a window and waits again holds that window too, until it
// returns, while a handler of that window holds it only until it returns.
struct Step
{
    std::vector<QPointer<QWidget>> windows;
    // The modal window then on top, and how many event loops ran: a window
    // the step shows modally afterwards runs its own event loop, which
    // takes the window's input once the wait is over.
    QPointer<QWidget> modalAtBegin;
    int loopLevel = 0;

    bool Holds(const QWidget *window) const
    {
        return std::any_of(windows.cbegin(), windows.cend(), [window](const QPointer<QWidget> &w) {
            return w == window;
        });
    }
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
        ++m_waits;
        HoldShownWindows();
        Tell(true);
    }

    void EndWait()
    {
        if (m_waits > 0)
            --m_waits;
        Tell(false);
    }

    bool Waiting() const { return m_waits > 0; }

    void RanOut(const QString &inUse)
    {
        m_refused = m_refused || !m_held.empty();
        m_held.clear();
        m_ranOut = true;
        if (!inUse.isEmpty())
            m_inUse = inUse;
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

    void ScreenHeld() { BeginStep({}); }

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
        if (!window || window->property(TakesInputProperty).toBool()
            || StopsTheRunningStep(receiver, window, event)
            || (event->type() == QEvent::Close && ClosedByItsStep(window)) || !Holds(window))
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
    InputHold()
    {
        // An event loop about to wait for events runs no handler of its
        // own: a window whose step has ended, or that runs the loop as a
        // modal window, may take what was kept for it.
        if (auto *dispatcher = QAbstractEventDispatcher::instance(thread()))
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (!m_held.empty() && m_waits == 0)
                    Replay();
            });
    }

    // Input that stops the step the window shows (StepControls): its close,
    // Escape, a stop button's key, and a click on a stop button, the
    // release of a press that went to one included.
    bool StopsTheRunningStep(QObject *receiver, const QWidget *window, QEvent *event)
    {
        if (window->property(RunningStepProperty).toInt() <= 0)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return StopsByKey(window, *static_cast<QKeyEvent *>(event));
        case QEvent::Shortcut:
            return receiver->isWidgetType() && StopsItsStep(static_cast<QWidget *>(receiver));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QWidget *target = receiver->isWidgetType()
                                        ? static_cast<QWidget *>(receiver)
                                        : window->childAt(mouse->position().toPoint());
            const bool stops = StopsItsStep(target);
            if (event->type() != QEvent::MouseButtonRelease) {
                m_stopPressed = stops ? window : nullptr;
                return stops;
            }
            const bool pressedHere = m_stopPressed == window;
            if (mouse->buttons() == Qt::NoButton)
                m_stopPressed.clear();
            return stops || pressedHere;
        }
        default:
            return false;
        }
    }

    // The windows shown now that no step holds yet are this step's.
    void HoldShownWindows()
    {
        std::vector<QPointer<QWidget>> windows;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && !HolderOf(window))
                windows.emplace_back(window);
        if (!windows.empty() || !m_filtering)
            BeginStep(std::move(windows));
    }

    const Step *HolderOf(const QWidget *window) const
    {
        const auto found = std::find_if(m_steps.cbegin(),
                                        m_steps.cend(),
                                        [window](const auto &step) { return step->Holds(window); });
        return found == m_steps.cend() ? nullptr : found->get();
    }

    // A modal window that the step showed after its wait runs its own event
    // loop: what comes for it then is its own, while the step's other
    // windows stay held under it.
    static bool RunsItsOwnLoop(const Step &step, const QWidget *window)
    {
        return window == QApplication::activeModalWidget() && step.modalAtBegin != window
               && QThread::currentThread()->loopLevel() > step.loopLevel;
    }

    // A close that comes, after the wait, while the step that holds the
    // window runs in the event loop that called it, and no nested one (a
    // box, a wait for the server) lets the operator's input in: the step's
    // own doing (a dialog's OK that ends it once its save has waited).
    bool ClosedByItsStep(const QWidget *window) const
    {
        if (m_waits > 0 || IsScreenAtWork(window))
            return false;
        const Step *holder = HolderOf(window);
        return holder && QThread::currentThread()->loopLevel() == holder->loopLevel;
    }

    // Whether the window's input is kept now.
    bool Keeps(const QWidget *window) const
    {
        if (IsScreenAtWork(window))
            return true;
        const Step *holder = HolderOf(window);
        return holder && (m_waits > 0 || !RunsItsOwnLoop(*holder, window));
    }

    bool Holds(QWidget *window)
    {
        if (Keeps(window))
            return true;
        // What is handed on, and what its window makes of it, goes through.
        if (m_replaying || !HeldFor(window))
            return false;
        // Free again, with input kept from before: that goes first, and what
        // comes behind it waits behind it while it cannot go.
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

    // Hands on what was kept, in order, to each window that is free. A
    // handler run by what is handed on may wait in turn: what is kept for
    // its window then waits for its step.
    void Replay()
    {
        if (m_replaying)
            return;
        m_replaying = true;
        while (m_waits == 0) {
            std::erase_if(m_held,
                          [](const HeldEvent &held) { return !held.receiver || !held.window; });
            const auto next =
                std::find_if(m_held.begin(), m_held.end(), [this](const HeldEvent &held) {
                    return !Keeps(held.window);
                });
            if (next == m_held.end())
                break;
            HeldEvent held = std::move(*next);
            m_held.erase(next);
            // A window closed meanwhile (a screen that an Escape kept before
            // this closed) is gone for the person who aimed at it.
            if (!held.window->isVisible())
                continue;
            // A close event alone does not take a widget away: the close
            // that was asked for does.
            if (held.event->type() == QEvent::Close && held.receiver->isWidgetType())
                static_cast<QWidget *>(held.receiver.data())->close();
            else if (!ReplayedToItsWidget(held))
                QCoreApplication::sendEvent(held.receiver, held.event.get());
        }
        m_replaying = false;
    }

    // A click the window system handed to a window goes, handed on, to the
    // widget it was aimed at: the one under it, and for the rest of the
    // click the one its press went to. The window's own dispatch goes by
    // what the window system has done since, which a click kept for long
    // has passed by (a press that reaches a button after a modal window
    // came and went there ends without a click).
    bool ReplayedToItsWidget(const HeldEvent &held)
    {
        auto *mouse = dynamic_cast<QMouseEvent *>(held.event.get());
        if (!mouse || held.receiver->isWidgetType())
            return false;
        QWidget *window = held.window;
        const QPoint at = mouse->position().toPoint();
        const bool press = mouse->type() == QEvent::MouseButtonPress
                           || mouse->type() == QEvent::MouseButtonDblClick;
        QWidget *target = press ? nullptr : m_pressedWidget.data();
        if (!target || target->window() != window)
            target = window->childAt(at);
        if (!target)
            target = window;
        if (press)
            m_pressedWidget = target;
        else if (mouse->type() == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
            m_pressedWidget.clear();
        QMouseEvent aimed(mouse->type(),
                          target->mapFrom(window, at),
                          mouse->scenePosition(),
                          mouse->globalPosition(),
                          mouse->button(),
                          mouse->buttons(),
                          mouse->modifiers(),
                          mouse->pointingDevice());
        QCoreApplication::sendEvent(target, &aimed);
        return true;
    }

    // The step under way has ended once control is back in the event loop
    // that called it: where Qt deletes an object whose deletion was asked
    // for during the step.
    void BeginStep(std::vector<QPointer<QWidget>> windows)
    {
        if (!m_filtering) {
            qApp->installEventFilter(this);
            m_filtering = true;
        }
        auto step = std::make_unique<Step>();
        step->windows = std::move(windows);
        step->modalAtBegin = QApplication::activeModalWidget();
        step->loopLevel = QThread::currentThread()->loopLevel();
        auto *sentinel = new QObject;
        const Step *ending = step.get();
        connect(sentinel, &QObject::destroyed, this, [this, ending] { StepEnded(ending); });
        m_steps.push_back(std::move(step));
        sentinel->deleteLater();
    }

    // What was kept goes to the windows the step held, once nothing else
    // holds them.
    void StepEnded(const Step *ended)
    {
        std::erase_if(m_steps, [ended](const auto &step) { return step.get() == ended; });
        if (m_waits > 0)
            return;
        Replay();
        TellOfInputRefusedUntold();
        if (m_steps.empty() && m_held.empty() && !AnyScreenAtWork()) {
            qApp->removeEventFilter(this);
            m_filtering = false;
        }
    }

    // Input refused after a wait that ran out is said at once, in the box
    // that ends the step. A step that ended without a box all the same
    // (its handler took the failure for something else) must not leave it
    // to some later, unrelated box: one box says it now.
    void TellOfInputRefusedUntold()
    {
        if (!m_ranOut || !m_refused || m_tellPosted)
            return;
        m_tellPosted = true;
        QTimer::singleShot(0, this, [this] {
            m_tellPosted = false;
            if (!m_ranOut || !m_refused)
                return;
            QString detail = m_inUse;
            if (!detail.isEmpty())
                detail[0] = detail.at(0).toUpper();
            TellUserWarning(u"Quarn stopped waiting for its database."_s, detail);
        });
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
    bool m_replaying = false;
    bool m_filtering = false;
    bool m_ranOut = false;
    bool m_refused = false;
    bool m_tellPosted = false;
    QString m_inUse;
    QPointer<QWidget> m_pressedWidget;
    QPointer<const QWidget> m_stopPressed;
    std::vector<std::unique_ptr<Step>> m_steps;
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

void NoteDatabaseWaitRanOut(const QString &inUse)
{
    if (HaveWidgets())
        InputHold::Instance().RanOut(inUse);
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

StepControls::StepControls(QWidget *window, std::initializer_list<QAbstractButton *> stops)
    : m_window(window ? window->window() : nullptr)
{
    if (!m_window)
        return;
    m_window->setProperty(RunningStepProperty, m_window->property(RunningStepProperty).toInt() + 1);
    for (QAbstractButton *button : stops) {
        if (!button)
            continue;
        button->setProperty(StopsStepProperty, button->property(StopsStepProperty).toInt() + 1);
        m_stops.emplace_back(button);
    }
}

StepControls::~StepControls()
{
    for (const QPointer<QAbstractButton> &button : m_stops)
        if (button)
            button->setProperty(StopsStepProperty, button->property(StopsStepProperty).toInt() - 1);
    if (m_window)
        m_window->setProperty(RunningStepProperty,
                              m_window->property(RunningStepProperty).toInt() - 1);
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

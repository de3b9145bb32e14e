/*
 * Acts on a modal window from inside its own event loop: a zero timer looks for the window on each
 * turn and posts itself again until the action accepts one or the turns run out.
 */
#include "ModalDriver.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>

#include <memory>

namespace Quarn {

namespace {

constexpr int MaximumTurns = 100000;

void Poll(std::shared_ptr<std::function<bool(QWidget *)>> action, int turnsLeft)
{
    QWidget *modal = QApplication::activeModalWidget();
    // A false answer, as for a widget of another type, keeps the watch going.
    if (modal && modal->isVisible() && (*action)(modal))
        return;
    if (turnsLeft == 0) {
        qWarning() << "WhenModalShown: the expected modal window never appeared";
        return;
    }
    QTimer::singleShot(0, qApp, [action, turnsLeft] { Poll(action, turnsLeft - 1); });
}

} // namespace

void WhenModalShown(std::function<bool(QWidget *)> action)
{
    auto shared = std::make_shared<std::function<bool(QWidget *)>>(std::move(action));
    QTimer::singleShot(0, qApp, [shared] { Poll(shared, MaximumTurns); });
}

} // namespace Quarn

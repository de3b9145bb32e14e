#include "screens/operator/CentreOnOwner.h"

#include "foundation/FormUtilities.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace Quarn {

void CentreOnOwner(QWidget *window, const QWidget *owner)
{
    if (!owner || !owner->isVisible()) {
        CentreForm(window);
        return;
    }
    const QRect area = owner->frameGeometry();
    const QSize size = window->frameGeometry().size();
    QPoint topLeft(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
    // A window taller or wider than its owner stays on the owner's screen,
    // its title bar above all.
    if (const QScreen *screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        topLeft.setX(std::max(available.left(),
                              std::min(topLeft.x(), available.right() + 1 - size.width())));
        topLeft.setY(std::max(available.top(),
                              std::min(topLeft.y(), available.bottom() + 1 - size.height())));
    }
    window->move(topLeft);
}

} // namespace Quarn

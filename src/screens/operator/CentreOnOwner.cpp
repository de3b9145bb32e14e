#include "screens/operator/CentreOnOwner.h"

#include "foundation/FormUtilities.h"

#include <QWidget>

namespace Quarn {

void CentreOnOwner(QWidget *window, const QWidget *owner)
{
    if (!owner || !owner->isVisible()) {
        CentreForm(window);
        return;
    }
    const QRect area = owner->frameGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
}

} // namespace Quarn

#include "screens/operator/CentreOnOwner.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace Quarn {

void CentreOnOwner(QWidget *window, const QWidget *owner)
{
    QRect area;
    if (owner && owner->isVisible())
        area = owner->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->geometry();
    else
        return;
    const QSize size = window->frameGeometry().size();
    window->move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
}

} // namespace Quarn

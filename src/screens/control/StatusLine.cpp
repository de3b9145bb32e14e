#include "screens/control/StatusLine.h"

#include <QPainter>
#include <QStyle>

namespace Quarn {

StatusLine::StatusLine(QWidget *parent)
    : QLabel(parent)
{
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StatusLine::Show(const QString &text)
{
    setText(text);
    setToolTip(text);
}

QSize StatusLine::sizeHint() const
{
    return minimumSizeHint();
}

QSize StatusLine::minimumSizeHint() const
{
    // One line high, whatever the text: the window's other controls decide
    // its width.
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

void StatusLine::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    // A line of several (a fatal text naming more than one file) is shown as
    // one.
    const QString line = text().simplified();
    style()->drawItemText(&painter,
                          area,
                          int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(),
                          isEnabled(),
                          fontMetrics().elidedText(line, Qt::ElideRight, area.width()),
                          foregroundRole());
}

} // namespace Quarn

/*
 * A radio button whose caption wraps over several lines, which QRadioButton does not do by itself.
 * CaptionRect fixes where the text goes, and both heightForWidth and paintEvent use it with the
 * same flags, so the measured height matches what is drawn.
 */
#include "screens/admin/WrappingRadioButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace Quarn {

namespace {

constexpr int CaptionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
// The width a button asks for before its layout or geometry gives it one.
constexpr int PreferredWidth = 400;

} // namespace

WrappingRadioButton::WrappingRadioButton(QWidget *parent)
    : QRadioButton(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth, and wrapped lines could be cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect WrappingRadioButton::CaptionRect(int width, int height) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const int indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, this)
                       + style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, this);
    // The width stays at least 1: with an indent of 20, a width of 15 gives 1, not -5.
    return QRect(indent, 0, qMax(1, width - indent), height);
}

int WrappingRadioButton::heightForWidth(int width) const
{
    const QRect caption = CaptionRect(width, 0);
    // The tall box leaves the height practically unlimited, so only the width forces wrapping.
    const QRect needed =
        fontMetrics().boundingRect(QRect(0, 0, caption.width(), 100000), CaptionFlags, text());
    QStyleOptionButton option;
    initStyleOption(&option);
    const int indicator = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &option, this);
    // With an indicator of 16, a caption 30 high gives 32 and one 14 high gives 18.
    return qMax(indicator, needed.height()) + 2;
}

QSize WrappingRadioButton::sizeHint() const
{
    return QSize(PreferredWidth, heightForWidth(PreferredWidth));
}

QSize WrappingRadioButton::minimumSizeHint() const
{
    return QSize(PreferredWidth / 2, heightForWidth(PreferredWidth));
}

void WrappingRadioButton::paintEvent(QPaintEvent * /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the indicator and the focus frame only; the caption is
    // drawn wrapped below.
    option.text.clear();
    // One text line high, so that the indicator sits beside the first line instead of halfway down
    // a wrapped caption.
    option.rect = QRect(0, 0, width(), fontMetrics().height() + 2);
    painter.drawControl(QStyle::CE_RadioButton, option);
    const QRect caption = CaptionRect(width(), height());
    style()->drawItemText(
        &painter, caption, CaptionFlags, palette(), isEnabled(), text(), QPalette::WindowText);
}

bool WrappingRadioButton::hitButton(const QPoint &pos) const
{
    // The whole widget takes clicks, including the wrapped lines below the area given to the
    // style.
    return rect().contains(pos);
}

} // namespace Quarn

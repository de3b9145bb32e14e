#pragma once

#include <QRadioButton>

namespace Quarn {

// An option button whose caption wraps onto as many lines as its width
// needs, for the long explanatory options of the set-up screens. The whole
// button, caption included, takes the click.
class WrappingRadioButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit WrappingRadioButton(QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    // Where the caption goes in a button of that width.
    QRect CaptionRect(int width, int height) const;
};

} // namespace Quarn

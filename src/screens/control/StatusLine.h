#pragma once

#include <QLabel>

namespace Quarn {

// A one-line status under a window's frames that never asks the window for
// room: a line longer than the width it is given is cut with "…", and the
// whole of it is its tooltip (the run's log keeps it too). A label that
// grew with its text would push a fixed-size window, and its buttons, past
// the edge of the screen.
class StatusLine : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLine(QWidget *parent = nullptr);

    // Shows the line, whole or cut at the width, with the whole of it as
    // the tooltip; an empty text clears both.
    void Show(const QString &text);
    void Clear() { Show(QString()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Quarn

#pragma once

#include "foundation/AskTellUser.h"

#include <memory>

class QMessageBox;
class QWidget;

namespace Quarn {

// Shows each box as a modal QMessageBox over the active window: the title,
// the text (its carriage return shown as a line break), the icon, the
// buttons of the set and the default button; never a Help button.
class QtMessagePresenter : public IMessagePresenter
{
public:
    MsgBoxAnswer Present(const MessageBoxRequest &box) override;

    // The box Present shows over the owner (none: a window of its own), not
    // yet shown. It takes the application's palette and style, never its
    // owner's: a window with white labels on its own picture must not leave
    // its boxes white on grey.
    static std::unique_ptr<QMessageBox> MakeBox(const MessageBoxRequest &box, QWidget *owner);

    // True when a QApplication runs, so widgets can be shown.
    static bool CanShow();
};

} // namespace Quarn

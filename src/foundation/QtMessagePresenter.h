#pragma once

#include "foundation/AskTellUser.h"

namespace Quarn {

// Shows each box as a modal QMessageBox over the active window: the title,
// the text (its carriage return shown as a line break), the icon, the
// buttons of the set and the default button; never a Help button.
class QtMessagePresenter : public IMessagePresenter
{
public:
    MsgBoxAnswer Present(const MessageBoxRequest &box) override;

    // True when a QApplication runs, so widgets can be shown.
    static bool CanShow();
};

} // namespace Quarn

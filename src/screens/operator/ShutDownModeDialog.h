#pragma once

#include <QtGlobal>

namespace Quarn {

// How the operator leaves the main menu.
enum class ShutDownChoice : qint16 {
    Cancel = 0,
    ShutDown = 1,
    LogOff = 2,
    ReturnToAutoExecute = 3,
};

// The close dialog the main menu opens by name ("frmShutDownMode"); the form,
// a screen of transmission control, implements this. The menu loads it,
// initialises it, shows it modal, reads the choice and unloads it.
class IShutDownModeDialog
{
public:
    virtual ~IShutDownModeDialog();
    // Which choices besides shutting down are offered.
    virtual void InitialiseForm(bool offerLogOff, bool offerReturnToAutoExecute) = 0;
    // The choice recorded when the dialog hid itself.
    virtual ShutDownChoice ShutDownMode() const = 0;
};

} // namespace Quarn

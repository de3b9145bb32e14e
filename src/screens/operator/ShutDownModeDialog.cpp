/*
 * Gives the dialog interface its virtual destructor, so deleting through it reaches the form.
 */
#include "screens/operator/ShutDownModeDialog.h"

namespace Quarn {

IShutDownModeDialog::~IShutDownModeDialog() = default;

} // namespace Quarn

#include "screens/control/ControlForms.h"

#include "foundation/FormRegistry.h"

namespace Quarn {

using namespace Qt::StringLiterals;

void RegisterControlForms() {}

} // namespace Quarn

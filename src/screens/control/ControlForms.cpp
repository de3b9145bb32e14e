#include "screens/control/ControlForms.h"

#include "foundation/FormRegistry.h"
#include "screens/control/frmSchedulerProps.h"

namespace Quarn {

using namespace Qt::StringLiterals;

void RegisterControlForms()
{
    RegisterForm(u"frmSchedulerProps"_s,
                 [](QWidget *owner) { return new frmSchedulerProps(owner); });
}

} // namespace Quarn

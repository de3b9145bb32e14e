/*
 * Pairs the name of each control form with a function that builds a new one under the owner it is
 * given.
 */
#include "screens/control/ControlForms.h"

#include "foundation/FormRegistry.h"
#include "screens/control/frmAutoExecute.h"
#include "screens/control/frmCloseAutoExecute.h"
#include "screens/control/frmSchedulerProps.h"
#include "screens/control/frmShutDownMode.h"
#include "screens/control/frmTransmissionControl.h"
#include "screens/control/frmTransmissionHistory.h"
#include "screens/control/frmTransmissionStatus.h"

namespace Quarn {

using namespace Qt::StringLiterals;

void RegisterControlForms()
{
    // The lambdas capture nothing, so they stay valid after this function returns. The name is a
    // plain string that the compiler does not check against the class, so renaming a form class
    // means changing its string here too.
    RegisterForm(u"frmSchedulerProps"_s,
                 [](QWidget *owner) { return new frmSchedulerProps(owner); });
    RegisterForm(u"frmTransmissionStatus"_s,
                 [](QWidget *owner) { return new frmTransmissionStatus(owner); });
    RegisterForm(u"frmTransmissionControl"_s,
                 [](QWidget *owner) { return new frmTransmissionControl(owner); });
    RegisterForm(u"frmTransmissionHistory"_s,
                 [](QWidget *owner) { return new frmTransmissionHistory(owner); });
    RegisterForm(u"frmShutDownMode"_s, [](QWidget *owner) { return new frmShutDownMode(owner); });
    RegisterForm(u"frmCloseAutoExecute"_s,
                 [](QWidget *owner) { return new frmCloseAutoExecute(owner); });
    RegisterForm(u"frmAutoExecute"_s, [](QWidget *owner) { return new frmAutoExecute(owner); });
}

} // namespace Quarn

/*
 * Ties each form's name to a function that creates the form for a given owner; no form is built
 * here. OxaUtils opens "frmEditUser" by the name given here, so registration must come first.
 */
#include "screens/admin/AdminForms.h"

#include "foundation/FormRegistry.h"
#include "screens/admin/frmEditUser.h"
#include "screens/admin/frmOxaClient.h"
#include "screens/admin/frmParameters.h"
#include "screens/admin/frmSetup.h"

namespace Quarn {

using namespace Qt::StringLiterals;

void RegisterAdminForms()
{
    RegisterForm(u"frmParameters"_s, [](QWidget *owner) { return new frmParameters(owner); });
    RegisterForm(u"frmEditUser"_s, [](QWidget *owner) { return new frmEditUser(owner); });
    RegisterForm(u"frmOxaClient"_s, [](QWidget *owner) { return new frmOxaClient(owner); });
    RegisterForm(u"frmSetup"_s, [](QWidget *owner) { return new frmSetup(owner); });
}

} // namespace Quarn

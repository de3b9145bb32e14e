#include "screens/operator/OperatorForms.h"

#include "foundation/FormRegistry.h"
#include "screens/operator/frmInfo.h"
#include "screens/operator/frmLogon.h"
#include "screens/operator/frmMenu.h"
#include "screens/operator/frmSplash.h"
#include "screens/operator/frmVQ3.h"

namespace Quarn {

using namespace Qt::StringLiterals;

void RegisterOperatorForms()
{
    RegisterForm(u"frmSplash"_s, [](QWidget *owner) { return new frmSplash(owner); });
    RegisterForm(u"frmLogon"_s, [](QWidget *owner) { return new frmLogon(owner); });
    RegisterForm(u"frmMenu"_s, [](QWidget *owner) { return new frmMenu(owner); });
    RegisterForm(u"frmInfo"_s, [](QWidget *owner) { return new frmInfo(owner); });
    RegisterForm(u"frmVQ3"_s, [](QWidget *owner) { return new frmVQ3(owner); });
}

} // namespace Quarn

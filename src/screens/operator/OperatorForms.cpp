/*
 * Ties each operator screen's name to a function that builds it, so that other code can open a
 * screen by name without including its header.
 */
#include "screens/operator/OperatorForms.h"

#include "foundation/FormRegistry.h"
#include "screens/operator/frmAnonymiseVq7.h"
#include "screens/operator/frmDEB.h"
#include "screens/operator/frmEditBlackListVrm.h"
#include "screens/operator/frmInfo.h"
#include "screens/operator/frmLogon.h"
#include "screens/operator/frmMenu.h"
#include "screens/operator/frmSplash.h"
#include "screens/operator/frmVQ3.h"
#include "screens/operator/frmVQ7.h"

namespace Quarn {

using namespace Qt::StringLiterals;

void RegisterOperatorForms()
{
    // Only a lambda is handed over, so no form is constructed by this line; the owner arrives when
    // the lambda is called. The name is plain text the compiler cannot check against its users, so
    // a renamed form needs the same change wherever it is loaded by name.
    RegisterForm(u"frmSplash"_s, [](QWidget *owner) { return new frmSplash(owner); });
    RegisterForm(u"frmLogon"_s, [](QWidget *owner) { return new frmLogon(owner); });
    RegisterForm(u"frmMenu"_s, [](QWidget *owner) { return new frmMenu(owner); });
    RegisterForm(u"frmInfo"_s, [](QWidget *owner) { return new frmInfo(owner); });
    RegisterForm(u"frmVQ3"_s, [](QWidget *owner) { return new frmVQ3(owner); });
    RegisterForm(u"frmVQ7"_s, [](QWidget *owner) { return new frmVQ7(owner); });
    RegisterForm(u"frmDEB"_s, [](QWidget *owner) { return new frmDEB(owner); });
    RegisterForm(u"frmEditBlackListVrm"_s,
                 [](QWidget *owner) { return new frmEditBlackListVrm(owner); });
    RegisterForm(u"frmAnonymiseVq7"_s, [](QWidget *owner) { return new frmAnonymiseVq7(owner); });
}

} // namespace Quarn

#include "screens/operator/OperatorForms.h"

#include "foundation/FormRegistry.h"
#include "screens/operator/frmSplash.h"

namespace Quarn {

using namespace Qt::StringLiterals;

void RegisterOperatorForms()
{
    RegisterForm(u"frmSplash"_s, [](QWidget *owner) { return new frmSplash(owner); });
}

} // namespace Quarn

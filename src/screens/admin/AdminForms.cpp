#include "screens/admin/AdminForms.h"

#include "foundation/FormRegistry.h"

namespace Quarn {

using namespace Qt::StringLiterals;

void RegisterAdminForms()
{
}

} // namespace Quarn

#include "foundation/MakeGuid.h"

#include "platform/SystemServices.h"

namespace Quarn {

QString NewGuidString()
{
    return CreateGuid().toString(QUuid::WithBraces).toUpper();
}

} // namespace Quarn

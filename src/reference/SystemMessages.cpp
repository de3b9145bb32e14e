#include "reference/SystemMessages.h"

namespace Quarn {

void SystemMessages::Load()
{
    LoadBySQL("SELECT * FROM SYSTEM_MESSAGE ORDER BY EffectiveFrom DESC, Priority");
}

void SystemMessages::PrepareForAdd(SystemMessage &message)
{
    if (message.IsNew())
        message.SetID(QStringLiteral("SS") + QString::number(Count()));
}

} // namespace Quarn

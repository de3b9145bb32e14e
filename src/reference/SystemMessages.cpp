#include "reference/SystemMessages.h"

namespace Quarn {

void SystemMessages::Load()
{
    LoadBySQL("SELECT * FROM SYSTEM_MESSAGE ORDER BY EffectiveFrom DESC, Priority");
}

void SystemMessages::PrepareForAdd(SystemMessage &message)
{
    // Numbered from 0, and never a number still held after a removal.
    if (message.IsNew())
        message.SetID(QStringLiteral("SS") + QString::number(NextTemporaryNumber() - 1));
}

} // namespace Quarn

/*
 * Loads the blacklist in mark order and scans it for an exact mark, giving a null pointer when
 * none matches.
 */
#include "records/VRMBlackList.h"

namespace Quarn {

VRMBlackList::Pointer VRMBlackList::Find(const QString &vrm) const
{
    for (const Pointer &entry : *this) {
        if (entry->VRM() == vrm)
            return entry;
    }
    return {};
}

void VRMBlackList::Load()
{
    LoadBySQL("SELECT * FROM VRM_BLACKLIST ORDER BY VRM");
}

} // namespace Quarn

#pragma once

#include "reference/SystemMessage.h"
#include "store/KeyedCollection.h"

namespace Quarn {

// Every stored system message, newest start first and, within one start,
// low priority before high. Nothing in the program shows them yet: the
// classes stand ready for a notice feature.
class SystemMessages : public KeyedCollection<SystemMessage>
{
public:
    void Load();

protected:
    // A new message is held under "SS" and a number (0 in an empty list)
    // until its first save gives it a real key; the list goes on holding it
    // under that temporary key.
    void PrepareForAdd(SystemMessage &message) override;
};

} // namespace Quarn

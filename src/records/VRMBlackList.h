#pragma once

#include "records/BlackListedVRM.h"
#include "store/KeyedCollection.h"

#include <QString>

namespace Quarn {

// The whole blacklist in memory, keyed by mark without regard to case, in
// the order the entries were added (a load adds them in mark order).
//
// Membership tests (Exists, Item) ignore case, as the database does; Find,
// with which the screens fetch the entry of a displayed mark, does not.
// Apply saves every change in one transaction: first the entries marked
// deleted (dropped from the list), then the new and changed ones.
class VRMBlackList : public KeyedCollection<BlackListedVRM>
{
public:
    // The first entry whose mark equals the text exactly, case included.
    Pointer Find(const QString &vrm) const;
    void Load();

protected:
    QString KeyOf(const BlackListedVRM &entry) const override { return entry.VRM(); }
};

} // namespace Quarn

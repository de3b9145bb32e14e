#pragma once

#include "reference/UserGroup.h"
#include "store/KeyedCollection.h"

#include <QString>

namespace Quarn {

class User;

// Groups held under their ids, in name order after a load.
class UserGroups : public KeyedCollection<UserGroup>
{
public:
    // The first held group whose name equals the text exactly, letter case
    // counting; nothing when none does.
    Pointer Find(const QString &name) const;

    // The user's groups, by name: the order in which User::Roles joins
    // their roles.
    void LoadForUser(const User &user);
    // Every group, by name.
    void Load();
};

} // namespace Quarn

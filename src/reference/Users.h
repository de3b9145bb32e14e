#pragma once

#include "reference/User.h"
#include "store/KeyedCollection.h"

#include <QString>

namespace Quarn {

class UserGroup;

// Users held under their UserId, in the order of their load.
class Users : public KeyedCollection<User>
{
public:
    // The first held user whose name equals the text exactly, letter case
    // counting; nothing when none does.
    Pointer Find(const QString &userName) const;

    // The members of the group by user name; only the enabled ones when
    // asked.
    void LoadForGroup(const UserGroup &group, bool enabledOnly);
    // Every user, the built-in ones included, by user name.
    void Load();
    // Any statement of the program's own that selects USERS rows.
    using KeyedCollection<User>::LoadBySQL;
};

} // namespace Quarn

#pragma once

#include <memory>

namespace Quarn {

// The item a screen preselects from a list of enquirers or reasons: a lone
// item when it is enabled (its default flag does not count); otherwise the
// last item that is both default and enabled, else the first enabled one;
// nothing when none is enabled.
template<class List>
auto DefaultChoice(const List &list) -> typename List::Pointer
{
    if (list.Count() == 1) {
        auto only = list.Item(1);
        return only->IsEnabled() ? only : nullptr;
    }
    typename List::Pointer chosen;
    typename List::Pointer firstEnabled;
    for (const auto &item : list) {
        if (!item->IsEnabled())
            continue;
        if (item->IsDefault())
            chosen = item;
        else if (!firstEnabled)
            firstEnabled = item;
    }
    return chosen ? chosen : firstEnabled;
}

} // namespace Quarn

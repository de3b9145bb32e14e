#include "reference/RepairEnquirerDefaults.h"

#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"
#include "reference/UserGroup.h"
#include "reference/Users.h"

namespace Quarn {

namespace {

// Flags the chosen item as the list's only default; nothing changes when no
// item is chosen or the chosen one is flagged already.
template<class List>
void MakeOnlyDefault(const List &list, const typename List::Pointer &chosen)
{
    if (!chosen || chosen->IsDefault())
        return;
    for (const auto &item : list)
        item->SetIsDefault(item == chosen);
}

void GiveEnquirersToGroup(const Enquirers &enquirers, const QString &groupName, bool enabledOnly)
{
    UserGroup group;
    group.SetDataSource(enquirers.DataSource());
    group.LoadByName(groupName);
    if (group.IsNew())
        return;
    for (const auto &user : *group.Users(enabledOnly)) {
        // Each user holds a list of its own over the same enquirers.
        auto permitted = std::make_shared<Enquirers>();
        permitted->SetDataSource(enquirers.DataSource());
        for (const auto &enquirer : enquirers)
            permitted->Add(enquirer);
        user->ReplaceEnquirers(permitted);
        user->Apply();
    }
}

} // namespace

void RepairEnquirerDefaults(Enquirers &enquirers)
{
    // Without an enabled enquirer nothing can be used yet: the flags stay
    // as they are until one is enabled.
    if (const auto chosen = enquirers.DefaultEnquirer()) {
        MakeOnlyDefault(enquirers, chosen);
        for (const auto &enquirer : enquirers) {
            const auto reasons = enquirer->EnquiryReasons();
            MakeOnlyDefault(*reasons, reasons->DefaultReason());
        }
    }
    GiveEnquirersToGroup(enquirers, QStringLiteral("System Users"), true);
    GiveEnquirersToGroup(enquirers, QStringLiteral("Administrators"), false);
}

} // namespace Quarn

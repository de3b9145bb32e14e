#pragma once

#include "reference/Enquirer.h"
#include "store/KeyedCollection.h"

#include <QString>

namespace Quarn {

// Enquirers held under their ids (compared without regard to case), in the
// order of their load: by name.
class Enquirers : public KeyedCollection<Enquirer>
{
public:
    // The first held enquirer whose id equals the value exactly, letter case
    // counting; nothing when none does.
    Pointer Find(const QString &enquirerId) const;

    // The enquirer to preselect (see DefaultChoice).
    Pointer DefaultEnquirer() const;

    // The held ids in list order joined by single commas, no blanks, no
    // quotes; empty for an empty list. A list, not SQL: see EnquirerIdIn.
    QString GetEnquirerIdsAsString() const;

    // Every enquirer.
    void Load();
    // The enquirers with these comma-separated ids (GetEnquirerIdsAsString).
    void LoadByIds(const QString &enquirerIds);
    // The enquirers linked to the user in USER_ENQUIRER_LINK.
    void LoadByUserId(const QString &userId);
};

// The condition, to follow a column name, that the column holds one of the
// comma-separated ids of GetEnquirerIdsAsString: " IN ('AB123','CD456')",
// every id bound; an empty text gives a condition no row meets. The record
// lists limit a user's records with "EnquirerId IS NULL OR EnquirerId" and
// this.
Sql EnquirerIdIn(const QString &enquirerIds);

} // namespace Quarn

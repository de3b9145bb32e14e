#pragma once

#include "reference/EnquiryReason.h"
#include "store/KeyedCollection.h"

#include <QString>

namespace Quarn {

// The reasons of one enquirer, held under their keys, in description order
// after a load. Reached through Enquirer::EnquiryReasons and saved by the
// enquirer's save.
class EnquiryReasons : public KeyedCollection<EnquiryReason>
{
public:
    // The reason to preselect (see DefaultChoice).
    Pointer DefaultReason() const;

    // First reason whose field equals the text exactly, letter case
    // counting; nothing when none does.
    Pointer FindByDescription(const QString &description) const;
    Pointer FindByEnquiryCode(const QString &enquiryCode) const;
    Pointer FindByEnquirerIdAndEnquiryCode(const QString &enquirerId,
                                           const QString &enquiryCode) const;

    // The enquirer's reasons, ordered by description.
    void Load(const QString &enquirerId);

protected:
    // A new reason without a key gets the enquirer's id followed by the
    // first number from 1 that no held reason has (at least three digits).
    // Reasons marked deleted but still held keep their numbers taken, so a
    // download that replaces the reasons never reuses a key in the same save.
    void PrepareForAdd(EnquiryReason &reason) override;
};

} // namespace Quarn

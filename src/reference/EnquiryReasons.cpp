/*
 * Finds reasons in the held collection, loads them from ENQUIRY_REASON and gives new ones a key.
 * The finders look only at what is held, so stored reasons must be loaded first. PrepareForAdd
 * picks its number from the same held reasons.
 */
#include "reference/EnquiryReasons.h"

#include "reference/DefaultChoice.h"

#include <limits>

namespace Quarn {

EnquiryReasons::Pointer EnquiryReasons::DefaultReason() const
{
    return DefaultChoice(*this);
}

EnquiryReasons::Pointer EnquiryReasons::FindByDescription(const QString &description) const
{
    return FindFirst([&](const EnquiryReason &r) { return r.Description() == description; });
}

EnquiryReasons::Pointer EnquiryReasons::FindByEnquiryCode(const QString &enquiryCode) const
{
    return FindFirst([&](const EnquiryReason &r) { return r.EnquiryCode() == enquiryCode; });
}

EnquiryReasons::Pointer
EnquiryReasons::FindByEnquirerIdAndEnquiryCode(const QString &enquirerId,
                                               const QString &enquiryCode) const
{
    return FindFirst([&](const EnquiryReason &r) {
        return r.EnquirerId() == enquirerId && r.EnquiryCode() == enquiryCode;
    });
}

void EnquiryReasons::Load(const QString &enquirerId)
{
    LoadBySQL("SELECT * FROM ENQUIRY_REASON WHERE EnquirerId=" + Sql::Text(enquirerId)
              + " ORDER BY Description");
}

void EnquiryReasons::PrepareForAdd(EnquiryReason &reason)
{
    // Reasons already stored, and new ones that bring a key, keep the key they have.
    if (!reason.IsNew() || !reason.ID().isEmpty())
        return;
    // The counter is 16 bits wide, as the keys of stored databases were made.
    for (int number = 1; number <= std::numeric_limits<qint16>::max(); ++number) {
        // Gaps are filled: with E5001 and E5003 held, enquirer E5 gets E5002. Three digits is only
        // the least width, so 1000 is written in full.
        const QString key =
            reason.EnquirerId() + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
        if (!Exists(key)) {
            reason.SetID(key);
            return;
        }
    }
    throw AppError(6, QStringLiteral("Overflow"), QStringLiteral("EnquiryReasons.Add"));
}

} // namespace Quarn

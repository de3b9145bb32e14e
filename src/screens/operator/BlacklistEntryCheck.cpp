/*
 * Collects the reasons against saving a blacklist entry, testing mark and reason independently so
 * that the operator sees both problems at once.
 */
#include "screens/operator/BlacklistEntryCheck.h"

#include "foundation/FormUtilities.h"
#include "foundation/Validation.h"

using namespace Qt::StringLiterals;

namespace Quarn {

QString BlacklistSaveProblems(const QString &vrm, const QString &cleanedReason)
{
    QString problems;
    if (vrm.size() < 2) {
        problems = u"Please enter a vehicle registration"_s;
    } else {
        const QString checked = ValidateVRM(vrm);
        // A leading colon marks a refusal from ValidateVRM; mid(1) leaves only the message.
        if (checked.startsWith(QLatin1Char(':')))
            problems = checked.mid(1);
    }
    if (cleanedReason.isEmpty())
        AppendWithSeparator(problems, u"The reason cannot be blank"_s, u"\r\n"_s);
    return problems;
}

} // namespace Quarn

/*
 * Decides from roles, installation mode and counts what the main menu enables, hints at or offers,
 * without touching a window.
 */
#include "screens/operator/MenuRules.h"

#include "foundation/GroupAndRole.h"

namespace Quarn {

using namespace Qt::StringLiterals;

MenuButtonStates MenuButtonsFor(const QString &userRoles, InstallMode installMode)
{
    MenuButtonStates states;
    states.adminFunctions = HasRole(userRoles, AdministratorRoles);
    // Needs both conditions: even an administrator cannot send and receive on a client
    // installation.
    states.sendAndReceive = installMode != InstallMode::Client && HasRole(userRoles, ManagerRoles);
    states.debitStatements = HasRole(userRoles, ManagerRoles);
    return states;
}

QString OldEnquiriesHint(qint32 oldEnquiries)
{
    // The threshold itself gives no hint: 500 old enquiries return an empty text, 501 the
    // sentence.
    if (oldEnquiries <= OldDataHintThreshold)
        return {};
    return u"There are "_s + QString::number(oldEnquiries)
           + u" Enquiries in the sytem that could be cleared"_s;
}

QString OldResponsesHint(qint32 oldResponses)
{
    if (oldResponses <= OldDataHintThreshold)
        return {};
    return u"There are "_s + QString::number(oldResponses)
           + u" Responses in the system that could be cleared."_s;
}

bool OffersLogOff(qsizetype userCount)
{
    // Strictly more than two: 2 gives false, 3 gives true.
    return userCount > 2;
}

} // namespace Quarn

#pragma once

#include "foundation/ApplicationSettings.h"

#include <QString>

namespace Quarn {

// The roles that the main menu's buttons admit.
inline constexpr QLatin1StringView AdministratorRoles("SYSADMIN,ADMIN");
inline constexpr QLatin1StringView ManagerRoles("SYSADMIN,ADMIN,MGR");

// Which of the main menu's buttons work for a user (by the roles text) on an
// installation; the others always do.
struct MenuButtonStates
{
    bool debitStatements = false;
    bool sendAndReceive = false;
    bool adminFunctions = false;
};
MenuButtonStates MenuButtonsFor(const QString &userRoles, InstallMode installMode);

// Old records that can be cleared above this many get a hint.
inline constexpr qint32 OldDataHintThreshold = 500;

// The hint shown before the enquiry and response screens open; empty when
// there are not more than OldDataHintThreshold old records.
QString OldEnquiriesHint(qint32 oldEnquiries);
QString OldResponsesHint(qint32 oldResponses);
inline const QString OldDataHintDetail =
    QStringLiteral("You should consider running the maintentance");

// The close dialog offers log off when there are more than two users, the
// built-in ones included.
bool OffersLogOff(qsizetype userCount);

} // namespace Quarn

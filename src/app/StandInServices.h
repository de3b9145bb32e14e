#pragma once

#include "foundation/ApplicationSettings.h"

#include <QString>

namespace Quarn {

// What start-up needs of subsystems that are not part of the program yet, in
// the least form that keeps the start working and honest: each says in the
// transmission log or a box that the work is not available, changes no data
// and never claims a success. The application puts the real services in their
// place as the subsystems arrive.

// The client-installation dialog: tells the user that a client installation
// cannot be set up in this version and returns NotChosen.
InstallMode AskClientInstallModeStandIn(bool allowClientConfigOnly);

// Opens the text file in the desktop's viewer without waiting for it; an
// empty text when that worked, else why not.
QString ViewTextFile(const QString &path);

} // namespace Quarn

#pragma once

#include <QString>

namespace Quarn {

// The display name of a transmission-log process code ("QVQ3" gives "Quarn
// Vehicle Keeper Request"); codes compare exactly; an empty text for any
// other code.
QString ProcessDescription(const QString &code);

// The short name of a log event level: 8 "Start", 16 "End", 128 "W",
// 256 "E", 512 "F"; an empty text for every other level.
QString LogLevelName(int level);

} // namespace Quarn

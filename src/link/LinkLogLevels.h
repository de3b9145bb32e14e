#pragma once

#include <QtGlobal>

namespace Quarn {

// The levels of the transmission log under the warnings (LogLines): a run's
// progress, and the detail of each exchange with the server.
inline constexpr qint32 ProgressLevel = 32;
inline constexpr qint32 DetailLevel = 64;

} // namespace Quarn

#pragma once

#include <QString>

namespace Quarn {

class LogLines;
class QuarnResponse;

// The levels of the transmission log that the server link writes besides
// those LogLines names.
inline constexpr qint32 LogProgressLevel = 32; // a transmission run's progress
inline constexpr qint32 LogDetailLevel = 64;

// The name under which a process of the server link logs its run and holds
// the communications lock: the logged-on user's, empty when nobody is.
QString ProcessUserName();

// Each error of the reply, in list order, as one line of the level: its
// code, ":" and its description.
void LogResponseErrors(LogLines &log, const QuarnResponse &response, qint32 level);

} // namespace Quarn

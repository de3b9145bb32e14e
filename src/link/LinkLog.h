#pragma once

#include <QString>

namespace Quarn {

class LogLines;
class QuarnResponse;

// The name under which a process of the server link logs its run and holds
// the communications lock: the logged-on user's, empty when nobody is.
QString ProcessUserName();

// Each error of the reply, in list order, as one line of the level: its
// code, ":" and its description.
void LogResponseErrors(LogLines &log, const QuarnResponse &response, qint32 level);

// The error and fatal lines of the log's run, in order, one a line: the
// cause of a failed exchange, for the box that reports it.
QString LoggedErrors(const LogLines &log);

} // namespace Quarn

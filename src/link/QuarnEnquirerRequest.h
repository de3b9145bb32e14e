#pragma once

#include <memory>

namespace Quarn {

class LogLines;
class QuarnRequest;

// The enquirer download: asks the server for the enquirers this account may
// act for ("EnquirerRequest") and makes the local enquirers and their
// reasons agree with the list.
//
// RunQuarnEnquirerRequest begins a log run of its own (process "QPARAMS")
// in the given log, bound to the program's database, and holds the
// communications lock while it works. Listed enquirers are added or
// updated (their folders and user links kept), their reasons replaced by the
// enabled ones listed, and local enquirers that are not listed as enabled
// are deleted with their reasons and user links, all in one transaction
// after the reply has arrived. True when the download was stored.
//
// An acknowledgement that lists no enquirer deletes every local enquirer and
// answers false. A rejection, a malformed enquirer or any failure changes
// nothing (every open transaction level is rolled back) and is logged.
// Raises nothing; only a failure of its own clean-up shows an error box.
bool RunQuarnEnquirerRequest(LogLines &log);

// The "EnquirerRequest" request: the account's header, no body.
std::shared_ptr<QuarnRequest> NewEnquirerRequest(LogLines *logger);

} // namespace Quarn

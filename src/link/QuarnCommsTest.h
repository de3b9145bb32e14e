#pragma once

#include <memory>

namespace Quarn {

class LogLines;
class QuarnRequest;

// The communications test: proves that the client reaches the server and
// logs on to it with the stored server account. RunQuarnCommsTest begins a
// log run of its own (process "QCOMST") in the given log, bound to the
// program's database, sends one "CommsTest" with every step of the exchange
// logged, and ends the run. True when the server answered "ACK" or "WARN".
// Takes no lock and raises nothing.
bool RunQuarnCommsTest(LogLines &log);

// Sends the test in a run already begun; errors of a "WARN" reply are logged
// as warnings, of any other reply as errors.
bool SendCommsTest(LogLines &log);

// The "CommsTest" request: the account's header, never marked as test data,
// no body.
std::shared_ptr<QuarnRequest> NewCommsTestRequest(LogLines *logger);

} // namespace Quarn

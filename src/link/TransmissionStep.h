#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Quarn {

class CDataBase;
class LogLines;
class QuarnRequest;
class QuarnResponse;

// What the steps of a transmission run (sending, response and statement
// collection) share.

// The fatal text of a step whose exchange the server refused.
extern const QString ServiceReportedErrorsText;

// The fatal text of a step whose exchange failed: the server's refusal
// gives ServiceReportedErrorsText; a reply that never came or could not be
// read (the service could not be reached, a page that is no reply) gives
// that failure's own text, as nothing was refused.
QString ExchangeFailureText(const QuarnResponse &response);

// The program's database; raises when none is open.
CDataBase &TransmissionDatabase();

// The running mode is the interactive one (an operator is in front of it).
bool IsInteractiveRunningMode();

// A request of the message type, its header from the server account, the
// run's log as its logger, no body lines yet.
std::shared_ptr<QuarnRequest> NewStepRequest(const QString &messageType, LogLines *logger);

// "<ControlReference>" + the number + "</ControlReference>".
QString ControlReferenceBodyLine(qint32 controlReference);

// Acknowledges a control reference (messageType with the reference as its
// body): logs "Sending acknowledgment for <sending> on control reference N"
// and, for an "ACK", "Acknowledgment for <sent> on control reference N sent
// successfully"; for any other reply its errors at level 256, and its
// ExchangeFailureText goes to the fatal text. True for an "ACK".
bool SendAcknowledgement(const QString &messageType,
                         qint32 controlReference,
                         const QString &sending,
                         const QString &sent,
                         LogLines &log,
                         const std::function<void(const QString &)> &appendFatalText);

// The reply's type is "ACK".
bool IsAcknowledged(const QuarnResponse &response);

// The handler of a step, called inside its catch block: takes the error into
// the error snapshot, rolls back any transaction still open, logs the
// description at level 256 and appends it to the step's fatal text. When that
// clean-up fails itself, the error box "Error reported in error handler of
// <procedure>.  Data is probably unreliable." is shown (the log takes it in
// the automatic mode) and the same words, ": " and the description are
// appended instead. Raises nothing.
void RecordStepError(LogLines &log,
                     const QString &procedure,
                     const std::function<void(const QString &)> &appendFatalText);

} // namespace Quarn

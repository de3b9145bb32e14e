#pragma once

#include <QString>

#include <memory>

namespace Quarn {

class LogLines;
class QuarnRequest;

// The seeding of the control references at set-up: the server is told the
// highest keeper-response control reference ("SeedVQ7CtrlRef") and then the
// highest debit-statement control reference ("SeedDebCtrlRef") that the
// database holds, test and live rows alike, so that it numbers on from
// there. Writes into the caller's log run, which is already begun; takes no
// lock, changes nothing locally and so can simply be repeated. True only
// when both were acknowledged; the second is not sent when the first was
// refused. Raises nothing: an error is logged and answers false.
bool RunSeedControlReferences(LogLines &log);

// Sends one seed; true on "ACK". The errors of any other reply are logged.
bool SendSeedControlReference(LogLines &log, const QString &messageType, qint32 controlReference);

// The account's header for the message type, one body line
// "<ControlReference>n</ControlReference>" and the logger.
std::shared_ptr<QuarnRequest> NewSeedControlReferenceRequest(const QString &messageType,
                                                             qint32 controlReference,
                                                             LogLines *logger);

} // namespace Quarn

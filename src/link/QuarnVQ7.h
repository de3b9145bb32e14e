#pragma once

#include "foundation/DelimitedString.h"
#include "link/ReplyElement.h"

#include <QString>

#include <memory>

namespace Quarn {

class LogLines;
class QuarnRequest;
class TransmissionResults;
class VQ7;
class VQ7Responses;

// Keeper-response collection, the receive step of every transmission run:
// asks which control references have keeper responses waiting, fetches each
// in turn, matches every response to the enquiry it answers, stores the
// responses and the answered enquiries of a control reference in one
// transaction and only then acknowledges the reference. No exchange runs
// inside a database transaction. A reference offered again after a lost
// acknowledgement is acknowledged without storing its responses twice.

// The receive step: every outcome is in the database, the run's log and the
// tally (VQ7sReceived, FatalVQ7ErrorMessage). Raises nothing.
void RequestVehicleResponsesFromQuarnServer(LogLines &log, TransmissionResults &results);

// "VQ7AvailableRequest": the ControlReference elements of an "ACK" reply
// (outer texts, in document order); false, with the errors logged, otherwise.
bool GetAvailableControlReferences(LogLines &log,
                                   TransmissionResults &results,
                                   DelimitedString &controlReferences);

// Fetches, stores and acknowledges one control reference; false stops the
// collection. Database errors reach the caller.
bool ReceiveResponsesForControlReference(LogLines &log,
                                         TransmissionResults &results,
                                         const QString &controlReference);

// "VQ7Request": the responses of the reply, read into the emptied list;
// true for an "ACK" or "WARN" reply.
bool RequestVQ7Responses(const QString &controlReference,
                         VQ7Responses &responses,
                         LogLines &log,
                         TransmissionResults &results,
                         bool trimAsterisk);

// "VQ7Complete" for the control reference; true for an "ACK" reply.
bool SendVQ7Complete(qint32 controlReference, LogLines &log, TransmissionResults &results);

// A "VQ7Request" request without body lines.
std::shared_ptr<QuarnRequest> NewVQ7Request(LogLines *logger);

// One VQ7Response element of a reply as a new keeper response: the reply
// header's control reference and test flag, the element's fields, the
// keeper codes, and its errors (with the paper-response notice after them
// when a hard copy follows). Raises when a number cannot be read.
std::shared_ptr<VQ7>
ReadVQ7Response(const QString &element, qint32 controlReference, bool isTest, bool trimAsterisk);
// The same from an element already indexed (or not, to compare). The memo,
// when given, is that of the element's reply.
std::shared_ptr<VQ7> ReadVQ7Response(const ReplyElement &element,
                                     qint32 controlReference,
                                     bool isTest,
                                     bool trimAsterisk,
                                     ReplyElement::DayMemo *dates = nullptr);

// Sets KeeperNameCode and KeeperTitleCode from the company, other name and
// title of the response.
void SetKeeperCodes(VQ7 &response);

} // namespace Quarn

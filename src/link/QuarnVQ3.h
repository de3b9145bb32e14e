#pragma once

#include <QString>

#include <memory>

namespace Quarn {

class LogLines;
class QuarnRequest;
class TransmissionResults;
class VQ3Enquiries;

// Enquiry sending, the first step of every transmission run: the enquiries
// waiting to be sent go to the server in "VQ3Enquiry" batches, each batch
// under one control reference and at most the batch size of the system
// parameters. An accepted batch stays sent; enquiries the server warns about
// wait again, kept out of sending by the server's errors until an operator
// clears them; a rejected batch waits again under its reference and stops
// the sending.
//
// The waiting enquiries are read a batch at a time, each batch sent and its
// reply stored before the next is read, so that a run holds one batch
// whatever the number waiting. A new batch's control reference is taken from
// the counter and committed before the batch is posted, and the reply's
// effect is stored afterwards (with the next batch's reference): no exchange
// with the server runs inside a database transaction, and a reference that
// may have reached the server is never handed out again, whatever happens to
// the reply.

// The send step: every outcome is in the enquiries, the run's log and the
// tally (VQ3sSent, VQ3Warnings, FatalVQ3ErrorMessage). Raises nothing.
void SendVehicleEnquiriesToQuarnServer(LogLines &log, TransmissionResults &results);

// Sends one batch (enquiries that share their stored control reference),
// taking a new reference for it when it has none; false stops the sending.
bool SendEnquiryBatch(VQ3Enquiries &batch, LogLines &log, TransmissionResults &results);

// Sends the batch under the reference and stores the reply's effect. With
// warnUser set, references of the reply that match no enquiry are also shown
// in a warning box, once the batch is stored. True unless the batch was
// rejected.
bool SendEnquiriesWithControlReference(VQ3Enquiries &batch,
                                       LogLines &log,
                                       TransmissionResults &results,
                                       qint32 controlReference,
                                       bool warnUser);

// A "VQ3Enquiry" request with the reference in its header and no body yet.
std::shared_ptr<QuarnRequest> NewVQ3EnquiryRequest(qint32 controlReference, LogLines *logger);

} // namespace Quarn

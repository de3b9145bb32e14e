#pragma once

#include <QString>

namespace Quarn {

class LogLines;
class TransmissionResults;

// A transmission run: under the communications lock it imports the waiting
// enquiry files (runs with import only), sends the waiting enquiries,
// collects the keeper responses, exports them, collects the debit statements
// and exports them, each step only while no earlier one left a fatal text;
// the statement export alone also follows a failed statement collection.
// The import and the exports are the steps of ImportExportSteps, installed by
// the program; a step not installed is skipped.
//
// The caller begins the log run and gives an empty tally; the run writes
// into both, then the caller reads the tally and ends the log run. A run
// raises nothing and shows no box of its own. One run at a time: a run
// started while another runs, or while any exchange with the server waits
// for its reply, is refused with a warning line and a fatal text, and
// touches nothing.

// With import: "Send / Receive Now", the schedules "HCOMMS" and "HCOMIM" and
// the immediate unattended run.
void DoImportTransmissionAndExport(LogLines &log, TransmissionResults &results);
// Without import: the schedules "HEXCOM" and "HEXCIM".
void DoTransmissionAndExport(LogLines &log, TransmissionResults &results);

// The steps of both, for a caller that holds the lock itself.
void DoTransmissionAndExportInt(LogLines &log, TransmissionResults &results);
// Sends, then collects the responses.
void DoTransmissionProcess1(LogLines &log, TransmissionResults &results);
// Collects the statements.
void DoTransmissionProcess2(LogLines &log, TransmissionResults &results);

// True from the start of a run to its end.
bool IsTransmissionRunInProgress();

// Why a run is refused while another run or an exchange is in progress.
extern const QString RunRefusedText;

} // namespace Quarn

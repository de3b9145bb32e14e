#pragma once

#include "foundation/AskTellUser.h"

#include <QString>

namespace Quarn {

class TransmissionResults;

// The box that ends a Send & Receive run started by hand.
struct SendReceiveReport
{
    QString prompt;
    QString detail;
    MsgBoxStyle style = MsgBoxStyle::Information;
};

// Everything the run's tally holds, the worst first, in one box: each fatal
// text in the order of the run's stages, then a cancelled import, then where
// to read on. A fatal error gives the box the error icon: a cancel that came
// first never hides a send that failed after it. A run that only had its
// import cancelled says "Import Cancelled", as the Import button does; a
// run with nothing to say, "Send and receive ran successfully".
SendReceiveReport ReportOfSendReceive(const TransmissionResults &results);

} // namespace Quarn

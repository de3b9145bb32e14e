/*
 * Turns the tally of a send and receive run into the text and icon of its closing box, testing the
 * quiet outcomes first.
 */
#include "screens/control/SendReceiveReport.h"

#include "store/TransmissionResults.h"

#include <QStringList>

namespace Quarn {

using namespace Qt::StringLiterals;

SendReceiveReport ReportOfSendReceive(const TransmissionResults &results)
{
    const bool failed = results.HaveFatalErrors();
    const bool warned = results.HaveWarnings();
    const bool cancelled = results.UserCancelled();
    if (!failed && !warned && !cancelled)
        return {u"Send and receive ran successfully"_s, QString(), MsgBoxStyle::Information};
    // Only a cancel can be left here, as a run with nothing to report has already returned.
    if (!failed && !warned)
        return {u"Import Cancelled"_s, QString(), MsgBoxStyle::Information};

    // Warnings add no text of their own, so a run with warnings alone shows just the pointer to
    // the log.
    QStringList details = results.FatalTexts();
    if (cancelled)
        details << u"Import Cancelled"_s;
    details << u"You should view the log from the Main Menu."_s;
    return {u"Errors and warnings were reported while sending and receiving."_s,
            details.join(u"\r\n"_s),
            failed ? MsgBoxStyle::Critical : MsgBoxStyle::Information};
}

} // namespace Quarn

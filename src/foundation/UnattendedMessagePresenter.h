#pragma once

#include "foundation/AskTellUser.h"

namespace Quarn {

// The presenter of the automatic running mode: no box at all. The text goes
// to the message log sink (SetMessageLogSink) and a question takes its
// default answer.
class UnattendedMessagePresenter : public IMessagePresenter
{
public:
    MsgBoxAnswer Present(const MessageBoxRequest &box) override;
};

// The presenter of a start nobody sees (NobodySeesThisStart) outside the
// automatic running mode: no box waits. A box that only tells is its line for
// the message log sink; a question is a line that says nobody can answer it
// and what to do, then it raises and the program's event loops end; after it
// every box is left out.
class UnseenStartPresenter : public IMessagePresenter
{
public:
    MsgBoxAnswer Present(const MessageBoxRequest &box) override;
    // A new start: no question has met nobody yet.
    static void Forget();
};

// The line the default sink writes for a box: the title, the text with each
// of its line breaks as " - ", and for a question the answer taken.
QString MessageLogLine(const MessageBoxRequest &box, MsgBoxAnswer answer);

} // namespace Quarn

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

// The line the default sink writes for a box: the title, the text with each
// of its line breaks as " - ", and for a question the answer taken.
QString MessageLogLine(const MessageBoxRequest &box, MsgBoxAnswer answer);

} // namespace Quarn

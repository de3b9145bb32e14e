#pragma once

#include "foundation/AskTellUser.h"

namespace Quarn {

// The message boxes of a run that a program drives from outside (the tests of
// the executable): each box is written to standard output as one line,
// "MessageBox <style code>: <text>", its carriage returns and line breaks
// written as "\r" and "\n"; a box with more than one button then reads its
// answer from a line of standard input ("Yes", "No", "OK", "Cancel", ... in
// any case). An empty or unknown line, or the end of the input, gives the
// box's default answer.
class ConsoleMessagePresenter : public IMessagePresenter
{
public:
    // Set to "console" to put this presenter in place of the Qt boxes.
    static constexpr const char *EnvironmentVariable = "QUARN_MESSAGE_BOXES";
    static bool Requested();

    MsgBoxAnswer Present(const MessageBoxRequest &box) override;

    // The line written for a box.
    static QString BoxLine(const MessageBoxRequest &box);
};

} // namespace Quarn

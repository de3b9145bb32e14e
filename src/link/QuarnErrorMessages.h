#pragma once

#include "foundation/DelimitedString.h"
#include "link/KeyedList.h"

#include <QString>

namespace Quarn {

// One error of a reply: a server code with its text, or a failure of the
// client's own reading or of the connection.
struct QuarnErrorMessage
{
    QString ErrorCode;
    QString ErrorDescription;
};

// The errors of one reply in the order they arose, keyed "E0", "E1", ...
class QuarnErrorMessages : public KeyedList<QuarnErrorMessage>
{
public:
    QuarnErrorMessages()
        : KeyedList<QuarnErrorMessage>(QStringLiteral("E"))
    {}

    // One error for each ErrorMessage outer text, from its ErrorCode and
    // ErrorDescription.
    void AddFromElementList(const DelimitedString &errorMessages);
};

} // namespace Quarn

#pragma once

#include "link/QuarnMessageHeader.h"

#include <QString>

namespace Quarn {

// The header of a server reply, read from its text and checked against the
// protocol.
class QuarnResponseHeader : public QuarnMessageHeader
{
public:
    // Reads and checks the ResponseHeader of a reply, stopping at the first
    // failed check. A failed check raises an application error whose text is
    // the error code, a comma, and the description with its leading blank
    // ("QS014, MessageVersion not supported (2.0)"); any other failure raises
    // its own error. The user name and password are never read from a reply.
    void LoadFromXMLResponse(const QString &text);

    // "ACK", "WARN" or "ERR".
    QString ResponseType() const { return m_responseType; }
    void SetResponseType(const QString &value)
    {
        SetText(m_responseType, m_savedResponseType, value);
    }

private:
    QString m_responseType;
    QString m_savedResponseType;
};

} // namespace Quarn

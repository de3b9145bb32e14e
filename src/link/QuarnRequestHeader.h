#pragma once

#include "link/QuarnMessageHeader.h"

#include <QString>

namespace Quarn {

// The header of one request; its time stamp is in UTC and its control
// reference is written only when above 0.
class QuarnRequestHeader : public QuarnMessageHeader
{
public:
    QString SoftwareClient() const { return m_softwareClient; }
    void SetSoftwareClient(const QString &value)
    {
        SetText(m_softwareClient, m_savedSoftwareClient, value);
    }

    // <RequestHeader>...</RequestHeader>, without white space between elements.
    QString ToXMLString() const;

private:
    QString m_softwareClient;
    QString m_savedSoftwareClient;
};

} // namespace Quarn

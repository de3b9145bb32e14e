#pragma once

#include <QString>

namespace Quarn {

// One piece of a request body, already XML: whoever builds it escapes the
// values it places in it.
class QuarnBodyLine
{
public:
    QuarnBodyLine() = default;
    explicit QuarnBodyLine(const QString &xml) { SetBodyXMLLine(xml); }

    const QString &BodyXMLLine() const { return m_bodyXMLLine; }
    void SetBodyXMLLine(const QString &xml)
    {
        m_bodyXMLLine = xml;
        if (!xml.isEmpty())
            m_isDirty = true;
    }

    bool IsDirty() const { return m_isDirty; }

private:
    QString m_bodyXMLLine;
    bool m_isDirty = false;
};

} // namespace Quarn

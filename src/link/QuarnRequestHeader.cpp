#include "link/QuarnRequestHeader.h"

#include "foundation/XMLUtils.h"

namespace Quarn {

namespace {

QString Element(const QString &name, const QString &content)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + content + QStringLiteral("</") + name
           + QLatin1Char('>');
}

} // namespace

QString QuarnRequestHeader::ToXMLString() const
{
    // Every value is escaped, whatever its source; the program's own message
    // types and version hold nothing to escape, so they are sent as they are.
    QString xml = QStringLiteral("<RequestHeader>");
    const QDateTime stamp = MessageTimeStamp();
    xml += Element(QStringLiteral("MessageTimeStamp"),
                   stamp.isValid() ? stamp.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
                                   : QString());
    xml += Element(QStringLiteral("MessageType"), EscapeXmlText(MessageType()));
    xml += Element(QStringLiteral("MessageVersion"), EscapeXmlText(MessageVersion()));
    xml += Element(QStringLiteral("UserName"), EscapeXmlText(UserName()));
    xml += Element(QStringLiteral("Password"), EscapeXmlText(Password()));
    if (!m_softwareClient.isEmpty())
        xml += Element(QStringLiteral("SoftwareClient"), EscapeXmlText(m_softwareClient));
    if (IsTest())
        xml += QStringLiteral("<TestFlag>true</TestFlag>");
    if (ControlReference() > 0)
        xml += Element(QStringLiteral("ControlReference"), QString::number(ControlReference()));
    xml += QStringLiteral("</RequestHeader>");
    return xml;
}

} // namespace Quarn

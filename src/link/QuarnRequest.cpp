#include "link/QuarnRequest.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/XMLUtils.h"

namespace Quarn {

const QString QuarnSchemaNamespace = QStringLiteral("http://schema.quarn.torv.gov.uk/schema/oxa");

namespace {
const QString RootElement = QStringLiteral("oxa:QSRequest");
}

QuarnRequest::QuarnRequest() = default;

bool QuarnRequest::IsDirty() const
{
    for (int position = 1; position <= m_bodyLines.Count(); ++position) {
        if (m_bodyLines.Item(position).IsDirty())
            return true;
    }
    return false;
}

QString QuarnRequest::ToXMLString() const
{
    return ToXMLString(!ApplicationSettings::Instance().DontWriteXML1ProcessInstruction());
}

QString QuarnRequest::ToXMLString(bool writeDeclaration) const
{
    QString xml;
    if (writeDeclaration)
        xml += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    xml += QLatin1Char('<') + RootElement + QStringLiteral(" xmlns:oxa=\"")
           + EscapeXmlText(QuarnSchemaNamespace) + QStringLiteral("\">");
    if (m_header)
        xml += m_header->ToXMLString();
    if (m_bodyLines.Count() > 0) {
        const bool wrapped = !m_bodyStructureElement.isEmpty();
        if (wrapped)
            xml += QLatin1Char('<') + m_bodyStructureElement + QLatin1Char('>');
        for (int position = 1; position <= m_bodyLines.Count(); ++position)
            xml += m_bodyLines.Item(position).BodyXMLLine();
        if (wrapped)
            xml += QStringLiteral("</") + m_bodyStructureElement + QLatin1Char('>');
    }
    xml += QStringLiteral("</") + RootElement + QLatin1Char('>');
    return xml;
}

QString QuarnRequest::ToMaskedXMLString() const
{
    return MaskPasswordElements(ToXMLString());
}

} // namespace Quarn

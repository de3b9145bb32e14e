/*
 * Builds the XML document of one message from a header, body lines and an optional wrapping
 * element. Callers fill the request first; the text is made afresh at each call, so later changes
 * to the shared header or to the lines show in the next one. The masked form is derived from the
 * same finished text, so the two cannot drift apart.
 */
#include "link/QuarnRequest.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/XMLUtils.h"

namespace Quarn {

const QString QuarnSchemaNamespace = QStringLiteral("http://schema.quarn.torv.gov.uk/schema/oxa");

namespace {
const QString RootElement = QStringLiteral("oxa:QSRequest");
}

QuarnRequest::QuarnRequest() = default;

// Asks the body lines only, so a changed header does not show here, and a request without lines
// answers false.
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
    const QString declaration =
        writeDeclaration
            ? QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")
            : QString();
    const QString root = QLatin1Char('<') + RootElement + QStringLiteral(" xmlns:oxa=\"")
                         + EscapeXmlText(QuarnSchemaNamespace) + QStringLiteral("\">");
    const QString header = m_header ? m_header->ToXMLString() : QString();
    // A batch of enquiries is a hundred lines: the document is made in room
    // taken once, not grown line by line.
    qsizetype size = declaration.size() + root.size() + header.size()
                     + 2 * (m_bodyStructureElement.size() + RootElement.size()) + 8;
    for (int position = 1; position <= m_bodyLines.Count(); ++position)
        size += m_bodyLines.Item(position).BodyXMLLine().size();
    QString xml;
    // The 8 in the sum stands for the marks around the names: five in the wrapper's two tags and
    // three in the root's closing tag.
    xml.reserve(size);
    xml += declaration;
    xml += root;
    xml += header;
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

/*
 * Turns the raw text of a reply into a checked header and a list of errors. LoadFromRawResponse
 * stores the text, lets SetHeader read the header from it, compares message types and then
 * collects the server's own errors. Recording an error also sets the type to "ERR" through
 * MarkAsError. SetRequest has to come before the text is loaded, or the comparison fails.
 */
#include "link/QuarnResponse.h"

#include "foundation/AppError.h"
#include "foundation/XMLUtils.h"

namespace Quarn {

void QuarnErrorMessages::AddFromElementList(const DelimitedString &errorMessages)
{
    for (qsizetype index = 1; index <= errorMessages.Count(); ++index) {
        const QString errorMessage = errorMessages.Word(index);
        Add(QuarnErrorMessage{GetElementValue(QStringLiteral("ErrorCode"), errorMessage),
                              GetElementValue(QStringLiteral("ErrorDescription"), errorMessage)});
    }
}

QuarnResponse::QuarnResponse() = default;

void QuarnResponse::LoadFromRawResponse(const QString &text)
{
    m_rawResponse = text;
    if (!HasElement(QStringLiteral("QSResponse"), text)) {
        AddError(QStringLiteral("QS001"), QStringLiteral("Unable to parse response"));
        return;
    }
    if (!HasElement(QStringLiteral("ResponseHeader"), text)) {
        AddError(QStringLiteral("QS010"), QStringLiteral("No header found"));
        return;
    }

    if (SetHeader()) {
        // A reply without a request to answer cannot be matched, so it is not
        // taken as the answer to any.
        const auto requestHeader = m_request ? m_request->GetHeader() : nullptr;
        const QString requestType = requestHeader ? requestHeader->MessageType() : QString();
        // Without a request the type is empty, and the header's own check lets no empty type
        // through, so the two differ.
        if (m_header->MessageType() != requestType)
            AddError(QStringLiteral("QS013"),
                     QStringLiteral("Request message type does not match response message type"));
        else
            m_answeredByServer = true;
    }

    // An error recorded above has set this type too, so an "ACK" reply with the wrong message type
    // is also searched for ErrorMessage elements.
    if (m_header && m_header->ResponseType() == QLatin1String("ERR")) {
        const DelimitedString errorMessages =
            GetElementList(QStringLiteral("ErrorMessage"), m_rawResponse);
        if (errorMessages.Count() > 0)
            AddErrorsFromElementList(errorMessages);
    }
}

bool QuarnResponse::SetHeader()
{
    auto header = std::make_shared<QuarnResponseHeader>();
    try {
        header->LoadFromXMLResponse(m_rawResponse);
        // Kept only once fully read; a check that fails midway leaves the half-filled header to be
        // dropped.
        m_header = std::move(header);
        return true;
    } catch (const AppError &error) {
        if (error.Number() == AppErrorBase)
            AddErrorFromCSV(error.Description());
        else
            AddError(QStringLiteral("ERPRG"), error.Description());
    } catch (const std::exception &error) {
        AddError(QStringLiteral("ERPRG"), QString::fromLocal8Bit(error.what()));
    }
    return false;
}

void QuarnResponse::AddErrorFromCSV(const QString &text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) {
        AddError(text, QString());
        return;
    }
    // Only the first comma splits: "QS011, Unknown response type (A,B)" keeps "(A,B)" whole in the
    // description.
    AddError(text.left(comma), text.mid(comma + 1));
}

void QuarnResponse::AddError(const QString &code, const QString &description)
{
    m_errors.Add(QuarnErrorMessage{code, description});
    MarkAsError();
}

void QuarnResponse::AddErrorsFromElementList(const DelimitedString &errorMessages)
{
    m_errors.AddFromElementList(errorMessages);
    MarkAsError();
}

void QuarnResponse::AddErrors(const QuarnErrorMessages &errors)
{
    m_errors = errors;
    MarkAsError();
}

void QuarnResponse::MarkAsError()
{
    // A reply that failed before its header was read gets a new one, so that it has a type to
    // carry the failure.
    if (!m_header)
        m_header = std::make_shared<QuarnResponseHeader>();
    m_header->SetResponseType(QStringLiteral("ERR"));
}

} // namespace Quarn

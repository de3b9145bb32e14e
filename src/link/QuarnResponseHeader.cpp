/*
 * Reads the header of a reply field by field and stops at the first value that breaks the
 * protocol. Each field is stored as soon as it passes, so after a throw the object is only partly
 * filled and must not be taken as a read header. Failed checks go through FailCheck, whose text
 * the response class splits into code and description.
 */
#include "link/QuarnResponseHeader.h"

#include "foundation/AppError.h"
#include "foundation/XMLUtils.h"
#include "link/QuarnUtils.h"

namespace Quarn {

namespace {

// The default argument is evaluated at the call, so the error carries the place of the failed
// check and not of this helper.
[[noreturn]] void FailCheck(const QString &code,
                            const QString &description,
                            std::source_location where = std::source_location::current())
{
    throw AppError(AppErrorBase,
                   code + QLatin1Char(',') + description,
                   QStringLiteral("LoadFromXMLResponse"),
                   where);
}

} // namespace

void QuarnResponseHeader::LoadFromXMLResponse(const QString &text)
{
    const QString header = GetElementXml(QStringLiteral("ResponseHeader"), text);
    if (header.isEmpty())
        FailCheck(QStringLiteral("QS010"), QStringLiteral(" No header found"));

    const QString responseType = GetElementValue(QStringLiteral("ResponseType"), header);
    if (responseType.isEmpty())
        FailCheck(QStringLiteral("QS011"),
                  QStringLiteral(" ResponseType element not found or its value is blank"));
    if (responseType != QLatin1String("WARN") && responseType != QLatin1String("ERR")
        && responseType != QLatin1String("ACK"))
        FailCheck(QStringLiteral("QS011"),
                  QStringLiteral(" Unknown response type (") + responseType + QLatin1Char(')'));
    SetResponseType(responseType);

    const QString messageType = GetElementValue(QStringLiteral("MessageType"), header);
    if (!IsSupportedMessageType(messageType))
        FailCheck(QStringLiteral("QS013"),
                  QStringLiteral(" Unsupported message type (") + messageType + QLatin1Char(')'));
    SetMessageType(messageType);

    const QString messageVersion = GetElementValue(QStringLiteral("MessageVersion"), header);
    // Compared as a number: "1", "1.0" and "1.0x" pass, while "1.5" and an empty value, which
    // reads as 0, fail. The text is stored as received.
    if (LeadingNumber(messageVersion) != 1.0)
        FailCheck(QStringLiteral("QS014"),
                  QStringLiteral(" MessageVersion not supported (") + messageVersion
                      + QLatin1Char(')'));
    SetMessageVersion(messageVersion);

    // A "t" anywhere in the value counts as set: "true" and "T" do, "false" and "1" do not.
    SetIsTest(GetElementValue(QStringLiteral("TestFlag"), header)
                  .contains(QLatin1Char('t'), Qt::CaseInsensitive));

    // An empty value gives 0; one beyond 32 bits raises an overflow error that does not come from
    // FailCheck.
    SetControlReference(
        ReadControlReference(GetElementValue(QStringLiteral("ControlReference"), header)));

    const QDateTime stamp = GetElementDate(QStringLiteral("MessageTimeStamp"), header);
    if (!stamp.isValid())
        FailCheck(QStringLiteral("QS011"),
                  QStringLiteral(" MessageTimestamp not valid (")
                      + GetElementValue(QStringLiteral("MessageTimeStamp"), header)
                      + QLatin1Char(')'));
    SetMessageTimeStamp(stamp);
}

} // namespace Quarn

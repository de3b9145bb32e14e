/*
 * Makes request headers and reads the numbers that replies carry as text. NewQuarnRequestHeader
 * takes the account and the settings and builds on NewRequestHeader, which fills in the common
 * fields. On the reading side ReadControlReference rounds and range-checks what LeadingNumber
 * finds, and LeadingNumber answers 0 for text without a number. The list of message types is what
 * a reply's type is checked against.
 */
#include "link/QuarnUtils.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/TimeConversion.h"
#include "link/LinkEnvironment.h"
#include "platform/Clock.h"

#include <cmath>
#include <limits>

namespace Quarn {

const QStringList &SupportedMessageTypes()
{
    static const QStringList types = {
        QStringLiteral("ChangePassword"),
        QStringLiteral("CommsTest"),
        QStringLiteral("VQ3Enquiry"),
        QStringLiteral("VQ7AvailableRequest"),
        QStringLiteral("VQ7Request"),
        QStringLiteral("VQ7Complete"),
        QStringLiteral("DEBRequest"),
        QStringLiteral("DEBComplete"),
        QStringLiteral("SMRequest"),
        QStringLiteral("SMComplete"),
        QStringLiteral("EnquirerRequest"),
        QStringLiteral("SeedDebCtrlRef"),
        QStringLiteral("SeedVQ7CtrlRef"),
    };
    return types;
}

// Case matters: "VQ3Enquiry" is found, "vq3enquiry" is not.
bool IsSupportedMessageType(const QString &messageType)
{
    return SupportedMessageTypes().contains(messageType, Qt::CaseSensitive);
}

std::shared_ptr<QuarnRequestHeader> NewRequestHeader(const QString &messageType,
                                                     const QString &userName,
                                                     const QString &password,
                                                     bool isTest)
{
    auto header = std::make_shared<QuarnRequestHeader>();
    // The time has to be UTC here, because the header is later written with a fixed "Z" and no
    // conversion.
    header->SetMessageTimeStamp(LocalToUtcDate(QVariant(Clock::Now())).toDateTime());
    header->SetMessageVersion(QStringLiteral("1.0"));
    header->SetUserName(userName);
    header->SetPassword(password);
    header->SetMessageType(messageType);
    header->SetSoftwareClient(LinkEnvironment::Current().ClientVersionText());
    header->SetIsTest(isTest);
    return header;
}

std::shared_ptr<QuarnRequestHeader> NewQuarnRequestHeader(const QString &messageType)
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    const ServerAccountCredentials account = LinkEnvironment::Current().LoadServerAccount();
    auto header =
        NewRequestHeader(messageType, account.UserName, account.Password, settings.RunInTestMode());
    // Extends the text NewRequestHeader has set, so it must follow that call; "(I)" marks an
    // interactive run and "(A)" any other.
    header->SetSoftwareClient(
        header->SoftwareClient()
        + (settings.IsInInteractiveMode() ? QStringLiteral("(I)") : QStringLiteral("(A)")));
    return header;
}

double LeadingNumber(const QString &text)
{
    // Blanks are passed over wherever they stand before the number ends.
    // The usual number, a few digits after a sign or none, is read as it
    // stands; one with a point, or too long to be exact in a double, is
    // read by the locale's conversion below.
    qint64 whole = 0;
    int digits = 0;
    bool negative = false;
    bool signSeen = false;
    bool plain = true;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
            || c == QLatin1Char('\n'))
            continue;
        if (!signSeen && digits == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            signSeen = true;
            negative = c == QLatin1Char('-');
            continue;
        }
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Fifteen digits always fit a double exactly; a sixteenth, leading zeros counted,
            // sends the text to the second pass.
            if (++digits > 15) {
                plain = false;
                break;
            }
            whole = whole * 10 + (c.unicode() - u'0');
            continue;
        }
        // Only a point needs the second pass. At any other character the number simply ends: "12
        // 34x" gives 1234, "1e3" gives 1 and "abc" gives 0.
        plain = c != QLatin1Char('.');
        break;
    }
    if (plain) {
        if (digits == 0)
            return 0.0;
        const double value = static_cast<double>(whole);
        return negative ? -value : value;
    }

    QString number;
    bool point = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
            || c == QLatin1Char('\n'))
            continue;
        if (number.isEmpty() && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            number += c;
            continue;
        }
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number += c;
            continue;
        }
        if (c == QLatin1Char('.') && !point) {
            point = true;
            number += c;
            continue;
        }
        break;
    }
    // A number that ends in its point loses it: "7." is read as 7, while a lone "." becomes empty,
    // fails the conversion and gives 0.
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    bool ok = false;
    // The C locale keeps the point as the decimal mark whatever the language of the system.
    const double value = QLocale::c().toDouble(number, &ok);
    return ok ? value : 0.0;
}

std::int32_t ReadControlReference(const QString &text)
{
    // The current rounding mode rounds a half to the even neighbour.
    const double whole = std::nearbyint(LeadingNumber(text));
    // Tested after rounding and before the cast, which is undefined outside the range. With the
    // default rounding 2147483647.4 goes down and passes; 2147483647.5 goes to the even 2147483648
    // and raises.
    if (whole < std::numeric_limits<std::int32_t>::min()
        || whole > std::numeric_limits<std::int32_t>::max())
        throw AppError(6, QStringLiteral("Overflow"), QStringLiteral("ControlReference"));
    return static_cast<std::int32_t>(whole);
}

} // namespace Quarn

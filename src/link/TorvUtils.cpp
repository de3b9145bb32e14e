/*
 * Two linear lookups over constant tables turn a server error code into a one-letter response
 * code, and a response code into the words shown for it. One server code has no table row: its
 * result comes from the application settings or from the caller. Neither lookup reports a failure;
 * the first falls back to a fixed letter, the second to its own input.
 */
#include "link/TorvUtils.h"

#include "foundation/ApplicationSettings.h"

#include <array>
#include <utility>

namespace Quarn {

namespace {

using Row = std::pair<const char16_t *, const char16_t *>;

// Server codes are compared exactly: a code in small letters is not the code.
constexpr std::array<Row, 13> ServerCodes = {{
    {u"E2200", u"A"},
    {u"E2201", u"B"},
    {u"E2202", u"C"},
    {u"E2203", u"D"},
    {u"E2204", u"E"},
    {u"E2205", u"F"},
    {u"E2206", u"G"},
    {u"QS500", u"G"},
    {u"E2207", u"H"},
    {u"QS504", u"H"},
    {u"E2208", u"J"},
    {u"QS505", u"J"},
    {u"E2209", u"J"},
}};

// No row of ServerCodes gives "1" or "K"; they get here only through the hard-copy setting or from
// a caller's own text.
constexpr std::array<Row, 11> Descriptions = {{
    {u"1", u"Hardcopy response to follow"},
    {u"A", u"No trace of VRM at TORV"},
    {u"B", u"Scrapped"},
    {u"C", u"Exported"},
    {u"D", u"Void record"},
    {u"E", u"MOD vehicle"},
    {u"F", u"BFG vehicle"},
    {u"G", u"Invalid VRM"},
    {u"H", u"Invalid date of event"},
    {u"J", u"Invalid date of enquiry"},
    {u"K", u"Hardcopy response to follow"},
}};

const QString PaperResponseCode = QStringLiteral("QS601");
const QString UnreadableDate = QStringLiteral("J");

} // namespace

QString ErrorCodeToResponseCode(const QString &errorCode)
{
    // The settings are read for this one code only; every other code is translated without
    // touching them.
    if (errorCode == PaperResponseCode)
        return ErrorCodeToResponseCode(errorCode,
                                       ApplicationSettings::Instance().HardCopyResponseCode());
    return ErrorCodeToResponseCode(errorCode, QString());
}

QString ErrorCodeToResponseCode(const QString &errorCode, const QString &hardCopyResponseCode)
{
    for (const auto &[code, responseCode] : ServerCodes) {
        if (errorCode == QStringView(code))
            return QString::fromUtf16(responseCode);
    }
    if (errorCode == PaperResponseCode) {
        // A match anywhere in the text counts, so "None set" gives the empty text too.
        if (hardCopyResponseCode.contains(QLatin1String("NONE"), Qt::CaseInsensitive))
            return QString();
        return hardCopyResponseCode;
    }
    // "QS400", every unlisted code and the empty text alike.
    return UnreadableDate;
}

QString ResponseCodeDescription(const QString &responseCode)
{
    for (const auto &[code, description] : Descriptions) {
        if (responseCode == QStringView(code))
            return QString::fromUtf16(description);
    }
    return responseCode;
}

} // namespace Quarn

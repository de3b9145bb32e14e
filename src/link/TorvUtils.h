#pragma once

#include <QString>

namespace Quarn {

// The one-letter keeper-response codes that export files carry and operators
// read.

// The response code for the server error code of a keeper response; "QS601"
// (paper response to follow) gives the hard-copy response code setting as it
// stands now.
QString ErrorCodeToResponseCode(const QString &errorCode);
// The same with the hard-copy response code given: the empty text when it
// holds "NONE" in any case, else the code unchanged.
QString ErrorCodeToResponseCode(const QString &errorCode, const QString &hardCopyResponseCode);

// The operators' text for a response code; an unknown code comes back unchanged.
QString ResponseCodeDescription(const QString &responseCode);

} // namespace Quarn

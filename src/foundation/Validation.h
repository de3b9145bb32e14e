#pragma once

#include <QString>

namespace Quarn {

// Format rules of the identifiers the program exchanges with the enquiry
// service and its users. Each returns the empty text for a valid value, else
// the message to show or to store as the error's text. None raises.

QString ValidateEnquirerId(const QString &text);
QString ValidateEnquiryCode(const QString &text);
QString ValidateEnquiryReference(const QString &text);
QString ValidateIntermediaryId(const QString &text);
QString ValidateQuarnPassword(const QString &text);
QString ValidateQuarnUsername(const QString &text);

// The registration-mark check through the program-wide checker: the
// normalised mark (trimmed, upper-cased, blanks removed) when it is valid,
// else a message that begins with ":" (":{nnn}" for the numbered rules).
QString ValidateVRM(const QString &mark);

} // namespace Quarn

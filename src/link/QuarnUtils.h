#pragma once

#include "link/QuarnRequestHeader.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace Quarn {

// The thirteen message types of the protocol, in the protocol's order.
const QStringList &SupportedMessageTypes();

// True exactly when the text is one of them, letter case counting.
bool IsSupportedMessageType(const QString &messageType);

// A header stamped now in UTC, message version "1.0", carrying the
// client-version text as its software client.
std::shared_ptr<QuarnRequestHeader> NewRequestHeader(const QString &messageType,
                                                     const QString &userName,
                                                     const QString &password,
                                                     bool isTest);

// The header for this installation's server account, loaded afresh, in the
// current test mode, its software client marked "(I)" in the interactive mode
// and "(A)" otherwise. A failure to load the account reaches the caller.
std::shared_ptr<QuarnRequestHeader> NewQuarnRequestHeader(const QString &messageType);

// The number a text begins with: blanks skipped, an optional sign, digits with
// at most one decimal point, anything after ignored; 0 when there is none.
double LeadingNumber(const QString &text);

// A control reference as the server wrote it: the number the text begins with
// (blanks skipped, a fraction rounded half to even), 0 for none. A number
// outside the 32-bit range raises an "Overflow" error rather than wrapping.
std::int32_t ReadControlReference(const QString &text);

} // namespace Quarn

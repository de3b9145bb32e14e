#pragma once

#include "QuarnServerTypes.h"

#include <QString>

namespace Quarn {

// The namespace of the service's message schema, written out as the protocol
// fixes it (not taken from the client).
extern const QString QuarnServerSchemaNamespace;

// Reads the text of one request the way a strict server would: it must be a
// well-formed XML document in UTF-8 whose root is oxa:QSRequest in the
// schema's namespace, holding a RequestHeader with its elements in protocol
// order and then the body of its message type, with no white space between
// elements. Fills the document fields of the request and records every
// departure in its violations.
void ReadQuarnServerRequest(ReceivedRequest &request);

} // namespace Quarn

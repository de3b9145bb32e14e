#pragma once

#include "link/KeyedList.h"
#include "link/QuarnErrorMessages.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponseHeader.h"

#include <QString>

#include <memory>

namespace Quarn {

// The server's answer to one request. Reading it never fails outward: every
// problem with the text, the header or the transfer becomes an error in the
// list and turns the response type to "ERR", so "ACK" or "WARN" after reading
// means the reply was read and checked without error.
class QuarnResponse
{
public:
    QuarnResponse();

    void SetRequest(std::shared_ptr<const QuarnRequest> request) { m_request = std::move(request); }
    std::shared_ptr<const QuarnRequest> GetRequest() const { return m_request; }

    QString RawResponse() const { return m_rawResponse; }
    void SetRawResponse(const QString &text) { m_rawResponse = text; }

    // Stores the text, reads and checks its header, compares its message type
    // with the request's, and for an "ERR" reply records the server's errors.
    void LoadFromRawResponse(const QString &text);

    // Null until the header has been read or an error recorded.
    std::shared_ptr<QuarnResponseHeader> GetHeader() const { return m_header; }
    // Reads the header from the raw text; a failed check is recorded as an
    // error and the header is not taken. True when the header was read.
    bool SetHeader();

    // Body lines, keyed "B0", ...; no exchange fills them.
    KeyedList<QString> &BodyLines() { return m_bodyLines; }
    const KeyedList<QString> &BodyLines() const { return m_bodyLines; }

    // "CODE, description": the code before the first comma, the description
    // after it, its leading blank kept.
    void AddErrorFromCSV(const QString &text);
    void AddError(const QString &code, const QString &description);
    void AddErrorsFromElementList(const DelimitedString &errorMessages);
    void AddErrors(const QuarnErrorMessages &errors);
    const QuarnErrorMessages &GetErrors() const { return m_errors; }

    // The reply was read as the server's answer to this request: a document
    // whose header was read and whose message type is the request's. Its
    // type may still be "ERR" (the server refused the request).
    bool AnsweredByServer() const { return m_answeredByServer; }
    // False only when the request is known never to have reached the server
    // (the exchange was refused, or no connection could be made); after any
    // other failure the server may have taken it without its reply arriving.
    bool RequestMayHaveArrived() const { return m_requestMayHaveArrived; }
    void SetRequestMayHaveArrived(bool mayHaveArrived) { m_requestMayHaveArrived = mayHaveArrived; }

private:
    void MarkAsError();

    std::shared_ptr<const QuarnRequest> m_request;
    QString m_rawResponse;
    std::shared_ptr<QuarnResponseHeader> m_header;
    QuarnErrorMessages m_errors;
    KeyedList<QString> m_bodyLines{QStringLiteral("B")};
    bool m_answeredByServer = false;
    bool m_requestMayHaveArrived = true;
};

} // namespace Quarn

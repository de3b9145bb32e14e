#pragma once

#include "QuarnServerTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace Quarn {

// One reply document of the server: root oxa:QSResponse, a ResponseHeader,
// the body elements and, for a rejection, ErrorMessage elements. Written with
// Qt's XML writer, apart from the client's request builder.
struct ReplyDocument
{
    QString responseType = QStringLiteral("ACK");
    QString messageType;
    QString messageVersion = QStringLiteral("1.0");
    QDateTime timeStampUtc;
    bool testFlag = false;
    std::optional<qint32> controlReference;
    QString bodyXml; // body elements, already XML
    QList<ServerError> errors;
};

// The forms of a reply that the protocol allows; the double writes the one
// its state holds, so that the client's reading of each is exercised.
struct ReplyForm
{
    // The root as oxa:QSResponse with its namespace declaration; otherwise
    // QSResponse without prefix and without namespace declaration.
    bool prefixedRoot = true;
    // DateOfResponse as a UTC date and time ("YYYY-MM-DDThh:mm:ssZ");
    // otherwise as the plain date ("YYYY-MM-DD").
    bool dateOfResponseWithTime = true;

    // The form named by the environment variable QUARN_SERVER_DOUBLE_FORM: a
    // comma-separated list of "unprefixed-root" and "plain-date-of-response"
    // (CTest runs the link tests in that form as well); the default form
    // otherwise.
    static ReplyForm FromEnvironment();
    // What the client reads (local time) from a DateOfResponse written in this
    // form for the UTC time.
    QDateTime DateOfResponseRead(const QDateTime &utc) const;
};

// The whole document in UTF-8, with its declaration, in the form given.
QByteArray WriteReplyDocument(const ReplyDocument &document, const ReplyForm &form = {});

// Body elements of the replies.
QString WriteEnquirers(const QList<ServerEnquirer> &enquirers);
QString WriteKeeperResponses(const QList<ServerKeeperResponse> &responses,
                             const ReplyForm &form = {});
QString WriteStatements(const QList<ServerStatement> &statements);
QString WriteControlReferenceList(const QList<qint32> &controlReferences);
QString WriteErrorMessages(const QList<ServerError> &errors);
// The "VQ7Response" elements of a "WARN" to "VQ3Enquiry": the enquiry as
// received and the errors found in it.
struct EnquiryWarning
{
    ReceivedEnquiry enquiry;
    QList<ServerError> errors;
};
QString WriteEnquiryWarnings(const QList<EnquiryWarning> &warnings);

// A time as the server writes it: "YYYY-MM-DDThh:mm:ssZ".
QString ServerTimeText(const QDateTime &utc);

} // namespace Quarn

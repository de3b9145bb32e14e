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

// The whole document in UTF-8, with its declaration.
QByteArray WriteReplyDocument(const ReplyDocument &document);

// Body elements of the replies.
QString WriteEnquirers(const QList<ServerEnquirer> &enquirers);
QString WriteKeeperResponses(const QList<ServerKeeperResponse> &responses);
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

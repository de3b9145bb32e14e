#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// What the server double reads from requests and writes into replies. Every
// element of a reply is an optional text: absent when empty-handed (nullopt),
// written (escaped) otherwise, so a test can leave out or garble any element.

namespace Quarn {

using OptionalText = std::optional<QString>;

struct ServerError
{
    QString code;
    QString description;
};

struct ServerEnquiryReason
{
    OptionalText enquiryCode;
    OptionalText description;
    OptionalText dateOfEventCutOff;
    OptionalText isDefault;
    OptionalText isEnabled;

    // A reason with every element, enabled, not the default.
    static ServerEnquiryReason Make(const QString &code,
                                    const QString &description,
                                    int dateOfEventCutOff = 180,
                                    bool isDefault = false);
};

struct ServerEnquirer
{
    OptionalText enquirerId;
    OptionalText intermediaryId;
    OptionalText enquirerName;
    OptionalText isDefault;
    OptionalText isEnabled;
    QList<ServerEnquiryReason> reasons;

    // An enabled enquirer with every element and the reasons given.
    static ServerEnquirer Make(const QString &id,
                               const QString &name,
                               const QList<ServerEnquiryReason> &reasons,
                               const QString &intermediaryId = QString());
};

// One enquiry of a "VQ3Enquiry" batch, as the client sent it.
struct ReceivedEnquiry
{
    qint32 controlReference = 0; // the batch's, from the request header
    QString dateOfEvent;         // "YYYY-MM-DD" or empty
    QString dateOfEnquiry;
    QString vrm;
    QString enquirerId;
    QString enquiryCode;
    QString enquiryReference;
    QString intermediaryId;
    bool skipVRMValidation = false;
};

struct ReceivedBatch
{
    qint32 controlReference = 0;
    QList<ReceivedEnquiry> enquiries;
    QStringList warnedReferences; // the enquiries the reply warned about
};

// One keeper response as the server sends it in a "VQ7Response" element.
struct ServerKeeperResponse
{
    OptionalText controlReference; // the control reference of the enquiry's batch
    OptionalText dateOfResponse;
    OptionalText hardCopyIndicator;
    QList<ServerError> errors;
    // VQ3
    OptionalText dateOfEvent;
    OptionalText enquiryReference;
    OptionalText vrm;
    // VQ7/KeeperName
    OptionalText title;
    OptionalText surname;
    OptionalText forename;
    OptionalText companyName;
    OptionalText other;
    // VQ7/KeeperAddress
    OptionalText addressLine1;
    OptionalText addressLine2;
    OptionalText addressLine3;
    OptionalText addressLine4;
    OptionalText city;
    OptionalText postCode;
    // VQ7/VehicleDetails
    OptionalText make;
    OptionalText model;
    OptionalText engine;
    OptionalText vin;
    OptionalText colour;
    OptionalText taxClass;
    OptionalText seatingCapacity;
    OptionalText dateOfLicenceExpiry;
    OptionalText dateOfFirstRegistration;
    OptionalText dateOfRecovery;
    OptionalText dateOfTheft;
    OptionalText dateOfExport;
    OptionalText dateOfScrapping;
    OptionalText dateOfChangeOfKeeper;
    OptionalText numberOfPreviousKeepers;

    // A complete answer naming a private keeper, for the enquiry as received.
    static ServerKeeperResponse AnswerTo(const ReceivedEnquiry &enquiry,
                                         const QDateTime &dateOfResponseUtc);
};

// One debit statement as the server sends it in a "Deb" element.
struct ServerStatement
{
    OptionalText chargePeriodStart;
    OptionalText chargePeriodEnd;
    OptionalText statementReference;
    OptionalText creditBankAccountName;
    OptionalText creditBankAccountNumber;
    OptionalText creditBankSortCode;
    OptionalText issueDate;
    OptionalText numberOfCharges;
    OptionalText rateOfCharge;
    OptionalText totalAmountOfCharge;
    OptionalText totalAmountOfDebit;
    OptionalText debitBankAccountName;
    OptionalText debitBankAccountNumber;
    OptionalText debitBankSortCode;
    OptionalText transactionDate;

    // A complete statement for the enquirer's reference, dated on the day.
    static ServerStatement Make(const QString &statementReference,
                                const QDate &transactionDate,
                                int numberOfCharges = 10,
                                const QString &rateOfCharge = QStringLiteral("2.5000"));
};

// One request as the double received it: the HTTP frame, the raw text, the
// header fields and the body of its message type, with every way in which it
// departs from the protocol.
struct ReceivedRequest
{
    // HTTP
    QByteArray method;
    QString path;
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> httpHeaders;
    QByteArray rawBody;
    QString text; // the body as UTF-8 text

    // Document
    bool hasDeclaration = false;
    QString messageType;
    QString messageTimeStamp; // as written
    QString messageVersion;
    QString userName;
    QString password;
    QString softwareClient;
    bool hasSoftwareClient = false;
    bool testFlag = false;
    qint32 controlReference = 0; // header; 0 when absent
    bool hasControlReference = false;

    // Bodies
    QList<ReceivedEnquiry> enquiries; // VQ3Enquiry
    QString bodyControlReference;     // VQ7Request, VQ7Complete, DEBComplete, seeds
    bool hasBodyControlReference = false;
    QString newPassword; // ChangePassword
    QString confirmedPassword;

    // Departures from the protocol; empty for a sound request.
    QStringList violations;

    // What the double answered: HTTP status and body (empty when it closed
    // the connection or is still holding the answer).
    int replyStatus = 0;
    QByteArray replyBody;
    QString replyType; // "ACK", "WARN", "ERR"; empty for a reply that is no document

    bool IsSound() const { return violations.isEmpty(); }
};

} // namespace Quarn

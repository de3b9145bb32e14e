/*
 * Plays the server's side of the protocol in memory: it takes a request already read into its
 * fields and returns the ReplyDocument to send. Answer checks soundness and log-on, then passes
 * the request to the step for its message type. Keeper responses and statements wait in maps keyed
 * by control reference; a request for them only reads the entry, and the matching Complete message
 * removes it. Tests fill these queues directly or let accepted enquiries produce responses, and
 * both ways share one counter for new response references.
 */
#include "QuarnServerState.h"

#include "platform/Clock.h"

namespace Quarn {

namespace {

QString BooleanText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Turns an empty text into an OptionalText without a value, which keeps "not given" apart from a
// given but empty text.
OptionalText UnlessEmpty(const QString &text)
{
    return text.isEmpty() ? OptionalText() : OptionalText(text);
}

QString DateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Builds a reason that is enabled. The cut-off and the flags are held as text, as the message
// carries them.
ServerEnquiryReason ServerEnquiryReason::Make(const QString &code,
                                              const QString &description,
                                              int dateOfEventCutOff,
                                              bool isDefault)
{
    ServerEnquiryReason reason;
    reason.enquiryCode = code;
    reason.description = description;
    reason.dateOfEventCutOff = QString::number(dateOfEventCutOff);
    reason.isDefault = BooleanText(isDefault);
    reason.isEnabled = BooleanText(true);
    return reason;
}

// Builds an enquirer that is enabled and not the default one; an empty intermediary id counts as
// not given.
ServerEnquirer ServerEnquirer::Make(const QString &id,
                                    const QString &name,
                                    const QList<ServerEnquiryReason> &reasons,
                                    const QString &intermediaryId)
{
    ServerEnquirer enquirer;
    enquirer.enquirerId = id;
    enquirer.intermediaryId = UnlessEmpty(intermediaryId);
    enquirer.enquirerName = name;
    enquirer.isDefault = BooleanText(false);
    enquirer.isEnabled = BooleanText(true);
    enquirer.reasons = reasons;
    return enquirer;
}

// Builds a complete response that echoes the enquiry's reference, event date and VRM and fills the
// rest with fixed sample data, so two enquiries differ only in the echoed values and the time.
ServerKeeperResponse ServerKeeperResponse::AnswerTo(const ReceivedEnquiry &enquiry,
                                                    const QDateTime &dateOfResponseUtc)
{
    ServerKeeperResponse r;
    // This is the reference of the enquiry's own message. The reference under which the response
    // is later fetched is a different number, given by QueueResponsesFor.
    r.controlReference = QString::number(enquiry.controlReference);
    r.dateOfResponse = ServerTimeText(dateOfResponseUtc);
    r.hardCopyIndicator = BooleanText(false);
    r.dateOfEvent = enquiry.dateOfEvent;
    r.enquiryReference = UnlessEmpty(enquiry.enquiryReference);
    r.vrm = enquiry.vrm;
    r.title = QStringLiteral("Mr");
    r.surname = QStringLiteral("SMITH");
    r.forename = QStringLiteral("JOHN");
    r.addressLine1 = QStringLiteral("1 HIGH STREET");
    r.addressLine2 = QStringLiteral("ST THOMAS");
    r.city = QStringLiteral("SWANSEA");
    r.postCode = QStringLiteral("SA1 1AA");
    r.make = QStringLiteral("FORD");
    r.model = QStringLiteral("FOCUS");
    r.engine = QStringLiteral("1596");
    r.vin = QStringLiteral("WF0AXXGCDA1A12345");
    r.colour = QStringLiteral("BLUE");
    r.taxClass = QStringLiteral("PLG");
    r.seatingCapacity = QStringLiteral("5");
    r.dateOfFirstRegistration = QStringLiteral("2010-03-01");
    r.dateOfChangeOfKeeper = QStringLiteral("2014-07-19");
    r.numberOfPreviousKeepers = QStringLiteral("2");
    return r;
}

ServerStatement ServerStatement::Make(const QString &statementReference,
                                      const QDate &transactionDate,
                                      int numberOfCharges,
                                      const QString &rateOfCharge)
{
    // Amounts in ten-thousandths, as the statement carries four decimals.
    const qint64 rate = qRound64(rateOfCharge.toDouble() * 10000);
    // Rounding first and multiplying whole numbers keeps binary fractions out of the total: "2.50"
    // becomes 25000, and three charges make 75000. A rate that is not a number counts as 0 in the
    // total.
    const qint64 total = rate * numberOfCharges;
    // The remainder is padded to four digits because its leading zeros matter: a total of 50 must
    // read "0.0050", where plain joining would give "0.50". 75000 gives "7.5000".
    const QString totalText = QString::number(total / 10000) + QLatin1Char('.')
                              + QStringLiteral("%1").arg(total % 10000, 4, 10, QLatin1Char('0'));
    ServerStatement s;
    // The period is the month that ends the day before the transaction. For 2024-03-15 it runs
    // from 2024-02-15 to 2024-03-14; addMonths() falls back to the last day of a shorter month, so
    // 2024-03-31 starts it at 2024-02-29.
    s.chargePeriodStart = DateText(transactionDate.addMonths(-1));
    s.chargePeriodEnd = DateText(transactionDate.addDays(-1));
    s.statementReference = statementReference;
    s.creditBankAccountName = QStringLiteral("TORV RECEIPTS");
    s.creditBankAccountNumber = QStringLiteral("12345678");
    s.creditBankSortCode = QStringLiteral("12-34-56");
    s.issueDate = DateText(transactionDate);
    s.numberOfCharges = QString::number(numberOfCharges);
    s.rateOfCharge = rateOfCharge;
    s.totalAmountOfCharge = totalText;
    s.totalAmountOfDebit = totalText;
    s.debitBankAccountName = QStringLiteral("ENQUIRER ACCOUNT");
    s.debitBankAccountNumber = QStringLiteral("87654321");
    s.debitBankSortCode = QStringLiteral("65-43-21");
    s.transactionDate = DateText(transactionDate);
    return s;
}

// Reply stamps and automatic responses both take their time from here, so they follow the same
// clock.
QDateTime QuarnServerState::NowUtc()
{
    return Clock::Now().toUTC();
}

// Switches on the log-on check in Answer, which is skipped while m_hasAccount is false. A later
// call replaces the account.
void QuarnServerState::SetAccount(const QString &userName, const QString &password)
{
    m_hasAccount = true;
    m_userName = userName;
    m_password = password;
}

void QuarnServerState::AddEnquirer(const ServerEnquirer &enquirer)
{
    m_enquirers.append(enquirer);
}

// Lists the enquiries of the recorded batches in order of arrival, including those answered with a
// warning. Requests refused by Answer never become a batch and are missing here.
QList<ReceivedEnquiry> QuarnServerState::EnquiriesReceived() const
{
    QList<ReceivedEnquiry> enquiries;
    for (const ReceivedBatch &batch : m_batches)
        enquiries += batch.enquiries;
    return enquiries;
}

// Arranges a warning for the next enquiry with this reference, whatever its letter case. It is
// used up by the message that triggers it, so the same enquiry sent again is accepted.
void QuarnServerState::WarnEnquiry(const QString &enquiryReference,
                                   const QList<ServerError> &errors)
{
    m_warnings.insert(enquiryReference.toUpper(), errors);
}

// With an empty responder each accepted enquiry gets the standard response from
// ServerKeeperResponse::AnswerTo.
void QuarnServerState::SetAutoRespond(bool on, Responder responder)
{
    m_autoRespond = on;
    m_responder = std::move(responder);
}

void QuarnServerState::QueueResponsesFor(qint32 controlReference,
                                         const QList<ServerKeeperResponse> &responses)
{
    // Adds to responses already waiting under this reference rather than replacing them.
    m_responses[controlReference] += responses;
    // Keeps automatic references above those chosen by a test: with the counter at 100, queueing
    // under 120 makes the next automatic one 121, while queueing under 50 leaves it at 101.
    m_lastResponseReference = qMax(m_lastResponseReference, controlReference);
}

void QuarnServerState::QueueStatements(qint32 controlReference,
                                       const QList<ServerStatement> &statements,
                                       const QDateTime &preparedUtc)
{
    StatementBatch &batch = m_statements[controlReference];
    batch.statements += statements;
    // Statements from several calls add up, but the batch has one time, that of the last call.
    batch.preparedUtc = preparedUtc;
}

// Common start of the replies: echoes the message type and stamps the current time. The test flag
// follows the request unless m_replyTestFlag holds a value to send instead. Callers add the
// control reference and body.
ReplyDocument QuarnServerState::Reply(const ReceivedRequest &request,
                                      const QString &responseType) const
{
    ReplyDocument document;
    document.responseType = responseType;
    document.messageType = request.messageType;
    document.timeStampUtc = NowUtc();
    document.testFlag = m_replyTestFlag.value_or(request.testFlag);
    return document;
}

ReplyDocument QuarnServerState::Rejection(const ReceivedRequest &request,
                                          const QString &code,
                                          const QString &text) const
{
    ReplyDocument document = Reply(request, QStringLiteral("ERR"));
    document.errors.append(ServerError{code, text});
    return document;
}

// The order of the checks matters. Soundness comes first, so the later steps can convert the
// body's control reference without checking it again; the log-on comes next, so a refused request
// changes no state.
ReplyDocument QuarnServerState::Answer(const ReceivedRequest &request)
{
    // The text quotes the first violation, so a request may be unsound only if its list of
    // violations is not empty.
    if (!request.IsSound())
        return Rejection(request,
                         QStringLiteral("QS900"),
                         QStringLiteral("Request does not follow the protocol: ")
                             + request.violations.first());
    // The user name is compared without regard to case, the password exactly.
    if (m_hasAccount
        && (request.userName.compare(m_userName, Qt::CaseInsensitive) != 0
            || request.password != m_password))
        return Rejection(request,
                         QStringLiteral("QS050"),
                         QStringLiteral("Log-on refused: unknown user name or wrong password"));

    const QString &type = request.messageType;
    if (type == QLatin1String("CommsTest"))
        return Reply(request, QStringLiteral("ACK"));
    if (type == QLatin1String("EnquirerRequest")) {
        ReplyDocument document = Reply(request, QStringLiteral("ACK"));
        document.bodyXml = WriteEnquirers(m_enquirers);
        return document;
    }
    if (type == QLatin1String("VQ3Enquiry"))
        return AnswerEnquiries(request);
    if (type == QLatin1String("VQ7AvailableRequest")) {
        ReplyDocument document = Reply(request, QStringLiteral("ACK"));
        // Lists the references still waiting. Fetching the responses does not shorten this list;
        // VQ7Complete does.
        document.bodyXml = WriteControlReferenceList(m_responses.keys());
        return document;
    }
    if (type == QLatin1String("VQ7Request"))
        return AnswerResponseRequest(request);
    if (type == QLatin1String("VQ7Complete"))
        return AnswerResponseComplete(request);
    if (type == QLatin1String("DEBRequest"))
        return AnswerStatementRequest(request);
    if (type == QLatin1String("DEBComplete"))
        return AnswerStatementComplete(request);
    if (type == QLatin1String("ChangePassword"))
        return AnswerChangePassword(request);
    if (type == QLatin1String("SeedVQ7CtrlRef")) {
        // New references continue after the seed or after the highest one still waiting, whichever
        // is greater, so a queued entry is not added to by accident. A seed of 500 gives 501 next,
        // but 621 if 620 is still waiting. The counter can also go down, as acknowledged
        // references do not count.
        m_seededVQ7 = request.bodyControlReference.toInt();
        m_lastResponseReference =
            qMax(*m_seededVQ7, m_responses.isEmpty() ? 0 : m_responses.lastKey());
        return Reply(request, QStringLiteral("ACK"));
    }
    if (type == QLatin1String("SeedDebCtrlRef")) {
        // Only recorded: statements are queued under references that the caller of QueueStatements
        // chooses, so there is no counter to move.
        m_seededDeb = request.bodyControlReference.toInt();
        return Reply(request, QStringLiteral("ACK"));
    }
    return Rejection(request,
                     QStringLiteral("QS013"),
                     QStringLiteral("Message type not offered by this service (") + type
                         + QLatin1Char(')'));
}

// Splits the message's enquiries into warned and accepted ones, records the batch, and lets the
// accepted ones produce responses if automatic answers are on. The reply is WARN, listing the
// warned enquiries alone, or a plain ACK if there are none.
ReplyDocument QuarnServerState::AnswerEnquiries(const ReceivedRequest &request)
{
    ReceivedBatch batch{request.controlReference, request.enquiries, {}};
    QList<EnquiryWarning> warnings;
    QList<ReceivedEnquiry> accepted;
    for (const ReceivedEnquiry &enquiry : request.enquiries) {
        const QString key = enquiry.enquiryReference.toUpper();
        if (!key.isEmpty() && m_warnings.contains(key)) {
            warnings.append(EnquiryWarning{enquiry, m_warnings.value(key)});
            batch.warnedReferences.append(enquiry.enquiryReference);
        } else {
            accepted.append(enquiry);
        }
    }
    // Removed after the loop and not inside it, so that two enquiries with the same reference in
    // one message both get the warning.
    for (const QString &reference : std::as_const(batch.warnedReferences))
        m_warnings.remove(reference.toUpper());
    m_batches.append(batch);

    if (m_autoRespond) {
        QList<ServerKeeperResponse> responses;
        for (const ReceivedEnquiry &enquiry : std::as_const(accepted))
            responses += m_responder ? m_responder(enquiry)
                                     : QList<ServerKeeperResponse>{
                                         ServerKeeperResponse::AnswerTo(enquiry, NowUtc())};
        // The responses to one message share one new reference: with the counter at 7 they go
        // under 8, and QueueResponsesFor moves the counter on. If there are none, no reference is
        // used up.
        if (!responses.isEmpty())
            QueueResponsesFor(m_lastResponseReference + 1, responses);
    }

    if (warnings.isEmpty())
        return Reply(request, QStringLiteral("ACK"));
    ReplyDocument document = Reply(request, QStringLiteral("WARN"));
    document.bodyXml = WriteEnquiryWarnings(warnings);
    return document;
}

// Leaves the entry in place, so a client that lost the reply can ask again until it sends
// VQ7Complete.
ReplyDocument QuarnServerState::AnswerResponseRequest(const ReceivedRequest &request)
{
    const qint32 reference = request.bodyControlReference.toInt();
    if (!m_responses.contains(reference))
        return Rejection(
            request,
            QStringLiteral("QS701"),
            QStringLiteral("Control reference %1 has no keeper responses waiting").arg(reference));
    ReplyDocument document = Reply(request, QStringLiteral("ACK"));
    document.controlReference = reference;
    document.bodyXml = WriteKeeperResponses(m_responses.value(reference), m_form);
    return document;
}

ReplyDocument QuarnServerState::AnswerResponseComplete(const ReceivedRequest &request)
{
    const qint32 reference = request.bodyControlReference.toInt();
    // remove() reports whether there was an entry, so the test and the removal are one step. A
    // second acknowledgement of the same reference gets QS701.
    if (!m_responses.remove(reference))
        return Rejection(
            request,
            QStringLiteral("QS701"),
            QStringLiteral("Control reference %1 is not awaiting acknowledgement").arg(reference));
    m_acknowledgedResponses.append(reference);
    return Reply(request, QStringLiteral("ACK"));
}

ReplyDocument QuarnServerState::AnswerStatementRequest(const ReceivedRequest &request)
{
    ReplyDocument document = Reply(request, QStringLiteral("ACK"));
    // Having no statements is not an error: the reply is an ACK without control reference or body,
    // whereas a VQ7Request for a reference with nothing waiting is rejected.
    if (m_statements.isEmpty())
        return document;
    // The request names no reference, so the lowest one waiting is served, and served again until
    // DEBComplete removes it.
    const qint32 reference = m_statements.firstKey();
    const StatementBatch &batch = m_statements.first();
    document.controlReference = reference;
    // A valid preparation time takes the place of the current time that Reply put in.
    if (batch.preparedUtc.isValid())
        document.timeStampUtc = batch.preparedUtc;
    document.bodyXml = WriteStatements(batch.statements);
    return document;
}

// Accepts any reference still waiting, not just the one AnswerStatementRequest served last.
ReplyDocument QuarnServerState::AnswerStatementComplete(const ReceivedRequest &request)
{
    const qint32 reference = request.bodyControlReference.toInt();
    if (!m_statements.remove(reference))
        return Rejection(
            request,
            QStringLiteral("QS701"),
            QStringLiteral("Control reference %1 is not awaiting acknowledgement").arg(reference));
    m_acknowledgedStatements.append(reference);
    return Reply(request, QStringLiteral("ACK"));
}

// Answer has already checked the old password in the header. The new one applies from the next
// request on, and a refusal leaves the old one in force.
ReplyDocument QuarnServerState::AnswerChangePassword(const ReceivedRequest &request)
{
    if (request.newPassword.isEmpty())
        return Rejection(
            request, QStringLiteral("QS021"), QStringLiteral("The new password is empty"));
    if (request.newPassword != request.confirmedPassword)
        return Rejection(request,
                         QStringLiteral("QS021"),
                         QStringLiteral("The new and confirmed passwords differ"));
    m_password = request.newPassword;
    return Reply(request, QStringLiteral("ACK"));
}

} // namespace Quarn

#pragma once

#include "QuarnServerReplyWriter.h"
#include "QuarnServerTypes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace Quarn {

// What the server double knows and how it answers a sound request when no
// scripted answer stands in: the account and its password, the enquirers with
// their reasons, the enquiry batches received, the keeper responses and the
// debit statements waiting under their control references until acknowledged,
// and the seeded control references.
//
// Error codes: QS050 log-on refused (the service's own code for a user name
// or password it cannot match, which the set-up wizard explains); the
// double's own, which the protocol leaves to the server: QS021 password
// change refused, QS013 message type not offered, QS701 control reference
// not awaiting, QS900 request off protocol.
class QuarnServerState
{
public:
    // The server account. Until it is set, any user name and password log on.
    void SetAccount(const QString &userName, const QString &password);
    void ClearAccount() { m_hasAccount = false; }
    bool HasAccount() const { return m_hasAccount; }
    QString UserName() const { return m_userName; }
    QString Password() const { return m_password; }

    // Enquirers listed by "EnquirerRequest", in the order added.
    void AddEnquirer(const ServerEnquirer &enquirer);
    void ClearEnquirers() { m_enquirers.clear(); }
    const QList<ServerEnquirer> &Enquirers() const { return m_enquirers; }

    // Batches of "VQ3Enquiry" received and accepted, in the order received.
    const QList<ReceivedBatch> &BatchesReceived() const { return m_batches; }
    QList<ReceivedEnquiry> EnquiriesReceived() const;
    // The next batch that carries an enquiry with this reference (compared
    // without regard to case) is answered "WARN", naming it with these errors.
    void WarnEnquiry(const QString &enquiryReference, const QList<ServerError> &errors);
    // Every accepted enquiry that is not warned about gets keeper responses
    // from the responder, queued under a new response control reference per
    // batch. The default responder answers with a private keeper.
    using Responder = std::function<QList<ServerKeeperResponse>(const ReceivedEnquiry &enquiry)>;
    void SetAutoRespond(bool on, Responder responder = {});

    // Keeper responses waiting under a control reference (an empty list is
    // offered as well) until "VQ7Complete" acknowledges it. Queuing under a
    // waiting reference adds to it.
    void QueueResponsesFor(qint32 controlReference, const QList<ServerKeeperResponse> &responses);
    QList<qint32> WaitingResponseReferences() const { return m_responses.keys(); }
    QList<ServerKeeperResponse> ResponsesWaitingFor(qint32 controlReference) const
    {
        return m_responses.value(controlReference);
    }
    // References acknowledged, in order (a reference acknowledged twice shows twice).
    const QList<qint32> &AcknowledgedResponseReferences() const { return m_acknowledgedResponses; }

    // Debit statements waiting under a control reference until "DEBComplete";
    // "DEBRequest" hands out the lowest waiting reference, stamped with the
    // given preparation time (now when invalid).
    void QueueStatements(qint32 controlReference,
                         const QList<ServerStatement> &statements,
                         const QDateTime &preparedUtc = QDateTime());
    QList<qint32> WaitingStatementReferences() const { return m_statements.keys(); }
    const QList<qint32> &AcknowledgedStatementReferences() const
    {
        return m_acknowledgedStatements;
    }

    // The numbers the client seeded; the next automatic response reference
    // follows the seeded one.
    std::optional<qint32> SeededVQ7ControlReference() const { return m_seededVQ7; }
    std::optional<qint32> SeededDebControlReference() const { return m_seededDeb; }

    // The answer to one request that the double read as sound (or not).
    ReplyDocument Answer(const ReceivedRequest &request);

    // The form of the replies the model writes (and the double writes for
    // scripted documents); from the environment at first.
    void SetReplyForm(const ReplyForm &form) { m_form = form; }
    const ReplyForm &Form() const { return m_form; }

    // Replies carry the request's test flag unless this forces one.
    void SetReplyTestFlag(std::optional<bool> testFlag) { m_replyTestFlag = testFlag; }

    // The time written into replies; the program's clock by default.
    static QDateTime NowUtc();

private:
    struct StatementBatch
    {
        QList<ServerStatement> statements;
        QDateTime preparedUtc;
    };

    ReplyDocument Reply(const ReceivedRequest &request, const QString &responseType) const;
    ReplyDocument
    Rejection(const ReceivedRequest &request, const QString &code, const QString &text) const;
    ReplyDocument AnswerEnquiries(const ReceivedRequest &request);
    ReplyDocument AnswerResponseRequest(const ReceivedRequest &request);
    ReplyDocument AnswerResponseComplete(const ReceivedRequest &request);
    ReplyDocument AnswerStatementRequest(const ReceivedRequest &request);
    ReplyDocument AnswerStatementComplete(const ReceivedRequest &request);
    ReplyDocument AnswerChangePassword(const ReceivedRequest &request);

    bool m_hasAccount = false;
    QString m_userName;
    QString m_password;
    QList<ServerEnquirer> m_enquirers;
    QList<ReceivedBatch> m_batches;
    QHash<QString, QList<ServerError>> m_warnings; // by enquiry reference, folded to upper case
    bool m_autoRespond = false;
    Responder m_responder;
    qint32 m_lastResponseReference = 0;
    QMap<qint32, QList<ServerKeeperResponse>> m_responses;
    QList<qint32> m_acknowledgedResponses;
    QMap<qint32, StatementBatch> m_statements;
    QList<qint32> m_acknowledgedStatements;
    std::optional<qint32> m_seededVQ7;
    std::optional<qint32> m_seededDeb;
    std::optional<bool> m_replyTestFlag;
    ReplyForm m_form = ReplyForm::FromEnvironment();
};

} // namespace Quarn

#pragma once

#include "QuarnServerReplyWriter.h"
#include "QuarnServerState.h"
#include "QuarnServerTypes.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QHttpServerRequest;
class QSslCertificate;
class QSslKey;
class QTcpSocket;

namespace Quarn {

// How the double answers one request in place of its state model, or how it
// misbehaves while the model answers.
struct ScriptedAnswer
{
    enum class Delivery {
        Answer, // write the reply (after the delay)
        Hold,   // keep the request unanswered until ReleaseHeld
        Close,  // drop the connection without a reply
    };
    enum class Body {
        Model,    // the state model's document (the model takes the request)
        Document, // the document below; the model does not see the request
        Raw,      // the bytes below, as they are
    };

    Delivery delivery = Delivery::Answer;
    Body body = Body::Model;
    int delayMilliseconds = 0;
    int httpStatus = 200;
    QByteArray contentType = "text/xml; charset=utf-8";
    QByteArray location;    // a Location header (redirects)
    ReplyDocument document; // Body::Document: type, body, errors, control reference
    QByteArray raw;         // Body::Raw

    // The model's reply, written after a delay.
    static ScriptedAnswer Late(int milliseconds);
    // No reply until ReleaseHeld (then the model's); the client is left waiting.
    static ScriptedAnswer Hold();
    // The connection closed without a reply.
    static ScriptedAnswer CloseWithoutAnswer();
    // HTTP 200 with an empty body.
    static ScriptedAnswer Empty();
    // HTTP 200 with an HTML error page.
    static ScriptedAnswer HtmlPage();
    // The model's valid document under HTTP 500.
    static ScriptedAnswer Http500();
    // HTTP 302 to the target, with a small HTML body.
    static ScriptedAnswer Redirect(const QUrl &target);
    // A document of the given type in place of the model's.
    static ScriptedAnswer Ack(const QString &bodyXml = QString(),
                              std::optional<qint32> controlReference = std::nullopt);
    static ScriptedAnswer Warn(const QString &bodyXml = QString());
    static ScriptedAnswer Error(const QList<ServerError> &errors);
    // Any status and bytes.
    static ScriptedAnswer
    Raw(int httpStatus, const QByteArray &bytes, const QByteArray &contentType);
};

// The Quarn server, played on loopback by a real HTTP server (Qt HTTP Server)
// for the tests of the server link. It reads every request strictly, records
// it, and answers from scripted answers (first) or from its state model.
// It runs on the test's thread: the client's wait lets it work.
//
//     QuarnServerDouble server;
//     server.Start();
//     settings.SetQuarnHost(server.Address());
//     server.State().AddEnquirer(ServerEnquirer::Make("ENQ01", "Acme", {...}));
//     server.QueueResponsesFor(12, {...});
//     server.Script(ScriptedAnswer::Error({{"E1", "Refused"}}), "VQ7Complete");
//     ... run the exchange ...
//     QCOMPARE(server.Requests().size(), 3);
//     QVERIFY2(server.Violations().isEmpty(), ...);
class QuarnServerDouble : public QObject
{
    Q_OBJECT

public:
    explicit QuarnServerDouble(QObject *parent = nullptr);
    ~QuarnServerDouble() override;

    // Listens on 127.0.0.1 at a free port (or at the port given); raises
    // std::runtime_error when it cannot. Stop closes the port (later
    // connections are refused) and drops every open connection; the port
    // stays the double's, bound without listening, until it starts again or
    // goes, so that no server started meanwhile (by a test beside this one)
    // takes it and answers what was to be refused. Start listens again on a
    // new port.
    void Start(quint16 port = 0);
    // The same over TLS with this certificate and key: Url() is then https.
    void StartTls(const QSslCertificate &certificate, const QSslKey &key);
    void Stop();
    bool IsListening() const;

    // Where to post: http://127.0.0.1:<port>/quarn/service (https after StartTls).
    QUrl Url() const;
    QString Address() const { return Url().toString(); }
    quint16 Port() const { return m_port; }

    // The client writes the XML declaration unless its settings leave it
    // out; a request without one is refused while it is required (the
    // default). A declaration is always to say standalone="yes".
    void SetDeclarationRequired(bool required) { m_declarationRequired = required; }

    QuarnServerState &State() { return m_state; }
    const QuarnServerState &State() const { return m_state; }
    void QueueResponsesFor(qint32 controlReference, const QList<ServerKeeperResponse> &responses)
    {
        m_state.QueueResponsesFor(controlReference, responses);
    }

    // The answer to the next request of this message type (any type when
    // empty), used once; times > 1 uses it that often, times < 0 for good.
    // Scripts are taken in the order given.
    void
    Script(const ScriptedAnswer &answer, const QString &messageType = QString(), int times = 1);
    void ClearScripts() { m_scripts.clear(); }
    int UnusedScripts() const;

    // Requests held unanswered; ReleaseHeld answers those whose client still
    // waits, from the model.
    int HeldCount() const;
    void ReleaseHeld();

    // Every request received, in order, with what was answered.
    const QList<ReceivedRequest> &Requests() const { return m_requests; }
    QList<ReceivedRequest> RequestsOf(const QString &messageType) const;
    const ReceivedRequest &LastRequest() const { return m_requests.constLast(); }
    void ClearRequests() { m_requests.clear(); } // answers still due are not recorded
    // Every departure from the protocol, as "#<index> <type>: <text>".
    QStringList Violations() const;

    // The time the double has spent on the requests it was handed (reading,
    // answering, writing), so that a benchmark can tell the client's own
    // time apart from the double's: both run on one thread.
    qint64 HandlingNanoseconds() const { return m_handlingNanoseconds; }
    void ResetHandlingTime() { m_handlingNanoseconds = 0; }

signals:
    // A request was read and recorded; its answer has not been written yet.
    void RequestReceived(int index);
    // The reply to a request was written.
    void ReplySent(int index);

private:
    class Front;
    struct PendingScript
    {
        ScriptedAnswer answer;
        QString messageType;
        int times;
    };
    struct Prepared
    {
        int status = 200;
        QByteArray contentType;
        QByteArray location;
        QByteArray body;
        QString replyType;
    };
    struct Held
    {
        int index;
        ReceivedRequest request;
        ScriptedAnswer answer;
        QPointer<QTcpSocket> socket;
    };

    void Listen(const QSslCertificate *certificate, const QSslKey *key, quint16 port = 0);
    void Close();
    void KeepPort();
    void ReleasePort();
    void Handle(const QHttpServerRequest &request, QTcpSocket *socket);
    ScriptedAnswer TakeScript(const QString &messageType);
    Prepared Prepare(const ReceivedRequest &request, const ScriptedAnswer &answer);
    void Write(int index, const Prepared &prepared, const QPointer<QTcpSocket> &socket);

    std::unique_ptr<Front> m_front;
    quint16 m_port = 0;
    // The port after Stop, bound and not listening.
    int m_keptPort = -1;
    bool m_tls = false;
    bool m_declarationRequired = true;
    QuarnServerState m_state;
    QList<PendingScript> m_scripts;
    QList<Held> m_held;
    QList<ReceivedRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_sockets;
    qint64 m_handlingNanoseconds = 0;
};

} // namespace Quarn

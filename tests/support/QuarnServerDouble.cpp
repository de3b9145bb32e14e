/*
 * Plays the server end of the link over loopback HTTP. Qt's server parses a request and the front
 * passes it to Handle, which records it, announces it, picks a scripted answer or the default one,
 * and has Prepare build the reply and Write send it. Close and hold scripts leave that path early;
 * a delay puts off the writing alone. The request's index in the record ties the later steps
 * together, and sockets are kept as guarded pointers because a client may leave before its answer
 * is due. Scripts, records and model state survive a restart, while held requests and open
 * connections do not.
 */
#include "QuarnServerDouble.h"

#include "QuarnServerRequestReader.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace Quarn {

// The HTTP front: Qt's server reads the request; the double answers it by
// writing to the connection itself, so it can also answer late, answer
// garbage or close the connection.
class QuarnServerDouble::Front : public QAbstractHttpServer
{
public:
    explicit Front(QuarnServerDouble &owner)
        : m_owner(owner)
    {}

protected:
    // Returning true tells Qt that the request is taken care of, even when the double means to
    // answer late or not at all. With false, Qt would go on to missingHandler.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_owner.Handle(request, socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    QuarnServerDouble &m_owner;
};

namespace {

// A status outside the list still gets a word, so that the status line Write builds has its three
// parts.
QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// The body stays Body::Model, so the model takes the request on arrival and the delay holds back
// the finished reply.
ScriptedAnswer ScriptedAnswer::Late(int milliseconds)
{
    ScriptedAnswer answer;
    answer.delayMilliseconds = milliseconds;
    return answer;
}

// Body::Model is kept here too, but Handle does not call Prepare for a held request: the model
// first sees it when ReleaseHeld runs.
ScriptedAnswer ScriptedAnswer::Hold()
{
    ScriptedAnswer answer;
    answer.delivery = Delivery::Hold;
    return answer;
}

ScriptedAnswer ScriptedAnswer::CloseWithoutAnswer()
{
    ScriptedAnswer answer;
    answer.delivery = Delivery::Close;
    return answer;
}

ScriptedAnswer ScriptedAnswer::Empty()
{
    return Raw(200, QByteArray(), "text/xml; charset=utf-8");
}

ScriptedAnswer ScriptedAnswer::HtmlPage()
{
    return Raw(200,
               "<!DOCTYPE html><html><head><title>Service Unavailable</title></head>"
               "<body><h1>Service Unavailable</h1><p>The service is down for maintenance."
               "</p></body></html>",
               "text/html; charset=utf-8");
}

// Just the status differs from the default answer. The model still processes the request, so its
// state moves on although the client is told of a failure.
ScriptedAnswer ScriptedAnswer::Http500()
{
    ScriptedAnswer answer;
    answer.httpStatus = 500;
    return answer;
}

ScriptedAnswer ScriptedAnswer::Redirect(const QUrl &target)
{
    ScriptedAnswer answer =
        Raw(302,
            "<html><body><a href=\"" + target.toEncoded() + "\">Moved</a></body></html>",
            "text/html; charset=utf-8");
    answer.location = target.toEncoded();
    return answer;
}

// Message type, time stamp and test flag are left out here because Prepare sets them from the
// request being answered.
ScriptedAnswer ScriptedAnswer::Ack(const QString &bodyXml, std::optional<qint32> controlReference)
{
    ScriptedAnswer answer;
    answer.body = Body::Document;
    answer.document.responseType = QStringLiteral("ACK");
    answer.document.bodyXml = bodyXml;
    answer.document.controlReference = controlReference;
    return answer;
}

ScriptedAnswer ScriptedAnswer::Warn(const QString &bodyXml)
{
    ScriptedAnswer answer = Ack(bodyXml);
    answer.document.responseType = QStringLiteral("WARN");
    return answer;
}

// Built on Ack for its Body::Document; the type is then replaced and the errors are added. The
// HTTP status stays 200, so the refusal lies in the document alone.
ScriptedAnswer ScriptedAnswer::Error(const QList<ServerError> &errors)
{
    ScriptedAnswer answer = Ack();
    answer.document.responseType = QStringLiteral("ERR");
    answer.document.errors = errors;
    return answer;
}

ScriptedAnswer
ScriptedAnswer::Raw(int httpStatus, const QByteArray &bytes, const QByteArray &contentType)
{
    ScriptedAnswer answer;
    answer.body = Body::Raw;
    answer.httpStatus = httpStatus;
    answer.raw = bytes;
    answer.contentType = contentType;
    return answer;
}

QuarnServerDouble::QuarnServerDouble(QObject *parent)
    : QObject(parent)
{}

// The kept port is a bare descriptor that no Qt object owns, so it has to be closed by hand.
QuarnServerDouble::~QuarnServerDouble()
{
    Close();
    ReleasePort();
}

void QuarnServerDouble::Start(quint16 port)
{
    Listen(nullptr, nullptr, port);
}

void QuarnServerDouble::StartTls(const QSslCertificate &certificate, const QSslKey &key)
{
    Listen(&certificate, &key);
}

// Both ways of starting end here, TLS being chosen by a certificate that is not null. The old
// front and the kept port go first, so a caller may ask for the very port the double held after
// Stop.
void QuarnServerDouble::Listen(const QSslCertificate *certificate, const QSslKey *key, quint16 port)
{
    Close();
    ReleasePort();
    m_front = std::make_unique<Front>(*this);
    m_tls = certificate != nullptr;
    // The certificate has to be in place before listen, which opens the port.
    if (m_tls)
        m_front->sslSetup(*certificate, *key);
    m_port = m_front->listen(QHostAddress::LocalHost, port);
    // Port 0 means that listening failed. The front is dropped before the throw, so IsListening,
    // which goes by the front's existence, reports false.
    if (m_port == 0) {
        m_front.reset();
        throw std::runtime_error("the server double could not listen on loopback");
    }
}

// The port is kept only if the double was listening. Without that test, a Stop before the first
// Start would bind port 0, which means any free port, and a second Stop would needlessly give up
// and retake the port already kept.
void QuarnServerDouble::Stop()
{
    const bool listened = m_front != nullptr;
    Close();
    if (listened)
        KeepPort();
}

// m_port is left as it is, since KeepPort and Url still need the number afterwards. Delayed
// answers need no cancelling: Write checks the socket and finds it gone or disconnected.
void QuarnServerDouble::Close()
{
    m_held.clear();
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
        if (socket)
            socket->abort();
    }
    m_sockets.clear();
    if (m_front) {
        const QList<QTcpServer *> servers = m_front->servers();
        for (QTcpServer *server : servers)
            server->close();
        m_front.reset();
    }
}

// Bound again at once, without listening: SO_REUSEADDR lets the bind past
// the closed port's connections still waiting out their time, and a port
// bound so is never handed to a server that asks for any free one, while a
// connection to it is refused as to a closed one.
void QuarnServerDouble::KeepPort()
{
    ReleasePort();
    // Close-on-exec stops a child program from inheriting the descriptor and holding the port
    // after ReleasePort.
    const int kept = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The tests run left to right: the address reuse option must be set before bind to have any
    // effect on it.
    if (kept >= 0 && ::setsockopt(kept, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0
        && ::bind(kept, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        m_keptPort = kept;
        return;
    }
    // The socket may exist although the option or the bind failed, and it would leak if it were
    // not closed here.
    if (kept >= 0)
        ::close(kept);
    qWarning("The server double could not keep its port %u after it stopped: another server "
             "may answer there.",
             unsigned(m_port));
}

// Resetting to -1 makes a repeated call harmless; otherwise a second close could hit a descriptor
// number that has since been reused.
void QuarnServerDouble::ReleasePort()
{
    if (m_keptPort >= 0)
        ::close(m_keptPort);
    m_keptPort = -1;
}

bool QuarnServerDouble::IsListening() const
{
    return m_front != nullptr;
}

// After Stop this still names the last port, so a test can post to it and be refused.
QUrl QuarnServerDouble::Url() const
{
    QUrl url;
    url.setScheme(m_tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(QStringLiteral("/quarn/service"));
    return url;
}

void QuarnServerDouble::Script(const ScriptedAnswer &answer, const QString &messageType, int times)
{
    m_scripts.append(PendingScript{answer, messageType, times});
}

// Scripts without a limit count as nothing. For times of 1, 3 and -1 the result is 4.
int QuarnServerDouble::UnusedScripts() const
{
    int count = 0;
    for (const PendingScript &script : m_scripts)
        count += script.times > 0 ? script.times : 0;
    return count;
}

// Takes the first script that fits, not simply the first in the list. With a script for "A"
// followed by one for any type with times 2, a request of type "B" passes over the first and uses
// the second, leaving it times 1.
ScriptedAnswer QuarnServerDouble::TakeScript(const QString &messageType)
{
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        PendingScript &script = m_scripts[i];
        if (!script.messageType.isEmpty() && script.messageType != messageType)
            continue;
        // Copied before the removal below, which would leave the reference to the list entry
        // dangling.
        const ScriptedAnswer answer = script.answer;
        // A count above zero is used up and the script removed at 0; a negative count is never
        // touched, so the script stays and hides later ones for the same type.
        if (script.times > 0 && --script.times == 0)
            m_scripts.removeAt(i);
        return answer;
    }
    // The default answer: the model's document, at once, under status 200.
    return ScriptedAnswer();
}

int QuarnServerDouble::HeldCount() const
{
    return static_cast<int>(m_held.size());
}

void QuarnServerDouble::ReleaseHeld()
{
    // The list is emptied before anything is written. Write emits ReplySent, and a slot that looks
    // at HeldCount or causes another hold then works on the new list, not the one being walked.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &entry : held) {
        // A client that has gone is passed over before Prepare, so the model never takes its
        // request.
        if (!entry.socket || entry.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        ScriptedAnswer answer = entry.answer;
        answer.delivery = ScriptedAnswer::Delivery::Answer;
        Write(entry.index, Prepare(entry.request, answer), entry.socket);
    }
}

QList<ReceivedRequest> QuarnServerDouble::RequestsOf(const QString &messageType) const
{
    QList<ReceivedRequest> requests;
    for (const ReceivedRequest &request : m_requests) {
        if (request.messageType == messageType)
            requests.append(request);
    }
    return requests;
}

QStringList QuarnServerDouble::Violations() const
{
    QStringList violations;
    for (qsizetype index = 0; index < m_requests.size(); ++index) {
        const ReceivedRequest &request = m_requests.at(index);
        // The two texts are filled in by one arg call, so a percent sign and digit inside the
        // message type is not mistaken for the next place marker.
        for (const QString &violation : request.violations)
            violations.append(
                QStringLiteral("#%1 %2: %3").arg(index).arg(request.messageType, violation));
    }
    return violations;
}

void QuarnServerDouble::Handle(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Adds the elapsed time when Handle returns, whichever return is taken. Slots called directly
    // by the signals below are included; writes made later by a timer or by ReleaseHeld are not.
    struct Timed
    {
        qint64 &total;
        QElapsedTimer timer;
        ~Timed() { total += timer.nsecsElapsed(); }
    } timed{m_handlingNanoseconds, {}};
    timed.timer.start();
    ReceivedRequest received;
    received.method = request.method() == QHttpServerRequest::Method::Post ? QByteArray("POST")
                                                                           : QByteArray("OTHER");
    received.path = request.url().path();
    received.httpHeaders = request.headers();
    received.contentType = request.value("Content-Type");
    received.rawBody = request.body();
    if (received.method != "POST")
        received.violations.append(QStringLiteral("the request is not a POST"));
    if (received.contentType != "application/x-www-form-urlencoded")
        received.violations.append(QStringLiteral("the content type is ")
                                   + QString::fromLatin1(received.contentType));
    // Has to come before the checks and the script choice below, which use the text, declaration
    // flag and message type.
    ReadQuarnServerRequest(received);
    // Put in front of the violations already found. An empty text is not also blamed for its lack
    // of a declaration.
    if (m_declarationRequired && !received.hasDeclaration && !received.text.isEmpty())
        received.violations.prepend(QStringLiteral("the request has no XML declaration"));

    // Recorded before it is answered, so a request that is held or dropped shows up too, with its
    // reply fields not filled in by Write.
    m_requests.append(received);
    const int index = static_cast<int>(m_requests.size() - 1);
    const QPointer<QTcpSocket> connection(socket);
    // Forgets sockets that have been destroyed since, so the list does not grow with each
    // connection.
    m_sockets.removeAll(nullptr);
    m_sockets.append(connection);
    // Emitted before the script is chosen, so a directly connected slot can still script the
    // answer to this very request.
    emit RequestReceived(index);

    const ScriptedAnswer answer = TakeScript(received.messageType);
    switch (answer.delivery) {
    case ScriptedAnswer::Delivery::Close:
        // Not inside Qt's request handling: its reader still owns the socket.
        QTimer::singleShot(0, this, [connection] {
            if (connection)
                connection->abort();
        });
        return;
    case ScriptedAnswer::Delivery::Hold:
        m_held.append(Held{index, received, answer, connection});
        return;
    case ScriptedAnswer::Delivery::Answer:
        break;
    }
    // Prepared on arrival even when the reply is delayed, so the model takes requests in the order
    // they come, whatever their delays.
    const Prepared prepared = Prepare(received, answer);
    if (answer.delayMilliseconds > 0) {
        QTimer::singleShot(answer.delayMilliseconds, this, [this, index, prepared, connection] {
            Write(index, prepared, connection);
        });
        return;
    }
    Write(index, prepared, connection);
}

// Turns an answer into status, headers and bytes without touching the socket. Delivery and delay
// are left to the callers.
QuarnServerDouble::Prepared QuarnServerDouble::Prepare(const ReceivedRequest &request,
                                                       const ScriptedAnswer &answer)
{
    Prepared prepared;
    prepared.status = answer.httpStatus;
    prepared.contentType = answer.contentType;
    prepared.location = answer.location;
    switch (answer.body) {
    case ScriptedAnswer::Body::Model: {
        const ReplyDocument document = m_state.Answer(request);
        prepared.replyType = document.responseType;
        prepared.body = WriteReplyDocument(document, m_state.Form());
        break;
    }
    case ScriptedAnswer::Body::Document: {
        // A copy, because a script used several times must take each request's own type, time and
        // test flag.
        ReplyDocument document = answer.document;
        document.messageType = request.messageType;
        document.timeStampUtc = QuarnServerState::NowUtc();
        document.testFlag = request.testFlag;
        prepared.replyType = document.responseType;
        prepared.body = WriteReplyDocument(document, m_state.Form());
        break;
    }
    // The reply type stays empty, as raw bytes need not hold a document.
    case ScriptedAnswer::Body::Raw:
        prepared.body = answer.raw;
        break;
    }
    return prepared;
}

void QuarnServerDouble::Write(int index,
                              const Prepared &prepared,
                              const QPointer<QTcpSocket> &socket)
{
    // The client may have given up, or Close may have aborted the connection. Nothing is recorded
    // then and ReplySent is not emitted.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray message = "HTTP/1.1 " + QByteArray::number(prepared.status) + ' '
                         + ReasonPhrase(prepared.status) + "\r\n";
    message += "Content-Type: " + prepared.contentType + "\r\n";
    if (!prepared.location.isEmpty())
        message += "Location: " + prepared.location + "\r\n";
    // The length is that of the encoded bytes, not of characters, so non-ASCII text is counted
    // correctly.
    message += "Content-Length: " + QByteArray::number(prepared.body.size()) + "\r\n";
    message += "Connection: close\r\n\r\n";
    message += prepared.body;
    socket->write(message);
    // Closes after the pending bytes have gone out, in keeping with the Connection header; abort
    // would discard them.
    socket->disconnectFromHost();

    // ClearRequests may have emptied the list while the answer was due.
    if (index < m_requests.size()) {
        m_requests[index].replyStatus = prepared.status;
        m_requests[index].replyBody = prepared.body;
        m_requests[index].replyType = prepared.replyType;
    }
    emit ReplySent(index);
}

} // namespace Quarn

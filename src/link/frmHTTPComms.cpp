#include "link/frmHTTPComms.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/CStopWatch.h"
#include "foundation/TimeConversion.h"
#include "foundation/XMLUtils.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/QuarnTransport.h"
#include "platform/Clock.h"
#include "platform/OwnFiles.h"
#include "platform/ProgramFolder.h"
#include "store/LogLines.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

namespace Quarn {

namespace {

constexpr std::int16_t ResponseReceived = 8;
constexpr std::int16_t ResponseComplete = 12;
constexpr std::int16_t AccessTypeDefault = 0;
constexpr qsizetype LoggedTextLength = 255;
const QString Mask = QStringLiteral("**********");

// The system's proxy settings, except for this computer, which is reached
// directly.
class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        const QString host = query.peerHostName();
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
            || QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

QString ClockText(const QDateTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

QString DecodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray lower = contentType.toLower();
    const qsizetype charset = lower.indexOf("charset=");
    if (charset >= 0) {
        QByteArray name = contentType.mid(charset + 8);
        const qsizetype end = name.indexOf(';');
        if (end >= 0)
            name.truncate(end);
        name = name.trimmed();
        if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
            name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

// A network error text with the address as logs may show it: Qt writes the
// whole address, user name and password included, into some of its texts.
QString SafeErrorText(QString text, const QUrl &url)
{
    if (url.userInfo().isEmpty())
        return text;
    const QString safe = url.toString(QUrl::RemoveUserInfo);
    for (const QUrl::FormattingOptions options : {QUrl::FormattingOptions(QUrl::PrettyDecoded),
                                                  QUrl::FormattingOptions(QUrl::FullyEncoded)})
        text.replace(url.toString(options), safe);
    text.replace(url.toDisplayString(), safe);
    if (!url.password().isEmpty())
        text.replace(url.password(), Mask);
    return text;
}

// Failures that come before any byte of the request can reach the server.
bool NeverConnected(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// Appends the text and a line break to a copy file of the program folder,
// creating it readable by its owner only. A link at its name is refused, not
// followed.
void AppendCommsCopy(const QString &fileName, const QString &text)
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    const QString path = FileInFolderAnyCase(settings.WriteCommsToFileLocation(), fileName);
    QFile file(path);
    if (const QString failure = OpenToAppend(file, OwnerOnlyFileMode); !failure.isEmpty())
        throw AppError(AppErrorOffset::General,
                       QStringLiteral("Unable to write ") + path + QStringLiteral(": ") + failure,
                       QStringLiteral("WriteCommsToFile"));
    const QByteArray bytes = (text + QStringLiteral("\r\n")).toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(AppErrorOffset::General,
                       QStringLiteral("Unable to write ") + path + QStringLiteral(": ")
                           + file.errorString(),
                       QStringLiteral("WriteCommsToFile"));
}

// The request body, posted once: Qt resends a request whose connection
// closed before any reply came, which would give the server the same
// message twice (a batch of enquiries, a password change). This device
// cannot be rewound, so such a resend fails as an error instead.
class PostOnceDevice : public QIODevice
{
public:
    explicit PostOnceDevice(const QByteArray &bytes, QObject *parent)
        : QIODevice(parent)
        , m_bytes(bytes)
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_bytes.size() - m_position + QIODevice::bytesAvailable();
    }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_bytes.size() - m_position);
        memcpy(data, m_bytes.constData() + m_position, static_cast<size_t>(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_position = 0;
};

} // namespace

QString StateText(std::int16_t state, const QString &responseInfo)
{
    switch (state) {
    case 1:
        return QStringLiteral("Resolving host");
    case 2:
        return QStringLiteral("Host resolved");
    case 3:
        return QStringLiteral("Connecting");
    case 4:
        return QStringLiteral("Connected");
    case 5:
        return QStringLiteral("Requesting");
    case 6:
        return QStringLiteral("Request sent");
    case 7:
        return QStringLiteral("Receiving response");
    case 8:
        return QStringLiteral("Response received");
    case 9:
        return QStringLiteral("Disconnecting");
    case 10:
        return QStringLiteral("Disconnected");
    case 11:
        return QStringLiteral("ERR: ") + responseInfo;
    case 12:
        return QStringLiteral("Response complete");
    default:
        return QString();
    }
}

QString DescribeAccessType(std::int16_t accessType)
{
    switch (accessType) {
    case 0:
        return QStringLiteral("Using user default connection settings (respecting proxy settings)");
    case 1:
        return QStringLiteral("Using a direct connection");
    case 2:
        return QStringLiteral("Using a named proxy (not supported by this program)");
    default:
        return QStringLiteral("Unknown type (") + QString::number(accessType) + QLatin1Char(')');
    }
}

frmHTTPComms::frmHTTPComms()
    : m_manager(std::make_unique<QNetworkAccessManager>())
{
    setObjectName(QStringLiteral("frmHTTPComms"));
    m_manager->setProxyFactory(new SystemProxyFactory);
    // Certificates and host names are checked by Qt's defaults, and a
    // redirect is reported, never followed.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

frmHTTPComms::~frmHTTPComms()
{
    Cancel();
}

QString frmHTTPComms::LastHttpErrorString() const
{
    // A transfer that ended without an error and without a body has no error
    // text of its own; the line still names what went wrong.
    const QString cause = m_lastErrorText.isEmpty()
                              ? QStringLiteral("The QUARN service sent an empty reply")
                              : m_lastErrorText;
    return QStringLiteral("Connection to QUARN service failed (") + cause + QLatin1Char(')');
}

void frmHTTPComms::RunQuarnConnection(const std::shared_ptr<const QuarnRequest> &request,
                                      QuarnResponse &response)
{
    // The logger and the busy mark belong to this exchange only, whatever
    // way it ends.
    struct ExchangeScope
    {
        frmHTTPComms &comms;
        ~ExchangeScope()
        {
            comms.m_logger = nullptr;
            comms.m_busy = false;
        }
    };
    m_busy = true;
    m_logger = request->GetLogger();
    const ExchangeScope scope{*this};

    response.SetRequest(request);
    // One text for the copy and the post: the time stamp is fixed in the header.
    const QString text = request->ToXMLString();
    if (ApplicationSettings::Instance().WriteCommsToFile())
        AppendCommsCopy(QStringLiteral("VQ3.XML"), MaskPasswordElements(text));

    const QString reply = DoHttpPost(text);
    if (!reply.isEmpty())
        response.LoadFromRawResponse(reply);
    else
        response.AddError(QStringLiteral("OX001"), LastHttpErrorString());
    response.SetRequestMayHaveArrived(m_requestMayHaveLeft);
}

QString frmHTTPComms::DoHttpPost(const QString &text)
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    try {
        m_responseText.clear();
        m_lastErrorText.clear();
        m_requestMayHaveLeft = false;
        m_url = QUrl();
        const std::int32_t timeOut = settings.QuarnTimeOutSecs();

        if (m_verboseLogging) {
            const QDateTime now = Clock::Now();
            LogCommsMessage(QStringLiteral("Starting with Access Type: ")
                                + DescribeAccessType(AccessTypeDefault),
                            true);
            LogCommsMessage(QStringLiteral("Connection started at: ") + ClockText(now)
                                + QStringLiteral(" (")
                                + ClockText(LocalToUtcDate(QVariant(now)).toDateTime())
                                + QStringLiteral(" UTC)"),
                            true);
            LogCommsMessage(QStringLiteral("Time out value set to ") + QString::number(timeOut),
                            true);
            LogCommsMessage(QStringLiteral("Sending (first 255 characters of) : ")
                                + MaskPasswordElements(text).left(LoggedTextLength),
                            true);
            LogCommsMessage(QStringLiteral("Sending to: ") + AddressForLog(settings.QuarnHost()),
                            true);
        }
        LogCommsMessage(QStringLiteral("Starting connection at ") + ClockText(Clock::Now()), false);

        Execute(QuarnServiceUrl(settings.QuarnHost()), text.toUtf8());
        LogCommsMessage(QStringLiteral("Waiting for response"), true);
        const int tenths = WaitForTransfer();

        LogCommsMessage(QStringLiteral("Still Executing is  ")
                            + (StillExecuting() ? QStringLiteral("True") : QStringLiteral("False")),
                        true);
        LogCommsMessage(QStringLiteral("Elapsed loop time: ") + QString::number(tenths / 10.0),
                        true);
        LogCommsMessage(QStringLiteral("Finished connection at ") + ClockText(Clock::Now()), false);

        // Only a transfer still running when the wait ends has timed out: a
        // reply that arrived in the last slice is a reply.
        if (StillExecuting()) {
            Cancel();
            m_httpStatus = TimedOutStatus;
            m_lastErrorText = QStringLiteral("Communications timed out");
        }

        if (!m_lastErrorText.isEmpty()) {
            if (m_httpStatus != TimedOutStatus)
                m_httpStatus = FailedStatus;
            m_responseText.clear();
            LogCommsMessage(QStringLiteral("Response cleared because of error (") + m_lastErrorText
                                + QLatin1Char(')'),
                            false);
        } else if (const bool copy = settings.WriteCommsToFile(); copy || m_verboseLogging) {
            // The masked reply is only for the verbose log and the copy.
            const QString masked = MaskPasswordElements(m_responseText);
            LogCommsMessage(QStringLiteral("Response (first 255 characters of): ")
                                + masked.left(LoggedTextLength),
                            true);
            if (copy)
                AppendCommsCopy(QStringLiteral("VQ7.XML"), masked);
        }
        return m_responseText;
    } catch (...) {
        const AppError error = CurrentAppError();
        Cancel();
        m_httpStatus = FailedStatus;
        m_responseText.clear();
        // The cause (no address set, a copy that cannot be written) goes into
        // the failure line, so that the user sees it without reading the log.
        if (m_lastErrorText.isEmpty())
            m_lastErrorText = error.Description();
        LogCommsMessage(
            QStringLiteral("Response cleared because of application error in DoHTTTPPost (")
                + error.Description() + QLatin1Char(')'),
            false);
        return QString();
    }
}

void frmHTTPComms::Execute(const QUrl &url, const QByteArray &body)
{
    if (!QCoreApplication::instance())
        throw AppError(
            AppErrorOffset::General,
            QStringLiteral("The network is not available without the program's event loop"),
            QStringLiteral("DoHttpPost"));
    m_url = url;
    m_responseInfo.clear();
    m_receivedText.clear();

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);

    m_transferRunning = true;
    auto *upload = new PostOnceDevice(body, this);
    m_reply = m_manager->post(request, upload);
    m_requestMayHaveLeft = true;
    upload->setParent(m_reply);
    connect(
        m_reply, &QNetworkReply::socketStartedConnecting, this, [this] { Inet1_StateChanged(3); });
    connect(m_reply, &QNetworkReply::requestSent, this, [this] { Inet1_StateChanged(6); });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { Inet1_StateChanged(7); });
    connect(m_reply, &QNetworkReply::finished, this, &frmHTTPComms::TransferFinished);
    Inet1_StateChanged(5);
}

void frmHTTPComms::TransferFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply || !m_transferRunning)
        return;
    const QByteArray body = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : 0;
    if (!status.isValid() && NeverConnected(reply->error()))
        m_requestMayHaveLeft = false;

    if (code >= 300 && code < 400) {
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        m_responseInfo = QStringLiteral("The QUARN service redirected the request to ")
                         + AddressForLog(m_url.resolved(target).toString())
                         + QStringLiteral("; redirects are not followed");
        Inet1_StateChanged(FailedStatus);
    } else if (reply->error() == QNetworkReply::ContentReSendError) {
        m_responseInfo = QStringLiteral(
            "No reply came on the connection; the request is not sent a second time");
        Inet1_StateChanged(FailedStatus);
    } else if (reply->error() != QNetworkReply::NoError && (!status.isValid() || body.isEmpty())) {
        // No reply, or an HTTP error status without a body to read.
        m_responseInfo = SafeErrorText(reply->errorString(), m_url);
        Inet1_StateChanged(FailedStatus);
    } else {
        // Whatever body came is the reply, whatever its HTTP status: the
        // server answers its rejections with a document too.
        m_receivedText =
            DecodeBody(body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
        Inet1_StateChanged(ResponseReceived);
        Inet1_StateChanged(ResponseComplete);
    }

    m_transferRunning = false;
    m_reply = nullptr;
    reply->deleteLater();
    emit TransferEnded();
}

void frmHTTPComms::Cancel()
{
    m_transferRunning = false;
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void frmHTTPComms::Inet1_StateChanged(std::int16_t state)
{
    m_httpStatus = state;
    if (state == FailedStatus)
        m_lastErrorText = m_responseInfo;
    else if (state == ResponseComplete)
        m_responseText = m_receivedText;
    LogCommsMessage(StateText(state, m_responseInfo), true);
    emit StateChanged(state);
}

int frmHTTPComms::WaitForTransfer()
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    CStopWatch stopWatch;
    int tenths = 0;
    do {
        stopWatch.Reset();
        RunSlice(stopWatch);
        ++tenths;
        // The time-out is read again at every slice.
    } while (StillExecuting() && tenths <= 10LL * settings.QuarnTimeOutSecs());
    return tenths;
}

void frmHTTPComms::RunSlice(const CStopWatch &stopWatch)
{
    // The slice ends early when the transfer does, so an exchange takes as
    // long as its transfer, not a whole number of slices.
    while (StillExecuting()) {
        const quint32 elapsed = stopWatch.Elapsed();
        if (elapsed >= SliceMilliseconds)
            return;
        QEventLoop loop;
        connect(this, &frmHTTPComms::TransferEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(
            std::chrono::milliseconds(SliceMilliseconds - elapsed), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void frmHTTPComms::LogCommsMessage(const QString &text, bool verboseOnly)
{
    if (!m_logger)
        return;
    if (!verboseOnly || m_verboseLogging)
        m_logger->AddToLog(LogLines::DetailLevel, text);
}

} // namespace Quarn

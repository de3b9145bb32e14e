#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace Quarn {

class CStopWatch;
class LogLines;
class QuarnRequest;
class QuarnResponse;

// The HTTP transport of the server link: one program-wide object (made by the
// first SendQuarnRequest, dropped by UnloadHttpComms) that carries one
// exchange at a time. It posts the request document, waits in slices of
// 100 ms while the program's events run, and reports the transfer's progress
// as the numbered states of the exchange. No window: the name is the one the
// rest of the program knows the transport by.
class frmHTTPComms : public QObject
{
    Q_OBJECT

public:
    // HttpStatus after a wait that outlasted the time-out.
    static constexpr std::int32_t TimedOutStatus = 35761;
    // HttpStatus after any other failure; also the error state of the transfer.
    static constexpr std::int32_t FailedStatus = 11;
    static constexpr int SliceMilliseconds = 100;

    frmHTTPComms();
    ~frmHTTPComms() override;

    // Chooses whether the verbose-only lines are logged; set before every exchange.
    void SetVerboseLogging(bool verbose) { m_verboseLogging = verbose; }
    // The last state of the transfer; TimedOutStatus or FailedStatus after a failure.
    std::int32_t HttpStatus() const { return m_httpStatus; }
    // "Connection to QUARN service failed (" + the cause + ")": the last error
    // text, the description of an error inside the post, or "The QUARN service
    // sent an empty reply".
    QString LastHttpErrorString() const;

    // True while an exchange is under way (also while its wait lets other
    // work run); a second exchange must not start then.
    bool IsBusy() const { return m_busy; }
    // True while the transfer of the current exchange runs.
    bool StillExecuting() const { return m_transferRunning; }

    // One exchange: copies the request to "VQ3.XML" when asked to, posts it
    // and reads the reply into the response, or records "OX001" when no reply
    // came. A failure to write the copy reaches the caller.
    void RunQuarnConnection(const std::shared_ptr<const QuarnRequest> &request,
                            QuarnResponse &response);
    // The transfer and the wait: the reply text, or an empty text after any
    // failure, which is logged. Raises nothing.
    QString DoHttpPost(const QString &text);

signals:
    // The transfer reached a state (the numbers and texts of StateText).
    void StateChanged(int state);
    // The transfer ended, with a reply or with an error.
    void TransferEnded();

private:
    void Inet1_StateChanged(std::int16_t state);
    void Execute(const QUrl &url, const QByteArray &body);
    void TransferFinished();
    void Cancel();
    int WaitForTransfer();
    void RunSlice(const CStopWatch &stopWatch);
    void LogCommsMessage(const QString &text, bool verboseOnly);

    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
    bool m_transferRunning = false;
    bool m_busy = false;
    // The request was handed to a connection, so the server may have it.
    bool m_requestMayHaveLeft = false;
    QUrl m_url;
    QString m_responseText;
    QString m_lastErrorText;
    QString m_responseInfo; // the error text of a failed transfer
    QString m_receivedText; // the body of a completed transfer
    std::int32_t m_httpStatus = 0;
    bool m_verboseLogging = false;
    LogLines *m_logger = nullptr;
};

// The text of a transfer state (1 "Resolving host" ... 12 "Response complete";
// 11 is "ERR: " followed by the error text); empty for 0 and unknown states.
QString StateText(std::int16_t state, const QString &responseInfo = QString());

// The text of an access type: 0 default settings (proxies respected), 1 direct,
// 2 named proxy, otherwise "Unknown type (n)".
QString DescribeAccessType(std::int16_t accessType);

} // namespace Quarn

/*
 * Holds the single transport object and runs exchanges through it one at a time. SendQuarnRequest
 * loads the object on demand, refuses when it is busy, posts the request and passes the reply to
 * SettlePendingServerPassword, which is given the means to run a second exchange. UnloadHttpComms
 * drops the object at once or, during an exchange, leaves a flag that SendQuarnRequest acts on as
 * it ends. The address functions stand apart: QuarnServiceUrl accepts or refuses an address, and
 * AddressForLog prepares one for display.
 */
#include "link/QuarnTransport.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "link/PendingServerPassword.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/frmHTTPComms.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>

namespace Quarn {

const QString ExchangeRefusedText =
    QStringLiteral("another exchange with the QUARN service is still waiting for its reply");

namespace {

struct Transport
{
    std::unique_ptr<frmHTTPComms> comms;
    bool unloadWhenIdle = false;
};

Transport &TheTransport()
{
    static Transport transport;
    return transport;
}

// The network objects must go before the application does.
void UnloadAtExit()
{
    TheTransport().comms.reset();
}

frmHTTPComms &LoadHttpComms()
{
    Transport &transport = TheTransport();
    if (!transport.comms) {
        transport.comms = std::make_unique<frmHTTPComms>();
        // The flag outlives the transport, so one that is dropped and loaded again does not
        // register the routine twice. Without an application object nothing is registered, and the
        // next creation tries again.
        static bool atExitRegistered = false;
        if (!atExitRegistered && QCoreApplication::instance()) {
            qAddPostRoutine(UnloadAtExit);
            atExitRegistered = true;
        }
    }
    return *transport.comms;
}

bool IsThisComputer(const QString &host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
           || QHostAddress(host).isLoopback();
}

AppError AddressError(const QString &text,
                      std::source_location where = std::source_location::current())
{
    return AppError(AppErrorOffset::General, text, QStringLiteral("QuarnHost"), where);
}

} // namespace

std::unique_ptr<QuarnResponse> SendQuarnRequest(const std::shared_ptr<const QuarnRequest> &request,
                                                bool verbose)
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    frmHTTPComms &comms = LoadHttpComms();
    auto response = std::make_unique<QuarnResponse>();

    // Tested before the logging mode is set, so a refused call does not change how the waiting
    // exchange is logged.
    if (comms.IsBusy()) {
        // The transport holds one exchange; the waiting one keeps it.
        response->SetRequest(request);
        response->SetRequestMayHaveArrived(false);
        response->AddError(QStringLiteral("OX001"),
                           QStringLiteral("Connection to QUARN service failed (")
                               + ExchangeRefusedText + QLatin1Char(')'));
        return response;
    }

    comms.SetVerboseLogging(verbose || settings.VerboseConnectionLogging());
    // Its destructor runs on every way out from here, a throw included. It must stay below the
    // busy test, or a refused call could drop the transport under the waiting exchange.
    struct UnloadWhenDone
    {
        ~UnloadWhenDone()
        {
            Transport &transport = TheTransport();
            if (transport.unloadWhenIdle) {
                transport.unloadWhenIdle = false;
                transport.comms.reset();
            }
        }
    } unloadWhenDone;
    comms.RunQuarnConnection(request, *response);
    // A second exchange calls the transport directly, within the same guard, and gets a reply
    // object of its own. What comes back takes the place of the first reply.
    response = SettlePendingServerPassword(
        request, std::move(response), [&comms](const std::shared_ptr<const QuarnRequest> &copy) {
            auto second = std::make_unique<QuarnResponse>();
            comms.RunQuarnConnection(copy, *second);
            return second;
        });

    const auto header = response->GetHeader();
    settings.SetQuarnResponseIsTestMode(header && header->IsTest());
    return response;
}

void UnloadHttpComms()
{
    Transport &transport = TheTransport();
    if (!transport.comms)
        return;
    // Dropping it now would destroy the object while its RunQuarnConnection is still running
    // further up the call stack.
    if (transport.comms->IsBusy()) {
        transport.unloadWhenIdle = true;
        return;
    }
    transport.comms.reset();
}

bool IsHttpCommsLoaded()
{
    return TheTransport().comms != nullptr;
}

frmHTTPComms *HttpComms()
{
    return TheTransport().comms.get();
}

// Asks through HttpComms, which does not load a transport just to find it idle.
bool IsQuarnExchangeInProgress()
{
    const frmHTTPComms *comms = HttpComms();
    return comms && comms->IsBusy();
}

QUrl QuarnServiceUrl(const QString &address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        throw AddressError(QStringLiteral("No address of the QUARN service is set (QuarnHost)"));
    // Strict parsing refuses a malformed address instead of repairing it. An address without a
    // scheme counts as relative and is refused too.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw AddressError(
            QStringLiteral("The address of the QUARN service is not a valid address: ")
            + AddressForLog(text));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url;
    if (scheme == QLatin1String("http")) {
        if (IsThisComputer(url.host()))
            return url;
        throw AddressError(
            QStringLiteral("The address of the QUARN service must begin with https:// (http:// is "
                           "accepted only for this computer): ")
            + AddressForLog(text));
    }
    throw AddressError(QStringLiteral("The address of the QUARN service must begin with https://: ")
                       + AddressForLog(text));
}

QString AddressForLog(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (url.isValid() && !url.host().isEmpty())
        return url.toString(QUrl::RemoveUserInfo);
    // Not an address Qt can read: drop whatever stands before an "@" of its
    // authority all the same.
    static const QRegularExpression userInfo(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)?[^/?#]*@"));
    QString text = address.trimmed();
    const QRegularExpressionMatch match = userInfo.match(text);
    // The match runs to the last "@" before the first "/", "?" or "#", and only the scheme is put
    // back: "user:pw@my host/a" becomes "my host/a".
    if (match.hasMatch())
        text.replace(0, match.capturedLength(), match.captured(1));
    return text;
}

} // namespace Quarn

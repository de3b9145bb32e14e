#pragma once

#include <QString>
#include <QUrl>

#include <memory>

namespace Quarn {

class frmHTTPComms;
class QuarnRequest;
class QuarnResponse;

// The one entry point of every exchange with the server: posts the request
// to the address of the setting QuarnHost and returns the reply, read. A
// failed transfer never raises: it comes back as a reply of type "ERR" with
// the single error "OX001". Verbose forces the verbose log lines on (the
// communications test); otherwise the setting VerboseConnectionLogging
// decides. After each exchange the settings' QuarnResponseIsTestMode holds
// the reply's test flag.
//
// One exchange at a time: while one waits for its reply (its wait lets
// timers and clicks run), a second is refused with "OX001" and the text
// ExchangeRefusedText, and nothing is posted.
//
// Raises only when the request cannot be copied to "VQ3.XML".
std::unique_ptr<QuarnResponse> SendQuarnRequest(const std::shared_ptr<const QuarnRequest> &request,
                                                bool verbose);

// Drops the transport and its network connections; while an exchange waits,
// the drop follows the end of the exchange. Nothing when it is not loaded.
void UnloadHttpComms();
bool IsHttpCommsLoaded();
// The loaded transport, or null.
frmHTTPComms *HttpComms();

// True while an exchange with the server waits for its reply. Whatever would
// start another exchange or a transmission run checks it first.
bool IsQuarnExchangeInProgress();

// Why a second exchange is refused.
extern const QString ExchangeRefusedText;

// The address to post to: "https://" with any host, or "http://" only for
// this computer (localhost or a loopback address). Raises an AppError with
// a clear text for an empty, malformed or refused address.
QUrl QuarnServiceUrl(const QString &address);

// The address as logs and messages show it: without the user name and
// password that an address can carry.
QString AddressForLog(const QString &address);

} // namespace Quarn

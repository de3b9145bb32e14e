#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

namespace Quarn {

class DebitStatement;
class DebitStatements;
class LogLines;
class QuarnRequest;
class TransmissionResults;

// Debit-statement collection, the statement step of every transmission run:
// one "DEBRequest", the statements of its reply that are not stored yet saved
// in one transaction, then "DEBComplete" for the reply's control reference.
// No exchange runs inside a database transaction; statements sent again
// after a lost acknowledgement are found stored and left out.

// The statement step: every outcome is in the database, the run's log and
// the tally (DebsReceived, FatalDebErrorMessage). Raises nothing.
void RequestDebitStatementsFromQuarnServer(LogLines &log, TransmissionResults &results);

// "DEBRequest": the statements of an "ACK" reply, read into the list; false,
// with the errors logged, for any other reply. Raises when a number of a
// statement cannot be read.
bool RequestDebitStatements(DebitStatements &received, LogLines &log, TransmissionResults &results);

// "DEBComplete" for the control reference; true for an "ACK" reply.
bool SendDebitStatementsComplete(qint32 controlReference,
                                 LogLines &log,
                                 TransmissionResults &results);

// A "DEBRequest" request without body lines.
std::shared_ptr<QuarnRequest> NewDebitStatementRequest(LogLines *logger);

// One Deb element of a reply as a new statement (every field but the
// enquirer's name), under the reply header's control reference, time stamp
// and test flag. Raises the conversion error for a count or an amount that
// is empty or not a number.
std::shared_ptr<DebitStatement> ReadDebitStatement(const QString &element,
                                                   qint32 controlReference,
                                                   const QDateTime &prepared,
                                                   bool isTest);

// A decimal number with a point, as ten-thousandths, the fifth decimal on
// rounded half to even; raises the conversion error for a text that is no
// number and the overflow error for one out of range.
qint64 ReadCurrency(const QString &text);

} // namespace Quarn

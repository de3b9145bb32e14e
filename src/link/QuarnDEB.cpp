/*
 * Collects debit statements from the server and stores those the database does not hold yet.
 * RequestDebitStatementsFromQuarnServer drives the step: RequestDebitStatements sends the request
 * and turns each Deb element into a record through ReadDebitStatement, then the new records are
 * saved and the reply's control reference is acknowledged. The acknowledgement has to follow the
 * save, so that a failure on the way leaves the statements unacknowledged. The number readers
 * throw AppError, which ends the whole step in the driver's catch.
 */
#include "link/QuarnDEB.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/Utils.h"
#include "foundation/XMLUtils.h"
#include "link/LinkLog.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/QuarnTransport.h"
#include "link/TransmissionStep.h"
#include "platform/Clock.h"
#include "records/DebitStatement.h"
#include "records/DebitStatements.h"
#include "reference/Enquirers.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace Quarn {

namespace {

// Given as the origin of both conversion errors, whichever reader throws them.
const QString Source = QStringLiteral("RequestDebitStatements");

// The default argument is evaluated at the call, so the error carries the place of the throw and
// not of this helper.
AppError TypeMismatch(std::source_location where = std::source_location::current())
{
    return AppError(13, QStringLiteral("Type mismatch"), Source, where);
}

AppError Overflow(std::source_location where = std::source_location::current())
{
    return AppError(6, QStringLiteral("Overflow"), Source, where);
}

// A whole text that is a number, to the nearest 32-bit whole number.
qint32 ReadWholeNumber(const QString &text)
{
    bool ok = false;
    const double number = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw TypeMismatch();
    // Under the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4. Rounding comes before the range test, so 2147483647.4 is accepted as 2147483647 while
    // 2147483647.5 overflows.
    const double whole = std::nearbyint(number);
    if (whole < std::numeric_limits<qint32>::min() || whole > std::numeric_limits<qint32>::max())
        throw Overflow();
    return static_cast<qint32>(whole);
}

QDate DateOf(const QString &name, const QString &element)
{
    return GetElementDate(name, element).date();
}

} // namespace

// Works on digits and integers, never through a double, so no binary rounding error enters an
// amount. For "-12.34565" the whole part is 12 and the decimals are 3456, giving 123456; the
// remaining "5" is exactly half and 123456 is even, so the result is -123456. "12.34575" gives
// 123457, which is odd, and rounds up to 123458.
qint64 ReadCurrency(const QString &text)
{
    // Both digit groups may be empty, so ".5" and "5." are accepted; the length test after the
    // match turns away texts with no digit at all, such as "", "-" or ".".
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?\\s*$"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch() || (match.capturedLength(2) == 0 && match.capturedLength(3) == 0))
        throw TypeMismatch();
    QString whole = match.captured(2);
    // Leading zeros go first so that the length limit counts significant digits only; a lone "0"
    // is kept.
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    const QString fraction = match.captured(3);
    if (whole.size() > 15)
        throw Overflow();

    // With at most 15 digits toLongLong cannot fail. Scaling by 10000 still can, since the largest
    // amount a qint64 holds this way is 922337203685477.5807, hence the checked arithmetic.
    qint64 value = whole.isEmpty() ? 0 : whole.toLongLong();
    // Padding on the right gives each decimal its place value: "5" becomes 5000 and an empty
    // fraction 0.
    const qint64 decimals = fraction.left(4).leftJustified(4, QLatin1Char('0')).toLongLong();
    if (qMulOverflow(value, qint64(10000), &value) || qAddOverflow(value, decimals, &value))
        throw Overflow();
    // Beyond four decimals: half to even, as a currency value rounds.
    const QString rest = fraction.mid(4);
    if (!rest.isEmpty()) {
        // The first dropped digit decides alone unless it is a 5: "500" is exactly half, "5001" is
        // above it.
        const QChar first = rest.at(0);
        const bool aboveHalf =
            first > QLatin1Char('5')
            || (first == QLatin1Char('5')
                && rest.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]"))));
        const bool half = first == QLatin1Char('5') && !aboveHalf;
        if (aboveHalf || (half && value % 2 != 0)) {
            if (qAddOverflow(value, qint64(1), &value))
                throw Overflow();
        }
    }
    // The sign is applied last, so a negative amount rounds by its magnitude, just as the positive
    // one does.
    return match.captured(1) == QLatin1String("-") ? -value : value;
}

// Throws at the first count or amount it cannot read. RequestDebitStatements does not catch this,
// so one unreadable statement stops the whole reply from being saved or acknowledged.
std::shared_ptr<DebitStatement> ReadDebitStatement(const QString &element,
                                                   qint32 controlReference,
                                                   const QDateTime &prepared,
                                                   bool isTest)
{
    const auto text = [&element](const QString &name) {
        return GetElementValue(name, element);
    };
    auto statement = std::make_shared<DebitStatement>();
    statement->SetControlReference(controlReference);
    statement->SetChargePeriodEnd(DateOf(QStringLiteral("ChargePeriodEnd"), element));
    statement->SetChargePeriodStart(DateOf(QStringLiteral("ChargePeriodStart"), element));
    // "ABCDE001" yields the enquirer's id "ABCDE"; with fewer than five characters no id is set
    // here.
    const QString reference = text(QStringLiteral("StatementReference"));
    statement->SetDEBSTAReference(reference);
    // The statement reference begins with the enquirer's id.
    if (reference.size() > 4)
        statement->SetEnquirerId(reference.left(5));
    statement->SetTORVBankAccountName(text(QStringLiteral("CreditBankAccountName")));
    statement->SetTORVBankAccountNumber(text(QStringLiteral("CreditBankAccountNumber")));
    statement->SetTORVBankSortCode(text(QStringLiteral("CreditBankSortCode")));
    statement->SetIssueDate(DateOf(QStringLiteral("IssueDate"), element));
    statement->SetNumberOfCharges(ReadWholeNumber(text(QStringLiteral("NumberOfCharges"))));
    statement->SetRateOfCharge(ReadCurrency(text(QStringLiteral("RateOfCharge"))));
    statement->SetTotalAmountOfCharge(ReadCurrency(text(QStringLiteral("TotalAmountOfCharge"))));
    statement->SetTotalAmountOfDebit(ReadCurrency(text(QStringLiteral("TotalAmountOfDebit"))));
    statement->SetTPBankAccountName(text(QStringLiteral("DebitBankAccountName")));
    statement->SetTPBankAccountNumber(text(QStringLiteral("DebitBankAccountNumber")));
    statement->SetTPBankSortCode(text(QStringLiteral("DebitBankSortCode")));
    statement->SetTransactionDate(DateOf(QStringLiteral("TransactionDate"), element));
    statement->SetWhenPrepared(prepared);
    statement->SetWhenReceived(Clock::Now());
    statement->SetIsTest(isTest);
    return statement;
}

void RequestDebitStatementsFromQuarnServer(LogLines &log, TransmissionResults &results)
{
    try {
        // Loaded before the exchange, so a database failure at this point ends the step before the
        // server is asked for anything.
        Enquirers enquirers;
        enquirers.SetDataSource(CurrentDatabase);
        enquirers.Load();
        log.AddToLog(LogLines::DetailLevel, ProcessDescription(QStringLiteral("DEB")));
        log.AddToLog(LogLines::InformationLevel, QStringLiteral("Requesting Debit Statements"));

        DebitStatements received;
        // A refusal and an empty reply both stop here without an acknowledgement;
        // RequestDebitStatements has already logged and tallied the refusal.
        if (!RequestDebitStatements(received, log, results) || received.Count() == 0) {
            log.AddToLog(LogLines::InformationLevel, QStringLiteral("No debit statement received"));
            return;
        }

        DebitStatements toSave;
        for (const auto &statement : received) {
            // Looks for a stored row by control reference and transaction date; a record still new
            // after Load has none. Statements of one reply share the control reference, so within
            // a reply only the date varies the lookup.
            DebitStatement stored;
            stored.SetControlReference(statement->ControlReference());
            stored.SetTransactionDate(statement->TransactionDate());
            stored.SetDataSource(CurrentDatabase);
            stored.Load();
            if (!stored.IsNew())
                continue;
            // The name is a convenience: a statement whose enquirer is missing or unknown locally
            // is saved without one being set.
            if (!statement->EnquirerId().isEmpty()) {
                if (const auto enquirer = enquirers.Find(statement->EnquirerId()))
                    statement->SetEnquirerName(enquirer->Name());
            }
            toSave.Add(statement);
        }
        toSave.SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
        toSave.Apply();

        // Counts only what was new. Of 5 statements with 2 already stored, 3 are tallied and the
        // difference is logged; when all are duplicates the tally grows by 0 and the
        // acknowledgement is still sent.
        const auto saved = toSave.Count();
        results.AddDebsReceived(static_cast<qint32>(saved));
        log.AddToLog(LogLines::InformationLevel,
                     CountText(QStringLiteral("Debit Statement"), saved)
                         + QStringLiteral(" received"));
        if (received.Count() != saved)
            log.AddToLog(LogLines::DetailLevel,
                         CountText(QStringLiteral("Debit statement"), received.Count())
                             + QStringLiteral(" received but ") + QString::number(saved)
                             + QStringLiteral(" saved because of duplication"));
        // The statements are stored: a failed acknowledgement only has them
        // sent again, to be found stored then.
        (void)SendDebitStatementsComplete(received.Item(1)->ControlReference(), log, results);
    } catch (...) {
        RecordStepError(
            log,
            QStringLiteral("RequestDebitStatementsFromQuarnServer"),
            [&results](const QString &text) { results.AppendFatalDebErrorMessage(text); });
    }
}

// The list is filled as the statements are read, so after a throw it holds those before the bad
// one. The driver's list is local to its try block, and a partial one is dropped there.
bool RequestDebitStatements(DebitStatements &received, LogLines &log, TransmissionResults &results)
{
    const auto response = SendQuarnRequest(NewDebitStatementRequest(&log), false);
    if (!IsAcknowledged(*response)) {
        LogResponseErrors(log, *response, LogLines::ErrorLevel);
        results.AppendFatalDebErrorMessage(
            QStringLiteral("Erros reported by QUARN service getting debit statements - please "
                           "see log for details"));
        return false;
    }

    const auto header = response->GetHeader();
    const DelimitedString elements = GetElementList(QStringLiteral("Deb"), response->RawResponse());
    log.AddToLog(LogLines::DetailLevel,
                 QStringLiteral("Processing ")
                     + CountText(QStringLiteral("Debit Statement"), elements.Count()));
    // Positions in a DelimitedString start at 1. Each statement takes the header's control
    // reference, which is why the driver can acknowledge the reply with that of its first
    // statement.
    for (qsizetype position = 1; position <= elements.Count(); ++position)
        received.Add(ReadDebitStatement(elements.Word(position),
                                        header->ControlReference(),
                                        header->MessageTimeStamp(),
                                        header->IsTest()));
    log.AddToLog(LogLines::DetailLevel,
                 QStringLiteral("Finished processing returned Debit Statements"));
    return true;
}

bool SendDebitStatementsComplete(qint32 controlReference,
                                 LogLines &log,
                                 TransmissionResults &results)
{
    // The callback puts the helper's error text into the debit part of the tally.
    return SendAcknowledgement(
        QStringLiteral("DEBComplete"),
        controlReference,
        QStringLiteral("Debits"),
        QStringLiteral("Debit Statements"),
        log,
        [&results](const QString &text) { results.AppendFatalDebErrorMessage(text); });
}

std::shared_ptr<QuarnRequest> NewDebitStatementRequest(LogLines *logger)
{
    return NewStepRequest(QStringLiteral("DEBRequest"), logger);
}

} // namespace Quarn

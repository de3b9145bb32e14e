/*
 * Collects the server's answers to vehicle enquiries and stores them. The server is first asked
 * which control references have responses; each reference is then requested, its reply turned into
 * VQ7 records, the records stored with their matched enquiries marked as answered, and the
 * reference acknowledged. The order matters: the acknowledgement goes out only after the database
 * transaction has committed, so a failure to store is never reported to the server as received. A
 * false result from any stage stops the collection, and an exception travels up to
 * RequestVehicleResponsesFromQuarnServer, which records it. Failures end up in both the log and
 * the run's fatal VQ7 message.
 */
#include "link/QuarnVQ7.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/Utils.h"
#include "foundation/XMLUtils.h"
#include "link/LinkLog.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/QuarnTransport.h"
#include "link/QuarnUtils.h"
#include "link/ReplyElement.h"
#include "link/TransmissionStep.h"
#include "platform/Clock.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7Responses.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"
#include "store/Transaction.h"
#include "store/TransmissionResults.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace Quarn {

namespace {

// ReadVQ7Response adds this code and notice as an error of its own when the reply announces a hard
// copy, so such a response is marked as having errors even when the server listed none.
const QString PaperResponseCode = QStringLiteral("QS601");
const QString PaperResponseNotice =
    QStringLiteral("No keeper details can be generated but a paper response will be printed and "
                   "sent");

// The number a text begins with, to the nearest whole number, as a 16-bit
// number; 0 when it begins with none.
qint16 LeadingInt16(const QString &text)
{
    // Rounding comes before the range check, so the check sees the value that is cast. 32767.4
    // rounds to 32767 and passes; 32767.5 rounds to 32768 and raises the error. With the default
    // rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
    const double whole = std::nearbyint(LeadingNumber(text));
    // Converting a double outside the target's range to an integer is undefined in C++, so it has
    // to be refused before the cast.
    if (whole < std::numeric_limits<qint16>::min() || whole > std::numeric_limits<qint16>::max())
        throw AppError(6, QStringLiteral("Overflow"), QStringLiteral("RequestVQ7Responses"));
    return static_cast<qint16>(whole);
}

// Declared ahead because the public functions use them before their definitions further down. Both
// blocks are the same unnamed namespace, so these are the same functions.
bool TrimsAsterisks();
bool ReceiveResponses(LogLines &log,
                      TransmissionResults &results,
                      const QString &controlReference,
                      bool trimAsterisk);

} // namespace

// An ordinary failure only ends the loop, and the totals of what did arrive are still logged. An
// exception skips the totals and goes into the log and the fatal message instead of reaching the
// caller.
void RequestVehicleResponsesFromQuarnServer(LogLines &log, TransmissionResults &results)
{
    try {
        log.AddToLog(LogLines::DetailLevel, ProcessDescription(QStringLiteral("QVQ7")));
        log.AddToLog(LogLines::InformationLevel, QStringLiteral("Requesting Vehicle Responses"));
        DelimitedString available;
        if (GetAvailableControlReferences(log, results, available)) {
            bool succeeded = true;
            // The parameter is read once for the whole collection.
            std::optional<bool> trimAsterisk;
            // Words are counted from 1. The first reference that fails ends the loop: with three
            // available and the second failing, the third is not requested in this run, while the
            // first stays stored.
            for (qsizetype position = 1; position <= available.Count() && succeeded; ++position) {
                const QString reference =
                    GetElementValue(QStringLiteral("ControlReference"), available.Word(position));
                // An element without text would be read as reference 0 and requested as such, so
                // it is passed over without counting as a failure.
                if (reference.isEmpty())
                    continue;
                // Loaded at the first usable reference, so a run with nothing to collect does not
                // read the parameters for it.
                if (!trimAsterisk)
                    trimAsterisk = TrimsAsterisks();
                succeeded = ReceiveResponses(log, results, reference, *trimAsterisk);
            }
        }
        const QString vehicleResponse = QStringLiteral("Vehicle Response");
        log.AddToLog(LogLines::InformationLevel,
                     CountText(vehicleResponse, results.VQ7sReceived())
                         + QStringLiteral(" received"));
        if (results.VQ7Warnings() > 0)
            log.AddToLog(LogLines::InformationLevel,
                         CountText(vehicleResponse, results.VQ7Warnings())
                             + QStringLiteral(" received with warnings"));
    } catch (...) {
        RecordStepError(
            log,
            QStringLiteral("RequestVehicleResponsesFromQuarnServer"),
            [&results](const QString &text) { results.AppendFatalVQ7ErrorMessage(text); });
    }
}

// Fills the list from an acknowledged reply, which may name no reference at all: that is still
// true, with a count of 0. On failure the list is emptied, so the caller cannot go on with
// references left in it from before.
bool GetAvailableControlReferences(LogLines &log,
                                   TransmissionResults &results,
                                   DelimitedString &controlReferences)
{
    log.AddToLog(LogLines::DetailLevel,
                 QStringLiteral("Getting Available Control References to request"));
    const auto response =
        SendQuarnRequest(NewStepRequest(QStringLiteral("VQ7AvailableRequest"), &log), false);
    if (IsAcknowledged(*response)) {
        controlReferences =
            GetElementList(QStringLiteral("ControlReference"), response->RawResponse());
        log.AddToLog(LogLines::DetailLevel,
                     QString::number(controlReferences.Count())
                         + QStringLiteral(" Ctrl references returned"));
        return true;
    }
    log.AddToLog(LogLines::ErrorLevel,
                 QStringLiteral("QUARN_MSG_VQ7_AVAILABLE returned errors or warnings"));
    LogResponseErrors(log, *response, LogLines::ErrorLevel);
    results.AppendFatalVQ7ErrorMessage(ExchangeFailureText(*response));
    controlReferences = DelimitedString();
    return false;
}

// For collecting a single reference outside the loop; it loads the asterisk setting on each call,
// where the loop passes in the value it has already read.
bool ReceiveResponsesForControlReference(LogLines &log,
                                         TransmissionResults &results,
                                         const QString &controlReference)
{
    return ReceiveResponses(log, results, controlReference, TrimsAsterisks());
}

namespace {

bool TrimsAsterisks()
{
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    parameters.Load();
    return parameters.TrimAsterisk();
}

// Runs one reference through request, store and acknowledgement. False means that the request was
// refused or the acknowledgement failed; in the second case the responses are already committed.
// Errors of the database or of reading the reply are not caught here.
bool ReceiveResponses(LogLines &log,
                      TransmissionResults &results,
                      const QString &controlReference,
                      bool trimAsterisk)
{
    const bool testMode = ApplicationSettings::Instance().RunInTestMode();

    VQ7Responses received;
    received.SetDataSource(CurrentDatabase, testMode);
    if (!RequestVQ7Responses(controlReference, received, log, results, trimAsterisk))
        return false;
    // An accepted reply without responses is a success with nothing to store, and no
    // acknowledgement is sent for it. Returning here also guarantees that Item(1) below exists.
    if (received.Count() == 0)
        return true;
    // Taken before the copies already stored are removed, since that may leave the list empty.
    // RequestVQ7Responses gives every response the reference of the reply's header, so the first
    // speaks for all, and the acknowledgement names the server's reference, not the one asked for.
    const qint32 acknowledged = received.Item(1)->ControlReference();

    // The responses received less those already stored: the list itself,
    // not a copy of it, as usually none is stored.
    VQ7Responses &responses = received;
    VQ3Enquiries answered;
    answered.SetDataSource(CurrentDatabase, testMode);
    {
        // Everything of this control reference is stored together or not at
        // all, and before the server hears that it was received.
        Transaction storing(TransmissionDatabase());
        // One flag for each response in list order, counted from 0, while positions in the list
        // count from 1; hence the "position - 1" below. The flags fit the list only until
        // something is removed from it.
        const std::vector<bool> storedBefore = received.FindStoredCopies();
        QStringList vrms;
        vrms.reserve(received.Count());
        std::vector<qsizetype> storedPositions;
        qsizetype position = 0;
        for (const auto &response : received) {
            ++position;
            if (storedBefore[static_cast<std::size_t>(position - 1)]) {
                log.AddToLog(LogLines::DetailLevel,
                             QStringLiteral("VQ7 for ") + response->VRM() + QLatin1Char(',')
                                 + response->EnquiryReference()
                                 + QStringLiteral(" is already in the system and was not "
                                                  "received from the QUARN service"));
                // Only noted here, because removing during the loop would disturb both the
                // iteration and the match with the flags. With positions 2 and 4 noted, 4 goes
                // first; removing 2 first would move the other to position 3.
                storedPositions.push_back(position);
                continue;
            }
            vrms.append(response->VRM());
        }
        // From the last, so that the positions before stay as they are.
        for (auto stored = storedPositions.rbegin(); stored != storedPositions.rend(); ++stored)
            received.Remove(*stored);

        // Looks only for enquiries with the registration marks of the responses that are new, so
        // those already stored touch no enquiry again.
        AnswerCandidates candidates = answered.LoadAnswerCandidates(vrms);
        // The enquiries answered now, each once, as their saves would write them.
        std::vector<VQ3Enquiries::StampedKey> nowAnswered;
        for (const auto &response : responses) {
            // The result points into the candidates, so the mark set on it below is seen when a
            // later response matches the same enquiry.
            AnswerCandidate *const enquiry = candidates.FindMatched(*response);
            if (!enquiry) {
                // A response without an enquiry is not dropped: it is still saved below, just
                // without enquirer, reason or export mark.
                log.AddToLog(LogLines::DetailLevel,
                             QStringLiteral("Could not find a matched VQ3 for ") + response->VRM()
                                 + QLatin1Char(',') + response->EnquiryReference()
                                 + QLatin1Char(',')
                                 + QString::number(response->VQ3Controlreference()));
                continue;
            }
            // A second response to the same enquiry belongs to it as much as
            // the first: it carries the same enquirer, reason and export mark.
            if (enquiry->responseReceived != 1) {
                // Marking the candidate in memory keeps its row from being listed twice. An
                // enquiry already marked as answered when loaded is not written again either,
                // though its details are still copied to the response.
                enquiry->responseReceived = 1;
                nowAnswered.push_back({enquiry->id, enquiry->stamp});
            }
            if (enquiry->autoImport)
                response->SetForAutoExport(true);
            response->SetEnquirerId(enquiry->enquirerId);
            response->SetEnquirerName(enquiry->enquirerName);
            response->SetEnquiryCode(enquiry->enquiryCode);
            response->SetEnquiryCodeDesc(enquiry->enquiryCodeDesc);
        }
        // Both writes share the transaction, so a response is not stored while the enquiry it
        // answers stays unmarked, nor the reverse. The stamps collected above go with the keys of
        // the rows to be written.
        responses.Apply();
        answered.WriteToRows(nowAnswered, {{"Response_Received", 1}});
        storing.Commit();
    }

    // Counts only what was newly stored: of five responses with two already in the system, three
    // are added to the tally.
    results.AddVQ7sReceived(static_cast<qint32>(responses.Count()));
    const QString reference = QString::number(acknowledged);
    log.AddToLog(LogLines::DetailLevel,
                 QString::number(responses.Count())
                     + QStringLiteral(" Responses received under control reference ") + reference
                     + QStringLiteral(" and committed to system"));
    // Sent even when every response was already stored. That makes a repeat harmless: if an
    // acknowledgement fails and the same reference is collected again, the stored copies are
    // removed from the list and the acknowledgement is tried once more.
    const bool completed = SendVQ7Complete(acknowledged, log, results);
    if (completed)
        log.AddToLog(LogLines::DetailLevel,
                     QStringLiteral("Control reference ") + reference
                         + QStringLiteral(" acknowledged with QUARN service"));
    else
        log.AddToLog(LogLines::ErrorLevel,
                     QStringLiteral("Control reference ") + reference
                         + QStringLiteral(" FAILED to be acknowledged with QUARN service"));
    return completed;
}

} // namespace

// Asks for the responses of one reference and reads them into the list. The reference is sent as a
// number, so "0012" goes out as 12, and one beyond 32 bits raises an error before anything is
// sent. On a false return the list is left untouched.
bool RequestVQ7Responses(const QString &controlReference,
                         VQ7Responses &responses,
                         LogLines &log,
                         TransmissionResults &results,
                         bool trimAsterisk)
{
    // The reference goes back as the number the server wrote, never as its text.
    const qint32 requested = ReadControlReference(controlReference);
    const auto request = NewVQ7Request(&log);
    request->AddNewBodyLine(ControlReferenceBodyLine(requested));
    log.AddToLog(LogLines::DetailLevel,
                 QStringLiteral("Requesting VQ7s for VQ3 control reference ")
                     + QString::number(requested) + QStringLiteral(" from QUARN service"));

    const auto response = SendQuarnRequest(request, false);
    const auto header = response->GetHeader();
    const QString type = header->ResponseType();
    // "WARN" is as good as "ACK" here, since errors belong to the single responses and are kept
    // with them. Any other type fails the whole request.
    if (type != QLatin1String("WARN") && type != QLatin1String("ACK")) {
        LogResponseErrors(log, *response, LogLines::ErrorLevel);
        results.AppendFatalVQ7ErrorMessage(ExchangeFailureText(*response));
        return false;
    }

    // The header's reference, not the requested one, is given to each response and is later the
    // one acknowledged.
    const qint32 replyReference = header->ControlReference();
    const DelimitedString elements =
        GetElementList(QStringLiteral("VQ7Response"), response->RawResponse());
    log.AddToLog(LogLines::DetailLevel,
                 QStringLiteral("Processing ")
                     + CountText(QStringLiteral("response"), elements.Count())
                     + QStringLiteral(" returned with control reference ")
                     + QString::number(replyReference));
    responses.Clear();
    // One memo of days serves the whole reply. The element is also reused, read anew for each
    // response, so a Scope taken from one response must not be used after the next Read.
    ReplyElement::DayMemo dates;
    ReplyElement element;
    for (qsizetype position = 1; position <= elements.Count(); ++position) {
        element.Read(elements.Word(position));
        const auto keeperResponse =
            ReadVQ7Response(element, replyReference, header->IsTest(), trimAsterisk, &dates);
        // Such a response is logged but kept: it is stored together with its errors.
        if (keeperResponse->TORVERRCode() == QLatin1String("X"))
            log.AddToLog(LogLines::DetailLevel,
                         QStringLiteral("Response for ") + keeperResponse->VRM()
                             + QStringLiteral(" has QUARN VQ7 response errors"));
        responses.Add(keeperResponse);
    }
    log.AddToLog(LogLines::DetailLevel, QStringLiteral("Finished processing returned responses"));
    return true;
}

// ReceiveResponses calls this after its commit. The text of a failure is appended to the fatal VQ7
// message, and false stops the collection.
bool SendVQ7Complete(qint32 controlReference, LogLines &log, TransmissionResults &results)
{
    return SendAcknowledgement(
        QStringLiteral("VQ7Complete"),
        controlReference,
        QStringLiteral("VQ7s"),
        QStringLiteral("VQ7s"),
        log,
        [&results](const QString &text) { results.AppendFatalVQ7ErrorMessage(text); });
}

// The body is still empty; the caller adds the line with the control reference.
std::shared_ptr<QuarnRequest> NewVQ7Request(LogLines *logger)
{
    return NewStepRequest(QStringLiteral("VQ7Request"), logger);
}

// For a single element given as text: it is parsed and read by the same code, without a memo of
// days shared with other responses.
std::shared_ptr<VQ7>
ReadVQ7Response(const QString &element, qint32 controlReference, bool isTest, bool trimAsterisk)
{
    return ReadVQ7Response(ReplyElement(element), controlReference, isTest, trimAsterisk);
}

// Builds an unsaved record from one element. Each value is looked up within the scope of its own
// parent, such as the keeper's address or the vehicle, rather than in the whole reply. The record
// carries two references: the one passed in, from the reply's header, and the element's own, which
// is kept as the VQ3 reference.
std::shared_ptr<VQ7> ReadVQ7Response(const ReplyElement &reply,
                                     qint32 controlReference,
                                     bool isTest,
                                     bool trimAsterisk,
                                     ReplyElement::DayMemo *dates)
{
    using Scope = ReplyElement::Scope;
    const auto text = [&reply](const QString &name, Scope scope) {
        return reply.Value(name, scope);
    };
    // Used for the keeper's name and address, the only values the asterisk setting affects;
    // references, registration mark and vehicle details are read through the plain form.
    const auto trimmed = [&reply, trimAsterisk](const QString &name, Scope scope) {
        return reply.Value(name, scope, true, trimAsterisk);
    };
    // Every date of a response is stored as its day alone.
    const auto date = [&reply, dates](const QString &name, Scope scope) {
        const QDate day = reply.Day(name, scope, dates);
        // A missing or unreadable day becomes an empty QVariant rather than one holding an invalid
        // date.
        return day.isValid() ? QVariant(day) : QVariant();
    };
    const Scope element = reply.Whole();

    auto response = std::make_shared<VQ7>();
    response->SetControlReference(controlReference);
    response->SetVQ3Controlreference(
        ReadControlReference(text(QStringLiteral("ControlReference"), element)));
    const QVariant dateOfResponse = date(QStringLiteral("DateOfResponse"), element);
    response->SetDateOfResponse(dateOfResponse);
    // The response's own date also serves as its time of preparation; the time it arrived here is
    // set separately below.
    response->SetWhenPrepared(dateOfResponse);
    const bool hardCopy = reply.Boolean(QStringLiteral("HardCopyIndicator"), element, false);
    response->SetHardcopyCode(hardCopy ? QStringLiteral("1") : QString());

    const Scope enquiry = reply.Child(QStringLiteral("VQ3"), element);
    response->SetDateOfEvent(date(QStringLiteral("DateOfEvent"), enquiry));
    response->SetEnquiryReference(text(QStringLiteral("EnquiryReference"), enquiry));
    response->SetVRM(text(QStringLiteral("VRM"), enquiry));

    const Scope keeper = reply.Child(QStringLiteral("VQ7"), element);
    const Scope name = reply.Child(QStringLiteral("KeeperName"), keeper);
    response->SetTitle(trimmed(QStringLiteral("Title"), name));
    response->SetKeeperName1(trimmed(QStringLiteral("Surname"), name));
    response->SetKeeperName2(trimmed(QStringLiteral("Forename"), name));
    response->SetCompanyName(trimmed(QStringLiteral("CompanyName"), name));
    response->SetOtherName(trimmed(QStringLiteral("Other"), name));
    // Must follow the title, company and other name, as the codes are worked out from those fields
    // of the record.
    SetKeeperCodes(*response);

    const Scope address = reply.Child(QStringLiteral("KeeperAddress"), keeper);
    response->SetKeeperAddress1(trimmed(QStringLiteral("AddressLine1"), address));
    response->SetKeeperAddress2(trimmed(QStringLiteral("AddressLine2"), address));
    response->SetKeeperAddress3(trimmed(QStringLiteral("AddressLine3"), address));
    response->SetKeeperAddress4(trimmed(QStringLiteral("AddressLine4"), address));
    response->SetKeeperPostTown(trimmed(QStringLiteral("City"), address));
    response->SetKeeperPostCode(trimmed(QStringLiteral("PostCode"), address));

    const Scope vehicle = reply.Child(QStringLiteral("VehicleDetails"), keeper);
    response->SetMake(text(QStringLiteral("Make"), vehicle));
    response->SetModel(text(QStringLiteral("Model"), vehicle));
    // The reply has one engine value, which fills both engine fields.
    const QString engine = text(QStringLiteral("Engine"), vehicle);
    response->SetEngine(engine);
    response->SetEngineCapacity(engine);
    response->SetVIN(text(QStringLiteral("VIN"), vehicle));
    response->SetColour(text(QStringLiteral("Colour"), vehicle));
    response->SetTaxationCategory(text(QStringLiteral("TaxClass"), vehicle));
    response->SetSeatingCapacity(text(QStringLiteral("SeatingCapacity"), vehicle));
    response->SetDateOfLicenseExpiry(date(QStringLiteral("DateOfLicenceExpiry"), vehicle));
    response->SetDateFirstRegistered(date(QStringLiteral("DateOfFirstRegistration"), vehicle));
    response->SetDateOfRecovery(date(QStringLiteral("DateOfRecovery"), vehicle));
    response->SetDateOfTheft(date(QStringLiteral("DateOfTheft"), vehicle));
    response->SetDateofExport(date(QStringLiteral("DateOfExport"), vehicle));
    response->SetDateofScrap(date(QStringLiteral("DateOfScrapping"), vehicle));
    response->SetDateLastKeeperChange(date(QStringLiteral("DateOfChangeOfKeeper"), vehicle));
    // A count beyond 16 bits raises an error that abandons the whole reply, not just this
    // response; nothing of the reply has been stored by then.
    response->SetNumberOfKeepers(
        LeadingInt16(text(QStringLiteral("NumberOfPreviousKeepers"), vehicle)));

    response->SetWhenReceived(Clock::Now());
    response->SetIsTest(isTest);
    response->SetTORVERRCode(QString());

    // Errors are few: a response that may hold some is listed by the search.
    const DelimitedString errors =
        reply.Child(QStringLiteral("ErrorMessage"), element).end > 0
            ? GetElementList(QStringLiteral("ErrorMessage"), reply.Text(element))
            : DelimitedString();
    // The server's errors come first and the paper notice last. Two errors and a hard copy give
    // three errors and the code "X"; with neither errors nor a hard copy the code stays empty,
    // which RequestVQ7Responses relies on to tell them apart.
    if (errors.Count() > 0 || hardCopy) {
        for (qsizetype position = 1; position <= errors.Count(); ++position) {
            const QString error = errors.Word(position);
            response->AddError(GetElementValue(QStringLiteral("ErrorCode"), error),
                               GetElementValue(QStringLiteral("ErrorDescription"), error));
        }
        if (hardCopy)
            response->AddError(PaperResponseCode, PaperResponseNotice);
        response->SetTORVERRCode(QStringLiteral("X"));
    }
    return response;
}

// Works out the name and title codes from fields already set on the record. A company or other
// name decides both codes at once, whatever the title says; otherwise the name code is "3" and the
// title chooses the other.
void SetKeeperCodes(VQ7 &response)
{
    if (!response.CompanyName().isEmpty() || !response.OtherName().isEmpty()) {
        response.SetKeeperNameCode(QStringLiteral("5"));
        response.SetKeeperTitleCode(QStringLiteral("5"));
        return;
    }
    const QString title = response.Title();
    // Finds the word anywhere in the title, ignoring case, so "MR." and "Mr" count alike.
    const auto holds = [&title](const char *word) {
        return title.contains(QLatin1String(word), Qt::CaseInsensitive);
    };
    response.SetKeeperNameCode(QStringLiteral("3"));
    // "mrs" has to be tested before "mr", which it contains; the other way round every "Mrs" would
    // get "1". A title such as "Mr and Mrs" therefore gets "2", while "Dr" or an empty title falls
    // through to "0".
    if (holds("miss"))
        response.SetKeeperTitleCode(QStringLiteral("3"));
    else if (holds("mrs"))
        response.SetKeeperTitleCode(QStringLiteral("2"));
    else if (holds("mr"))
        response.SetKeeperTitleCode(QStringLiteral("1"));
    else
        response.SetKeeperTitleCode(QStringLiteral("0"));
}

} // namespace Quarn

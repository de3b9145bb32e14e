#include "link/QuarnVQ3.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/Utils.h"
#include "foundation/XMLUtils.h"
#include "link/LinkLog.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/QuarnTransport.h"
#include "link/QuarnUtils.h"
#include "link/TransmissionStep.h"
#include "platform/Clock.h"
#include "records/ListFilters.h"
#include "records/VQ3Enquiries.h"
#include "reference/Enquirers.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"
#include "store/Transaction.h"
#include "store/TransmissionResults.h"

#include <QSet>

#include <optional>

namespace Quarn {

namespace {

constexpr qint16 DefaultBatchSize = 99;

const QString VehicleEnquiry = QStringLiteral("Vehicle Enquiry");
const QString UnmatchedReference =
    QStringLiteral("Unable to match Enquiry Reference from QUARN Service");

qint16 BatchSize()
{
    CDataBase &database = TransmissionDatabase();
    Transaction reading(database);
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    parameters.Load();
    const qint16 batchSize = parameters.BatchSize();
    reading.Commit();
    return batchSize < 1 ? DefaultBatchSize : batchSize;
}

// Loads the enquiries waiting to be sent and gives them their time of
// preparation; false when there are none.
bool PrepareWaitingEnquiries(VQ3Enquiries &waiting, LogLines &log)
{
    CDataBase &database = TransmissionDatabase();
    Transaction preparing(database);
    Enquirers enquirers;
    enquirers.SetDataSource(CurrentDatabase);
    enquirers.Load();
    waiting.LoadForSending(EnquirerIdsFromText(enquirers.GetEnquirerIdsAsString()));
    log.AddToLog(LogProgressLevel,
                 QStringLiteral("Checking for Vehicle Enquiries to send to QUARN service"));
    if (waiting.Count() == 0) {
        log.AddToLog(LogProgressLevel, QStringLiteral("There are no Vehicle Enquiries to send"));
        preparing.Commit();
        return false;
    }
    const QVariant now = Clock::Now();
    for (const auto &enquiry : waiting) {
        if (enquiry->WhenPrepared().isNull())
            enquiry->SetWhenPrepared(now);
    }
    waiting.Apply();
    log.AddToLog(LogProgressLevel,
                 CountText(VehicleEnquiry, waiting.Count()) + QStringLiteral(" ready for sending"));
    preparing.Commit();
    return true;
}

// Applies a "WARN" reply to the batch; false when it names no enquiry, which
// rejects the batch.
bool ApplyWarnings(VQ3Enquiries &batch,
                   const QuarnResponse &response,
                   LogLines &log,
                   TransmissionResults &results,
                   qint32 controlReference,
                   QStringList &unmatched)
{
    const DelimitedString elements =
        GetElementList(QStringLiteral("VQ7Response"), response.RawResponse());
    const qsizetype warned = elements.Count();
    log.AddToLog(LogDetailLevel,
                 QString::number(warned) + QStringLiteral(" VQ3 Enquiries with Control Reference ")
                     + QString::number(controlReference) + QStringLiteral(" had warnings"));
    if (warned == 0)
        return false;
    results.AddVQ3Warnings(static_cast<qint32>(warned));
    results.AddVQ3sSent(static_cast<qint32>(qMax<qsizetype>(0, batch.Count() - warned)));

    for (qsizetype index = 1; index <= warned; ++index) {
        const QString element = elements.Word(index);
        if (GetElementValue(QStringLiteral("VQ3"), element).isEmpty())
            continue;
        const QString reference = GetElementValue(QStringLiteral("EnquiryReference"), element);
        const auto enquiry = batch.FindByEnquiryRef(reference);
        if (!enquiry) {
            const QString text = UnmatchedReference + QStringLiteral(": ") + reference;
            log.AddToLog(LogLines::ErrorLevel, text);
            results.AppendFatalVQ3ErrorMessage(text);
            unmatched.append(reference);
            continue;
        }
        enquiry->SetWhenSent(QVariant());
        enquiry->SetWhenPrepared(QVariant());
        const DelimitedString errors = GetElementList(QStringLiteral("ErrorMessage"), element);
        for (qsizetype position = 1; position <= errors.Count(); ++position) {
            const QString error = errors.Word(position);
            const QString description = GetElementValue(QStringLiteral("ErrorDescription"), error);
            enquiry->AddError(GetElementValue(QStringLiteral("ErrorCode"), error), description);
            log.AddToLog(LogDetailLevel,
                         QStringLiteral("VRM ") + enquiry->VRM() + QLatin1Char(',') + description);
        }
    }
    return true;
}

void LogRejection(const QuarnResponse &response,
                  LogLines &log,
                  TransmissionResults &results,
                  qint32 controlReference)
{
    LogResponseErrors(log, response, LogLines::ErrorLevel);
    log.AddToLog(LogLines::ErrorLevel,
                 QStringLiteral(" All VQ3 Enquiries in Control Reference ")
                     + QString::number(controlReference) + QStringLiteral(" were rejected"));
    results.AppendFatalVQ3ErrorMessage(
        QStringLiteral("QUARN Service reported errors - please see log of details"));
}

} // namespace

void SendVehicleEnquiriesToQuarnServer(LogLines &log, TransmissionResults &results)
{
    try {
        const qint16 batchSize = BatchSize();
        log.AddToLog(LogDetailLevel, ProcessDescription(QStringLiteral("QVQ3")));

        const bool testMode = ApplicationSettings::Instance().RunInTestMode();
        VQ3Enquiries waiting;
        waiting.SetDataSource(CurrentDatabase, testMode);
        if (!PrepareWaitingEnquiries(waiting, log))
            return;

        // The list comes in control-reference order: enquiries never sent
        // (reference 0) are cut by the batch size alone, enquiries that
        // waited again keep their reference and go again under it.
        QSet<qint32> referencesSent;
        std::optional<qint32> current;
        qsizetype position = 1;
        bool more = true;
        while (more) {
            VQ3Enquiries batch;
            batch.SetDataSource(CurrentDatabase, testMode);
            qsizetype count = 0;
            forever {
                const auto enquiry = waiting.Item(position);
                if (!current)
                    current = enquiry->ControlReference();
                if (enquiry->ControlReference() != *current) {
                    current = enquiry->ControlReference();
                    break;
                }
                if (count == batchSize)
                    break;
                batch.Add(enquiry);
                if (position < waiting.Count()) {
                    ++position;
                    ++count;
                } else {
                    more = false;
                    break;
                }
            }
            // A smaller batch size can cut the enquiries of one reference in
            // two; the second part then goes under a new reference, as the
            // server has seen the first one with other enquiries.
            const qint32 reference = batch.Item(1)->ControlReference();
            if (reference != 0 && referencesSent.contains(reference)) {
                for (const auto &enquiry : batch)
                    enquiry->SetControlReference(0);
            }
            const bool goOn = SendEnquiryBatch(batch, log, results);
            referencesSent.insert(batch.Item(1)->ControlReference());
            if (!goOn)
                break;
        }

        log.AddToLog(LogProgressLevel,
                     CountText(VehicleEnquiry, results.VQ3sSent()) + QStringLiteral(" sent"));
        log.AddToLog(LogProgressLevel,
                     CountText(VehicleEnquiry, results.VQ3Warnings())
                         + QStringLiteral(" returned from server with warnings"));
    } catch (...) {
        RecordStepError(
            log,
            QStringLiteral("SendVehicleEnquiriesToQuarnServer"),
            [&results](const QString &text) { results.AppendFatalVQ3ErrorMessage(text); });
    }
}

bool SendEnquiryBatch(VQ3Enquiries &batch, LogLines &log, TransmissionResults &results)
{
    qint32 reference = batch.Item(1)->ControlReference();
    {
        // Committed before the batch leaves: the counter never hands this
        // reference out again, and the enquiries go again under it should
        // the reply be lost.
        Transaction numbering(TransmissionDatabase());
        if (reference == 0) {
            SysParameters parameters;
            parameters.SetDataSource(CurrentDatabase);
            reference = parameters.GetNextVQ3ControlReference();
        }
        for (const auto &enquiry : batch)
            enquiry->SetControlReference(reference);
        batch.Apply();
        numbering.Commit();
    }
    return SendEnquiriesWithControlReference(
        batch, log, results, reference, IsInteractiveRunningMode());
}

bool SendEnquiriesWithControlReference(VQ3Enquiries &batch,
                                       LogLines &log,
                                       TransmissionResults &results,
                                       qint32 controlReference,
                                       bool warnUser)
{
    const auto request = NewVQ3EnquiryRequest(controlReference, &log);
    const QVariant sentAt = Clock::Now();
    for (const auto &enquiry : batch) {
        request->Add(QuarnBodyLine(enquiry->GetQuarnMessageXmlString()));
        enquiry->SetControlReference(controlReference);
        enquiry->SetWhenSent(sentAt);
    }
    const QString reference = QString::number(controlReference);
    log.AddToLog(LogDetailLevel,
                 QStringLiteral("Sending ") + QString::number(batch.Count())
                     + QStringLiteral(" Enquiries with Control Reference ") + reference);

    const auto response = SendQuarnRequest(request, false);

    QStringList unmatched;
    bool accepted = false;
    Transaction storing(TransmissionDatabase());
    const QString type = response->GetHeader()->ResponseType();
    if (type == QLatin1String("ACK")) {
        log.AddToLog(LogDetailLevel,
                     QStringLiteral("All VQ3 Enquiries with Control Reference ") + reference
                         + QStringLiteral(" accepted by QUARN service"));
        results.AddVQ3sSent(static_cast<qint32>(batch.Count()));
        accepted = true;
    } else if (type == QLatin1String("WARN")) {
        accepted = ApplyWarnings(batch, *response, log, results, controlReference, unmatched);
    } else {
        LogRejection(*response, log, results, controlReference);
    }
    if (!accepted) {
        for (const auto &enquiry : batch) {
            enquiry->SetWhenSent(QVariant());
            enquiry->SetWhenPrepared(QVariant());
        }
    }
    batch.Apply();
    storing.Commit();

    // Only now: a box must not hold the batch's transaction open.
    if (warnUser) {
        for (const QString &enquiryReference : std::as_const(unmatched))
            TellUserWarning(UnmatchedReference, enquiryReference);
    }
    return accepted;
}

std::shared_ptr<QuarnRequest> NewVQ3EnquiryRequest(qint32 controlReference, LogLines *logger)
{
    auto request = NewStepRequest(QStringLiteral("VQ3Enquiry"), logger);
    request->GetHeader()->SetControlReference(controlReference);
    return request;
}

} // namespace Quarn

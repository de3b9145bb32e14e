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

#include <QHash>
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

using Batches = std::vector<std::unique_ptr<VQ3Enquiries>>;

// Cuts the waiting enquiries, in control-reference order, into batches: at
// most the batch size each, every enquiry of a batch with the same stored
// reference. Enquiries never sent (reference 0) are cut by the batch size
// alone; enquiries that waited again go again under the reference they had.
Batches CutIntoBatches(const VQ3Enquiries &waiting, qint16 batchSize)
{
    Batches batches;
    std::optional<qint32> current;
    qsizetype position = 1;
    bool more = waiting.Count() > 0;
    while (more) {
        auto batch = std::make_unique<VQ3Enquiries>();
        batch->SetDataSource(waiting.DataSource(), waiting.TestFlag());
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
            batch->Add(enquiry);
            if (position < waiting.Count()) {
                ++position;
                ++count;
            } else {
                more = false;
                break;
            }
        }
        batches.push_back(std::move(batch));
    }
    return batches;
}

// Gives the batch a new control reference from the counter and stores it
// with the batch before the batch is posted: the counter's step is committed
// on its own first, so no later rollback can hand the reference out again,
// and should a reply be lost the enquiries go again under the reference the
// server may have seen.
void NumberBatch(VQ3Enquiries &batch)
{
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    const qint32 reference = parameters.GetNextVQ3ControlReference();
    Transaction numbering(TransmissionDatabase());
    for (const auto &enquiry : batch)
        enquiry->SetControlReference(reference);
    batch.Apply();
    numbering.Commit();
}

// The waiting enquiries that can be sent. One holding a character that no
// XML document may hold (stored before such values were refused, or its
// errors cleared) would make its whole batch unreadable to the server, which
// would reject it run after run: it gets a client error instead, which keeps
// it waiting until an operator corrects it, and the rest go.
VQ3Enquiries HoldBackUnsendable(const VQ3Enquiries &waiting, LogLines &log)
{
    VQ3Enquiries sendable;
    sendable.SetDataSource(waiting.DataSource(), waiting.TestFlag());
    for (const auto &enquiry : waiting) {
        const VQ3::ClientError error = enquiry->UnsendableFieldError();
        if (error.code.isEmpty()) {
            sendable.Add(enquiry);
            continue;
        }
        enquiry->AddError(error.code, error.description);
        log.AddToLog(LogLines::ErrorLevel,
                     QStringLiteral("VRM ") + ShowingXmlForbiddenAsQuestionMarks(enquiry->VRM())
                         + QLatin1Char(',') + error.description);
    }
    return sendable;
}

// Loads the enquiries waiting to be sent, cuts them into batches and gives
// each enquiry its time of preparation, then each batch that needs one its
// new control reference. No batches when none waits.
Batches PrepareWaitingEnquiries(VQ3Enquiries &waiting, qint16 batchSize, LogLines &log)
{
    CDataBase &database = TransmissionDatabase();
    Transaction preparing(database);
    Enquirers enquirers;
    enquirers.SetDataSource(CurrentDatabase);
    enquirers.Load();
    waiting.LoadForSending(EnquirerIdsFromText(enquirers.GetEnquirerIdsAsString()));
    log.AddToLog(LogLines::InformationLevel,
                 QStringLiteral("Checking for Vehicle Enquiries to send to QUARN service"));
    const VQ3Enquiries sendable = HoldBackUnsendable(waiting, log);
    if (sendable.Count() == 0) {
        log.AddToLog(LogLines::InformationLevel,
                     QStringLiteral("There are no Vehicle Enquiries to send"));
        waiting.Apply();
        preparing.Commit();
        return {};
    }

    Batches batches = CutIntoBatches(sendable, batchSize);
    QSet<qint32> numbered;
    for (const auto &batch : batches) {
        // A smaller batch size than before can cut the enquiries of one
        // reference in two; the second part must not go under a reference
        // the server has seen with other enquiries.
        const qint32 reference = batch->Item(1)->ControlReference();
        if (numbered.contains(reference)) {
            for (const auto &enquiry : *batch)
                enquiry->SetControlReference(0);
        }
        numbered.insert(reference);
    }
    const QVariant now = Clock::Now();
    for (const auto &enquiry : sendable) {
        if (enquiry->WhenPrepared().isNull())
            enquiry->SetWhenPrepared(now);
    }
    waiting.Apply();
    log.AddToLog(LogLines::InformationLevel,
                 CountText(VehicleEnquiry, sendable.Count())
                     + QStringLiteral(" ready for sending"));
    preparing.Commit();
    // Every batch has its reference before the first one leaves.
    for (const auto &batch : batches) {
        if (batch->Item(1)->ControlReference() == 0)
            NumberBatch(*batch);
    }
    return batches;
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
    log.AddToLog(LogLines::DetailLevel,
                 QString::number(warned) + QStringLiteral(" VQ3 Enquiries with Control Reference ")
                     + QString::number(controlReference) + QStringLiteral(" had warnings"));
    if (warned == 0)
        return false;
    results.AddVQ3Warnings(static_cast<qint32>(warned));
    results.AddVQ3sSent(static_cast<qint32>(qMax<qsizetype>(0, batch.Count() - warned)));

    // The first enquiry of each reference, as FindByEnquiryRef finds it,
    // without a search through the batch for every warning.
    QHash<QString, std::shared_ptr<VQ3>> byReference;
    for (const auto &enquiry : batch) {
        const QString key = enquiry->EnquiryReference().toCaseFolded();
        if (!byReference.contains(key))
            byReference.insert(key, enquiry);
    }

    for (qsizetype index = 1; index <= warned; ++index) {
        const QString element = elements.Word(index);
        if (GetElementValue(QStringLiteral("VQ3"), element).isEmpty())
            continue;
        const QString reference = GetElementValue(QStringLiteral("EnquiryReference"), element);
        const auto enquiry = byReference.value(reference.toCaseFolded());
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
            log.AddToLog(LogLines::DetailLevel,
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
    results.AppendFatalVQ3ErrorMessage(ServiceReportedErrorsText);
}

} // namespace

void SendVehicleEnquiriesToQuarnServer(LogLines &log, TransmissionResults &results)
{
    try {
        const qint16 batchSize = BatchSize();
        log.AddToLog(LogLines::DetailLevel, ProcessDescription(QStringLiteral("QVQ3")));

        VQ3Enquiries waiting;
        waiting.SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
        const Batches batches = PrepareWaitingEnquiries(waiting, batchSize, log);
        if (batches.empty())
            return;
        for (const auto &batch : batches) {
            if (!SendEnquiryBatch(*batch, log, results))
                break;
        }

        log.AddToLog(LogLines::InformationLevel,
                     CountText(VehicleEnquiry, results.VQ3sSent()) + QStringLiteral(" sent"));
        log.AddToLog(LogLines::InformationLevel,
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
    if (batch.Item(1)->ControlReference() == 0)
        NumberBatch(batch);
    return SendEnquiriesWithControlReference(
        batch, log, results, batch.Item(1)->ControlReference(), IsInteractiveRunningMode());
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
    log.AddToLog(LogLines::DetailLevel,
                 QStringLiteral("Sending ") + QString::number(batch.Count())
                     + QStringLiteral(" Enquiries with Control Reference ") + reference);

    const auto response = SendQuarnRequest(request, false);

    QStringList unmatched;
    bool accepted = false;
    Transaction storing(TransmissionDatabase());
    const QString type = response->GetHeader()->ResponseType();
    if (type == QLatin1String("ACK")) {
        log.AddToLog(LogLines::DetailLevel,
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

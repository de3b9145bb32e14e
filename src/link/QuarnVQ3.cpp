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
#include "store/Sql.h"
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

// A batch as it waits to be sent: its reference and its enquiries' keys in
// the order they go. Only the batch being sent is loaded whole, so that the
// memory of a run does not grow with the enquiries waiting.
struct PlannedBatch
{
    qint32 reference = 0;
    std::vector<VQ3Enquiries::StampedKey> enquiries;
};
using Batches = std::vector<PlannedBatch>;

// Cuts the waiting enquiries, in control-reference order, into batches as
// they are read: at most the batch size each, every enquiry of a batch with
// the same stored reference. Enquiries never sent (reference 0) are cut by
// the batch size alone; enquiries that waited again go again under the
// reference they had.
class BatchCutter
{
public:
    explicit BatchCutter(qint16 batchSize)
        : m_batchSize(batchSize)
    {}

    // Adds the enquiry to the last batch or starts the next one with it.
    void Add(const VQ3 &enquiry)
    {
        const qint32 reference = enquiry.ControlReference();
        if (m_batches.empty() || m_reference != reference
            || static_cast<qsizetype>(m_batches.back().enquiries.size()) == m_batchSize) {
            m_reference = reference;
            m_batches.push_back({reference, {}});
            // A smaller batch size than before can cut the enquiries of one
            // reference in two; the second part must not go under a
            // reference the server has seen with other enquiries.
            if (m_numbered.contains(reference))
                m_batches.back().reference = 0;
            m_numbered.insert(reference);
        }
        m_batches.back().enquiries.push_back({enquiry.ID(), enquiry.OldTimeStamp()});
    }
    Batches &Cut() { return m_batches; }

private:
    qsizetype m_batchSize;
    qint32 m_reference = 0;
    Batches m_batches;
    QSet<qint32> m_numbered;
};

// Writes the columns into the rows of some of the enquiries of a batch (by
// their place in it), which then hold their new time stamps.
void WriteToSome(const VQ3Enquiries &enquiries,
                 PlannedBatch &batch,
                 const std::vector<std::size_t> &places,
                 const std::vector<std::pair<Sql, QVariant>> &columnValues)
{
    if (places.empty())
        return;
    std::vector<VQ3Enquiries::StampedKey> rows;
    rows.reserve(places.size());
    for (const std::size_t place : places)
        rows.push_back(batch.enquiries[place]);
    enquiries.WriteToRows(rows, columnValues);
    for (std::size_t index = 0; index < places.size(); ++index)
        batch.enquiries[places[index]].stamp = rows[index].stamp;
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

// The same for the batches not loaded yet that need a reference, in one
// step of the counter and one transaction: the references are those that
// numbering them one after the other would give. The enquiries of such a
// batch still to be prepared (their places, for each batch) take their time
// of preparation in the same write as their reference: a second write of
// every row would only change its time stamp again.
void NumberBatches(Batches &batches,
                   const std::vector<std::vector<std::size_t>> &unprepared,
                   const QVariant &now,
                   const VQ3Enquiries &enquiries)
{
    std::vector<std::size_t> unnumbered;
    for (std::size_t index = 0; index < batches.size(); ++index) {
        if (batches[index].reference == 0)
            unnumbered.push_back(index);
    }
    if (unnumbered.empty())
        return;
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    qint32 reference =
        parameters.GetNextVQ3ControlReferences(static_cast<qint32>(unnumbered.size()));
    Transaction numbering(TransmissionDatabase());
    for (const std::size_t index : unnumbered) {
        PlannedBatch &batch = batches[index];
        const std::vector<std::size_t> &prepare = unprepared[index];
        std::vector<std::size_t> prepared;
        for (std::size_t place = 0, next = 0; place < batch.enquiries.size(); ++place) {
            if (next < prepare.size() && prepare[next] == place)
                ++next;
            else
                prepared.push_back(place);
        }
        WriteToSome(
            enquiries, batch, prepare, {{"Control_Reference", reference}, {"When_Prepared", now}});
        WriteToSome(enquiries, batch, prepared, {{"Control_Reference", reference}});
        batch.reference = reference++;
    }
    numbering.Commit();
}

// Reads the enquiries waiting to be sent, cuts them into batches and gives
// each enquiry its time of preparation, then each batch that needs one its
// new control reference. An enquiry holding a character that no XML
// document may hold (stored before such values were refused, or its errors
// cleared) would make its whole batch unreadable to the server, which would
// reject it run after run: it gets a client error instead, which keeps it
// waiting until an operator corrects it, and the rest go. No batches when
// none waits.
Batches PrepareWaitingEnquiries(const VQ3Enquiries &waiting, qint16 batchSize, LogLines &log)
{
    CDataBase &database = TransmissionDatabase();
    Transaction preparing(database);
    Enquirers enquirers;
    enquirers.SetDataSource(CurrentDatabase);
    enquirers.Load();
    VQ3Enquiries heldBack;
    heldBack.SetDataSource(waiting.DataSource(), waiting.TestFlag());
    BatchCutter cutter(batchSize);
    // For each enquiry cut, in order: its time of preparation is still to be set.
    std::vector<bool> unprepared;
    std::vector<QString> heldBackLines;
    waiting.ForEachForSending(
        EnquirerIdsFromText(enquirers.GetEnquirerIdsAsString()), [&](const VQ3 &enquiry) {
            const VQ3::ClientError error = enquiry.UnsendableFieldError();
            if (error.code.isEmpty()) {
                cutter.Add(enquiry);
                unprepared.push_back(enquiry.WhenPrepared().isNull());
                return;
            }
            // Read whole, as it is saved with its error.
            auto held = std::make_shared<VQ3>();
            held->SetDataSource(enquiry.DataSource());
            held->SetID(enquiry.ID());
            held->Load();
            held->AddError(error.code, error.description);
            heldBackLines.push_back(QStringLiteral("VRM ")
                                    + ShowingXmlForbiddenAsQuestionMarks(held->VRM())
                                    + QLatin1Char(',') + error.description);
            heldBack.Add(held);
        });
    log.AddToLog(LogLines::InformationLevel,
                 QStringLiteral("Checking for Vehicle Enquiries to send to QUARN service"));
    for (const QString &line : heldBackLines)
        log.AddToLog(LogLines::ErrorLevel, line);
    heldBack.Apply();
    if (unprepared.empty()) {
        log.AddToLog(LogLines::InformationLevel,
                     QStringLiteral("There are no Vehicle Enquiries to send"));
        preparing.Commit();
        return {};
    }

    Batches &batches = cutter.Cut();
    const QVariant now = SqlStorage::DateTimeText(Clock::Now());
    // The places of the enquiries still to be prepared in the batches that
    // take a new reference: they are written with it.
    std::vector<std::vector<std::size_t>> prepareWithReference(batches.size());
    std::size_t cut = 0;
    for (std::size_t index = 0; index < batches.size(); ++index) {
        PlannedBatch &batch = batches[index];
        std::vector<std::size_t> prepare;
        for (std::size_t place = 0; place < batch.enquiries.size(); ++place) {
            if (unprepared[cut++])
                prepare.push_back(place);
        }
        // A batch without a reference (new, or cut apart from the one it
        // had) is written once it has one; a batch that keeps its reference
        // is prepared here.
        if (batch.reference == 0)
            prepareWithReference[index] = std::move(prepare);
        else
            WriteToSome(waiting, batch, prepare, {{"When_Prepared", now}});
    }
    log.AddToLog(LogLines::InformationLevel,
                 CountText(VehicleEnquiry, static_cast<qsizetype>(unprepared.size()))
                     + QStringLiteral(" ready for sending"));
    preparing.Commit();
    // Every batch has its reference before the first one leaves.
    NumberBatches(batches, prepareWithReference, now, waiting);
    return std::move(batches);
}

// The request lines of a planned batch, in its order, as its enquiries
// stand after its preparation. One that another computer changed or removed
// meanwhile raises the concurrency error of a save before anything is sent,
// as its save after the reply would.
std::vector<VQ3Enquiries::RequestLine> LoadPlannedLines(const VQ3Enquiries &waiting,
                                                        const PlannedBatch &planned)
{
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(planned.enquiries.size()));
    for (const auto &enquiry : planned.enquiries)
        keys.append(enquiry.key);
    std::vector<VQ3Enquiries::RequestLine> lines = waiting.LoadRequestLines(keys);
    if (lines.size() != planned.enquiries.size())
        throw StoredRecord::ConcurrencyError();
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (lines[index].row.stamp != planned.enquiries[index].stamp)
            throw StoredRecord::ConcurrencyError();
    }
    return lines;
}

// Loads the enquiries of the lines whole, in their order, when a reply is
// to be saved with them; false when a row was changed or removed since its
// line was read, which the save of the batch must then refuse as the save
// of each enquiry would.
bool LoadSentBatch(VQ3Enquiries &batch, const std::vector<VQ3Enquiries::RequestLine> &lines)
{
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto &line : lines)
        keys.append(line.row.key);
    batch.LoadByKeys(keys);
    if (batch.Count() != keys.size())
        return false;
    qsizetype position = 1;
    for (const auto &line : lines) {
        if (batch.Item(position++)->OldTimeStamp() != line.row.stamp)
            return false;
    }
    return true;
}

// SendEnquiriesWithControlReference. With lines, the batch is sent from the
// request lines of stored enquiries already under the reference, and loaded
// only when the reply is not a plain acceptance.
bool SendUnderReference(VQ3Enquiries &batch,
                        LogLines &log,
                        TransmissionResults &results,
                        qint32 controlReference,
                        bool warnUser,
                        const std::vector<VQ3Enquiries::RequestLine> *lines);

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
    const QString reference = QString::number(controlReference);
    // Only the server's own answer rejects; without one the enquiries were
    // refused by nobody and wait for the next run.
    if (response.AnsweredByServer())
        log.AddToLog(LogLines::ErrorLevel,
                     QStringLiteral(" All VQ3 Enquiries in Control Reference ") + reference
                         + QStringLiteral(" were rejected"));
    else
        log.AddToLog(LogLines::ErrorLevel,
                     QStringLiteral("No answer to the VQ3 Enquiries in Control Reference ")
                         + reference + QStringLiteral(": they are sent again by the next run"));
    results.AppendFatalVQ3ErrorMessage(ExchangeFailureText(response));
}

} // namespace

void SendVehicleEnquiriesToQuarnServer(LogLines &log, TransmissionResults &results)
{
    try {
        const qint16 batchSize = BatchSize();
        log.AddToLog(LogLines::DetailLevel, ProcessDescription(QStringLiteral("QVQ3")));

        VQ3Enquiries waiting;
        waiting.SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
        Batches batches = PrepareWaitingEnquiries(waiting, batchSize, log);
        if (batches.empty())
            return;
        for (PlannedBatch &planned : batches) {
            const std::vector<VQ3Enquiries::RequestLine> lines = LoadPlannedLines(waiting, planned);
            VQ3Enquiries batch;
            batch.SetDataSource(waiting.DataSource(), waiting.TestFlag());
            const bool sent = SendUnderReference(
                batch, log, results, planned.reference, IsInteractiveRunningMode(), &lines);
            // Only one batch is held at a time.
            planned.enquiries = {};
            if (!sent)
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
    return SendUnderReference(batch, log, results, controlReference, warnUser, nullptr);
}

namespace {

bool SendUnderReference(VQ3Enquiries &batch,
                        LogLines &log,
                        TransmissionResults &results,
                        qint32 controlReference,
                        bool warnUser,
                        const std::vector<VQ3Enquiries::RequestLine> *lines)
{
    const auto request = NewVQ3EnquiryRequest(controlReference, &log);
    const QVariant sentAt = Clock::Now();
    // The enquiries as loaded (or as they will be) are marked sent under the
    // reference.
    const auto markSent = [&batch, controlReference, &sentAt] {
        for (const auto &enquiry : batch) {
            enquiry->SetControlReference(controlReference);
            enquiry->SetWhenSent(sentAt);
        }
    };
    if (lines) {
        for (const auto &line : *lines)
            request->Add(QuarnBodyLine(line.xml));
    } else {
        for (const auto &enquiry : batch)
            request->Add(QuarnBodyLine(enquiry->GetQuarnMessageXmlString()));
        markSent();
    }
    const qsizetype count = lines ? static_cast<qsizetype>(lines->size()) : batch.Count();
    const QString reference = QString::number(controlReference);
    log.AddToLog(LogLines::DetailLevel,
                 QStringLiteral("Sending ") + QString::number(count)
                     + QStringLiteral(" Enquiries with Control Reference ") + reference);

    const auto response = SendQuarnRequest(request, false);

    QStringList unmatched;
    bool accepted = false;
    Transaction storing(TransmissionDatabase());
    const QString type = response->GetHeader()->ResponseType();
    const bool acknowledged = type == QLatin1String("ACK");
    // The reply is saved with the enquiries: now they are needed whole.
    const bool unchanged = !lines || acknowledged || LoadSentBatch(batch, *lines);
    if (lines && !acknowledged)
        markSent();
    if (acknowledged) {
        log.AddToLog(LogLines::DetailLevel,
                     QStringLiteral("All VQ3 Enquiries with Control Reference ") + reference
                         + QStringLiteral(" accepted by QUARN service"));
        results.AddVQ3sSent(static_cast<qint32>(count));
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
    if (acknowledged && lines) {
        // Enquiries stored under their reference and sent whole change only
        // in their time sent: that one column is what their saves would write.
        std::vector<VQ3Enquiries::StampedKey> rows;
        rows.reserve(lines->size());
        for (const auto &line : *lines)
            rows.push_back(line.row);
        batch.WriteToRows(rows, {{"When_Sent", SqlStorage::DateTimeText(sentAt.toDateTime())}});
    } else {
        if (!unchanged)
            throw StoredRecord::ConcurrencyError();
        batch.Apply();
    }
    storing.Commit();

    // Only now: a box must not hold the batch's transaction open.
    if (warnUser) {
        for (const QString &enquiryReference : std::as_const(unmatched))
            TellUserWarning(UnmatchedReference, enquiryReference);
    }
    return accepted;
}

} // namespace

std::shared_ptr<QuarnRequest> NewVQ3EnquiryRequest(qint32 controlReference, LogLines *logger)
{
    auto request = NewStepRequest(QStringLiteral("VQ3Enquiry"), logger);
    request->GetHeader()->SetControlReference(controlReference);
    return request;
}

} // namespace Quarn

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

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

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

// The same for a batch read as its request lines, which then hold their rows'
// new time stamps, in the caller's transaction: the counter's step and the
// batch's reference are committed together before the batch is posted, and a
// rollback undoes both while nothing has gone under the reference.
qint32 NumberLines(const VQ3Enquiries &waiting, std::vector<VQ3Enquiries::RequestLine> &lines)
{
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    const qint32 reference = parameters.SpendVQ3ControlReferences(1);
    std::vector<VQ3Enquiries::StampedKey> rows;
    rows.reserve(lines.size());
    for (const auto &line : lines)
        rows.push_back(line.row);
    waiting.WriteToRows(rows, {{"Control_Reference", reference}});
    for (std::size_t index = 0; index < lines.size(); ++index)
        lines[index].row.stamp = rows[index].stamp;
    return reference;
}

// What the sending remembers of the enquiries waiting between its batches:
// for each stored control reference, in the order they go (0, never sent,
// first), the range of their keys. The batches themselves are read one at a
// time as they go, so that the memory of a run does not grow with the
// number of enquiries waiting.
struct WaitingEnquiries
{
    EnquirerIds enquirerIds;
    std::map<qint32, VQ3Enquiries::SendingRange> byReference;
};

void Widen(VQ3Enquiries::SendingRange &range, const QString &key)
{
    if (range.first.isEmpty() || key.compare(range.first, Qt::CaseInsensitive) < 0)
        range.first = key;
    if (range.last.isEmpty() || key.compare(range.last, Qt::CaseInsensitive) > 0)
        range.last = key;
}

// Finds the enquiries waiting to be sent and gives each its time of
// preparation. An enquiry holding a character that no XML document may hold
// (stored before such values were refused, or its errors cleared) would make
// its whole batch unreadable to the server, which would reject it run after
// run: it gets a client error instead, which keeps it waiting until an
// operator corrects it, and the rest go. Nothing when none waits.
std::optional<WaitingEnquiries> PrepareWaitingEnquiries(const VQ3Enquiries &waiting, LogLines &log)
{
    CDataBase &database = TransmissionDatabase();
    Transaction preparing(database);
    Enquirers enquirers;
    enquirers.SetDataSource(CurrentDatabase);
    enquirers.Load();
    WaitingEnquiries found{EnquirerIdsFromText(enquirers.GetEnquirerIdsAsString()), {}};
    VQ3Enquiries heldBack;
    heldBack.SetDataSource(waiting.DataSource(), waiting.TestFlag());
    qsizetype ready = 0;
    std::vector<QString> heldBackLines;
    waiting.ForEachForSending(found.enquirerIds, [&](const VQ3 &enquiry) {
        const VQ3::ClientError error = enquiry.UnsendableFieldError();
        if (error.code.isEmpty()) {
            ++ready;
            const qint32 reference = enquiry.ControlReference();
            auto &range = found.byReference[reference];
            range.controlReference = reference;
            Widen(range, enquiry.ID());
            return;
        }
        // Read whole, as it is saved with its error.
        auto held = std::make_shared<VQ3>();
        held->SetDataSource(enquiry.DataSource());
        held->SetID(enquiry.ID());
        held->Load();
        held->AddError(error.code, error.description);
        heldBackLines.push_back(QStringLiteral("VRM ")
                                + ShowingXmlForbiddenAsQuestionMarks(held->VRM()) + QLatin1Char(',')
                                + error.description);
        heldBack.Add(held);
    });
    log.AddToLog(LogLines::InformationLevel,
                 QStringLiteral("Checking for Vehicle Enquiries to send to QUARN service"));
    for (const QString &line : heldBackLines)
        log.AddToLog(LogLines::ErrorLevel, line);
    // Saved with their errors, they are no longer waiting to be sent.
    heldBack.Apply();
    if (ready == 0) {
        log.AddToLog(LogLines::InformationLevel,
                     QStringLiteral("There are no Vehicle Enquiries to send"));
        preparing.Commit();
        return std::nullopt;
    }
    waiting.PrepareForSending(found.enquirerIds, SqlStorage::DateTimeText(Clock::Now()));
    log.AddToLog(LogLines::InformationLevel,
                 CountText(VehicleEnquiry, ready) + QStringLiteral(" ready for sending"));
    preparing.Commit();
    return found;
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
// afterAccepted runs in the transaction that stores an accepted batch, before
// it commits.
bool SendUnderReference(VQ3Enquiries &batch,
                        LogLines &log,
                        TransmissionResults &results,
                        qint32 controlReference,
                        bool warnUser,
                        const std::vector<VQ3Enquiries::RequestLine> *lines,
                        const std::function<void()> &afterAccepted = {});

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

// The batches of the waiting enquiries, read one at a time: a batch holds at
// most the batch size, all of one stored control reference, in key order.
// Enquiries never sent (reference 0) take a new reference for each batch;
// those that waited again go again under the reference they had, save that a
// batch size smaller than before cuts them in two, and the part after the
// first must not go under a reference the server has seen with other
// enquiries. Enquiries sent or warned about no longer wait, so the next
// batch of a reference is the one after the last key read.
class WaitingBatches
{
public:
    WaitingBatches(const VQ3Enquiries &waiting, const WaitingEnquiries &found, qint16 batchSize)
        : m_waiting(waiting)
        , m_found(found)
        , m_batchSize(batchSize)
        , m_range(found.byReference.begin())
    {}

    // Reads the next batch and gives it its reference, in the caller's
    // transaction; false when none is left.
    bool ReadNext()
    {
        while (m_range != m_found.byReference.end()) {
            if (!m_rangeDone) {
                m_lines = m_waiting.LoadNextForSending(
                    m_found.enquirerIds, m_range->second, m_after, m_batchSize);
                if (!m_lines.empty()) {
                    const bool firstOfReference = m_after.isEmpty();
                    m_after = m_lines.back().row.key;
                    m_rangeDone = static_cast<qsizetype>(m_lines.size()) < m_batchSize;
                    const qint32 stored = m_range->first;
                    m_reference =
                        stored != 0 && firstOfReference ? stored : NumberLines(m_waiting, m_lines);
                    return true;
                }
            }
            ++m_range;
            m_after.clear();
            m_rangeDone = false;
        }
        m_lines.clear();
        return false;
    }
    std::vector<VQ3Enquiries::RequestLine> TakeLines() { return std::exchange(m_lines, {}); }
    qint32 Reference() const { return m_reference; }

private:
    const VQ3Enquiries &m_waiting;
    const WaitingEnquiries &m_found;
    qsizetype m_batchSize;
    std::map<qint32, VQ3Enquiries::SendingRange>::const_iterator m_range;
    QString m_after;
    bool m_rangeDone = false;
    std::vector<VQ3Enquiries::RequestLine> m_lines;
    qint32 m_reference = 0;
};

// Sends the waiting enquiries a batch at a time, each batch read, sent and
// its reply stored before the next is read. The next batch is read and
// numbered in the transaction that stores the reply to the one before:
// should that fail, the reply is undone with it and its enquiries go again
// under their reference, as after a lost reply. A rejected batch stops the
// sending.
void SendWaitingEnquiries(const VQ3Enquiries &waiting,
                          const WaitingEnquiries &found,
                          qint16 batchSize,
                          LogLines &log,
                          TransmissionResults &results)
{
    WaitingBatches batches(waiting, found, batchSize);
    bool more = false;
    {
        Transaction reading(TransmissionDatabase());
        more = batches.ReadNext();
        reading.Commit();
    }
    while (more) {
        const std::vector<VQ3Enquiries::RequestLine> lines = batches.TakeLines();
        const qint32 reference = batches.Reference();
        VQ3Enquiries batch;
        batch.SetDataSource(waiting.DataSource(), waiting.TestFlag());
        more = false;
        SendUnderReference(
            batch, log, results, reference, IsInteractiveRunningMode(), &lines, [&more, &batches] {
                more = batches.ReadNext();
            });
    }
}

} // namespace

void SendVehicleEnquiriesToQuarnServer(LogLines &log, TransmissionResults &results)
{
    try {
        const qint16 batchSize = BatchSize();
        log.AddToLog(LogLines::DetailLevel, ProcessDescription(QStringLiteral("QVQ3")));

        VQ3Enquiries waiting;
        waiting.SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
        const std::optional<WaitingEnquiries> found = PrepareWaitingEnquiries(waiting, log);
        if (!found)
            return;
        SendWaitingEnquiries(waiting, *found, batchSize, log, results);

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
                        const std::vector<VQ3Enquiries::RequestLine> *lines,
                        const std::function<void()> &afterAccepted)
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
    if (accepted && afterAccepted)
        afterAccepted();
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

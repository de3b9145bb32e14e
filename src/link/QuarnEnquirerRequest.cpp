/*
 * Brings the local enquirers into line with the list the server returns. RunQuarnEnquirerRequest
 * runs DownloadEnquirers as a logged process under the communications lock. ReadEnquirers first
 * turns the reply into plain structs, and StoreEnquirers then writes them in one transaction, so a
 * malformed element throws while the database is still untouched. An acknowledged but empty list
 * takes a path of its own that deletes every local enquirer.
 */
#include "link/QuarnEnquirerRequest.h"

#include "foundation/AppError.h"
#include "foundation/XMLUtils.h"
#include "link/CommsLockHolder.h"
#include "link/LinkLog.h"
#include "link/LinkProcess.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/QuarnTransport.h"
#include "link/QuarnUtils.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/Transaction.h"

#include <QList>
#include <QSet>

namespace Quarn {

namespace {

const QString ProcessCode = QStringLiteral("QPARAMS");
constexpr int DescriptionLength = 50;

// One reason as read from the reply, not yet a record; its initial values match the fallbacks
// ReadReason passes for the optional elements.
struct DownloadedReason
{
    QString enquiryCode;
    QString description;
    qint16 dateOfEventCutOff = EnquiryReason::DefaultDateOfEventCutOff;
    bool isDefault = false;
    bool isEnabled = true;
};

// Plain data with no tie to the database, so a list of these can be abandoned at any error.
struct DownloadedEnquirer
{
    QString enquirerId;
    QString intermediaryId;
    QString name;
    bool isDefault = false;
    bool isEnabled = true;
    QList<DownloadedReason> reasons;
};

AppError DownloadError(const QString &text,
                       std::source_location where = std::source_location::current())
{
    return AppError(
        AppErrorOffset::General, text, QStringLiteral("RunQuarnEnquirerRequest"), where);
}

// Each value is the first element of its name anywhere in its parent's text,
// so an enquirer's flags come from its first reason when it carries none of
// its own before its reasons.
DownloadedReason ReadReason(const QString &xml)
{
    DownloadedReason reason;
    reason.description = GetElementValue(QStringLiteral("Description"), xml);
    if (reason.description.isEmpty())
        throw DownloadError(QStringLiteral("Enquiry Reason  downloaded has no Description"));
    // A longer text is cut without an error: of 60 characters the last 10 are lost.
    reason.description.truncate(DescriptionLength);
    reason.enquiryCode = GetElementValue(QStringLiteral("EnquiryCode"), xml);
    if (reason.enquiryCode.isEmpty())
        throw DownloadError(QStringLiteral("Enquiry Reason  downloaded has no EnquiryCode"));
    reason.dateOfEventCutOff = GetElementInteger(
        QStringLiteral("DateOfEventCutOff"), xml, EnquiryReason::DefaultDateOfEventCutOff);
    reason.isDefault = GetElementBoolean(QStringLiteral("IsDefault"), xml, false);
    reason.isEnabled = GetElementBoolean(QStringLiteral("IsEnabled"), xml, true);
    return reason;
}

// Every enquirer of the reply, checked whole before anything is written.
QList<DownloadedEnquirer> ReadEnquirers(LogLines &log, const DelimitedString &elements)
{
    QList<DownloadedEnquirer> enquirers;
    for (qsizetype index = 1; index <= elements.Count(); ++index) {
        const QString xml = elements.Word(index);
        DownloadedEnquirer enquirer;
        enquirer.enquirerId = GetElementValue(QStringLiteral("EnquirerId"), xml);
        if (enquirer.enquirerId.isEmpty())
            throw DownloadError(QStringLiteral("Enquirer downloaded has no EnquirerId"));
        log.AddToLog(LogLines::DetailLevel,
                     QStringLiteral("Validating Enquirer with EnquirerId: ") + enquirer.enquirerId);
        enquirer.name = GetElementValue(QStringLiteral("EnquirerName"), xml);
        if (enquirer.name.isEmpty())
            throw DownloadError(QStringLiteral("Enquirer downloaded has no Enquirer name"));
        enquirer.intermediaryId = GetElementValue(QStringLiteral("IntermediaryId"), xml);
        enquirer.isDefault = GetElementBoolean(QStringLiteral("IsDefault"), xml, false);
        enquirer.isEnabled = GetElementBoolean(QStringLiteral("IsEnabled"), xml, true);

        const DelimitedString reasons = GetElementList(QStringLiteral("EnquiryReason"), xml);
        // Counts disabled reasons too. An enquirer whose reasons are all disabled passes this
        // check and ends up with no reasons in ReplaceReasons.
        if (reasons.Count() == 0)
            throw DownloadError(QStringLiteral("There was no Enquiry Reasons for Enquirer ")
                                + enquirer.enquirerId);
        for (qsizetype reason = 1; reason <= reasons.Count(); ++reason)
            enquirer.reasons.append(ReadReason(reasons.Word(reason)));
        enquirers.append(enquirer);
    }
    return enquirers;
}

void ReplaceReasons(Enquirer &enquirer, const DownloadedEnquirer &downloaded)
{
    const auto reasons = enquirer.EnquiryReasons();
    // The held reasons must be marked before the new ones are added: both live in the same list,
    // and marking afterwards would delete the new ones as well. A reason that is listed again is
    // therefore replaced by a new record, not updated.
    for (const auto &held : *reasons)
        held->SetIsDeleted(true);
    for (const DownloadedReason &read : downloaded.reasons) {
        if (!read.isEnabled)
            continue;
        auto reason = std::make_shared<EnquiryReason>();
        reason->SetEnquirerId(downloaded.enquirerId);
        reason->SetEnquiryCode(read.enquiryCode);
        reason->SetDescription(read.description);
        reason->SetDateOfEventCutOff(read.dateOfEventCutOff);
        reason->SetIsDefault(read.isDefault);
        reason->SetIsEnabled(true);
        reasons->Add(reason);
    }
}

// The local enquirers made to agree with the download, in one transaction.
void StoreEnquirers(const QList<DownloadedEnquirer> &downloaded)
{
    // Opened before the local list is loaded, so that reading, updating and deleting belong to one
    // transaction; a throw on the way never reaches Commit.
    Transaction transaction(*CurrentDatabase);
    Enquirers local;
    local.SetDataSource(CurrentDatabase);
    local.Load();
    // Starts with every local enquirer and loses each one listed as enabled; what remains is
    // deleted. With A, B and C held and a reply listing "a" enabled and B disabled, only A leaves
    // the set, so B and C go. Folding the case makes "a" and "A" the same id.
    QSet<QString> toDelete;
    for (const auto &enquirer : local)
        toDelete.insert(enquirer->EnquirerId().toCaseFolded());

    for (const DownloadedEnquirer &read : downloaded) {
        // A newly made enquirer is not added to the local list; its own Apply in this loop is what
        // saves it.
        const auto enquirer = local.Exists(read.enquirerId) ? local.Item(read.enquirerId)
                                                            : std::make_shared<Enquirer>();
        enquirer->SetEnquirerId(read.enquirerId);
        enquirer->SetIntermediaryId(read.intermediaryId);
        enquirer->SetName(read.name);
        enquirer->SetIsDefault(read.isDefault);
        enquirer->SetIsEnabled(read.isEnabled);
        if (read.isEnabled)
            toDelete.remove(read.enquirerId.toCaseFolded());
        // Needed for a newly made enquirer, which did not come from the loaded list, and set
        // before its reasons are replaced and it is saved.
        enquirer->SetDataSource(CurrentDatabase);
        ReplaceReasons(*enquirer, read);
        enquirer->Apply();
    }

    // Runs after the whole download has been gone through, as only then is the set final.
    for (const auto &enquirer : local) {
        if (toDelete.contains(enquirer->EnquirerId().toCaseFolded()))
            enquirer->SetIsDeleted(true);
    }
    local.Apply();
    transaction.Commit();
}

// An acknowledgement that lists nobody: the account acts for no enquirer.
void DeleteEveryEnquirer()
{
    Enquirers local;
    local.SetDataSource(CurrentDatabase);
    local.Load();
    for (const auto &enquirer : local)
        enquirer->SetIsDeleted(true);
    local.Apply();
}

bool DownloadEnquirers(LogLines &log, CommsLockHolder &lock)
{
    // The caller owns the holder, so the lock outlasts this function and covers both the exchange
    // and the storing.
    lock.Acquire(CurrentDatabase);
    const auto response = SendQuarnRequest(NewEnquirerRequest(&log), false);
    // Only "ACK" will do: a "WARN" reply, which passes the communications test, is treated as a
    // refusal here and leaves the local enquirers alone.
    if (response->GetHeader()->ResponseType() != QLatin1String("ACK")) {
        LogResponseErrors(log, *response, LogLines::ErrorLevel);
        return false;
    }

    const DelimitedString elements =
        GetElementList(QStringLiteral("Enquirer"), response->RawResponse());
    // The answer is false although the deletions have been made, so false does not mean that the
    // local data is unchanged.
    if (elements.Count() == 0) {
        DeleteEveryEnquirer();
        log.AddToLog(LogLines::ErrorLevel,
                     QStringLiteral("All enquirers have been deleted because non were returned "
                                    "from the server"));
        return false;
    }
    // The argument is evaluated in full before StoreEnquirers starts, which keeps every validation
    // error ahead of the transaction.
    StoreEnquirers(ReadEnquirers(log, elements));
    return true;
}

} // namespace

bool RunQuarnEnquirerRequest(LogLines &log)
{
    // Only the holder is made here. The lock is taken inside the run, so a failure to get it is
    // handled as a failure of the run.
    CommsLockHolder lock(ProcessUserName());
    bool result = false;
    const bool clean = RunLinkProcess(
        log,
        ProcessCode,
        QStringLiteral("RunQuarnEnquirerRequest"),
        &lock,
        [&] { result = DownloadEnquirers(log, lock); },
        [] {
            // Every level, the caller's too: a failed download leaves no
            // half-made change behind for anyone to commit.
            if (CurrentDatabase)
                CurrentDatabase->RollbackAll();
        });
    return clean && result;
}

std::shared_ptr<QuarnRequest> NewEnquirerRequest(LogLines *logger)
{
    auto request = std::make_shared<QuarnRequest>();
    // The test flag stays as NewQuarnRequestHeader set it, unlike in the communications test.
    request->AddHeader(NewQuarnRequestHeader(QStringLiteral("EnquirerRequest")));
    request->SetLogger(logger);
    return request;
}

} // namespace Quarn

#pragma once

#include "foundation/Utils.h"
#include "records/ListFilters.h"
#include "records/MessageRecordList.h"
#include "records/VQ3.h"
#include "records/VQ3Listing.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Quarn {

// A stored enquiry that the keeper responses of a reply may answer, as a
// VQ3 read from its row holds what the matching and the response take of
// it (VQ3Enquiries::LoadAnswerCandidates).
struct AnswerCandidate
{
    QString id;
    QString vrm;
    QDate dateOfEvent;
    QString enquiryReference;
    qint32 controlReference = 0;
    qint32 responseReceived = 0;
    bool autoImport = false;
    QString enquirerId;
    QString enquirerName;
    QString enquiryCode;
    QString enquiryCodeDesc;
    // The time stamp its row holds (Null: none).
    QVariant stamp;
};

// The candidates of one reply, by key, and the one a response answers.
class AnswerCandidates
{
public:
    const std::vector<AnswerCandidate> &All() const { return m_candidates; }
    // The candidate that VQ3::LoadByMatchedVQ7(response, false) would load
    // from these: same VRM, reference and date of event, and the response's
    // batch when it names one; the first by key. None for a response
    // without a date of event.
    AnswerCandidate *FindMatched(const VQ7 &response);

private:
    friend class VQ3Enquiries;
    void Add(AnswerCandidate candidate);

    std::vector<AnswerCandidate> m_candidates;
    // The places of the candidates of each VRM (CaseKey), in key order.
    TextMap<std::vector<std::size_t>> m_byVrm;
};

// The vehicle enquiries of one test mode, through which the rest of the
// program finds, counts, purges and saves enquiries. A new enquiry is held
// under "VQ3" and a number until its first save.
class VQ3Enquiries : public MessageRecordList<VQ3>
{
public:
    // The orders the enquiry screen offers.
    enum class SortOrder {
        DateOfEventThenVrm,    // the default: Date_Of_Event, VRM
        VrmAscending,          // vrm asc, date_of_Event
        VrmDescending,         // vrm desc, date_of_Event
        DateOfEventAscending,  // date_of_Event asc, vrm
        DateOfEventDescending, // date_of_Event desc, vrm
    };

    VQ3Enquiries();

    // The first held enquiry with this VRM / reference, in any letter case.
    Pointer Find(const QString &vrm) const;
    Pointer FindByEnquiryRef(const QString &enquiryReference) const;

    // Stored enquiries of the test mode.
    qint32 CountWithoutLoading() const;

    // Answered enquiries sent before the day; the removal deletes them with
    // their stored errors in one transaction and returns the number counted.
    qint32 CountCompleteEnquiries(const QDate &sentDateEarlierThan) const;
    qint32 RemoveCompleteEnquiries(const QDate &sentDateEarlierThan);
    // The same for the enquiries sent before the day and not answered.
    qint32 CountIncompleteEnquiries(const QDate &sentDateOlderThan) const;
    qint32 RemoveIncompleteEnquiries(const QDate &sentDateOlderThan);
    // Enquiries sent from the start of the first day to the end of the
    // last, every enquirer's; a value that is no date raises.
    qint32 EnquiriesSentInPeriod(const QVariant &periodStart, const QVariant &periodEnd) const;

    // The warning that names the duplicate enquiry and lists every held
    // enquiry as one it repeats.
    QString GetDuplicateEnquiryMessage(const VQ3 &duplicate) const;

    // The enquiry screen's list: the enquirer rule, a VRM prefix (empty for
    // any), waiting to be sent, with or without stored errors (no value:
    // either), sent and waiting for a response, entered in the last days
    // typed (empty for no limit), in one of the fixed orders. The selection
    // is kept for ReloadAndSortForPrinting.
    void Load(const EnquirerIds &enquirerIds,
              const QString &vrm,
              bool waitingToBeSent,
              std::optional<bool> withErrors,
              bool waitingResponse,
              SortOrder sortField,
              const QString &enterInDays);
    // The same selection as the enquiry screen shows it: the listing counts
    // it and reads its rows of key, VRM and date of event a page at a time,
    // and this list is emptied and keeps the selection for
    // ReloadAndSortForPrinting, so that a list of a million enquiries opens
    // as quickly as one of a hundred.
    void LoadListing(VQ3Listing &listing,
                     const EnquirerIds &enquirerIds,
                     const QString &vrm,
                     bool waitingToBeSent,
                     std::optional<bool> withErrors,
                     bool waitingResponse,
                     SortOrder sortField,
                     const QString &enterInDays);
    // The enquiries waiting to be sent without stored errors, by control
    // reference.
    void LoadForSending(const EnquirerIds &enquirerIds);
    // The enquiries LoadForSending would load, in no particular order (as the
    // index of waiting enquiries holds them, without sorting them all first),
    // each handed to `visit` as it is read and none held by the list. Each
    // holds only what the sending looks at before it reads its batches (its
    // key and time stamp, VRM, references, enquirer, reason, intermediary,
    // message reference and time of preparation). One record is read again
    // for each row: one to be kept or saved is made anew from its key and
    // loaded whole (VQ3::Load). Nothing may write to the enquiries until it
    // returns.
    void ForEachForSending(const EnquirerIds &enquirerIds,
                           const std::function<void(const VQ3 &)> &visit) const;
    // Gives every enquiry LoadForSending would load that has no time of
    // preparation this one (its stored form), with a new time stamp as a
    // save of each would, in one statement; returns how many it wrote.
    qint32 PrepareForSending(const EnquirerIds &enquirerIds, const QVariant &whenPrepared) const;
    // The stored enquiries of the keys, in the order of the keys; a key no
    // row has is left out. Stored errors are not read: the sending reads
    // only enquiries that have none.
    void LoadByKeys(const QStringList &keys);

    // A stored enquiry as a batch keeps it between its loads: its key and
    // the time stamp its row holds (Null: none).
    struct StampedKey
    {
        QString key;
        QVariant stamp;
    };
    // A stored enquiry as the request of its batch shows it.
    struct RequestLine
    {
        StampedKey row;
        QString xml; // VQ3::GetQuarnMessageXmlString
    };
    // The waiting enquiries of one stored control reference (Null as 0) as
    // a sending pass found them: the first and the last of their keys.
    struct SendingRange
    {
        qint32 controlReference = 0;
        QString first;
        QString last;
    };
    // The request lines of the next batch of the range: at most `count` of
    // the enquiries LoadForSending would load that hold the range's control
    // reference, their keys within the range and after `after` (from the
    // range's first when empty), in key order. Read through the key's index,
    // so that each batch costs the same however many enquiries wait.
    std::vector<RequestLine> LoadNextForSending(const EnquirerIds &enquirerIds,
                                                const SendingRange &range,
                                                const QString &after,
                                                qsizetype count) const;
    // Writes the values (stored forms) into the rows of the keys as a save
    // of each enquiry would, with a new time stamp, each row only while it
    // holds the time stamp of its key: a row another computer changed or
    // removed raises the concurrency error of a save. Each key then holds
    // its row's new time stamp.
    void WriteToRows(std::vector<StampedKey> &rows,
                     const std::vector<std::pair<Sql, QVariant>> &columnValues) const;
    // The stored enquiries, test and live alike, whose VRM is one of these,
    // by key: every enquiry that the keeper responses of one reply may
    // answer, read in a few queries however long the reply. Only what the
    // matching and the response take from an enquiry is read (key, VRM,
    // reference, date of event, control reference, response mark, the
    // enquirer, reason and import mark, time stamp), without stored errors:
    // such an enquiry is marked answered through WriteToRows, never saved
    // whole. The list itself holds none of them.
    AnswerCandidates LoadAnswerCandidates(const QStringList &vrms) const;
    // True only after ReloadAndSortForPrinting, until the next load.
    bool Resorted() const { return m_resorted; }
    // The last selection again, by enquirer name, reason and VRM.
    void ReloadAndSortForPrinting();

    // The held enquiries that duplicate the enquiry (the duplicate rules), in
    // list order, in a new list that shares them and has no database.
    std::unique_ptr<VQ3Enquiries>
    LoadDuplicatesFromList(const VQ3 &enquiry, qint16 numberOfDays, bool checkForExact) const;
    // How many the list above would hold, without making it: the exact
    // duplicate check of every imported line asks only this.
    qint32 CountDuplicatesInList(const VQ3 &enquiry, qint16 numberOfDays, bool checkForExact) const;
    // The stored enquiries of the test mode that duplicate the enquiry, by
    // the same rules.
    void LoadDuplicates(const VQ3 &enquiry, qint16 numberOfDays, bool checkForExact);
    // How many the above would load, counted by the database: the exact
    // duplicate check of every imported line asks only this.
    qint32 CountDuplicates(const VQ3 &enquiry, qint16 numberOfDays, bool checkForExact) const;
    // Appends the enquiries of another list after those held, sharing them:
    // each is held under the ID it has, so new enquiries keep their
    // temporary IDs in the list they came from.
    void AppendShared(const VQ3Enquiries &other);

protected:
    void PrepareForAdd(VQ3 &enquiry) override;
    void ItemAdded(const Pointer &enquiry) override;
    void ItemRemoved(const Pointer &enquiry) override;
    void ItemsCleared() override;
    void ItemsReserved(qsizetype count) override
    {
        m_byVrm.reserve(static_cast<std::size_t>(count));
    }

private:
    // The condition of a filtered load, kept as the selection.
    Sql Select(const EnquirerIds &enquirerIds,
               const QString &vrm,
               bool waitingToBeSent,
               std::optional<bool> withErrors,
               bool waitingResponse,
               const QString &enterInDays);
    void LoadEnquiries(const Sql &condition, const Sql &order);
    // The condition of LoadForSending, without keeping it as the selection.
    // Without the index of waiting enquiries, its waiting is tested on each
    // row found otherwise (through the key's index).
    enum class WaitingIndex { Use, Avoid };
    Sql SendingCondition(const EnquirerIds &enquirerIds, WaitingIndex waitingIndex) const;
    qint32 CountWithoutLoadingInternal(const Sql &condition) const;
    // Reads the rows of the query as enquiries without their stored errors
    // (queries of enquiries that have none, or whose errors are not used),
    // handing each to take as it is read; none is held by the list.
    void ReadEachWithoutErrors(const Sql &query,
                               const std::function<void(const Pointer &)> &take) const;
    // The same, each row read in turn into one record that `visit` may only
    // look at: for reads of many rows of which little is kept.
    void ReadEachIntoOne(const Sql &query, const std::function<void(const VQ3 &)> &visit) const;
    // The held enquiries that duplicate the enquiry, in list order.
    std::vector<Pointer>
    HeldDuplicates(const VQ3 &enquiry, qint16 numberOfDays, bool checkForExact) const;
    // The WHERE clause of the stored duplicates of the enquiry, test mode apart.
    static Sql DuplicatesCondition(const VQ3 &enquiry, qint16 numberOfDays, bool checkForExact);
    qint32 RemoveEnquiries(const Sql &condition);

    std::optional<Sql> m_selection;
    bool m_resorted = false;
    // A list that only shows duplicates keeps the IDs of the enquiries it
    // shares with the list they came from.
    bool m_keepsIds = false;
    // The held enquiries by VRM (as it stood when each was added), so that
    // a duplicate search over a long import list reads a few, not all.
    TextMap<std::vector<Pointer>> m_byVrm;
};

// Enquiries of the current test mode sent in the period; 0 when either date
// is Null, without reading the database.
qint32 CountEnquiriesSentInPeriod(const QVariant &periodStart, const QVariant &periodEnd);

} // namespace Quarn

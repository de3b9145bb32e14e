#pragma once

#include "records/ListFilters.h"
#include "records/MessageRecordList.h"
#include "records/VQ7.h"
#include "store/RecordSet.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace Quarn {

// A response ForEachExportable hands on, until it hands on the next: its
// stored row as read, and the record loaded from it (with its stored
// errors) once asked for.
class ExportableResponse
{
public:
    // The stored form of a field of the record (a VQ7 column); Other for a
    // field the row does not hold.
    RecordSet::StoredColumn Stored(int field) const;
    const VQ7 &Record() const;

private:
    friend class VQ7Responses;
    ExportableResponse(const RecordSet &row,
                       std::vector<int> columns,
                       VQ7 &record,
                       OxaMessageErrors::ErrorsByReference &errors)
        : m_row(row)
        , m_columns(std::move(columns))
        , m_record(record)
        , m_errors(errors)
    {}
    // The next row: the record is loaded again when asked for.
    void Moved() { m_loaded = false; }

    const RecordSet &m_row;
    // The row's column of each field of the record, -1 for none.
    const std::vector<int> m_columns;
    VQ7 &m_record;
    OxaMessageErrors::ErrorsByReference &m_errors;
    mutable bool m_loaded = false;
};

// The keeper responses of one test mode: the one place where queries over
// VQ7_Responses are formed. A new response is held under "VQ7" and a number
// until its first save.
class VQ7Responses : public MessageRecordList<VQ7>
{
public:
    // The orders the screens and the record save offer.
    enum class SortOrder {
        Vrm,            // the default: VRM
        VrmAscending,   // vrm asc, Date_Of_Response
        VrmDescending,  // vrm desc, Date_Of_Response
        DateOfResponse, // Date_Of_Response
    };

    VQ7Responses();

    // Adds the response (a new one under a temporary ID) and hands it back.
    Pointer Add(const Pointer &response)
    {
        MessageRecordList::Add(response);
        return response;
    }

    // The first held response whose VRM / enquiry reference is this one,
    // letters compared without regard to case.
    Pointer Find(const QString &vrm) const;
    Pointer FindByEnquiryReference(const QString &enquiryReference) const;

    qint32 CountWithoutLoading() const;
    // The stored responses of the test mode that meet the clause (empty, or
    // one that begins with WHERE).
    qint32 CountWithoutLoadingInternal(const Sql &whereClause) const;
    // Responses whose date of response lies in the period, both days whole;
    // a value that is no date raises the conversion error.
    qint32 ResponsesReceivedInPeriod(const QVariant &periodStart, const QVariant &periodEnd) const;
    // Stored copies of a received response: same reference, VRM, date of
    // event and date of response.
    qint32 CountofDuplicateResponses(const QString &enquirerRef,
                                     const QString &vrm,
                                     const QDate &dateofEvent,
                                     const QDate &dateofResponse) const;
    // For each held response, in list order, whether the test mode stores a
    // copy of it already (CountofDuplicateResponses above 0), read in a few
    // queries for the whole list. A response without an enquiry reference,
    // a date of event or a date of response has none.
    std::vector<bool> FindStoredCopies() const;
    // The responses received before the day; unless only counting, deletes
    // them with their stored errors in one transaction. Returns the count.
    qint32 RemoveResponses(const QDate &receivedDateOlderThan, bool countOnly);
    // The highest control reference stored, test and live alike; 0 for none.
    qint32 GetMaxControlReference() const;

    // Every stored response of the control reference, test and live alike.
    void LoadByControlReference(qint32 controlReference);
    // The response screen's list: the enquirer rule, a VRM prefix (empty for
    // any), with or without the agency error marker (no value: either), the
    // last days typed (empty for no limit), in one of the fixed orders.
    void Load(const EnquirerIds &enquirerIds,
              const QString &vrm,
              std::optional<bool> withErrors,
              const QString &inLastNumberOfDays,
              SortOrder sortOrder);
    // The key and mark of each response Load would load with the same
    // arguments, in its order, handed to `visit` one row at a time; nothing
    // else of them is read and the list is left as it was. A screen lists a
    // million responses so without holding them.
    void
    ForEachKeyAndVrm(const EnquirerIds &enquirerIds,
                     const QString &vrm,
                     std::optional<bool> withErrors,
                     const QString &inLastNumberOfDays,
                     SortOrder sortOrder,
                     const std::function<void(const QString &id, const QString &vrm)> &visit) const;
    // Responses not yet exported whose auto-export mark is the one asked for.
    qint32 CountExportable(const QStringList &enquirerIds, bool toBeAutoExported) const;
    // CountExportable above 0, found at the first such response: a screen
    // asks at every selection.
    bool AnyExportable(const QStringList &enquirerIds, bool toBeAutoExported) const;
    void LoadExportable(const QStringList &enquirerIds, bool toBeAutoExported);
    // The responses LoadExportable would load, in its order, each with its
    // stored errors, read one at a time and handed to `visit` without being
    // held by the list (an export of many thousands); `visit` returns false
    // to stop. The list itself is left as it was. Memory holds a few
    // megabytes of the sort at most, however many are exported.
    void ForEachExportable(const QStringList &enquirerIds,
                           bool toBeAutoExported,
                           const std::function<bool(const ExportableResponse &)> &visit) const;
    // The query of the keys (VQ7ID) and time stamps (TmStamp) of every
    // exportable response of the selection: run in the transaction
    // ForEachExportable read them in, it selects exactly the responses read.
    Sql ExportableKeys(const QStringList &enquirerIds, bool toBeAutoExported) const;
    // The condition (" WHERE ...") that selects those responses.
    Sql ExportableCondition(const QStringList &enquirerIds, bool toBeAutoExported) const;
    // Responses received from the start of the first day to the end of the
    // last, by enquirer name, time received and VRM.
    void LoadByWhenReceived(const QDate &from, const QDate &to);
    // Responses holding a stored error of the code, each once.
    void LoadForErrorCode(const QString &errorCode);

private:
    Sql SearchCondition(const EnquirerIds &enquirerIds,
                        const QString &vrm,
                        std::optional<bool> withErrors,
                        const QString &inLastNumberOfDays) const;
    void LoadResponses(const Sql &condition, const Sql &order);
};

// The responses of the current test mode whose date of response lies in the
// period; 0 when either date is Null, without reading the database.
qint32 CountResponsesReceivedInPeriod(const QVariant &periodStart, const QVariant &periodEnd);

} // namespace Quarn

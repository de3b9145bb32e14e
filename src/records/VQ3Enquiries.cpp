/*
 * Keeps a list of vehicle enquiries and runs the SQL that counts, removes, selects, sends and
 * matches the rows of their table. Most selections are built by Select as a condition, then handed
 * to a loader, a count or a listing; Select also leaves the condition in m_selection, which
 * ReloadAndSortForPrinting runs again. The ItemAdded, ItemRemoved and ItemsCleared hooks maintain
 * m_byVrm, the index through which held duplicates are found. For sending, LoadNextForSending
 * gives request lines with each row's key and time stamp, and WriteToRows changes rows only while
 * their stamps still stand. Duplicate rules exist twice, in IsDuplicate for held enquiries and in
 * DuplicatesCondition for stored ones, and have to agree.
 */
#include "records/VQ3Enquiries.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/Utils.h"
#include "records/VQ7.h"
#include "store/RecordSet.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QScopedValueRollback>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>

namespace Quarn {

namespace {

// Select's subquery on the stored errors spells this table name out to refer to the outer row, so
// a query that uses its condition must read the table under this name and without an alias.
const Sql Table("VQ3_Enquiries");

// Orders for the loaded list, on the plain columns. DateOfEventThenVrm leaves the switch and takes
// the final return, which sorts the same way as DateOfEventAscending.
Sql OrderOf(VQ3Enquiries::SortOrder order)
{
    switch (order) {
    case VQ3Enquiries::SortOrder::VrmAscending:
        return " ORDER BY vrm asc, date_of_Event";
    case VQ3Enquiries::SortOrder::VrmDescending:
        return " ORDER BY vrm desc, date_of_Event";
    case VQ3Enquiries::SortOrder::DateOfEventAscending:
        return " ORDER BY date_of_Event asc, vrm";
    case VQ3Enquiries::SortOrder::DateOfEventDescending:
        return " ORDER BY date_of_Event desc, vrm";
    case VQ3Enquiries::SortOrder::DateOfEventThenVrm:
        break;
    }
    return " ORDER BY Date_Of_Event, VRM";
}

// The screen's orders as its listing reads them: a missing VRM or date sorts
// as the empty text, where SQLite puts Null (first ascending, last
// descending), and the key decides between equal values. Each order has an
// index of exactly these expressions (the schema's list orders).
ListingSelection ListingOf(const Sql &condition, VQ3Enquiries::SortOrder order)
{
    // SQLite uses an index on an expression only when the query holds the same expression, so a
    // change to either text needs the same change in the schema, or the whole selection is sorted
    // for each listing.
    const Sql vrm("IFNULL(VRM,'') COLLATE NOCASE");
    const Sql dateOfEvent("IFNULL(Date_Of_Event,'')");
    using Sort = ListingSelection::SortValue;
    // The flag of a Sort is true for descending. Only the leading value follows the chosen
    // direction; the second one stays ascending, as in OrderOf.
    std::vector<Sort> sortValues;
    switch (order) {
    case VQ3Enquiries::SortOrder::VrmAscending:
        sortValues = {Sort{vrm, false}, Sort{dateOfEvent, false}};
        break;
    case VQ3Enquiries::SortOrder::VrmDescending:
        sortValues = {Sort{vrm, true}, Sort{dateOfEvent, false}};
        break;
    case VQ3Enquiries::SortOrder::DateOfEventDescending:
        sortValues = {Sort{dateOfEvent, true}, Sort{vrm, false}};
        break;
    case VQ3Enquiries::SortOrder::DateOfEventAscending:
    case VQ3Enquiries::SortOrder::DateOfEventThenVrm:
        sortValues = {Sort{dateOfEvent, false}, Sort{vrm, false}};
        break;
    }
    return {.columns = "VQ3ID, VRM, Date_Of_Event",
            .from = "FROM " + Table,
            .condition = condition,
            .sortValues = std::move(sortValues),
            .key = "VQ3ID"};
}

// The limit is the midnight that begins the day, so the day itself is left out: for 10 March, a
// row sent on 9 March at 23:59 is taken and one sent on 10 March at 00:00 is not. An unsent row
// has a Null When_Sent, which no comparison matches. The text starts with WHERE, so callers add to
// it with AND.
Sql SentBefore(const QDate &day)
{
    return " WHERE When_Sent<" + Sql::DateTime(QDateTime(day, QTime(0, 0)));
}

bool SameText(const QString &left, const QString &right)
{
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

// The duplicate rules as they apply to one held enquiry; the database
// search (LoadDuplicates) states the same rules as conditions.
bool IsDuplicate(const VQ3 &candidate, const VQ3 &enquiry, qint16 numberOfDays, bool checkForExact)
{
    // A held enquiry lies in the same bucket as its possible duplicates and would otherwise be
    // found as its own.
    if (&candidate == &enquiry)
        return false;
    // Another object may hold the same saved row, so the keys are compared too; for a new enquiry
    // the key is not considered.
    if (!enquiry.IsNew() && SameText(candidate.ID(), enquiry.ID()))
        return false;
    if (!SameText(candidate.VRM(), enquiry.VRM()))
        return false;
    // An enquiry without an enquirer is compared with those of every enquirer.
    if (!enquiry.EnquirerId().isEmpty() && !SameText(candidate.EnquirerId(), enquiry.EnquirerId()))
        return false;
    if (candidate.DateOfEvent().isNull())
        return false;
    const QDate date = enquiry.DateOfEvent().toDate();
    const QDate candidateDate = candidate.DateOfEvent().toDate();
    // An exact check wants the same date of event, and the same reference if the enquiry has one.
    // It returns here, so numberOfDays has no say in it.
    if (checkForExact)
        return candidateDate == date
               && (enquiry.EnquiryReference().isEmpty()
                   || SameText(candidate.EnquiryReference(), enquiry.EnquiryReference()));
    if (numberOfDays == -1)
        return candidateDate == date;
    // With 7 days and an event on 20 March, candidates from 13 March onwards count. There is no
    // upper limit, so later events count as well.
    if (numberOfDays > 0)
        return candidateDate >= date.addDays(-numberOfDays);
    // Reached with 0 days, for which an event on any date counts. The value -2 does not get this
    // far, because CanHaveDuplicates stops it first.
    return true;
}

// Whether the search can find anything at all.
bool CanHaveDuplicates(const VQ3 &enquiry, qint16 numberOfDays, bool checkForExact)
{
    // A numberOfDays of -2 switches the search off, except for an exact check, which does not use
    // the number.
    if (!checkForExact && numberOfDays == -2)
        return false;
    // The rules compare by mark and date, so without either of them there is nothing to search
    // for. Both the held and the stored search ask this before they build anything.
    return !enquiry.VRM().isEmpty() && !enquiry.DateOfEvent().isNull();
}

// A whole-number column as an enquiry's field holds it: Null as 0, a value
// beyond 32 bits refused as its load refuses it.
qint32 StoredInt32(const QVariant &stored)
{
    return StoredRecord::HeldAs(FieldType::Int32, stored).toInt();
}

// A flag column as an enquiry's field holds it: Null as false, a text by
// what it says, a number by being other than 0.
bool StoredFlag(const QVariant &stored)
{
    return StoredRecord::HeldAs(FieldType::Flag, stored).toBool();
}

QString ShortDate(const QVariant &date)
{
    // In a Qt format MM is the month and mm the minutes; 5 March 2024 gives 05/03/2024.
    return date.isNull() ? QString() : date.toDate().toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

VQ3Enquiries::VQ3Enquiries()
    : MessageRecordList(QLatin1StringView("VQ3"))
{}

// Walks the list and compares the marks as they are now, so it also finds an enquiry whose VRM
// changed after it was added, which m_byVrm still files under the old one. The first match in list
// order wins; none gives a null pointer.
VQ3Enquiries::Pointer VQ3Enquiries::Find(const QString &vrm) const
{
    const auto found = std::find_if(
        begin(), end(), [&](const Pointer &enquiry) { return SameText(enquiry->VRM(), vrm); });
    return found == end() ? Pointer() : *found;
}

// The first match in list order, letters in any case. An empty reference finds the first enquiry
// that has none.
VQ3Enquiries::Pointer VQ3Enquiries::FindByEnquiryRef(const QString &enquiryReference) const
{
    const auto found = std::find_if(begin(), end(), [&](const Pointer &enquiry) {
        return SameText(enquiry->EnquiryReference(), enquiryReference);
    });
    return found == end() ? Pointer() : *found;
}

// While m_keepsIds is set, an enquiry that already has a key skips the base class's preparation.
// Lists that share the records of another list depend on this, since a change made here would show
// in the other list as well.
void VQ3Enquiries::PrepareForAdd(VQ3 &enquiry)
{
    if (m_keepsIds && !enquiry.ID().isEmpty())
        return;
    MessageRecordList::PrepareForAdd(enquiry);
}

// Filed under the VRM held at this moment; a later change of the VRM does not move the entry.
// Within a bucket the enquiries stay in the order they were added.
void VQ3Enquiries::ItemAdded(const Pointer &enquiry)
{
    m_byVrm[CaseKey(enquiry->VRM())].push_back(enquiry);
}

void VQ3Enquiries::ItemRemoved(const Pointer &enquiry)
{
    // Takes the enquiry out of one bucket and tells whether it was there. The comparison is of
    // pointers, so another object with equal contents stays. An emptied bucket is erased, after
    // which the iterator passed in must not be used again.
    const auto dropFrom = [&](TextMap<std::vector<Pointer>>::iterator bucket) {
        std::vector<Pointer> &held = bucket->second;
        const auto found = std::find(held.begin(), held.end(), enquiry);
        if (found == held.end())
            return false;
        held.erase(found);
        if (held.empty())
            m_byVrm.erase(bucket);
        return true;
    };
    // Its bucket is that of its VRM, unless the VRM changed since it was added.
    const auto likely = m_byVrm.find(CaseKey(enquiry->VRM()));
    if (likely != m_byVrm.end() && dropFrom(likely))
        return;
    // The entry may lie under an earlier VRM, so each bucket is tried in turn. The return straight
    // after a hit matters: dropFrom may have erased the bucket, and stepping on from it would be
    // undefined.
    for (auto bucket = m_byVrm.begin(); bucket != m_byVrm.end(); ++bucket) {
        if (dropFrom(bucket))
            return;
    }
}

void VQ3Enquiries::ItemsCleared()
{
    m_byVrm.clear();
}

// Counts in the database and leaves the held list alone. The condition is either empty or starts
// with WHERE; the list's test condition is joined to it here, so callers must not add it
// themselves.
qint32 VQ3Enquiries::CountWithoutLoadingInternal(const Sql &condition) const
{
    return static_cast<qint32>(Scalar("SELECT COUNT(*) AS Number_Of_Enquiries FROM VQ3_Enquiries"
                                      + Sql::ConcatWhereClause(condition, TestCondition())));
}

qint32 VQ3Enquiries::CountWithoutLoading() const
{
    return CountWithoutLoadingInternal(Sql());
}

// Complete means sent before the day and with a Response_Received other than Null and 0.
// RemoveCompleteEnquiries uses the same condition, so this tells beforehand how many rows it would
// take.
qint32 VQ3Enquiries::CountCompleteEnquiries(const QDate &sentDateEarlierThan) const
{
    return CountWithoutLoadingInternal(
        SentBefore(sentDateEarlierThan)
        + " AND Response_Received IS NOT NULL AND Response_Received<>0");
}

qint32 VQ3Enquiries::RemoveCompleteEnquiries(const QDate &sentDateEarlierThan)
{
    return RemoveEnquiries(SentBefore(sentDateEarlierThan)
                           + " AND Response_Received IS NOT NULL AND Response_Received<>0");
}

qint32 VQ3Enquiries::CountIncompleteEnquiries(const QDate &sentDateOlderThan) const
{
    // The brackets are needed because AND binds tighter than OR: without them a row with
    // Response_Received=0 would match whatever its date, and RemoveIncompleteEnquiries, which uses
    // the same text, would delete it.
    return CountWithoutLoadingInternal(SentBefore(sentDateOlderThan)
                                       + " AND (Response_Received IS NULL OR Response_Received=0)");
}

qint32 VQ3Enquiries::RemoveIncompleteEnquiries(const QDate &sentDateOlderThan)
{
    return RemoveEnquiries(SentBefore(sentDateOlderThan)
                           + " AND (Response_Received IS NULL OR Response_Received=0)");
}

qint32 VQ3Enquiries::RemoveEnquiries(const Sql &condition)
{
    const qint32 count = CountWithoutLoadingInternal(condition);
    // With nothing to remove, the call ends before a transaction is opened.
    if (count <= 0)
        return count;
    // Both deletes use this one text, so the errors removed are those of the very enquiries
    // removed.
    const Sql where = Sql::ConcatWhereClause(condition, TestCondition());
    CDataBase &database = Database();
    Transaction transaction(database);
    // The errors have to go first: their references are looked up through the enquiry rows, and
    // once those were deleted the subquery would find nothing and the errors would be left behind.
    // One transaction holds both steps.
    database.Execute(
        "DELETE FROM OXA_MSG_ERROR WHERE OxaMsgReference IN (SELECT OxaMsgReference FROM "
        "VQ3_Enquiries"
        + where + ")");
    database.Execute("DELETE FROM VQ3_Enquiries" + where);
    transaction.Commit();
    return count;
}

qint32 VQ3Enquiries::EnquiriesSentInPeriod(const QVariant &periodStart,
                                           const QVariant &periodEnd) const
{
    const QDate first = RequiredDate(periodStart);
    const QDate last = RequiredDate(periodEnd);
    return CountWithoutLoadingInternal(" WHERE When_Sent " + Sql::BetweenDates(first, last));
}

// The heading describes the enquiry passed in, while the lines below it come from this list, which
// must therefore already hold the earlier enquiries, for instance from LoadDuplicates. Each gets a
// line led by a tab, with its reference only when it has one.
QString VQ3Enquiries::GetDuplicateEnquiryMessage(const VQ3 &duplicate) const
{
    const QLatin1StringView lineBreak("\r\n");
    QString message = QStringLiteral("Vehicle Registration : ") + duplicate.VRM() + lineBreak
                      + QStringLiteral("Date Of Event : ") + ShortDate(duplicate.DateOfEvent())
                      + lineBreak + QStringLiteral("Reference : ") + duplicate.EnquiryReference()
                      + lineBreak + lineBreak
                      + QStringLiteral("This Registration has already been the subject the "
                                       "following enquiry(s)")
                      + lineBreak;
    for (const Pointer &earlier : *this) {
        message += lineBreak + QLatin1Char('\t') + QStringLiteral("Date of Event: ")
                   + ShortDate(earlier->DateOfEvent());
        if (!earlier->EnquiryReference().isEmpty())
            message += QStringLiteral("  Reference: ") + earlier->EnquiryReference();
    }
    return message;
}

void VQ3Enquiries::Load(const EnquirerIds &enquirerIds,
                        const QString &vrm,
                        bool waitingToBeSent,
                        std::optional<bool> withErrors,
                        bool waitingResponse,
                        SortOrder sortField,
                        const QString &enterInDays)
{
    // Select keeps the condition in m_selection but not the order, so the same rows can later be
    // read in the order for printing.
    LoadEnquiries(
        Select(enquirerIds, vrm, waitingToBeSent, withErrors, waitingResponse, enterInDays),
        OrderOf(sortField));
}

void VQ3Enquiries::LoadListing(VQ3Listing &listing,
                               const EnquirerIds &enquirerIds,
                               const QString &vrm,
                               bool waitingToBeSent,
                               std::optional<bool> withErrors,
                               bool waitingResponse,
                               SortOrder sortField,
                               const QString &enterInDays)
{
    // The rows are left to the listing, so the list gives up its own records. Select still notes
    // the condition, and a later ReloadAndSortForPrinting can load the same rows into this list.
    Clear();
    m_resorted = false;
    listing.Clear();
    const Sql condition =
        Select(enquirerIds, vrm, waitingToBeSent, withErrors, waitingResponse, enterInDays);
    listing.Open(DataSource(), ListingOf(condition, sortField));
}

void VQ3Enquiries::LoadForSending(const EnquirerIds &enquirerIds)
{
    // The arguments ask for unsent rows of any VRM and age. The first false is not a missing
    // choice: as a set optional it demands enquiries without stored errors, where an unset one
    // would accept both kinds.
    LoadEnquiries(Select(enquirerIds, QString(), true, false, false, QString()),
                  " ORDER BY Control_Reference");
}

Sql VQ3Enquiries::SendingCondition(const EnquirerIds &enquirerIds, WaitingIndex waitingIndex) const
{
    // Select overwrites m_selection, which this const method must not do, so a scratch list with
    // the same data source and test flag builds the condition.
    VQ3Enquiries selecting;
    selecting.SetDataSource(DataSource(), TestFlag());
    if (waitingIndex == WaitingIndex::Use)
        return selecting.Select(enquirerIds, QString(), true, false, false, QString());
    // The unary plus keeps the planner off the index of When_Sent.
    return Sql::ConcatWhereClause(
        selecting.Select(enquirerIds, QString(), false, false, false, QString()),
        "+When_Sent is null");
}

void VQ3Enquiries::ForEachForSending(const EnquirerIds &enquirerIds,
                                     const std::function<void(const VQ3 &)> &visit) const
{
    // The visits run inside this transaction, so a slow visit keeps it open.
    Transaction reading(Database());
    // A waiting enquiry has no stored errors: the condition says so. A run
    // may wait on many thousands: sorted, they would all be held at once.
    ReadEachIntoOne("SELECT VQ3ID, VRM, Enquiry_Reference, Control_Reference, When_Prepared, "
                    "OxaMsgReference, IntermediaryId, EnquirerId, EnquiryCode, TmStamp FROM "
                        + Table + SendingCondition(enquirerIds, WaitingIndex::Use),
                    visit);
    reading.Commit();
}

// Gives the waiting enquiries that have no When_Prepared the one passed in, in one statement and
// without loading a record; those prepared before keep theirs. Returns the number of rows changed.
qint32 VQ3Enquiries::PrepareForSending(const EnquirerIds &enquirerIds,
                                       const QVariant &whenPrepared) const
{
    CDataBase &database = Database();
    Transaction writing(database);
    // The time stamp WriteToRows would give each row.
    const QVariant now = CDataBase::MakeTimestamp();
    const QVariant after = CDataBase::MakeTimestampAfter(now);
    // A row that already holds the new stamp gets the one after it, for otherwise its stamp would
    // not change and a save from an older copy could not tell that the row had. A Null stamp makes
    // the comparison Null, so such a row takes the ELSE value.
    const qint32 prepared = database.ExecuteUpdate(
        "UPDATE " + Table + " SET When_Prepared=" + Sql::Value(whenPrepared)
        + ", TmStamp=CASE WHEN TmStamp=" + Sql::TimeStamp(now) + " THEN " + Sql::TimeStamp(after)
        + " ELSE " + Sql::TimeStamp(now) + " END"
        + Sql::ConcatWhereClause(SendingCondition(enquirerIds, WaitingIndex::Use),
                                 "When_Prepared is null"));
    writing.Commit();
    return prepared;
}

// One enquiry object is filled again for each row, which keeps memory flat however many rows there
// are. The reference given to visit therefore holds its row only during that call, and a visitor
// must copy what it wants to keep.
void VQ3Enquiries::ReadEachIntoOne(const Sql &query,
                                   const std::function<void(const VQ3 &)> &visit) const
{
    CDataBase &database = Database();
    VQ3 enquiry;
    enquiry.SetDataSource(DataSource());
    OxaMessageErrors::ErrorsByReference noErrors;
    auto rows = database.OpenForwardOnlyRecordSet(query);
    for (; rows->HasRow(); rows->MoveNext()) {
        enquiry.LoadByRecordSet(*rows, noErrors);
        visit(enquiry);
    }
    database.CloseRecordSet(rows);
}

void VQ3Enquiries::ReadEachWithoutErrors(const Sql &query,
                                         const std::function<void(const Pointer &)> &take) const
{
    CDataBase &database = Database();
    OxaMessageErrors::ErrorsByReference noErrors;
    auto rows = database.OpenForwardOnlyRecordSet(query);
    for (; rows->HasRow(); rows->MoveNext()) {
        // Each row gets a record of its own, because take may keep the pointer, as LoadByKeys
        // does.
        auto enquiry = NewRecord();
        enquiry->SetDataSource(DataSource());
        enquiry->LoadByRecordSet(*rows, noErrors);
        take(enquiry);
    }
    database.CloseRecordSet(rows);
}

void VQ3Enquiries::LoadByKeys(const QStringList &keys)
{
    Clear();
    // A list of keys is no condition that could be run again, so after this load
    // ReloadAndSortForPrinting does nothing.
    m_selection.reset();
    m_resorted = false;
    QHash<QString, Pointer> byKey;
    Transaction reading(Database());
    // Reads the keys in parts of InListLimit: were that 100, then 250 keys would take three
    // statements, starting at 0, 100 and 200. The test condition is not applied, so test and live
    // rows are both found.
    for (qsizetype first = 0; first < keys.size(); first += InListLimit) {
        ReadEachWithoutErrors(
            "SELECT * FROM " + Table + " WHERE VQ3ID" + PaddedTextIn(keys.mid(first, InListLimit)),
            [&byKey](const Pointer &enquiry) { byKey.insert(CaseKey(enquiry->ID()), enquiry); });
    }
    reading.Commit();
    // The rows come back in no set order, so the list is filled by walking the keys again. A key
    // without a row gives a null pointer and is passed over.
    for (const QString &key : keys) {
        if (const Pointer enquiry = byKey.value(CaseKey(key)))
            Add(enquiry);
    }
}

// Reads the waiting enquiries of a range in batches, by key. The caller passes the last key of one
// batch as after for the next: with keys A1 to A5 and a count of 2, an empty after gives A1 and
// A2, then "A2" gives A3 and A4, then "A4" gives A5. Going on from a key rather than a row count
// matters, since rows marked as sent meanwhile leave the selection and would shift the count.
std::vector<VQ3Enquiries::RequestLine>
VQ3Enquiries::LoadNextForSending(const EnquirerIds &enquirerIds,
                                 const SendingRange &range,
                                 const QString &after,
                                 qsizetype count) const
{
    Sql condition = SendingCondition(enquirerIds, WaitingIndex::Avoid);
    condition = Sql::ConcatWhereClause(condition, "VQ3ID>=" + Sql::Text(range.first));
    condition = Sql::ConcatWhereClause(condition, "VQ3ID<=" + Sql::Text(range.last));
    if (!after.isEmpty())
        condition = Sql::ConcatWhereClause(condition, "VQ3ID>" + Sql::Text(after));
    // A row with no control reference counts as having 0, so a range with 0 takes it in.
    condition = Sql::ConcatWhereClause(
        condition, "IFNULL(Control_Reference,0)=" + Sql::Integer(range.controlReference));
    std::vector<RequestLine> lines;
    // The count must not be negative: the cast would turn -1 into a huge size and reserve would
    // throw.
    lines.reserve(static_cast<std::size_t>(count));
    Transaction reading(Database());
    // The message reference too, which a record would make up when absent.
    ReadEachIntoOne(
        "SELECT VQ3ID, Date_Of_Event, Date_Of_Enquiry, VRM, EnquirerId, EnquiryCode, "
        "Enquiry_Reference, IntermediaryId, TorvValidate, OxaMsgReference, TmStamp FROM "
            + Table + condition + " ORDER BY VQ3ID LIMIT " + Sql::Integer(count),
        [&lines](const VQ3 &enquiry) {
            // Key, stamp and request element are taken out at once, because the enquiry is filled
            // with the next row after this call. The stamp is what a later guarded write needs.
            lines.push_back(
                {{enquiry.ID(), enquiry.OldTimeStamp()}, enquiry.GetQuarnMessageXmlString()});
        });
    reading.Commit();
    return lines;
}

// Gives all the rows the same column values, but only if each still has the stamp held in its
// StampedKey. One row that fails makes the whole call throw, and the transaction is then not
// committed. After success the keys hold the new stamps, so they can serve the next write.
void VQ3Enquiries::WriteToRows(std::vector<StampedKey> &rows,
                               const std::vector<std::pair<Sql, QVariant>> &columnValues) const
{
    if (rows.empty())
        return;
    Sql assignments;
    QVariantList values;
    for (const auto &[column, value] : columnValues) {
        assignments += column + "=" + Sql::Placeholder() + ", ";
        values.append(value);
    }
    // The values are placeholders, so the text depends on the columns alone and can be part of the
    // key under which the statement is kept.
    const Sql update =
        "UPDATE " + Table + " SET " + assignments + "TmStamp=" + Sql::Placeholder() + " WHERE ";
    // The guard of a save for each row. A statement writes a part of the
    // rows at once and must write every one of them. Its guards are made up
    // to a multiple of sixteen with copies of the last row's, which find the
    // same row again and write it once, so that a few statement texts serve
    // every write.
    constexpr std::size_t RowsPerStatement = 128;
    // RowsPerStatement has to stay a multiple of this. With 128 and 16 there are at most eight
    // guard counts, 16 to 128, for each set of columns.
    constexpr std::size_t GuardsRoundedTo = 16;
    // The statements of each set of columns and number of guards, made
    // once: a run writes the same few again for every batch.
    thread_local std::map<std::pair<QString, std::size_t>, Sql> statements;
    // Each thread has its own statements, so no lock is needed; they stay until the thread ends.
    // The loop starts at 1 because the first guard is already in the text.
    const auto statementOf = [&](std::size_t guardCount) -> const Sql & {
        Sql &statement = statements[{update.Text(), guardCount}];
        if (statement.IsEmpty()) {
            const Sql rowGuard = StoredRecord::RowGuardCondition(QLatin1StringView("VQ3ID"));
            Sql guards = rowGuard;
            for (std::size_t guard = 1; guard < guardCount; ++guard)
                guards += " OR " + rowGuard;
            statement = update + guards;
        }
        return statement;
    };
    CDataBase &database = Database();
    Transaction writing(database);
    // One time stamp for the rows of one write, later than any they hold;
    // a row that holds it already gets the one after it.
    const QVariant now = CDataBase::MakeTimestamp();
    const QString nowText = now.toString();
    const QVariant after = CDataBase::MakeTimestampAfter(now);
    std::vector<std::size_t> takingNow;
    std::vector<std::size_t> takingAfter;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // Stamps are compared as text, the form in which they are bound below. A row without a
        // stamp takes the first of the two new ones.
        const QVariant &stamp = rows[index].stamp;
        (!stamp.isNull() && stamp.toString() == nowText ? takingAfter : takingNow).push_back(index);
    }
    std::vector<QVariant> written(rows.size());
    for (const auto &[stamp, taking] :
         {std::pair{&now, &takingNow}, std::pair{&after, &takingAfter}}) {
        for (std::size_t first = 0; first < taking->size(); first += RowsPerStatement) {
            const std::size_t count = std::min(RowsPerStatement, taking->size() - first);
            // Rounds up to the next multiple of 16. With 130 rows the first statement has 128
            // guards, and the second writes 2 rows with (2 + 15) / 16 * 16 = 16 guards.
            const std::size_t guardCount =
                (count + GuardsRoundedTo - 1) / GuardsRoundedTo * GuardsRoundedTo;
            // The values must follow the placeholders of the statement: first the columns, then
            // the new stamp, then a key and an old stamp for each guard. That makes the reserved
            // size.
            QVariantList bound = values;
            bound.reserve(values.size() + 1 + 2 * static_cast<qsizetype>(guardCount));
            bound.append(stamp->toString());
            for (std::size_t guard = 0; guard < guardCount; ++guard) {
                // Guards beyond the last row repeat it: with a count of 2, guard 0 takes row 0 and
                // guards 1 to 15 all take row 1.
                const StampedKey &row = rows[(*taking)[first + std::min(guard, count - 1)]];
                bound.append(row.key);
                bound.append(row.stamp.isNull() ? QVariant() : QVariant(row.stamp.toString()));
            }
            const int changed =
                database.ExecuteUpdate(statementOf(guardCount).WithValues(std::move(bound)));
            // The database counts rows, not guards, so the copies do not raise the number. A row
            // that is gone or has another stamp is not matched, the number falls short, and the
            // throw comes before the commit. A key listed twice in one statement falls short in
            // the same way.
            if (changed != static_cast<int>(count))
                throw StoredRecord::ConcurrencyError();
            for (std::size_t part = 0; part < count; ++part)
                written[(*taking)[first + part]] = *stamp;
        }
    }
    writing.Commit();
    // Only a write that stands changes the stamps the keys hold.
    for (std::size_t index = 0; index < rows.size(); ++index)
        rows[index].stamp = written[index];
}

// Joins the demands that are set and leaves out the others: an empty VRM or number of days, a
// false flag and an unset optional put no limit on the rows. The test condition is always joined.
Sql VQ3Enquiries::Select(const EnquirerIds &enquirerIds,
                         const QString &vrm,
                         bool waitingToBeSent,
                         std::optional<bool> withErrors,
                         bool waitingResponse,
                         const QString &enterInDays)
{
    Sql condition;
    // Tests whether a set of enquirers was given at all; one that is given but empty still goes to
    // EnquirerCondition.
    if (enquirerIds)
        condition = Sql::ConcatWhereClause(condition, EnquirerCondition(*enquirerIds));
    if (!vrm.isEmpty())
        condition = Sql::ConcatWhereClause(condition, "VRM" + Sql::StartsWith(vrm));
    if (waitingToBeSent)
        condition = Sql::ConcatWhereClause(condition, "When_Sent is null");
    if (waitingResponse)
        condition = Sql::ConcatWhereClause(
            condition,
            "(Response_Received is null or Response_Received=0) and When_Sent is not null");
    // Tests that a choice was made, not what it is: unset takes rows with and without errors, true
    // only those with some, false only those with none.
    if (withErrors)
        condition = Sql::ConcatWhereClause(
            condition,
            (*withErrors ? Sql("EXISTS") : Sql("NOT EXISTS"))
                + " (SELECT 1 FROM OXA_MSG_ERROR WHERE "
                  "OXA_MSG_ERROR.OxaMsgReference=VQ3_Enquiries.OxaMsgReference)");
    if (!enterInDays.isEmpty())
        condition = Sql::ConcatWhereClause(
            condition,
            WithinLastDays("When_Entered", enterInDays, std::numeric_limits<qint16>::max()));
    condition = Sql::ConcatWhereClause(condition, TestCondition());
    // The test condition is part of what is kept, so a rerun selects by the test flag that held at
    // this moment.
    m_selection = condition;
    return condition;
}

AnswerCandidates VQ3Enquiries::LoadAnswerCandidates(const QStringList &vrms) const
{
    // A VRM repeated in another letter case is dropped and the first spelling kept. Otherwise the
    // two could fall into different parts below, and their enquiries would be added twice.
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &vrm : vrms) {
        const QString key = CaseKey(vrm);
        if (!seen.contains(key)) {
            seen.insert(key);
            distinct.append(vrm);
        }
    }
    AnswerCandidates candidates;
    CDataBase &database = Database();
    // Each value is read from its column as an enquiry loaded from the row
    // would hold it, without a record filled for each row: a reply asks
    // for a hundred rows, and a record reads and keeps far more than these.
    enum {
        // The values are column positions in the SELECT below, from 0 for VQ3ID to 11 for TmStamp,
        // so a column added or moved there must be added or moved here too.
        Id,
        Vrm,
        DateOfEvent,
        EnquiryReference,
        ControlReference,
        ResponseReceived,
        AutoImport,
        EnquirerId,
        EnquirerName,
        EnquiryCode,
        EnquiryCodeDesc,
        TmStamp
    };
    // A VRM lies in one part only, so each VRM's enquiries stay in key order.
    Transaction level(database);
    for (qsizetype first = 0; first < distinct.size(); first += InListLimit) {
        // There is no test condition, so test and live enquiries are both candidates. The key
        // order decides which one FindMatched takes when several fit.
        auto rows = database.OpenForwardOnlyRecordSet(
            "SELECT VQ3ID, VRM, Date_Of_Event, Enquiry_Reference, Control_Reference, "
            "Response_Received, Auto_Import, EnquirerId, EnquirerName, EnquiryCode, "
            "EnquiryCodeDesc, TmStamp FROM "
            + Table + " WHERE VRM" + PaddedTextIn(distinct.mid(first, InListLimit))
            + " ORDER BY VQ3ID");
        for (; rows->HasRow(); rows->MoveNext()) {
            const RecordSet &row = *rows;
            // The values go into the members of AnswerCandidate by position. Several neighbours
            // are texts, so a swap would compile and put them in the wrong members.
            candidates.Add({row.Value(Id).toString(),
                            row.Value(Vrm).toString(),
                            SqlStorage::DateFromStorage(row.Value(DateOfEvent)).toDate(),
                            row.Value(EnquiryReference).toString(),
                            StoredInt32(row.Value(ControlReference)),
                            StoredInt32(row.Value(ResponseReceived)),
                            StoredFlag(row.Value(AutoImport)),
                            row.Value(EnquirerId).toString(),
                            row.Value(EnquirerName).toString(),
                            row.Value(EnquiryCode).toString(),
                            row.Value(EnquiryCodeDesc).toString(),
                            row.Value(TmStamp)});
        }
        database.CloseRecordSet(rows);
    }
    level.Commit();
    return candidates;
}

void AnswerCandidates::Add(AnswerCandidate candidate)
{
    // The place is the size before the push, and the VRM must be read before the candidate is
    // moved away, so this line has to come first. Places are kept rather than pointers because a
    // growing vector moves its elements.
    m_byVrm[CaseKey(candidate.vrm)].push_back(m_candidates.size());
    m_candidates.push_back(std::move(candidate));
}

// Finds the enquiry that a response answers, or null when the response has no valid date of event
// or nothing fits. The pointer leads into m_candidates, so it lets the caller change the candidate
// and may dangle after the next Add.
AnswerCandidate *AnswerCandidates::FindMatched(const VQ7 &response)
{
    const QDate dateOfEvent = response.DateOfEvent().toDate();
    if (!dateOfEvent.isValid())
        return nullptr;
    const auto bucket = m_byVrm.find(CaseKey(response.VRM()));
    if (bucket == m_byVrm.end())
        return nullptr;
    // The first fit wins, which is the lowest key for candidates from LoadAnswerCandidates. A
    // control reference of 0 or less in the response names no batch and accepts any; 17 accepts
    // only a candidate with 17.
    for (const std::size_t place : bucket->second) {
        AnswerCandidate &candidate = m_candidates[place];
        if (SameText(candidate.enquiryReference, response.EnquiryReference())
            && candidate.dateOfEvent == dateOfEvent
            && (response.VQ3Controlreference() <= 0
                || candidate.controlReference == response.VQ3Controlreference()))
            return &candidate;
    }
    return nullptr;
}

void VQ3Enquiries::ReloadAndSortForPrinting()
{
    if (!m_selection)
        return;
    LoadEnquiries(*m_selection, " ORDER BY EnquirerName, EnquiryCodeDesc, VRM");
    // Set after the load, because LoadEnquiries clears the mark.
    m_resorted = true;
}

void VQ3Enquiries::LoadEnquiries(const Sql &condition, const Sql &order)
{
    m_resorted = false;
    LoadWithErrors(Table, condition, order);
}

std::vector<VQ3Enquiries::Pointer>
VQ3Enquiries::HeldDuplicates(const VQ3 &enquiry, qint16 numberOfDays, bool checkForExact) const
{
    std::vector<Pointer> duplicates;
    if (!CanHaveDuplicates(enquiry, numberOfDays, checkForExact))
        return duplicates;
    const auto bucket = m_byVrm.find(CaseKey(enquiry.VRM()));
    if (bucket == m_byVrm.end())
        return duplicates;
    std::copy_if(bucket->second.cbegin(),
                 bucket->second.cend(),
                 std::back_inserter(duplicates),
                 [&](const Pointer &candidate) {
                     // The VRM is checked again here although the bucket was chosen by it, because
                     // an enquiry whose VRM changed after it was added still lies in its old
                     // bucket.
                     return IsDuplicate(*candidate, enquiry, numberOfDays, checkForExact);
                 });
    return duplicates;
}

std::unique_ptr<VQ3Enquiries> VQ3Enquiries::LoadDuplicatesFromList(const VQ3 &enquiry,
                                                                   qint16 numberOfDays,
                                                                   bool checkForExact) const
{
    auto duplicates = std::make_unique<VQ3Enquiries>();
    // Must be set before the first Add, so that the enquiries, which stay shared with this list,
    // keep their keys.
    duplicates->m_keepsIds = true;
    for (const Pointer &duplicate : HeldDuplicates(enquiry, numberOfDays, checkForExact))
        duplicates->Add(duplicate);
    return duplicates;
}

// Looks at the held enquiries as they are now, unsaved changes included, whereas CountDuplicates
// asks the database.
qint32 VQ3Enquiries::CountDuplicatesInList(const VQ3 &enquiry,
                                           qint16 numberOfDays,
                                           bool checkForExact) const
{
    return static_cast<qint32>(HeldDuplicates(enquiry, numberOfDays, checkForExact).size());
}

// Needs an enquiry with a VRM and a date of event, which callers make sure of through
// CanHaveDuplicates. The text always starts with WHERE, so more can be added with AND.
Sql VQ3Enquiries::DuplicatesCondition(const VQ3 &enquiry, qint16 numberOfDays, bool checkForExact)
{
    const QVariant date = enquiry.DateOfEvent();
    Sql condition = " WHERE VRM=" + Sql::Text(enquiry.VRM());
    if (!enquiry.EnquirerId().isEmpty())
        condition += " AND EnquirerId=" + Sql::Text(enquiry.EnquirerId());
    if (!enquiry.IsNew())
        condition += " AND VQ3ID<>" + Sql::Text(enquiry.ID());
    // Matters when numberOfDays is 0: no date comparison follows then, and rows without a date
    // would otherwise be taken, which IsDuplicate refuses.
    condition += " AND Date_Of_Event IS NOT NULL";
    if (checkForExact) {
        condition += " AND Date_Of_Event=" + Sql::Date(date);
        if (!enquiry.EnquiryReference().isEmpty())
            condition += " AND Enquiry_Reference=" + Sql::Text(enquiry.EnquiryReference());
    } else if (numberOfDays == -1) {
        condition += " AND Date_Of_Event=" + Sql::Date(date);
    } else if (numberOfDays > 0) {
        condition += " AND Date_Of_Event>=" + Sql::Date(date.toDate().addDays(-numberOfDays));
    }
    return condition;
}

void VQ3Enquiries::LoadDuplicates(const VQ3 &enquiry, qint16 numberOfDays, bool checkForExact)
{
    // A search that cannot find anything leaves the list empty, just as one without a match does,
    // so no records of an earlier load remain.
    if (!CanHaveDuplicates(enquiry, numberOfDays, checkForExact)) {
        Clear();
        m_resorted = false;
        return;
    }
    LoadEnquiries(DuplicatesCondition(enquiry, numberOfDays, checkForExact) + " AND "
                      + TestCondition(),
                  " ORDER BY VQ3ID");
}

qint32
VQ3Enquiries::CountDuplicates(const VQ3 &enquiry, qint16 numberOfDays, bool checkForExact) const
{
    if (!CanHaveDuplicates(enquiry, numberOfDays, checkForExact))
        return 0;
    // The test condition is not added here, unlike in LoadDuplicates, because
    // CountWithoutLoadingInternal joins it.
    return CountWithoutLoadingInternal(DuplicatesCondition(enquiry, numberOfDays, checkForExact));
}

void VQ3Enquiries::AppendShared(const VQ3Enquiries &other)
{
    // Enquiries with a key keep it while they are added, and the flag returns to its former value
    // even if an Add throws. The records are shared, not copied, so a change to one shows in both
    // lists.
    const QScopedValueRollback keepingIds(m_keepsIds, true);
    for (const Pointer &enquiry : other)
        Add(enquiry);
}

// Counts with a list of its own on the current database, in test or live mode as the application
// settings say. A period that lacks either end gives 0 without a query.
qint32 CountEnquiriesSentInPeriod(const QVariant &periodStart, const QVariant &periodEnd)
{
    if (periodStart.isNull() || periodEnd.isNull())
        return 0;
    VQ3Enquiries enquiries;
    enquiries.SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
    return enquiries.EnquiriesSentInPeriod(periodStart, periodEnd);
}

} // namespace Quarn

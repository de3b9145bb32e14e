/*
 * Builds the SQL that counts, loads, streams and deletes stored keeper responses, and searches the
 * ones already held in memory. Two shared conditions keep related calls in step: SearchCondition
 * serves Load and ForEachKeyAndVrm, ExportableCondition serves the calls about exportable
 * responses, so a count, a list and a stream given the same arguments select by the same rule. The
 * Load functions fill the list through LoadResponses, while the ForEach functions read rows inside
 * a transaction and pass them to a callback without touching the list. The data source has to be
 * set before a call that reaches the database, as CountResponsesReceivedInPeriod does.
 */
#include "records/VQ7Responses.h"

#include "foundation/ApplicationSettings.h"
#include "store/Transaction.h"

#include <QSet>

#include <limits>

namespace Quarn {

namespace {

const Sql Table("VQ7_Responses");

Sql OrderOf(VQ7Responses::SortOrder order)
{
    // There is no default branch, so a compiler that checks enum switches can point out a newly
    // added order. Vrm leaves the switch and takes the final return, which also covers a value
    // outside the enum.
    switch (order) {
    case VQ7Responses::SortOrder::VrmAscending:
        return " ORDER BY vrm asc, Date_Of_Response";
    case VQ7Responses::SortOrder::VrmDescending:
        return " ORDER BY vrm desc, Date_Of_Response";
    case VQ7Responses::SortOrder::DateOfResponse:
        return " ORDER BY Date_Of_Response";
    case VQ7Responses::SortOrder::Vrm:
        break;
    }
    return " ORDER BY VRM";
}

} // namespace

VQ7Responses::VQ7Responses()
    : MessageRecordList(QLatin1StringView("VQ7"))
{}

VQ7Responses::Pointer VQ7Responses::Find(const QString &vrm) const
{
    // A linear search of the held list without a query. With duplicates the earliest in list order
    // wins, and an empty Pointer means that none matched.
    for (const Pointer &response : *this) {
        if (response->VRM().compare(vrm, Qt::CaseInsensitive) == 0)
            return response;
    }
    return {};
}

VQ7Responses::Pointer VQ7Responses::FindByEnquiryReference(const QString &enquiryReference) const
{
    for (const Pointer &response : *this) {
        if (response->EnquiryReference().compare(enquiryReference, Qt::CaseInsensitive) == 0)
            return response;
    }
    return {};
}

qint32 VQ7Responses::CountWithoutLoading() const
{
    // The empty clause leaves the test mode condition as the sole filter.
    return CountWithoutLoadingInternal(Sql());
}

qint32 VQ7Responses::CountWithoutLoadingInternal(const Sql &whereClause) const
{
    return static_cast<qint32>(Scalar("SELECT COUNT(*) AS Number_Of_Responses FROM VQ7_Responses"
                                      + Sql::ConcatWhereClause(whereClause, TestCondition())));
}

qint32 VQ7Responses::ResponsesReceivedInPeriod(const QVariant &periodStart,
                                               const QVariant &periodEnd) const
{
    // Both values are converted before the query is formed, so a bad end date raises its error
    // before anything is read.
    const QDate first = RequiredDate(periodStart);
    const QDate last = RequiredDate(periodEnd);
    return CountWithoutLoadingInternal(" WHERE Date_Of_Response " + Sql::BetweenDates(first, last));
}

qint32 VQ7Responses::CountofDuplicateResponses(const QString &enquirerRef,
                                               const QString &vrm,
                                               const QDate &dateofEvent,
                                               const QDate &dateofResponse) const
{
    // SQL equality is never true for NULL, so a stored row that lacks one of these four values is
    // not counted. FindStoredCopies mirrors this in canHaveCopy.
    return CountWithoutLoadingInternal(" WHERE Date_Of_Response=" + Sql::Date(dateofResponse)
                                       + " AND VRM=" + Sql::Text(vrm)
                                       + " AND Date_Of_Event=" + Sql::Date(dateofEvent)
                                       + " AND Enquiry_Reference=" + Sql::Text(enquirerRef));
}

std::vector<bool> VQ7Responses::FindStoredCopies() const
{
    // Joins the four compared values into one string for set lookup. Reference "Ab1", VRM "XY12",
    // event 1 March 2024 and response 5 March 2024 give "ab1", "xy12", "2024-03-01" and
    // "2024-03-05" with line feeds between. Without the separator, "ab" with "1xy" and "ab1" with
    // "xy" would run together into the same text.
    const auto keyOf = [](const QString &reference,
                          const QString &vrm,
                          const QDate &event,
                          const QDate &response) {
        return reference.toCaseFolded() + QLatin1Char('\n') + vrm.toCaseFolded() + QLatin1Char('\n')
               + event.toString(Qt::ISODate) + QLatin1Char('\n') + response.toString(Qt::ISODate);
    };
    const auto canHaveCopy = [](const VQ7 &response) {
        return !response.EnquiryReference().isEmpty() && !response.DateOfEvent().isNull()
               && !response.DateOfResponse().isNull();
    };

    QStringList vrms;
    QSet<QString> seen;
    for (const Pointer &response : *this) {
        // Each VRM is asked for once, whatever its letter case, in the spelling held first.
        // Responses that cannot have a copy add nothing to the query.
        if (canHaveCopy(*response) && !seen.contains(response->VRM().toCaseFolded())) {
            seen.insert(response->VRM().toCaseFolded());
            vrms.append(response->VRM());
        }
    }
    QSet<QString> stored;
    CDataBase &database = Database();
    // Asks for at most InListLimit VRMs per query; mid() returns the shorter rest at the end, so
    // one VRM more than the limit makes two queries. With no VRMs the loop does not run and
    // `stored` stays empty.
    for (qsizetype first = 0; first < vrms.size(); first += InListLimit) {
        auto rows = database.OpenRecordSet(
            "SELECT Enquiry_Reference, VRM, Date_Of_Event, Date_Of_Response FROM VQ7_Responses "
            "WHERE VRM"
            + PaddedTextIn(vrms.mid(first, InListLimit)) + " AND " + TestCondition());
        // The query matched on VRM alone, so rows of other enquiries about the same vehicle arrive
        // too. They do no harm, because the full key decides below. The stored dates are converted
        // to QDate first so that both sides produce the same ISO text.
        for (; rows->HasRow(); rows->MoveNext())
            stored.insert(keyOf(rows->Value(0).toString(),
                                rows->Value(1).toString(),
                                SqlStorage::DateFromStorage(rows->Value(2)).toDate(),
                                SqlStorage::DateFromStorage(rows->Value(3)).toDate()));
        database.CloseRecordSet(rows);
    }

    // Flag i belongs to the i-th held response, so a response that cannot have a copy gets false
    // instead of being skipped.
    std::vector<bool> copies;
    copies.reserve(static_cast<std::size_t>(Count()));
    // Usually none is stored: no key is made then.
    for (const Pointer &response : *this)
        copies.push_back(canHaveCopy(*response) && !stored.isEmpty()
                         && stored.contains(keyOf(response->EnquiryReference(),
                                                  response->VRM(),
                                                  response->DateOfEvent().toDate(),
                                                  response->DateOfResponse().toDate())));
    return copies;
}

qint32 VQ7Responses::RemoveResponses(const QDate &receivedDateOlderThan, bool countOnly)
{
    // The limit is midnight at the start of the given day and the comparison is strict: for 10
    // May, a response received on 9 May at 23:59 is selected and one received on 10 May at 00:00
    // stays. Rows with a NULL When_Received do not match.
    const Sql condition = " WHERE When_Received<"
                          + Sql::DateTime(QDateTime(receivedDateOlderThan, QTime(0, 0))) + " AND "
                          + TestCondition();
    const qint32 count = CountWithoutLoadingInternal(condition);
    if (countOnly || count <= 0)
        return count;
    CDataBase &database = Database();
    Transaction transaction(database);
    // The errors have to go first: the subquery finds their references through the response rows.
    // Once those were deleted it would select nothing, and the errors would be left behind.
    database.Execute("DELETE FROM OXA_MSG_ERROR WHERE OxaMsgReference IN "
                     "(SELECT OxaMsgReference FROM VQ7_Responses"
                     + condition + ")");
    database.Execute("DELETE FROM VQ7_Responses" + condition);
    transaction.Commit();
    return count;
}

qint32 VQ7Responses::GetMaxControlReference() const
{
    // There is no test mode condition here, unlike in most counts, so numbers used in either mode
    // raise the maximum.
    return static_cast<qint32>(
        Scalar("SELECT MAX(Control_Reference) AS VQ7_Control_Reference FROM VQ7_Responses"));
}

void VQ7Responses::LoadByControlReference(qint32 controlReference)
{
    LoadResponses(" WHERE Control_Reference=" + Sql::Integer(controlReference), " ORDER BY VQ7ID");
}

Sql VQ7Responses::SearchCondition(const EnquirerIds &enquirerIds,
                                  const QString &vrm,
                                  std::optional<bool> withErrors,
                                  const QString &inLastNumberOfDays) const
{
    Sql condition;
    // Each filter is added only when it was given. A list that is present but empty still goes
    // through EnquirerCondition; only an absent one leaves the enquirer open.
    if (enquirerIds)
        condition = Sql::ConcatWhereClause(condition, EnquirerCondition(*enquirerIds));
    if (!vrm.isEmpty())
        condition = Sql::ConcatWhereClause(condition, "VRM" + Sql::StartsWith(vrm));
    if (!inLastNumberOfDays.isEmpty())
        condition = Sql::ConcatWhereClause(condition,
                                           WithinLastDays("When_Received",
                                                          inLastNumberOfDays,
                                                          std::numeric_limits<qint32>::max()));
    // This tests whether a value is present, not whether it is true. No value adds no condition,
    // true asks for rows with a TORV_ERR_Code and false for rows where it is NULL.
    if (withErrors)
        condition = Sql::ConcatWhereClause(condition,
                                           *withErrors ? Sql("TORV_ERR_Code IS NOT NULL")
                                                       : Sql("TORV_ERR_Code IS NULL"));
    return Sql::ConcatWhereClause(condition, TestCondition());
}

void VQ7Responses::Load(const EnquirerIds &enquirerIds,
                        const QString &vrm,
                        std::optional<bool> withErrors,
                        const QString &inLastNumberOfDays,
                        SortOrder sortOrder)
{
    LoadResponses(SearchCondition(enquirerIds, vrm, withErrors, inLastNumberOfDays),
                  OrderOf(sortOrder));
}

void VQ7Responses::ForEachKeyAndVrm(
    const EnquirerIds &enquirerIds,
    const QString &vrm,
    std::optional<bool> withErrors,
    const QString &inLastNumberOfDays,
    SortOrder sortOrder,
    const std::function<void(const QString &id, const QString &vrm)> &visit) const
{
    const Sql condition = SearchCondition(enquirerIds, vrm, withErrors, inLastNumberOfDays);
    CDataBase &database = Database();
    // The rows are read one by one inside this transaction, and `visit` runs while it and the
    // record set are still open. The record set is closed before the commit.
    Transaction reading(database);
    auto rows = database.OpenForwardOnlyRecordSet("SELECT VQ7ID, VRM FROM " + Table + condition
                                                  + OrderOf(sortOrder));
    for (; rows->HasRow(); rows->MoveNext())
        visit(rows->Value(0).toString(), rows->Value(1).toString());
    database.CloseRecordSet(rows);
    reading.Commit();
}

Sql VQ7Responses::ExportableCondition(const QStringList &enquirerIds, bool toBeAutoExported) const
{
    // Starts with WHERE itself, so callers append it directly to a FROM clause, and further text
    // such as ORDER BY or LIMIT can follow.
    return " WHERE " + EnquirerCondition(enquirerIds)
           + " AND OxaExportedDate IS NULL AND ForAutoExport=" + Sql::Flag(toBeAutoExported)
           + " AND " + TestCondition();
}

qint32 VQ7Responses::CountExportable(const QStringList &enquirerIds, bool toBeAutoExported) const
{
    return static_cast<qint32>(Scalar("SELECT count(VQ7ID) as c FROM VQ7_Responses"
                                      + ExportableCondition(enquirerIds, toBeAutoExported)));
}

bool VQ7Responses::AnyExportable(const QStringList &enquirerIds, bool toBeAutoExported) const
{
    // The constant 1 is selected, so a matching row makes the scalar nonzero. LIMIT 1 lets the
    // search end at the first match instead of counting them all.
    return Scalar("SELECT 1 FROM VQ7_Responses" + ExportableCondition(enquirerIds, toBeAutoExported)
                  + " LIMIT 1")
           != 0;
}

void VQ7Responses::LoadExportable(const QStringList &enquirerIds, bool toBeAutoExported)
{
    LoadResponses(ExportableCondition(enquirerIds, toBeAutoExported),
                  " ORDER BY EnquirerId, VQ7ID");
}

namespace {

// A query whose first row is read under a page cache of 8 MiB: SQLite
// sorts every row of an ORDER BY when it reads the first one, holding the
// sort in memory up to the size of the connection's page cache and spilling
// the rest to a temporary file. A large export's rows (some kilobytes each)
// would otherwise grow the program by the whole cache. The connection then
// gets its cache back.
std::unique_ptr<RecordSet> OpenSortedUnderSmallCache(CDataBase &database, const Sql &query)
{
    // Holds the setting as SQLite reports it, sign included: a positive value counts pages, a
    // negative one KiB. Writing the same number back therefore restores it in either form.
    qint64 cacheSize = 0;
    database.ReadTextRows(Sql("PRAGMA cache_size"), [&cacheSize](const RowTexts &row) {
        cacheSize = row.Text(0).toByteArray().toLongLong();
    });
    // A negative value is a size in KiB, so -8192 means 8192 KiB, which is 8 MiB whatever the page
    // size.
    database.RunScript(QStringLiteral("PRAGMA cache_size = -8192"));
    std::unique_ptr<RecordSet> rows;
    // The old cache size is put back on both paths. Without the catch, a query that failed to open
    // would leave the connection with the small cache for all later work.
    try {
        rows = database.OpenForwardOnlyRecordSet(query);
    } catch (...) {
        database.RunScript(QStringLiteral("PRAGMA cache_size = ") + QString::number(cacheSize));
        throw;
    }
    database.RunScript(QStringLiteral("PRAGMA cache_size = ") + QString::number(cacheSize));
    return rows;
}

} // namespace

RecordSet::StoredColumn ExportableResponse::Stored(int field) const
{
    // The field number is checked by at(), which throws when it is out of range. A field without a
    // column in the row is held as -1 and yields a default StoredColumn.
    const int column = m_columns.at(static_cast<std::size_t>(field));
    return column < 0 ? RecordSet::StoredColumn() : m_row.Stored(column);
}

const VQ7 &ExportableResponse::Record() const
{
    // Loads at most once per row, however often it is called. The returned reference is to one
    // record shared by all rows, so a caller that needs the values after its visit has to copy
    // them.
    if (!m_loaded) {
        m_record.LoadByRecordSet(m_row, m_errors);
        m_loaded = true;
    }
    return m_record;
}

void VQ7Responses::ForEachExportable(
    const QStringList &enquirerIds,
    bool toBeAutoExported,
    const std::function<bool(const ExportableResponse &)> &visit) const
{
    const Sql condition = ExportableCondition(enquirerIds, toBeAutoExported);
    CDataBase &database = Database();
    // Both streams are opened inside one transaction so that they describe the same state of the
    // database. The merge below depends on this: an error whose response was absent from the first
    // stream would never be passed.
    Transaction reading(database);
    // The responses and their stored errors come in two streams sorted by
    // the same keys (VQ7ID is unique as NOCASE compares it, so the order is
    // total): a response's errors are the rows of the second that carry its
    // key, read just before it is handed on.
    auto rows = OpenSortedUnderSmallCache(
        database, "SELECT * FROM VQ7_Responses" + condition + " ORDER BY EnquirerId, VQ7ID");
    // ResponseKey is placed first so that the merge can read it as column 0. The inner join gives
    // no row for a response without errors, and the error ID as last sort key fixes the order
    // within one response.
    auto errors = OpenSortedUnderSmallCache(
        database,
        "SELECT Responses.VQ7ID AS ResponseKey, OXA_MSG_ERROR.* FROM (SELECT VQ7ID, EnquirerId, "
        "OxaMsgReference FROM VQ7_Responses"
            + condition
            + ") AS Responses JOIN OXA_MSG_ERROR ON "
              "OXA_MSG_ERROR.OxaMsgReference=Responses.OxaMsgReference ORDER BY "
              "Responses.EnquirerId, Responses.VQ7ID, OXA_MSG_ERROR.ID");
    // Resolves the column names once instead of for every row. Entry i belongs to field i of the
    // definition, which lets the VQ7::Column values serve as indexes.
    const auto &fields = VQ7::Definition().Columns;
    std::vector<int> columns;
    columns.reserve(fields.size());
    for (const ColumnDefinition &field : fields)
        columns.push_back(rows->ColumnIndex(QLatin1StringView(field.Name)));
    // Has to be read before `columns` is moved into the response below.
    const int keyColumn = columns.at(VQ7::IdColumn);
    // One record loaded row after row, and only when asked for: a new one
    // would make its own new message reference (a random GUID) and defaults
    // for every row, only for the row to replace them.
    VQ7 record;
    record.SetDataSource(DataSource());
    OxaMessageErrors::ErrorsByReference ownErrors;
    // The response keeps references to the row set, the record and the error map, so these are
    // declared before it and outlive it.
    ExportableResponse response(*rows, std::move(columns), record, ownErrors);
    for (; rows->HasRow(); rows->MoveNext()) {
        ownErrors.clear();
        // Merges the two sorted streams. With responses A, B, C and errors for A, A, C, response A
        // takes two rows and the stream then rests on C; B matches nothing and gets an empty map;
        // C takes the last row. Once the errors run out, the key is no longer read.
        if (errors->HasRow()) {
            const QVariant key = rows->Value(keyColumn);
            for (; errors->HasRow() && errors->Value(0) == key; errors->MoveNext())
                OxaMessageErrors::AddRead(*errors, ownErrors);
        }
        // Must come before the visit, otherwise Record() would still return the previous row's
        // data.
        response.Moved();
        // Stopping early leaves only the loop, so the record sets are still closed and the
        // transaction is still committed.
        if (!visit(response))
            break;
    }
    database.CloseRecordSet(errors);
    database.CloseRecordSet(rows);
    reading.Commit();
}

Sql VQ7Responses::ExportableKeys(const QStringList &enquirerIds, bool toBeAutoExported) const
{
    // No order is given, so callers must not expect the keys in the sequence in which
    // ForEachExportable visits the responses.
    return "SELECT VQ7ID, TmStamp FROM VQ7_Responses"
           + ExportableCondition(enquirerIds, toBeAutoExported);
}

void VQ7Responses::LoadByWhenReceived(const QDate &from, const QDate &to)
{
    LoadResponses(" WHERE When_Received " + Sql::BetweenDates(from, to) + " AND " + TestCondition(),
                  " ORDER BY EnquirerName, When_Received, VRM");
}

void VQ7Responses::LoadForErrorCode(const QString &errorCode)
{
    // A subquery is used rather than a join, so a response that holds the same error code twice is
    // still loaded once.
    LoadResponses(" WHERE OxaMsgReference IN (SELECT OxaMsgReference FROM OXA_MSG_ERROR "
                  "WHERE ErrorCode="
                      + Sql::Text(errorCode) + ") AND " + TestCondition(),
                  " ORDER BY VQ7ID");
}

void VQ7Responses::LoadResponses(const Sql &condition, const Sql &order)
{
    LoadWithErrors(Table, condition, order);
}

qint32 CountResponsesReceivedInPeriod(const QVariant &periodStart, const QVariant &periodEnd)
{
    // Checked here because ResponsesReceivedInPeriod requires real dates and would raise an error
    // instead of returning 0.
    if (periodStart.isNull() || periodEnd.isNull())
        return 0;
    VQ7Responses responses;
    // Chooses the database and the test mode that the count's condition uses, so it has to precede
    // the query.
    responses.SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
    return responses.ResponsesReceivedInPeriod(periodStart, periodEnd);
}

} // namespace Quarn

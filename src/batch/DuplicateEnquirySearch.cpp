/*
 * Searches for enquiries like a given one in two places, the caller's pending list and the stored
 * enquiries. StoredVrms saves database work: Load learns which marks are stored, and a search
 * skips the database when MayHold rules its mark out. What was learnt is a snapshot, so a mark
 * asked about and stored afterwards is missed until a fresh object is loaded. The database
 * searches run through SearchStored, which adds the database's name to an error before raising it
 * on.
 */
#include "batch/DuplicateEnquirySearch.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/Utils.h"
#include "records/VQ3Enquiries.h"
#include "store/CDataBase.h"
#include "store/DatabaseError.h"

#include <algorithm>

namespace Quarn {

namespace {

// A fresh list for each search, bound to the test mode in force at that moment.
std::unique_ptr<VQ3Enquiries> StoredEnquiries()
{
    auto enquiries = std::make_unique<VQ3Enquiries>();
    enquiries->SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
    return enquiries;
}

bool DatabaseMayHold(const VQ3 &enquiry, const StoredVrms *stored)
{
    return !stored || stored->MayHold(enquiry.VRM());
}

QString SearchFailureText(const QString &path, const QString &description)
{
    return QStringLiteral("The database ") + path
           + QStringLiteral(" could not be searched for duplicate enquiries: ") + description;
}

// A search of the stored enquiries that cannot be made, or whose rows cannot
// be read, fails its caller: an enquiry checked against nothing would be
// stored, and sent, as though it had no duplicate. The error names the
// database it could not search; a busy one stays a busy one.
template<typename Search>
auto SearchStored(Search &&search)
{
    const QString path = CurrentDatabase ? CurrentDatabase->Source() : QString();
    try {
        return search();
    } catch (const DatabaseError &error) {
        // A description that already holds the path is raised on unchanged, so the database is not
        // named twice.
        if (path.isEmpty() || error.Description().contains(path))
            throw;
        throw DatabaseError(error.ResultCode(),
                            SearchFailureText(path, error.Description()),
                            error.Source(),
                            error.Where());
    } catch (const AppError &error) {
        if (path.isEmpty())
            throw;
        throw AppError(error.Number(),
                       SearchFailureText(path, error.Description()),
                       error.Source(),
                       error.Where());
    }
}

} // namespace

// Asks only about marks this object has not asked about before. With 900 new marks the loop runs
// at 0, 400 and 800 and sends two full queries of 400 and one of 100; with none it sends no query,
// so the brackets of the IN list are never empty.
void StoredVrms::Load(CDataBase &database, bool testFlag, const QStringList &vrms)
{
    QStringList unasked;
    unasked.reserve(vrms.size());
    m_asked.reserve(m_asked.size() + static_cast<std::size_t>(vrms.size()));
    for (const QString &vrm : vrms) {
        if (m_asked.insert(CaseKey(vrm)).second)
            unasked.append(vrm);
    }
    // A chunk of the full size is always the same text, made and prepared
    // once: an import asks about every batch of its lines.
    const auto queryOf = [](qsizetype marks) {
        Sql query = "SELECT DISTINCT VRM FROM VQ3_Enquiries WHERE IsTest=" + Sql::Placeholder()
                    + " AND VRM IN (";
        for (qsizetype index = 0; index < marks; ++index)
            query += index == 0 ? Sql::Placeholder() : "," + Sql::Placeholder();
        return query + ")";
    };
    static const Sql fullChunk = queryOf(ChunkSize);
    for (qsizetype first = 0; first < unasked.size(); first += ChunkSize) {
        const qsizetype marks = qMin(ChunkSize, unasked.size() - first);
        QVariantList values;
        values.reserve(marks + 1);
        // The test flag goes first because its placeholder stands first in the query: three marks
        // need four values.
        values.append(testFlag ? 1 : 0);
        for (qsizetype index = first; index < first + marks; ++index)
            values.append(unasked.at(index));
        auto rows = database.OpenRecordSet(
            (marks == ChunkSize ? fullChunk : queryOf(marks)).WithValues(std::move(values)));
        for (; rows->HasRow(); rows->MoveNext())
            m_stored.insert(CaseKey(rows->Value(0).toString()));
        database.CloseRecordSet(rows);
    }
}

// False is the only firm answer, given for a mark that was asked about and not found. A mark never
// asked about gives true, so that the search is made rather than a duplicate missed.
bool StoredVrms::MayHold(const QString &vrm) const
{
    const QString key = CaseKey(vrm);
    return !m_asked.contains(key) || m_stored.contains(key);
}

qint32
CountExactDuplicates(const VQ3 &enquiry, const VQ3Enquiries *pending, const StoredVrms *stored)
{
    qint32 count = pending ? pending->CountDuplicatesInList(enquiry, 0, true) : 0;
    if (DatabaseMayHold(enquiry, stored))
        count += SearchStored([&] { return StoredEnquiries()->CountDuplicates(enquiry, 0, true); });
    return count;
}

std::unique_ptr<VQ3Enquiries> LoadDuplicateEnquiries(const VQ3 &enquiry,
                                                     const VQ3Enquiries *pending,
                                                     qint16 numberOfDays,
                                                     const StoredVrms *stored)
{
    auto duplicates = StoredEnquiries();
    if (enquiry.DateOfEvent().isNull())
        return duplicates;
    // Searched first but appended last, so that the stored enquiries head the list that is
    // returned.
    std::unique_ptr<VQ3Enquiries> fromList;
    if (pending)
        fromList = pending->LoadDuplicatesFromList(enquiry, numberOfDays, false);
    if (DatabaseMayHold(enquiry, stored))
        SearchStored([&] {
            duplicates->LoadDuplicates(enquiry, numberOfDays, false);
            return true;
        });
    if (fromList)
        duplicates->AppendShared(*fromList);
    return duplicates;
}

} // namespace Quarn

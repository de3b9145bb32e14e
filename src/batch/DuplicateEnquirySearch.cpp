#include "batch/DuplicateEnquirySearch.h"

#include "foundation/ApplicationSettings.h"
#include "records/VQ3Enquiries.h"
#include "store/CDataBase.h"

namespace Quarn {

namespace {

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

} // namespace

void StoredVrms::Load(CDataBase &database, bool testFlag, const QStringList &vrms)
{
    QStringList unasked;
    for (const QString &vrm : vrms) {
        const QString folded = vrm.toCaseFolded();
        if (!m_asked.contains(folded)) {
            m_asked.insert(folded);
            unasked.append(vrm);
        }
    }
    for (qsizetype first = 0; first < unasked.size(); first += ChunkSize) {
        const QStringList chunk = unasked.mid(first, ChunkSize);
        Sql query = "SELECT DISTINCT VRM FROM VQ3_Enquiries WHERE IsTest=" + Sql::Flag(testFlag)
                    + " AND VRM IN (";
        for (qsizetype index = 0; index < chunk.size(); ++index)
            query += (index == 0 ? Sql() : Sql(",")) + Sql::Text(chunk.at(index));
        query += ")";
        auto rows = database.OpenRecordSet(query);
        for (; rows->HasRow(); rows->MoveNext())
            m_stored.insert(rows->Value(0).toString().toCaseFolded());
        database.CloseRecordSet(rows);
    }
}

bool StoredVrms::MayHold(const QString &vrm) const
{
    const QString folded = vrm.toCaseFolded();
    return !m_asked.contains(folded) || m_stored.contains(folded);
}

qint32
CountExactDuplicates(const VQ3 &enquiry, const VQ3Enquiries *pending, const StoredVrms *stored)
{
    qint32 count = 0;
    if (pending) {
        try {
            count +=
                static_cast<qint32>(pending->LoadDuplicatesFromList(enquiry, 0, true)->Count());
        } catch (...) {
            // A search that fails finds nothing.
        }
    }
    if (DatabaseMayHold(enquiry, stored)) {
        try {
            auto found = StoredEnquiries();
            found->LoadDuplicates(enquiry, 0, true);
            count += static_cast<qint32>(found->Count());
        } catch (...) {
            // A search that fails finds nothing.
        }
    }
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
    std::unique_ptr<VQ3Enquiries> fromList;
    if (pending)
        fromList = pending->LoadDuplicatesFromList(enquiry, numberOfDays, false);
    if (DatabaseMayHold(enquiry, stored))
        duplicates->LoadDuplicates(enquiry, numberOfDays, false);
    if (fromList)
        duplicates->AppendShared(*fromList);
    return duplicates;
}

} // namespace Quarn

#pragma once

#include "foundation/Utils.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace Quarn {

class CDataBase;
class VQ3;
class VQ3Enquiries;

// Which of a set of marks the stored enquiries of one test mode have, read
// for many marks in a few queries: an import learns it once for the marks
// of its file and then searches the database only about marks it holds.
// A mark it was not told about may be anywhere.
class StoredVrms
{
public:
    // Marks per query.
    static constexpr qsizetype ChunkSize = 400;

    // Reads which of the marks (as the enquiry holds them) stored enquiries
    // of the test mode have. Raises a database error.
    void Load(CDataBase &database, bool testFlag, const QStringList &vrms);
    bool MayHold(const QString &vrm) const;

private:
    TextSet m_asked;
    TextSet m_stored;
};

// The exact duplicates of the enquiry (same VRM, same enquirer when it has
// one, same date of event and reference) among the pending enquiries and
// the stored ones of the current test mode. A database that cannot be
// searched (held past the wait, damaged, gone) raises its error, naming the
// database: the enquiry is not to be stored as though it had no duplicate.
qint32 CountExactDuplicates(const VQ3 &enquiry,
                            const VQ3Enquiries *pending,
                            const StoredVrms *stored = nullptr);

// The near duplicates of the enquiry within the number of days: the stored
// ones of the current test mode, then those of the pending list. An enquiry
// without a date of event has none. Errors of the database are raised, as
// by CountExactDuplicates.
std::unique_ptr<VQ3Enquiries> LoadDuplicateEnquiries(const VQ3 &enquiry,
                                                     const VQ3Enquiries *pending,
                                                     qint16 numberOfDays,
                                                     const StoredVrms *stored = nullptr);

} // namespace Quarn

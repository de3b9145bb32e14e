#pragma once

#include "store/StoredRecord.h"

#include <QDateTime>
#include <QString>

namespace Quarn {

// One registration mark about which no enquiry may be raised: a row of
// VRM_BLACKLIST, kept under its mark. The table is shared by test and live
// use.
//
// The mark is stored as typed (no trimming, no change of case) and is the
// row's key: it does not change once the entry is stored, since update and
// delete find the row by it.
class BlackListedVRM : public StoredRecord
{
public:
    enum Column { VRMColumn, ReasonColumn, BlacklistedByColumn, BlacklistedOnColumn, ColumnCount };

    static const RecordDefinition &Definition();

    BlackListedVRM();

    // A change of letter case alone is no change of the user name; VRM and
    // Reason count every difference.
    QString BlacklistedBy() const { return TextField(BlacklistedByColumn); }
    void SetBlacklistedBy(const QString &value) { SetField(BlacklistedByColumn, value); }
    // Invalid while not known.
    QDateTime BlacklistedOn() const { return Field(BlacklistedOnColumn).toDateTime(); }
    void SetBlacklistedOn(const QDateTime &value);
    QString VRM() const { return TextField(VRMColumn); }
    void SetVRM(const QString &value) { SetField(VRMColumn, value); }
    QString Reason() const { return TextField(ReasonColumn); }
    void SetReason(const QString &value) { SetField(ReasonColumn, value); }
    using StoredRecord::SetIsDeleted;

    // The entry of exactly this mark (never a pattern: "*", "%" and "_" are
    // only characters of a mark), or a new empty entry when it has none.
    void Load(const QString &vrm);
    // Raises "Concurrency prevented update." with the source "BlackListedVRM"
    // when another computer changed or removed the row since it was read.
    void Apply() override;
};

} // namespace Quarn

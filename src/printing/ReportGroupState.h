#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace Quarn {

// The counts and keys of one run of a list report: which group, subgroup and
// day is being printed, how many records each holds so far, and the keys of
// the record about to be printed ("$$" after the last record). The report
// body owns it for the run; the group procedures of ReportLayout move it on.
struct ReportGroupState
{
    // Whether the report breaks by day, and whether the first day has started.
    enum class DayBreaks {
        None,       // the report has no day breaks
        NotStarted, // day breaks start with the first record
        Counting,   // CurrentDay holds the day being counted
    };

    static inline const QString EndOfData = QStringLiteral("$$");

    qint32 Page = 1;
    qint32 SubgroupCount = -1; // -1 while no subgroup has started
    qint32 SubgroupReturned = 0;
    qint32 GroupCount = -1; // -1 while no group has started
    qint32 GroupReturned = 0;
    qint32 TotalCount = 0;
    qint32 TotalReturned = 0;
    bool IsResponses = false;
    QString GroupKey;
    QString SubgroupKey;
    QString NextGroupKey;
    QString NextSubgroupKey;
    // The time of the record about to be printed; invalid when it has none.
    QDateTime RecordDate;
    DayBreaks Days = DayBreaks::None;
    QDate CurrentDay;
    qint32 DayCount = 0;
    bool IsCharges = false;
    std::int64_t GroupCharge = 0; // ten-thousandths
};

} // namespace Quarn

#pragma once

#include "store/StoredRecord.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Quarn {

class LogLines;
class SysParameters;
class VQ3;
class VQ3Enquiries;

// One line of the duplicate-enquiry report: the enquiry an import discarded
// and the earlier enquiry it repeats (empty when none is named). Held in
// memory only, with the saved copy of every record.
class clsDuplicate : public StoredRecord
{
public:
    enum Column {
        IdColumn,
        DupEventDateColumn,
        DupVRMColumn,
        DupReferenceNumberColumn,
        PrevEventDateColumn,
        PrevReferenceNumberColumn,
        ColumnCount,
    };

    static const RecordDefinition &Definition();

    clsDuplicate();

    QString ID() const { return TextField(IdColumn); }
    void SetID(const QString &value) { SetField(IdColumn, value); }
    // Dates of event are texts "yyyymmdd".
    QString DupEventDate() const { return TextField(DupEventDateColumn); }
    void SetDupEventDate(const QString &value) { SetField(DupEventDateColumn, value); }
    QString DupVRM() const { return TextField(DupVRMColumn); }
    void SetDupVRM(const QString &value) { SetField(DupVRMColumn, value); }
    QString DupReferenceNumber() const { return TextField(DupReferenceNumberColumn); }
    void SetDupReferenceNumber(const QString &value) { SetField(DupReferenceNumberColumn, value); }
    QString PrevEventDate() const { return TextField(PrevEventDateColumn); }
    void SetPrevEventDate(const QString &value) { SetField(PrevEventDateColumn, value); }
    QString PrevReferenceNumber() const { return TextField(PrevReferenceNumberColumn); }
    void SetPrevReferenceNumber(const QString &value)
    {
        SetField(PrevReferenceNumberColumn, value);
    }
    // The saved values and flags back.
    void Cancel() { CancelEdit(); }
    // A line is never stored.
    void Apply() override {}
};

// The printed form of a duplicate report, drawn by the printing library:
// started with the report's period (the header is printed at once), handed
// the lines in order, and printed by End. One dropped before End is
// abandoned, not printed in part. Line and End raise when the printer fails.
class IDuplicateReportPrintout
{
public:
    virtual ~IDuplicateReportPrintout();
    virtual void Line(const clsDuplicate &line) = 0;
    virtual void End() = 0;
};

// Starts a printout of the report for the period; raises when the printer
// cannot be used. The application installs the printing library's; without
// one, a report asked to be printed fails as a printer that cannot be used.
using DuplicateReportPrintoutFactory = std::function<std::unique_ptr<IDuplicateReportPrintout>(
    const QString &startText, const QString &endText)>;
void SetDuplicateReportPrintoutFactory(DuplicateReportPrintoutFactory factory);
std::unique_ptr<IDuplicateReportPrintout> MakeDuplicateReportPrintout(const QString &startText,
                                                                      const QString &endText);

// The duplicate-enquiry report of one import file: its lines in the order
// added, reached by 1-based position, printed on the application printer
// and/or written as a comma-separated file after the file's enquiries are
// committed.
class clsDuplicates
{
public:
    using Pointer = std::shared_ptr<clsDuplicate>;

    bool IsDirty() const;
    bool IsNew() const;
    // NewEnum: for (const auto &line : report).
    auto begin() const { return m_lines.cbegin(); }
    auto end() const { return m_lines.cend(); }
    // A position that is not held raises the list's error.
    Pointer Item(qsizetype position) const;
    qsizetype Count() const { return static_cast<qsizetype>(m_lines.size()); }
    void Clear() { m_lines.clear(); }
    // A position that is not held is ignored.
    void Remove(qsizetype position);
    // One line for each earlier enquiry the discarded one repeats.
    void AddFromVQ3Duplicates(const VQ3Enquiries &earlier, const VQ3 &duplicate);
    // One line for the discarded enquiry alone.
    void AddFromVQ3Duplicate(const VQ3 &duplicate);
    void Add(Pointer duplicate);

    // Prints and/or writes the report as the parameters ask, logs its
    // progress in the import's run and saves the end of the reported period
    // as the parameters' TimeOfLastDuplicate. Never raises: a failure is
    // logged and the period is left as it was.
    void GenerateDuplicateReports(LogLines &log, SysParameters &sysParams) const;

private:
    std::vector<Pointer> m_lines;
};

} // namespace Quarn

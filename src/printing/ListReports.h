#pragma once

namespace Quarn {

class DebitStatements;
class ReportLayout;
class ReportProgress;
class VQ3Enquiries;
class VQ7Responses;

// The three list reports: one document of landscape pages, a row per record,
// grouped with subtotals. Each is called with a list that is not empty and
// reports its own failures (the Abort, Retry or Ignore question).
void PrintEnquiryList(ReportLayout &layout,
                      ReportProgress &progress,
                      const VQ3Enquiries &enquiries);
void PrintResponseSummaryList(ReportLayout &layout,
                              ReportProgress &progress,
                              const VQ7Responses &responses);
void PrintStatementSummaryList(ReportLayout &layout,
                               ReportProgress &progress,
                               const DebitStatements &statements);

} // namespace Quarn

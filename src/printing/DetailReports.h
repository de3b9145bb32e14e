#pragma once

#include <QString>
#include <QStringList>

namespace Quarn {

class DebitStatement;
class ReportLayout;
class ReportProgress;
class VQ7;

// The pages of one record: a keeper response or a debit statement on a
// portrait page, printed as a document of its own and ended before the call
// returns, also after Abort. A record too long for one page goes on on the
// next, under the same heading and the record's identity.
void PrintResponseDetail(ReportLayout &layout, ReportProgress &progress, const VQ7 &response);
void PrintStatementDetail(ReportLayout &layout,
                          ReportProgress &progress,
                          const DebitStatement &statement);

// The lines a response's comment prints: cut at each carriage return and
// after 101 characters, control characters dropped, at most five lines (the
// rest is left out). An empty comment gives one empty line.
QStringList CommentLines(const QString &comment);

} // namespace Quarn

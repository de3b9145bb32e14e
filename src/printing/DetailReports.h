#pragma once

#include <QString>
#include <QStringList>

namespace Quarn {

class DebitStatement;
class ReportLayout;
class ReportProgress;
class ReportSurface;
class VQ7;

// The pages of one record: a keeper response or a debit statement on one
// portrait page, printed as a document of its own and ended before the call
// returns, also after Abort.
void PrintResponseDetail(ReportLayout &layout, ReportProgress &progress, const VQ7 &response);
void PrintStatementDetail(ReportLayout &layout,
                          ReportProgress &progress,
                          const DebitStatement &statement);

// The longest beginning of the text narrower than the width in the surface's
// current font; the whole text when it fits.
QString FitTextToWidth(const ReportSurface &surface, const QString &text, double width);

// The lines a response's comment prints: cut at each carriage return and
// after 101 characters, control characters dropped, at most five lines (the
// rest is left out). An empty comment gives one empty line.
QStringList CommentLines(const QString &comment);

} // namespace Quarn

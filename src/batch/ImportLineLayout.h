#pragma once

#include <QString>

namespace Quarn {

class DelimitedString;
class VQ3;

// The layouts of an enquiry import file (ImportFileTypeName gives their
// names).
enum class ImportFileType : int {
    CSV = 1, // fields separated by ","; a quoted field may hold commas
    TabDelimited = 2,
    FixedLength = 3, // widths 7, 8, 20, 1, 8, 8, 8, 5, 4, 3, 50
    Bespoke = 4,     // widths 7, 8, 2, 1, 2, 10, 5, 4, 3, 50
};

// The longest line an import file may hold.
constexpr qsizetype MaximumImportLineLength = 200;

// The layout of a file whose first data line this is: bespoke when the
// installation says so; else comma-separated when a comma stands within the
// first 16 characters; else tab-separated when a TAB does; else fixed-width.
ImportFileType DetectImportFormat(const QString &line);

// A blank line or a comment (first non-blank character '#') holds no
// enquiry.
bool IsSkippedImportLine(const QString &line);

// Makes fields cut a line as the layout does.
void CutFieldsAs(DelimitedString &fields, ImportFileType layout);

// The VRM field of a line already cut by CutFieldsAs, trimmed.
QString ImportLineVrm(const DelimitedString &fields);

// Copies the fields of a line already cut by CutFieldsAs into the enquiry:
// the mark, dates, reference, hardcopy flag, enquirer, reason and
// intermediary, as the line gives them. A layout without the dates of entry
// and enquiry gives now and today; an empty one of them is today.
void ReadImportLineFields(const DelimitedString &fields, ImportFileType layout, VQ3 &enquiry);

} // namespace Quarn

#pragma once

#include <QByteArray>
#include <QString>

#include <array>

namespace Quarn {

class DebitStatement;
class ExportableResponse;
class VQ7;

// The line (without line end) of a keeper response in the standard layout,
// in the field form given (ExportForm): 37 fields and the full name, fields
// 1 to 32 only in the legacy layout, and no full name when the setting
// SkipFullCustomerNameExport is on. Fixed-length lines are 475, 510 or 580
// characters; in the comma and tab forms the separators at the end are
// removed. The response's code "X" is written as the keeper-response code
// of its first stored error.
QString BuildVQ7ExportLine(const VQ7 &response, bool legacyLayout, int form);

// The line of a response in the fixed-length form of the current layout
// (BuildVQ7ExportLine's, the full name at its end when asked for), made
// straight from the bytes of its stored row and appended to `bytes` in the
// file's code page, without its end. Rows with only plain ASCII texts, the
// program's own stored dates and numbers that fit (nearly every row) are
// written so; for any other row nothing is appended and the answer is
// false: the caller writes it from its record.
bool AppendPlainVQ7ExportLine(const ExportableResponse &response,
                              bool withFullName,
                              QByteArray &bytes);

// The line of a keeper response in the bespoke fixed layout, 276 characters
// whatever the field form and layout settings say.
QString BuildBespokeVQ7ExportLine(const VQ7 &response);

// The six name-and-address lines of a bespoke record, 30 characters each.
class VQ7AddressBlock
{
public:
    static constexpr int Lines = 6;
    static constexpr int Width = 30;

    // Trimmed, left-aligned and cut to the width, into the first line still
    // empty; an empty text changes nothing, a text with no line left is
    // dropped.
    void AddAddressLine(const QString &text);
    // The number of the last line that holds text (lines fill from the top).
    int LinesUsed() const;
    // The six lines, each padded to the width.
    QString ToString() const;

private:
    std::array<QString, Lines> m_lines;
};

// The line of a debit statement (without line end) in the field form given:
// 19 fields, the enquirer id left out in the legacy layout (312 or 307
// characters in the fixed form); amounts in their plain form.
QString BuildDebExportLine(const DebitStatement &statement, bool legacyLayout, int form);

} // namespace Quarn

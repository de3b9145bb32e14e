/*
 * Turns a line of an enquiry import file into the fields of an enquiry. The layout is detected
 * from a data line, CutFieldsAs prepares the splitter for it, and once a line is cut,
 * ReadImportLineFields copies its words by position. The widths in CutFieldsAs and the position
 * tables must be changed together, as nothing here checks one against the other.
 */
#include "batch/ImportLineLayout.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/DelimitedString.h"
#include "platform/Clock.h"
#include "records/VQ3.h"

#include <QDateTime>

namespace Quarn {

namespace {

// Where each field of an enquiry stands in a line of a layout (1-based; 0:
// the layout has no such field).
struct FieldPositions
{
    int vrm;
    int dateOfEvent;
    int reference;
    int hardcopy;
    int whenEntered;
    int dateOfEnquiry;
    int enquirerId;
    int enquiryCode;
    int intermediaryId;
    int description;
};

// Field 7 of the general layouts is not read, nor are fields 3 and 5 of the bespoke one. The
// bespoke reference is field 6, which CutFieldsAs cuts 10 characters wide.
constexpr FieldPositions GeneralFields{1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
constexpr FieldPositions BespokeFields{1, 2, 6, 4, 0, 0, 7, 8, 9, 10};

QVariant TodayValue()
{
    return QDateTime(Clock::Today(), QTime(0, 0));
}

} // namespace

ImportFileType DetectImportFormat(const QString &line)
{
    if (ApplicationSettings::Instance().BespokeImportFormat())
        return ImportFileType::Bespoke;
    // Only the start counts, so a comma in a later field of a fixed-width line does not make the
    // file CSV. "AB12CDE,01012024" has its comma at character 8 and is CSV; so is a start that
    // holds both a comma and a TAB.
    const QStringView start = QStringView(line).left(16);
    if (start.contains(QLatin1Char(',')))
        return ImportFileType::CSV;
    if (start.contains(QLatin1Char('\t')))
        return ImportFileType::TabDelimited;
    return ImportFileType::FixedLength;
}

bool IsSkippedImportLine(const QString &line)
{
    const QStringView trimmed = QStringView(line).trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'));
}

void CutFieldsAs(DelimitedString &fields, ImportFileType layout)
{
    switch (layout) {
    case ImportFileType::CSV:
        fields.SetDelimiter(QStringLiteral(","));
        break;
    case ImportFileType::TabDelimited:
        fields.SetDelimiter(QStringLiteral("\t"));
        break;
    case ImportFileType::FixedLength:
        fields.SetFixedLengthFieldLengths(QStringLiteral("07,08,20,01,08,08,08,05,04,03,50"));
        break;
    case ImportFileType::Bespoke:
        fields.SetFixedLengthFieldLengths(QStringLiteral("07,08,02,01,02,10,05,04,03,50"));
        break;
    }
}

QString ImportLineVrm(const DelimitedString &fields)
{
    // The mark is the first field of every layout.
    return fields.Word(GeneralFields.vrm).trimmed();
}

void ReadImportLineFields(const DelimitedString &fields, ImportFileType layout, VQ3 &enquiry)
{
    const FieldPositions &at = layout == ImportFileType::Bespoke ? BespokeFields : GeneralFields;
    // Every field of every line comes through here: a field is read from
    // the list as it stands, and trimmed only when it has blanks to lose.
    const QStringList &words = fields.Words();
    // Position 0 and a position past the end of a short line both give an empty field, so callers
    // need no check of their own.
    const auto field = [&words](int position) {
        if (position < 1 || position > words.size())
            return QString();
        const QString &word = words.at(position - 1);
        if (!word.isEmpty() && (word.front().isSpace() || word.back().isSpace()))
            return word.trimmed();
        return word;
    };

    enquiry.SetVRM(field(at.vrm));
    enquiry.SetDateOfEvent(field(at.dateOfEvent));
    enquiry.SetEnquiryReference(field(at.reference).toUpper());
    // Any non-blank content sets the flag, whatever the character is.
    enquiry.SetHardcopyResponse(!field(at.hardcopy).isEmpty());
    if (layout == ImportFileType::Bespoke) {
        enquiry.SetWhenEntered(Clock::Now());
        enquiry.SetDateOfEnquiry(TodayValue());
    } else {
        const QString entered = field(at.whenEntered);
        const QString enquired = field(at.dateOfEnquiry);
        // A date that is given is passed on as text, unparsed; a missing one becomes a date value,
        // today at midnight.
        enquiry.SetWhenEntered(entered.isEmpty() ? TodayValue() : QVariant(entered));
        enquiry.SetDateOfEnquiry(enquired.isEmpty() ? TodayValue() : QVariant(enquired));
    }
    enquiry.SetEnquirerId(field(at.enquirerId));
    enquiry.SetEnquiryCode(field(at.enquiryCode));
    enquiry.SetIntermediaryId(field(at.intermediaryId));
    enquiry.SetEnquiryCodeDesc(field(at.description));
}

} // namespace Quarn

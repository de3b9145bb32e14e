/*
 * Turns a stored vehicle response or a debit statement into one line of an export file, without
 * its line end. FieldLine gathers the fields in call order, so the order of the calls is the
 * record layout. The vehicle line has two writers: BuildVQ7ExportLine works from the record in any
 * form, while AppendPlainVQ7ExportLine copies plain stored columns as bytes in the fixed-length
 * form and adds nothing when it meets a value it does not handle. Both must keep the same fields,
 * widths and cuts, so a change to one belongs in the other. The bespoke line has its own
 * left-aligned layout and an address block without gaps.
 */
#include "batch/ExportRecords.h"

#include "batch/CodePage1252.h"
#include "batch/ExportFields.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/Utils.h"
#include "link/TorvUtils.h"
#include "records/DebitStatement.h"
#include "records/OxaMessageErrors.h"
#include "records/VQ7.h"
#include "records/VQ7Responses.h"
#include "store/Sql.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <limits>
#include <optional>

namespace Quarn {

namespace {

const QString Blank = QStringLiteral(" ");
const QString Zero = QStringLiteral("0");
// The lengths of the two patterns, 8 and 14, are also the field widths: FormatExportField pads to
// them, and FixedDate writes the same widths itself.
const QString DateFormat = QStringLiteral("yyyymmdd");
const QString DateTimeFormat = QStringLiteral("yyyymmddhhnnss");

// The fields of one record in one form, appended in order. The fixed-length
// form, the one most files are written in, is appended straight to the line
// (every field of every exported record comes here); the comma and tab forms
// go through the general field writer.
class FieldLine
{
public:
    // Any form number other than the comma and tab ones counts as fixed length, as in
    // PadExportField.
    explicit FieldLine(int form)
        : m_form(form)
        , m_fixed(form != ExportForm::CommaSeparated && form != ExportForm::TabDelimited)
    {
        // The longest fixed-length line is 580 characters.
        if (m_fixed)
            m_line.reserve(640);
    }

    void Text(const QString &text, int width)
    {
        if (m_fixed)
            Fixed(text, width, u' ');
        else
            Add(text, width, Blank);
    }
    // Filled with zeros in the fixed form: 12 in a width of 3 is "012", and 1234 keeps its last
    // digits, "234".
    void Number(qint64 number, int width)
    {
        if (m_fixed)
            Fixed(QString::number(number), width, u'0');
        else
            Add(number, width, Zero);
    }
    // Goes through the general writer in the fixed form too, since the amount must first get its
    // plain text: 125000 in a width of 18 is fourteen zeros and "12.5".
    void Amount(qint64 tenThousandths, int width)
    {
        Add(QVariant::fromValue(CurrencyAmount{tenThousandths}), width, Zero);
    }
    void Date(const QVariant &date)
    {
        // FixedDate appends nothing when it answers false, so the general writer can add the field
        // without doubling it.
        if (!FixedDate(date, false))
            m_line += FormatExportField(date, DateFormat, m_form);
    }
    void DateTime(const QVariant &dateTime)
    {
        if (!FixedDate(dateTime, true))
            m_line += FormatExportField(dateTime, DateTimeFormat, m_form);
    }

    // The line; in the comma and tab forms without the separators at its end.
    QString Finish()
    {
        if (m_form == ExportForm::CommaSeparated || m_form == ExportForm::TabDelimited) {
            // Empty fields at the end go together with their separators: "A" and two empty fields
            // make "A,,," and leave "A". A line may therefore hold fewer fields than the layout
            // has.
            while (m_line.endsWith(QLatin1Char(',')) || m_line.endsWith(QLatin1Char('\t')))
                m_line.chop(1);
        }
        return m_line;
    }

private:
    void Add(const QVariant &value, int width, const QString &pad)
    {
        m_line += PadExportField(value, width, pad, m_form);
    }
    // As the general writer pads a fixed-length field: on the left, or the
    // text's last characters when it is as long as the field or longer.
    void Fixed(const QString &text, int width, char16_t pad)
    {
        if (width <= 0)
            return;
        const auto surrogate = [](QChar unit) {
            return unit.isSurrogate();
        };
        // A character outside the basic plane takes two UTF-16 units and would count twice in the
        // width, or be cut in half. Text without surrogates skips the conversion, which saves work
        // on nearly plain data.
        if (std::any_of(text.cbegin(), text.cend(), surrogate)) {
            FixedWritten(AsWrittenCharacters(text), width, pad);
            return;
        }
        FixedWritten(text, width, pad);
    }
    // A date of the fixed form as the general date field writes it, its
    // digits (yyyymmdd, with the time yyyymmddhhnnss) or as many blanks for
    // none, straight into the line; false for a value it leaves to the
    // general writer.
    bool FixedDate(const QVariant &value, bool withTime)
    {
        if (!m_fixed)
            return false;
        const int width = withTime ? 14 : 8;
        const bool isDate = value.typeId() == QMetaType::QDate;
        if (!isDate && value.typeId() != QMetaType::QDateTime) {
            // An invalid variant stands for no date and gives blanks; a valid value of another
            // type, such as text, is left to the general writer.
            if (value.isValid())
                return false;
            m_line.resize(m_line.size() + width, u' ');
            return true;
        }
        // A date alone is its midnight.
        const QDateTime dateTime = isDate ? QDateTime() : value.toDateTime();
        const QDate date = isDate ? value.toDate() : dateTime.date();
        const QTime time = isDate ? QTime(0, 0) : dateTime.time();
        // A variant can be of a date type and still hold no usable date; it is written as blanks,
        // like a missing one.
        if (!date.isValid() || (!isDate && !dateTime.isValid())) {
            m_line.resize(m_line.size() + width, u' ');
            return true;
        }
        int year = 0;
        int month = 0;
        int day = 0;
        date.getDate(&year, &month, &day);
        // Four digits hold the years 0 to 9999. The test stands before the first append, so that a
        // refusal leaves the line as it was.
        if (year < 0 || year > 9999)
            return false;
        AppendDigits(m_line, year, 4);
        AppendDigits(m_line, month, 2);
        AppendDigits(m_line, day, 2);
        if (withTime) {
            AppendDigits(m_line, time.hour(), 2);
            AppendDigits(m_line, time.minute(), 2);
            AppendDigits(m_line, time.second(), 2);
        }
        return true;
    }
    void FixedWritten(const QString &text, int width, char16_t pad)
    {
        // The end of the text is what survives a cut: "ABCDEFGHI" in a width of 7 is "CDEFGHI".
        // Shorter text is right-aligned, so "AB" in a width of 5 gets three pad characters before
        // it.
        if (text.size() >= width) {
            m_line += QStringView(text).right(width);
            return;
        }
        m_line.resize(m_line.size() + width - text.size(), QChar(pad));
        m_line += text;
    }

    int m_form;
    // Derived once from the form, so that the test made for each field is a plain flag.
    bool m_fixed;
    QString m_line;
};

// Field 5: the agency's code, except that "X" (the server returned errors)
// is written as the keeper-response code of the first stored error.
QString ResponseCode(const VQ7 &response)
{
    const QString code = response.TORVERRCode();
    if (code != QLatin1String("X"))
        return code;
    const OxaMessageErrors &errors = response.GetErrors();
    // "X" without a stored error has nothing to translate, and the field stays empty.
    if (errors.Count() == 0)
        return QString();
    // The list counts from 1, so this is the first error; later ones do not affect the field.
    const QString errorCode = errors.Item(1)->ErrorCode();
    // This code is written as an empty field and does not reach the translation.
    if (errorCode == QLatin1String("QS601"))
        return QString();
    return ErrorCodeToResponseCode(errorCode);
}

// Field 20: the code "0" (no title) is the legacy layout's "1".
QString TitleCode(const VQ7 &response, bool legacyLayout)
{
    // Codes other than "0" pass unchanged in both layouts; "0" gives "1" in the legacy layout and
    // an empty field in the other.
    const QString code = response.KeeperTitleCode();
    if (code != QLatin1String("0"))
        return code;
    return legacyLayout ? QStringLiteral("1") : QString();
}

// Text trimmed, left-aligned, filled with blanks and cut to the width.
QString LeftAligned(const QString &text, int width)
{
    // The last argument makes leftJustified cut as well as fill. Unlike FieldLine it keeps the
    // beginning: "ABCDEFGHI" in a width of 7 is "ABCDEFG". The conversion comes before the cut so
    // that the width counts written characters.
    return AsWrittenCharacters(text.trimmed()).leftJustified(width, QLatin1Char(' '), true);
}

// One field of 20 characters serves two purposes. With a response code it holds "2" for the codes
// "1" and "K" (in either case) and "1" for any other; without one it holds "2" when the hardcopy
// code is "1", and otherwise the make.
QString BespokeStatus(const VQ7 &response)
{
    const QString code = response.TORVERRCode().trimmed();
    if (!code.isEmpty()) {
        const bool hardCopy = code.compare(QLatin1String("1"), Qt::CaseInsensitive) == 0
                              || code.compare(QLatin1String("K"), Qt::CaseInsensitive) == 0;
        return LeftAligned(hardCopy ? QStringLiteral("2") : QStringLiteral("1"), 20);
    }
    if (response.HardcopyCode() == QLatin1String("1"))
        return LeftAligned(QStringLiteral("2"), 20);
    return LeftAligned(response.Make(), 20);
}

// The blank after the title is part of the result, so the caller joins the name directly; a code
// without a title here gives an empty text and leaves no stray blank.
QString PersonalTitle(const QString &titleCode)
{
    if (titleCode == QLatin1String("1"))
        return QStringLiteral("Mr ");
    if (titleCode == QLatin1String("2"))
        return QStringLiteral("Mrs ");
    if (titleCode == QLatin1String("3"))
        return QStringLiteral("Miss ");
    return QString();
}

QString BespokeName(const VQ7 &response)
{
    // Name code "3" selects the personal name, the second keeper name before the first: "ANN" and
    // "LEE" with title code "2" make "Mrs ANN LEE". Any other code takes the company name, or the
    // other name when the company is blank.
    if (response.KeeperNameCode() == QLatin1String("3")) {
        const QString forename = response.KeeperName2().trimmed();
        QString name = forename;
        if (!forename.isEmpty())
            name += QLatin1Char(' ');
        name += response.KeeperName1().trimmed();
        // Without a name the title is left out too; a lone "Mr" would otherwise take up an address
        // line.
        if (name.isEmpty())
            return name;
        return PersonalTitle(response.KeeperTitleCode()) + name;
    }
    const QString company = response.CompanyName().trimmed();
    return company.isEmpty() ? response.OtherName().trimmed() : company;
}

// A fixed-length line written as bytes from a stored row, field by field as
// FieldLine writes it. Each field answers false for a value it leaves to
// FieldLine; the line is then given up.
class PlainFixedLine
{
public:
    // Holds references to the response and the buffer, so both must outlive this object. Fields
    // are appended at once, and a refusal does not take back those already written.
    PlainFixedLine(const ExportableResponse &response, QByteArray &bytes)
        : m_response(response)
        , m_bytes(bytes)
    {}

    // The field's text, when it is plain ASCII (Null is empty).
    std::optional<QByteArrayView> Text(int field) const
    {
        const RecordSet::StoredColumn stored = m_response.Stored(field);
        if (stored.kind == RecordSet::StoredColumn::Kind::Null)
            return QByteArrayView();
        if (stored.kind != RecordSet::StoredColumn::Kind::Text)
            return std::nullopt;
        // ASCII bytes are the same in UTF-8 and Windows-1252 and are one character each, so they
        // can be copied unchanged and their count is the width. Any other byte would need the
        // conversion FieldLine makes.
        for (const char byte : stored.text) {
            if (static_cast<unsigned char>(byte) >= 0x80)
                return std::nullopt;
        }
        return stored.text;
    }
    bool Text(int field, int width)
    {
        const auto text = Text(field);
        if (text)
            Put(*text, width, ' ');
        return text.has_value();
    }
    // As FieldLine::Text: right-aligned, or the text's last characters.
    void Put(QByteArrayView text, int width, char pad)
    {
        if (text.size() >= width) {
            m_bytes.append(text.last(width));
            return;
        }
        m_bytes.append(width - text.size(), pad);
        m_bytes.append(text);
    }
    // A whole-number field of the range its record holds (Null is 0).
    bool Number(int field, int width, qint64 lowest, qint64 highest)
    {
        const RecordSet::StoredColumn stored = m_response.Stored(field);
        qint64 number = 0;
        if (stored.kind == RecordSet::StoredColumn::Kind::Integer)
            number = stored.integer;
        else if (stored.kind != RecordSet::StoredColumn::Kind::Null)
            return false;
        // The limits are those of the record's own integer type. A larger stored number could read
        // differently through the record, so it is refused here instead of being written as
        // stored.
        if (number < lowest || number > highest)
            return false;
        Put(QByteArray::number(number), width, '0');
        return true;
    }
    // A date field (yyyymmdd, with the time of its midnight when asked), as
    // FieldLine::FixedDate writes the date the record reads from it.
    bool Date(int field, bool withTime = false)
    {
        const RecordSet::StoredColumn stored = m_response.Stored(field);
        const int width = withTime ? 14 : 8;
        if (stored.kind == RecordSet::StoredColumn::Kind::Null) {
            m_bytes.append(width, ' ');
            return true;
        }
        if (stored.kind != RecordSet::StoredColumn::Kind::Text)
            return false;
        const std::optional<QDate> date = SqlStorage::DateFromStorageText(stored.text);
        // No result and an invalid date are different answers: the first gives the line up, the
        // second is written as blanks, just as a null is.
        if (!date)
            return false;
        if (!date->isValid()) {
            m_bytes.append(width, ' ');
            return true;
        }
        int year = 0;
        int month = 0;
        int day = 0;
        date->getDate(&year, &month, &day);
        if (year < 0 || year > 9999)
            return false;
        char digits[14];
        // Fills its digits from the last to the first, which gives the leading zeros: month 4 at
        // position 4 with a count of 2 becomes "04".
        const auto put = [&digits](int at, int value, int count) {
            for (int index = count - 1; index >= 0; --index, value /= 10)
                digits[at + index] = static_cast<char>('0' + value % 10);
        };
        put(0, year, 4);
        put(4, month, 2);
        put(6, day, 2);
        if (withTime)
            std::fill(digits + 8, digits + 14, '0');
        // The width picks how much of the array counts: without the time the last six places are
        // unset and are not copied.
        m_bytes.append(digits, width);
        return true;
    }
    // A date-and-time field, through FieldLine: its value is a local time.
    bool DateTime(int field)
    {
        // A null leaves the value invalid, which FieldLine turns into 14 blanks; kinds other than
        // text and null are refused.
        const RecordSet::StoredColumn stored = m_response.Stored(field);
        QVariant value;
        if (stored.kind == RecordSet::StoredColumn::Kind::Text)
            value = SqlStorage::DateTimeFromStorage(QString::fromUtf8(stored.text));
        else if (stored.kind != RecordSet::StoredColumn::Kind::Null)
            return false;
        FieldLine line(ExportForm::FixedLength);
        line.DateTime(value);
        const QString written = line.Finish();
        // The test makes the Latin-1 conversion below lossless. Digits and blanks pass; anything
        // else the general date writer might return has to be ASCII too.
        for (const QChar character : written) {
            if (character.unicode() >= 0x80)
                return false;
        }
        m_bytes.append(written.toLatin1());
        return true;
    }

private:
    const ExportableResponse &m_response;
    QByteArray &m_bytes;
};

// A name cut into two fields of 30 characters, as BuildVQ7ExportLine cuts
// it (the second takes the rest of an other name).
std::pair<QByteArrayView, QByteArrayView> NameParts(QByteArrayView name, bool restInSecond)
{
    // A company name of 45 characters gives parts of 30 and 15. An other name of 70 gives 30 and
    // 40, and Put then keeps the last 30 of the second part, as FieldLine does with the same text.
    const QByteArrayView first = name.first(std::min<qsizetype>(name.size(), 30));
    QByteArrayView second = name.sliced(first.size());
    if (!restInSecond)
        second = second.first(std::min<qsizetype>(second.size(), 30));
    return {first, second};
}

// Writes the fixed-length form of the current layout, not the legacy one. On false a part of the
// line may already stand in the buffer, which is why the caller takes it back. withFullName covers
// the last fields, which BuildVQ7ExportLine leaves out by a setting.
bool AppendPlainLine(const ExportableResponse &response, bool withFullName, QByteArray &bytes)
{
    PlainFixedLine line(response, bytes);
    // The pairs are written in list order and stop at the first refusal, so the lists below are
    // part of the layout and must not be sorted.
    const auto texts = [&line](std::initializer_list<std::pair<int, int>> fields) {
        for (const auto &[field, width] : fields) {
            if (!line.Text(field, width))
                return false;
        }
        return true;
    };
    const auto dates = [&line](std::initializer_list<int> fields) {
        for (const int field : fields) {
            if (!line.Date(field))
                return false;
        }
        return true;
    };
    // The code "X" stands for the first stored error's: the record knows it.
    const auto code = line.Text(VQ7::TorvErrCodeColumn);
    const auto title = line.Text(VQ7::KeeperTitleCodeColumn);
    const auto company = line.Text(VQ7::CompanyNameColumn);
    const auto other = line.Text(VQ7::OtherNameColumn);
    if (!code || *code == "X" || !title || !company || !other)
        return false;
    // The conditions append as they test. The operators run from left to right and stop at the
    // first refusal, so the order of the operands is the order of the fields.
    if (!line.Text(VQ7::VrmColumn, 7) || !line.Date(VQ7::DateOfEventColumn)
        || !texts({{VQ7::EnquiryReferenceColumn, 20}, {VQ7::HardcopyCodeColumn, 1}}))
        return false;
    line.Put(*code, 1, ' ');
    if (!texts({{VQ7::MakeColumn, 20},
                {VQ7::ModelColumn, 25},
                {VQ7::ColourColumn, 14},
                {VQ7::EngineCapacityColumn, 5},
                {VQ7::SeatingCapacityColumn, 3},
                {VQ7::TaxationCategoryColumn, 25},
                {VQ7::VinColumn, 17}})
        || !line.Number(VQ7::NumberOfKeepersColumn,
                        3,
                        std::numeric_limits<qint16>::min(),
                        std::numeric_limits<qint16>::max())
        || !dates({VQ7::DateLastKeeperChangeColumn,
                   VQ7::DateOfLicenseExpiryColumn,
                   VQ7::DateOfTheftColumn,
                   VQ7::DateOfRecoveryColumn,
                   VQ7::DateFirstRegisteredColumn})
        || !line.Text(VQ7::KeeperNameCodeColumn, 1))
        return false;
    // The title code "0" (no title) is written as no code.
    line.Put(*title == "0" ? QByteArrayView() : *title, 1, ' ');
    // The company name goes before the other name, and the two keeper names serve when both are
    // empty. The same choice is made again for the full name at the end.
    if (!company->isEmpty() || !other->isEmpty()) {
        const auto [first, second] =
            company->isEmpty() ? NameParts(*other, true) : NameParts(*company, false);
        line.Put(first, 30, ' ');
        line.Put(second, 30, ' ');
    } else if (!texts({{VQ7::KeeperName1Column, 30}, {VQ7::KeeperName2Column, 30}})) {
        return false;
    }
    // WhenPrepared is stored as a date and gets the time of midnight, "000000"; WhenReceived
    // carries a real time and takes the slower way through FieldLine.
    if (!texts({{VQ7::KeeperAddress1Column, 30},
                {VQ7::KeeperAddress2Column, 30},
                {VQ7::KeeperAddress3Column, 30},
                {VQ7::KeeperAddress4Column, 30},
                {VQ7::KeeperPostTownColumn, 30},
                {VQ7::KeeperPostCodeColumn, 30}})
        || !line.Number(VQ7::ControlReferenceColumn,
                        8,
                        std::numeric_limits<qint32>::min(),
                        std::numeric_limits<qint32>::max())
        || !line.Date(VQ7::DateOfResponseColumn) || !line.Date(VQ7::WhenPreparedColumn, true)
        || !line.DateTime(VQ7::WhenReceivedColumn)
        || !dates({VQ7::DateofScrapColumn, VQ7::DateofExportColumn})
        || !texts(
            {{VQ7::TitleColumn, 10}, {VQ7::EnquirerIdColumn, 5}, {VQ7::EnquiryCodeColumn, 4}}))
        return false;
    // The line ends here at 510 characters; the full name below adds 70, either as one field or as
    // two of 35, so the length does not depend on the kind of name.
    if (!withFullName)
        return true;
    if (!company->isEmpty())
        line.Put(*company, 70, ' ');
    else if (!other->isEmpty())
        line.Put(*other, 70, ' ');
    else
        return texts({{VQ7::KeeperName1Column, 35}, {VQ7::KeeperName2Column, 35}});
    return true;
}

} // namespace

bool AppendPlainVQ7ExportLine(const ExportableResponse &response,
                              bool withFullName,
                              QByteArray &bytes)
{
    // The buffer may already hold earlier lines. Cutting back to this size on a refusal removes
    // the unfinished line and leaves those before it untouched.
    const qsizetype start = bytes.size();
    if (AppendPlainLine(response, withFullName, bytes))
        return true;
    bytes.truncate(start);
    return false;
}

// The sequence of calls is the record layout, mirrored by AppendPlainLine. In the fixed form the
// legacy layout ends after WhenReceived at 475 characters, the current one after the enquiry code
// at 510, or after the full name at 580.
QString BuildVQ7ExportLine(const VQ7 &response, bool legacyLayout, int form)
{
    FieldLine line(form);
    line.Text(response.VRM(), 7);
    line.Date(response.DateOfEvent());
    line.Text(response.EnquiryReference(), 20);
    line.Text(response.HardcopyCode(), 1);
    line.Text(ResponseCode(response), 1);
    line.Text(response.Make(), 20);
    line.Text(response.Model(), 25);
    line.Text(response.Colour(), 14);
    line.Text(response.EngineCapacity(), 5);
    line.Text(response.SeatingCapacity(), 3);
    line.Text(response.TaxationCategory(), 25);
    line.Text(response.VIN(), 17);
    line.Number(response.NumberOfKeepers(), 3);
    line.Date(response.DateLastKeeperChange());
    line.Date(response.DateOfLicenseExpiry());
    line.Date(response.DateOfTheft());
    line.Date(response.DateOfRecovery());
    line.Date(response.DateFirstRegistered());
    line.Text(response.KeeperNameCode(), 1);
    line.Text(TitleCode(response, legacyLayout), 1);

    // Cut where the file's characters are, not the UTF-16 units.
    const QString company = AsWrittenCharacters(response.CompanyName());
    const QString other = AsWrittenCharacters(response.OtherName());
    if (!company.isEmpty()) {
        // Past the end of the name mid gives an empty text, so a name of 30 characters or fewer
        // leaves the second field blank and the later fields stay in place.
        line.Text(company.mid(0, 30), 30);
        line.Text(company.mid(30, 30), 30);
    } else if (!other.isEmpty()) {
        line.Text(other.mid(0, 30), 30);
        line.Text(other.mid(30), 30);
    } else {
        line.Text(response.KeeperName1(), 30);
        line.Text(response.KeeperName2(), 30);
    }
    line.Text(response.KeeperAddress1(), 30);
    line.Text(response.KeeperAddress2(), 30);
    line.Text(response.KeeperAddress3(), 30);
    line.Text(response.KeeperAddress4(), 30);
    line.Text(response.KeeperPostTown(), 30);
    line.Text(response.KeeperPostCode(), 30);
    line.Number(response.ControlReference(), 8);
    line.Date(response.DateOfResponse());
    line.DateTime(response.WhenPrepared());
    line.DateTime(response.WhenReceived());
    if (legacyLayout)
        return line.Finish();

    line.Date(response.DateofScrap());
    line.Date(response.DateofExport());
    line.Text(response.Title(), 10);
    line.Text(response.EnquirerId(), 5);
    line.Text(response.EnquiryCode(), 4);
    // Read here for each line, while the byte writer is told by its caller through withFullName;
    // the two have to agree, or lines of one file would differ in length.
    if (ApplicationSettings::Instance().SkipFullCustomerNameExport())
        return line.Finish();

    // The name is written a second time, now in one piece; a longer one keeps its last 70
    // characters in the fixed form.
    if (!company.isEmpty()) {
        line.Text(company, 70);
    } else if (!other.isEmpty()) {
        line.Text(other, 70);
    } else {
        line.Text(response.KeeperName1(), 35);
        line.Text(response.KeeperName2(), 35);
    }
    return line.Finish();
}

// Puts the text in the first blank line, so empty address parts leave no gap and the later ones
// move up. Text longer than the width loses its end, and text that finds no blank line left is
// dropped.
void VQ7AddressBlock::AddAddressLine(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    for (QString &line : m_lines) {
        if (line.trimmed().isEmpty()) {
            line = LeftAligned(trimmed, Width);
            return;
        }
    }
}

int VQ7AddressBlock::LinesUsed() const
{
    // Searched from the end and counted from 1. Since AddAddressLine fills without gaps, the last
    // line in use is also the number of lines used.
    for (int line = Lines; line > 0; --line) {
        if (!m_lines[static_cast<std::size_t>(line - 1)].trimmed().isEmpty())
            return line;
    }
    return 0;
}

QString VQ7AddressBlock::ToString() const
{
    QString text;
    // Lines still blank are written at full width too, so the block has the same length whatever
    // the address, and the fields after it keep their position.
    for (const QString &line : m_lines)
        text += LeftAligned(line, Width);
    return text;
}

QString BuildBespokeVQ7ExportLine(const VQ7 &response)
{
    VQ7AddressBlock block;
    block.AddAddressLine(BespokeName(response));
    block.AddAddressLine(response.KeeperAddress1());
    block.AddAddressLine(response.KeeperAddress2());
    // Two address parts share one line. If one is empty, the joining blank is trimmed away; if
    // both are, the line counts as empty and is skipped.
    block.AddAddressLine(response.KeeperAddress3() + QLatin1Char(' ') + response.KeeperAddress4());
    block.AddAddressLine(response.KeeperPostTown());
    block.AddAddressLine(response.KeeperPostCode());

    const QVariant dateOfEvent = response.DateOfEvent();
    // A missing date gives an empty text, which becomes eight blanks below.
    const QString eventText = dateOfEvent.isNull()
                                  ? QString()
                                  : dateOfEvent.toDate().toString(QStringLiteral("yyyyMMdd"));
    // Fixed positions without separators: 7, 4, 20, 25 and 14 characters put the line count at the
    // 71st. At most six lines are added above, so the count is a single digit and shifts nothing.
    return LeftAligned(response.VRM(), 7) + QString(4, QLatin1Char(' ')) + BespokeStatus(response)
           + LeftAligned(response.Model(), 25) + LeftAligned(response.Colour(), 14)
           + QString::number(block.LinesUsed()) + block.ToString() + QString(7, QLatin1Char(' '))
           + LeftAligned(eventText, 8) + LeftAligned(response.EnquiryReference(), 10);
}

// As with the vehicle line, the call order is the layout. In the fixed form the line is 307
// characters in the legacy layout and 312 in the current one, which adds the enquirer id at the
// end.
QString BuildDebExportLine(const DebitStatement &statement, bool legacyLayout, int form)
{
    FieldLine line(form);
    line.Text(statement.DEBSTAReference(), 35);
    line.Date(statement.IssueDate());
    line.Date(statement.TransactionDate());
    line.Date(statement.ChargePeriodStart());
    line.Date(statement.ChargePeriodEnd());
    line.Amount(statement.TotalAmountOfDebit(), 18);
    line.Number(statement.NumberOfCharges(), 15);
    line.Amount(statement.RateOfCharge(), 15);
    line.Amount(statement.TotalAmountOfCharge(), 18);
    line.Text(statement.TORVBankAccountNumber(), 17);
    line.Text(statement.TORVBankAccountName(), 35);
    line.Text(statement.TORVBankSortCode(), 17);
    line.Text(statement.TPBankAccountNumber(), 17);
    line.Text(statement.TPBankAccountName(), 35);
    line.Text(statement.TPBankSortCode(), 17);
    line.Number(statement.ControlReference(), 8);
    line.DateTime(statement.WhenPrepared());
    line.DateTime(statement.WhenReceived());
    if (!legacyLayout)
        line.Text(statement.EnquirerId(), 5);
    return line.Finish();
}

} // namespace Quarn

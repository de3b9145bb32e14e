/*
 * Cuts one line of text into fields, lets callers read, change, search and sort them, and joins
 * them back into a line. An empty delimiter means the line is cut and joined by the field widths;
 * with any other delimiter it is split on that text, with quote characters protecting delimiters
 * inside a field. The line itself is not stored: Source builds it anew from the fields, so
 * changing the delimiter means joining with the old one and splitting with the new. SetSource,
 * SetWords, SetWord and the sort setters end in SortWords, which reorders the fields only while
 * sorting is on. Positions are 1-based for callers and 0-based in the list.
 */
#include "foundation/DelimitedString.h"

#include "foundation/AppError.h"
#include "foundation/DateText.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace Quarn {

namespace {

// The default argument is evaluated where the function is called, so the error carries the place
// of the throw and not of this helper.
AppError FieldListError(const QString &description,
                        const QString &source,
                        std::source_location where = std::source_location::current())
{
    return AppError(AppErrorOffset::SettingsFailure, description, source, where);
}

AppError InvalidIndex(const QString &source,
                      std::source_location where = std::source_location::current())
{
    // Passes on the location it was given; leaving it out would record this line instead of the
    // caller's.
    return FieldListError(QStringLiteral("Invalid Index"), source, where);
}

Qt::CaseSensitivity CaseFor(std::int16_t compareMethod)
{
    // Only 1 ignores case; any other number compares exactly.
    return compareMethod == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// A date typed day first, as the program reads dates everywhere.
bool ReadsAsDate(const QString &text, QDate *date = nullptr)
{
    const auto read = DateFromValue(text);
    // The date is written only when the text reads as one, so a caller's variable otherwise keeps
    // its value. The time of day is dropped.
    if (read && date)
        *date = read->date();
    return read.has_value();
}

} // namespace

double DelimitedString::NumericValue(const QString &text)
{
    QString compact = text;
    // Blanks go from the middle too, so "1 250" counts as 1250.
    compact.remove(QLatin1Char(' ')).remove(QLatin1Char('\t')).remove(QLatin1Char('\n'));
    if (compact.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)
        || compact.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        // The prefix test above guarantees a second character. "&H1F" gives 31 and "&O17" gives
        // 15.
        const int base = compact.at(1).toUpper() == QLatin1Char('H') ? 16 : 8;
        static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+"));
        static const QRegularExpression octalDigits(QStringLiteral("^[0-7]+"));
        const auto match = (base == 16 ? hexDigits : octalDigits).match(compact.mid(2));
        // A digit run too large for a signed 64-bit number makes toLongLong return 0, so the
        // result is 0 as well.
        return match.hasMatch() ? static_cast<double>(match.captured().toLongLong(nullptr, base))
                                : 0.0;
    }
    // Anchored at the start only, so whatever follows the number is ignored: "12abc" gives 12. An
    // exponent counts only with digits after it, so "1E" gives 1.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([EeDd][+-]?\\d+)?"));
    const auto match = number.match(compact);
    if (!match.hasMatch())
        return 0.0;
    QString digits = match.captured();
    digits.replace(QLatin1Char('D'), QLatin1Char('E')).replace(QLatin1Char('d'), QLatin1Char('E'));
    return QLocale::c().toDouble(digits);
}

bool DelimitedString::IsNumeric(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    // The default locale is tried first, then the C locale, so "1.5" is a number even where the
    // decimal sign is a comma.
    QLocale().toDouble(trimmed, &ok);
    if (!ok)
        QLocale::c().toDouble(trimmed, &ok);
    return ok;
}

QString DelimitedString::GetSourceWithAltDelimiter(const QString &altDelimiter) const
{
    return altDelimiter.isEmpty() ? JoinFixed() : JoinDelimited(altDelimiter);
}

void DelimitedString::SetDelimiter(const QString &delimiter)
{
    if (delimiter == m_delimiter)
        return;
    // Checked before anything changes, so a refused switch to fixed-width mode leaves the
    // delimiter and the fields as they were.
    if (delimiter.isEmpty() && !HasWidths())
        throw FieldListError(QStringLiteral("No Field splitting data provided"),
                             QStringLiteral("DelimitedString.Delimiter"));
    // Must come before the new delimiter is stored, because Source joins with the current one.
    const QString line = Source();
    m_delimiter = delimiter;
    SetSource(line);
}

QString DelimitedString::Source() const
{
    return GetSourceWithAltDelimiter(m_delimiter);
}

void DelimitedString::SetSource(const QString &line)
{
    // The splitting methods may append to the list, so it has to be empty first. An empty line
    // therefore gives no fields at all, not one empty field.
    m_fields.clear();
    if (line.isEmpty())
        return;
    if (m_delimiter.isEmpty())
        CutFixed(line);
    else
        SplitDelimited(line);
    SortWords();
}

// Takes the fields as they are, without splitting or unquoting. The length remembered for
// FixLengthNotSame stays that of the last line cut here.
void DelimitedString::SetWords(QStringList words)
{
    m_fields = std::move(words);
    SortWords();
}

void DelimitedString::SplitDelimited(const QString &line)
{
    // A delimiter without letters (",", TAB) has no other case.
    const bool caseless = std::all_of(m_delimiter.begin(), m_delimiter.end(), [](QChar c) {
        // A character outside ASCII is treated as if it might have another case, which sends the
        // line to the general split below.
        return c.unicode() < 0x80 && !c.isLetter();
    });
    if (m_delimiter.size() == 1 && caseless) {
        // The fields between one character, found by a plain scan that also
        // looks for the quote character: every line of an import comes here.
        const QChar delimiter = m_delimiter.at(0);
        const bool quoting = !m_quoteCharacter.isEmpty();
        const QChar quote = quoting ? m_quoteCharacter.at(0) : QChar();
        // Starts at 1 because n delimiters separate n + 1 fields: "a,,b" holds two and gives
        // three. The fill loop relies on this count to stay inside the list.
        qsizetype count = 1;
        bool quoted = false;
        for (const QChar character : line) {
            if (quoting && character == quote)
                quoted = true;
            else if (character == delimiter)
                ++count;
        }
        // A quote anywhere in the line leaves this path for the quote-aware scan further down.
        if (!quoted) {
            // The list is filled in place: one allocation for it, one for
            // each field that is not empty.
            QStringList fields(count);
            QString *field = fields.data();
            qsizetype start = 0;
            for (qsizetype position = 0; position < line.size(); ++position) {
                if (line.at(position) == delimiter) {
                    *field++ = line.mid(start, position - start);
                    start = position + 1;
                }
            }
            *field = line.mid(start);
            m_fields = std::move(fields);
            return;
        }
    } else if (m_quoteCharacter.isEmpty() || !line.contains(m_quoteCharacter)) {
        // Empty parts are kept so that later fields hold their positions.
        m_fields = line.split(
            m_delimiter, Qt::KeepEmptyParts, caseless ? Qt::CaseSensitive : Qt::CaseInsensitive);
        return;
    }
    const QChar quote = m_quoteCharacter.at(0);
    // The added delimiter closes the last field, so the loop needs no special step after the end
    // of the line.
    const QString extended = line + m_delimiter;
    bool inQuotes = false;
    qsizetype fieldStart = 0;
    qsizetype position = 0;
    while (position < extended.size()) {
        if (extended.at(position) == quote) {
            // Each quote character switches the state, and a delimiter met while it is on belongs
            // to the field: "a,b" in quotes followed by ,c gives the two fields a,b and c.
            inQuotes = !inQuotes;
            ++position;
        } else if (!inQuotes && QStringView(extended).mid(position).startsWith(m_delimiter)) {
            // The raw field still has its enclosing quotes. The opening one goes first; if a lone
            // quote remains, the field was an empty quoted one and is cleared, otherwise a closing
            // quote is cut off. Quotes inside the field stay.
            QString field = extended.mid(fieldStart, position - fieldStart);
            if (field.startsWith(quote))
                field.remove(0, 1);
            if (field == m_quoteCharacter)
                field.clear();
            else if (field.size() >= 2 && field.endsWith(quote))
                field.chop(1);
            m_fields.append(field);
            position += m_delimiter.size();
            fieldStart = position;
        } else {
            ++position;
        }
    }
}

void DelimitedString::CutFixed(const QString &line)
{
    // Kept for FixLengthNotSame, which compares it with the widths.
    m_lastCutLength = static_cast<std::int32_t>(line.size());
    qsizetype start = 0;
    for (const std::int16_t width : std::as_const(m_widths)) {
        // The lower bound matters because mid takes the whole rest of the text for a negative
        // length. A line that is too short gives empty fields for the widths beyond its end.
        const QString piece = line.mid(start, std::max<qsizetype>(width, 0));
        // In tab-limited mode a tab inside the piece ends the field early, and the next one starts
        // right after it. With widths 5 and 3, "ab", a tab and "cde" give "ab" and "cde".
        const qsizetype tab = m_tabLimited ? piece.indexOf(QLatin1Char('\t')) : -1;
        if (tab >= 0) {
            m_fields.append(piece.left(tab));
            start += tab + 1;
        } else {
            m_fields.append(piece);
            start += width;
        }
    }
}

QString DelimitedString::JoinDelimited(const QString &delimiter) const
{
    QStringList written;
    written.reserve(m_fields.size());
    for (const QString &field : m_fields) {
        // A field holding the delimiter must be quoted, or it would be split in two when read
        // again. With quoting off the quote text is empty and nothing is added.
        if (m_alwaysQuote || field.contains(delimiter, Qt::CaseInsensitive))
            written.append(m_quoteCharacter + field + m_quoteCharacter);
        else
            written.append(field);
    }
    QString line = written.join(delimiter);
    // One delimiter at the end is dropped, so the fields "a", "b" and an empty one are written as
    // "a,b".
    if (line.endsWith(delimiter))
        line.chop(delimiter.size());
    return line;
}

QString DelimitedString::JoinFixed() const
{
    QString line;
    // Stops at the shorter of the two lists: fields without a width are not written, and missing
    // fields are not padded.
    for (qsizetype i = 0; i < m_fields.size() && i < m_widths.size(); ++i) {
        const QString &field = m_fields.at(i);
        const qsizetype width = m_widths.at(i);
        // The order of the cases matters: too long is cut, then numbers are padded on the left if
        // a number pad other than a blank is set ("7" in width 3 with pad "0" gives "007"), and
        // only then is other short text padded on the right or ended by a tab.
        if (field.size() > width)
            line += field.left(width);
        else if (m_numberPad != QLatin1Char(' ') && IsNumeric(field))
            line += field.rightJustified(width, m_numberPad);
        else if (field.size() < width)
            line +=
                m_tabLimited ? field + QLatin1Char('\t') : field.leftJustified(width, m_stringPad);
        else
            line += field;
    }
    return line;
}

double DelimitedString::Sum() const
{
    double sum = 0.0;
    // A field that begins with no number adds 0, and "12 kg" adds 12.
    for (const QString &field : m_fields)
        sum += NumericValue(field);
    return sum;
}

bool DelimitedString::IsSameNumerically(const DelimitedString &objComp) const
{
    if (Count() != objComp.Count())
        return false;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        // Compares values, not spelling, so "1.50" equals "1.5". Two texts without a leading
        // number both count as 0 and are equal too.
        if (NumericValue(m_fields.at(i)) != NumericValue(objComp.m_fields.at(i)))
            return false;
    }
    return true;
}

QString DelimitedString::Word(qsizetype index) const
{
    if (index < 1)
        throw InvalidIndex(QStringLiteral("DelimitedString.Word"));
    return index <= m_fields.size() ? m_fields.at(index - 1) : QString();
}

void DelimitedString::SetWord(qsizetype index, const QString &text)
{
    if (index < 1)
        throw InvalidIndex(QStringLiteral("DelimitedString.Word"));
    while (m_fields.size() < index)
        m_fields.append(QString());
    m_fields[index - 1] = text;
    // Fixed-width mode has no place for a field beyond the widths, so Add also raises this once
    // each width has its field.
    if (m_delimiter.isEmpty() && index > m_widths.size())
        throw FieldListError(QStringLiteral("Index exceeds field count"),
                             QStringLiteral("DelimitedString.Word"));
    // With sorting on, the new text may move, so the same index can afterwards give another field.
    SortWords();
}

void DelimitedString::Add(const QVariant &wordToAdd)
{
    QString text;
    if (!wordToAdd.isNull()) {
        if (!wordToAdd.canConvert<QString>())
            throw AppError(TypeMismatch,
                           QStringLiteral("Type mismatch"),
                           QStringLiteral("DelimitedString.Add"));
        text = wordToAdd.toString();
    }
    SetWord(Count() + 1, text);
}

// Fields already in the list are not cut again; the new character counts from the next split or
// join.
void DelimitedString::SetQuoteCharacter(const QString &quoteCharacter)
{
    if (quoteCharacter.isEmpty() || quoteCharacter.at(0) == QLatin1Char(' '))
        m_quoteCharacter.clear();
    else
        m_quoteCharacter = quoteCharacter.left(1);
}

void DelimitedString::Remove(const QVariant &index)
{
    qsizetype position = 0;
    if (index.typeId() == QMetaType::QString) {
        // indexOf gives -1 when nothing matches, which becomes 0 here and fails the range test
        // below.
        position = m_fields.indexOf(index.toString()) + 1;
    } else {
        bool ok = false;
        position = index.toLongLong(&ok);
        if (!ok)
            return;
    }
    if (position >= 1 && position <= m_fields.size())
        m_fields.removeAt(position - 1);
}

qsizetype DelimitedString::Find(const QString &stringToFind,
                                qsizetype startAt,
                                std::int16_t findCompareMethod,
                                bool searchWithinString) const
{
    if (startAt < 1 || startAt > m_fields.size())
        return 0;
    const Qt::CaseSensitivity cs = CaseFor(findCompareMethod);
    for (qsizetype i = startAt - 1; i < m_fields.size(); ++i) {
        const QString &field = m_fields.at(i);
        const bool found = searchWithinString ? field.contains(stringToFind, cs)
                                              : field.compare(stringToFind, cs) == 0;
        if (found)
            return i + 1;
    }
    return 0;
}

qsizetype DelimitedString::FindNumber(const QVariant &numberToFind, qsizetype startAt) const
{
    const QString wanted = numberToFind.toString();
    if (numberToFind.isNull() || !IsNumeric(wanted))
        return 0;
    if (startAt < 1 || startAt > m_fields.size())
        return 0;
    const double value = NumericValue(wanted);
    for (qsizetype i = startAt - 1; i < m_fields.size(); ++i) {
        // The IsNumeric test is needed because NumericValue gives 0 for plain text, which would
        // otherwise match a search for 0.
        if (IsNumeric(m_fields.at(i)) && NumericValue(m_fields.at(i)) == value)
            return i + 1;
    }
    return 0;
}

void DelimitedString::Truncate(qsizetype truncateFrom)
{
    if (truncateFrom < 1)
        throw InvalidIndex(QStringLiteral("DelimitedString.TruncateFrom"));
    // The field at the given position goes as well: 3 keeps the first two. A position past the end
    // changes nothing.
    if (truncateFrom <= m_fields.size())
        m_fields.resize(truncateFrom - 1);
}

void DelimitedString::SetSorted(bool sorted)
{
    // Turning sorting off leaves the fields in their present order; the order before sorting is
    // not kept.
    m_sorted = sorted;
    SortWords();
}

void DelimitedString::SetSortParameters(bool sortDescending, std::int16_t sortCompareMethod)
{
    m_sortDescending = sortDescending;
    m_sortCompareMethod = sortCompareMethod;
    SortWords();
}

void DelimitedString::SetFixedPadParams(const QString &stringPadCharacter,
                                        const QString &numberPadCharacter,
                                        bool isTabLimited)
{
    m_stringPad = stringPadCharacter.isEmpty() ? QLatin1Char(' ') : stringPadCharacter.at(0);
    m_numberPad = numberPadCharacter.isEmpty() ? QLatin1Char(' ') : numberPadCharacter.at(0);
    m_tabLimited = isTabLimited;
}

bool DelimitedString::FixLengthNotSame() const
{
    // The last field may be short or absent, the others may not: widths 7, 8 and 20 accept 15 to
    // 35 characters. With a last width of 0 only the exact total passes. The width list holds at
    // least one entry, so constLast has something to read.
    return m_lastCutLength < m_totalWidth - m_widths.constLast() || m_lastCutLength > m_totalWidth;
}

void DelimitedString::SetFixedLengthFieldLengths(const QString &fieldLengths, bool dontClearSource)
{
    const QString source = QStringLiteral("DelimitedString.SetFixedLengthFieldLengths");
    // A fresh list splits on commas by default, so this class reads its own width list. "07,08,20"
    // gives 7, 8, 20 and the closing 0.
    DelimitedString items;
    items.SetSource(fieldLengths);
    QList<std::int16_t> widths;
    for (qsizetype i = 1; i <= items.Count(); ++i) {
        bool ok = false;
        const qlonglong width = items.Word(i).trimmed().toLongLong(&ok);
        // An empty item, as in "7,,8", does not convert either and ends here.
        if (!ok)
            throw AppError(TypeMismatch, QStringLiteral("Type mismatch"), source);
        if (width < std::numeric_limits<std::int16_t>::min()
            || width > std::numeric_limits<std::int16_t>::max())
            throw AppError(Overflow, QStringLiteral("Overflow"), source);
        widths.append(static_cast<std::int16_t>(width));
    }
    widths.append(0);
    SetFixedLengthArray(widths, dontClearSource);
}

void DelimitedString::SetFixedLengthArray(const QList<std::int16_t> &widths, bool dontClearSource)
{
    // Fewer than two widths leave this single 0, which HasWidths takes as no widths set.
    m_widths = {0};
    m_totalWidth = 0;
    if (widths.size() >= 2) {
        m_widths.clear();
        for (const std::int16_t width : widths) {
            m_widths.append(width);
            m_totalWidth += width;
            if (width < 0)
                throw FieldListError(QStringLiteral("Field width less than zero"),
                                     QStringLiteral("DelimitedString.SetFixedLengthArray"));
        }
    }
    if (!dontClearSource) {
        // The fields go first so that SetDelimiter has only an empty line to carry over. The
        // widths must already be in place, since it refuses the empty delimiter without them. When
        // the source is kept, the delimiter stays too, and the widths then serve
        // GetSourceWithAltDelimiter with an empty delimiter.
        m_fields.clear();
        SetDelimiter(QString());
    }
}

QString DelimitedString::SortKey(const QString &field) const
{
    const qsizetype end =
        m_sortDelimiter.isEmpty() ? -1 : field.indexOf(m_sortDelimiter, 0, Qt::CaseInsensitive);
    // A field that begins with the sort delimiter is its own key, as the part before it would be
    // empty. With "(", "Smith (2)" sorts by "Smith ".
    return end > 0 ? field.left(end) : field;
}

void DelimitedString::SortWords()
{
    if (!m_sorted || m_fields.size() < 2)
        return;
    QuickSortWords(DetectSortType());
    // Descending order is the ascending result turned round, so fields with equal keys are
    // reversed among themselves too.
    if (m_sortDescending)
        ReverseWords();
}

DelimitedString::SortType DelimitedString::DetectSortType() const
{
    qsizetype dates = 0;
    qsizetype numbers = 0;
    for (qsizetype i = 1; i < m_fields.size(); ++i) {
        const QString key = SortKey(m_fields.at(i));
        // Dates are tested first, so a key that reads as both counts as a date.
        if (ReadsAsDate(key))
            ++dates;
        else if (IsNumeric(key))
            ++numbers;
    }
    // A kind must make up more than half of all fields, though the loop leaves the first one
    // uncounted. Of four fields, three numbers after the first give 3 > 2 and a numeric sort; two
    // give a text sort.
    const double half = static_cast<double>(m_fields.size()) / 2.0;
    if (static_cast<double>(numbers) > half)
        return SortType::Numeric;
    if (static_cast<double>(dates) > half)
        return SortType::Date;
    return SortType::Text;
}

void DelimitedString::QuickSortWords(SortType type)
{
    const Qt::CaseSensitivity cs = CaseFor(m_sortCompareMethod);
    auto before = [&](const QString &left, const QString &right) {
        const QString leftKey = SortKey(left);
        const QString rightKey = SortKey(right);
        if (type == SortType::Numeric)
            return NumericValue(leftKey) < NumericValue(rightKey);
        if (type == SortType::Date) {
            QDate leftDate;
            QDate rightDate;
            const bool leftIsDate = ReadsAsDate(leftKey, &leftDate);
            const bool rightIsDate = ReadsAsDate(rightKey, &rightDate);
            if (leftIsDate && rightIsDate)
                return leftDate < rightDate;
            // In a date sort, fields that are not dates come before those that are; two that are
            // not fall through to the text comparison. This keeps the order consistent for mixed
            // lists, as the sort requires.
            if (leftIsDate != rightIsDate)
                return rightIsDate;
        }
        return leftKey.compare(rightKey, cs) < 0;
    };
    // Stable, so fields with equal keys keep their order.
    std::stable_sort(m_fields.begin(), m_fields.end(), before);
}

void DelimitedString::ReverseWords()
{
    std::reverse(m_fields.begin(), m_fields.end());
}

} // namespace Quarn

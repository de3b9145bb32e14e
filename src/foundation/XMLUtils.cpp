#include "foundation/XMLUtils.h"

#include "foundation/DateText.h"
#include "foundation/TimeConversion.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quarn {

namespace {

constexpr Qt::CaseSensitivity AnyCase = Qt::CaseInsensitive;

// The length of "YYYY-MM-DDThh:mm:ss".
constexpr qsizetype DateTimeLength = 19;

// The date of the first ten characters when they are "yyyy-MM-dd" in
// digits, read by position (a date not in the calendar is invalid); nothing
// for any other form.
std::optional<QDate> ReadDigitDate(QStringView text)
{
    const auto digits = [&](qsizetype from, qsizetype count) {
        int number = 0;
        for (qsizetype index = from; index < from + count; ++index) {
            const char16_t c = text.at(index).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            number = number * 10 + (c - u'0');
        }
        return number;
    };
    if (text.size() < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    const int year = digits(0, 4);
    const int month = digits(5, 2);
    const int day = digits(8, 2);
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    return QDate(year, month, day);
}

// A date written "yyyy-MM-dd". Every date of every reply is read here: the
// usual form, all digits where digits stand, is read by position, anything
// else by the general parser.
QDate ReadDate(const QString &text)
{
    if (text.size() == 10) {
        if (const auto date = ReadDigitDate(text))
            return *date;
    }
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

QDateTime ReadLocalDateTime(const QString &text)
{
    if (const auto parts = DigitDateTime(text)) {
        const QDateTime value(parts->first, parts->second);
        // A time the clocks skip is left to the parser's own rule.
        if (value.isValid() && value.date() == parts->first && value.time() == parts->second)
            return value;
    }
    for (const auto *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        const QDateTime value = QDateTime::fromString(text, QLatin1String(format));
        if (value.isValid())
            return value;
    }
    return {};
}

QDateTime ReadUtcDateTime(const QString &text)
{
    // Read apart from local time: a UTC time in the hour the local clocks
    // skip is a time all the same.
    if (const auto parts = DigitDateTime(text))
        return QDateTime(parts->first, parts->second, Qt::UTC);
    QDateTime value = ReadLocalDateTime(text);
    if (!value.isValid())
        return {};
    return QDateTime(value.date(), value.time(), Qt::UTC);
}

QDateTime ToLocal(const QDateTime &utc)
{
    if (!utc.isValid())
        return {};
    return UtcToLocalDate(QVariant(utc)).toDateTime();
}

// A date-time followed by an offset from UTC: 2016-06-13 10:20:30+01:00.
QDateTime ReadWithOffset(const QString &text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {};
    const QString date = text.left(blank);
    QString time = text.mid(blank + 1);

    qsizetype offsetAt = time.indexOf(QLatin1Char('-'));
    if (offsetAt < 0)
        offsetAt = time.indexOf(QLatin1Char('+'));
    QString offset;
    if (offsetAt >= 0) {
        offset = time.mid(offsetAt);
        time.truncate(offsetAt);
    }
    const qsizetype fraction = time.indexOf(QLatin1Char('.'));
    if (fraction >= 0)
        time.truncate(fraction);

    if (offset.isEmpty()) {
        // Fractions of a second but no zone: read as written, like the short form.
        return ReadLocalDateTime(date + QLatin1Char(' ') + time);
    }
    const QDateTime stamp = ReadUtcDateTime(date + QLatin1Char(' ') + time);
    const QTime shift = QTime::fromString(offset.mid(1), QStringLiteral("HH:mm"));
    if (!stamp.isValid() || !shift.isValid())
        return {};
    const qint64 seconds = shift.hour() * 3600 + shift.minute() * 60;
    const bool ahead = offset.startsWith(QLatin1Char('+'));
    return ToLocal(stamp.addSecs(ahead ? -seconds : seconds));
}

} // namespace

namespace {

// Where the tag text first stands from `from` on, letters compared without
// regard to case as QString::indexOf compares them (by their case folding).
// A tag of ASCII that begins with "<" or ":", which no other character folds
// to, is looked for at the places of that character, found by the exact
// search, far quicker than folding every character of a reply.
bool SearchedByFirstCharacter(const QString &tag)
{
    const bool ascii =
        std::all_of(tag.begin(), tag.end(), [](QChar c) { return c.unicode() < 0x80; });
    return !tag.isEmpty() && ascii && !tag.front().isLetter();
}

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Whether the tag stands at the place, its first character already matched.
bool TagStandsAt(const QString &text, const QString &tag, qsizetype at)
{
    const auto same = [](QChar inText, QChar inTag) {
        if (inText == inTag)
            return true;
        if (inText.unicode() < 0x80 && inTag.unicode() < 0x80) {
            // ASCII folds only A-Z to a-z; no table look-up needed.
            return AsciiLower(inText.unicode()) == AsciiLower(inTag.unicode());
        }
        return inText.toCaseFolded() == inTag.toCaseFolded();
    };
    if (text.size() - at < tag.size())
        return false;
    qsizetype matched = 1;
    while (matched < tag.size() && same(text.at(at + matched), tag.at(matched)))
        ++matched;
    return matched == tag.size();
}

qsizetype IndexOfTag(const QString &text, const QString &tag, qsizetype from)
{
    if (!SearchedByFirstCharacter(tag))
        return text.indexOf(tag, from, AnyCase);
    if (from < 0)
        from = qMax<qsizetype>(0, from + text.size());
    // A reply holds a "<" every dozen characters: its places are found eight
    // characters at a time in one pass, not by a search for each, and a
    // place whose next character cannot match is passed over at once.
    const char16_t *const characters = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t first = tag.front().unicode();
    const qsizetype last = text.size() - tag.size();
    const bool single = tag.size() == 1;
    const char16_t second = single ? u'\0' : AsciiLower(tag.at(1).unicode());
    const auto standsAt = [&](qsizetype at) {
        if (!single) {
            const char16_t next = characters[at + 1];
            // An ASCII character matches by its lower case alone; any other
            // may fold to an ASCII letter and is compared in full.
            if (next < 0x80 && AsciiLower(next) != second)
                return false;
        }
        return TagStandsAt(text, tag, at);
    };
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(first));
    for (; at + 7 <= last; at += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(characters + at));
        // Two bits for each character that matches.
        auto matches = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(eight, wanted)));
        while (matches != 0) {
            const int bit = std::countr_zero(matches);
            if (standsAt(at + bit / 2))
                return at + bit / 2;
            matches &= ~(3u << bit);
        }
    }
#endif
    for (; at <= last; ++at) {
        if (characters[at] == first && standsAt(at))
            return at;
    }
    return -1;
}

// Whether the tag stands anywhere from the place on. The places are tried
// from both ends at once: a document's root ends at the end of the text, an
// element within it soon after it starts, and a reply is long.
bool TagStandsFrom(const QString &text, const QString &tag, qsizetype from)
{
    if (!SearchedByFirstCharacter(tag))
        return text.indexOf(tag, from, AnyCase) >= 0;
    qsizetype forward = text.indexOf(tag.front(), from);
    qsizetype backward = text.lastIndexOf(tag.front());
    while (forward >= 0 && backward >= from && forward <= backward) {
        if (TagStandsAt(text, tag, forward) || TagStandsAt(text, tag, backward))
            return true;
        forward = text.indexOf(tag.front(), forward + 1);
        backward = backward == 0 ? -1 : text.lastIndexOf(tag.front(), backward - 1);
    }
    return false;
}

// The tags of an element and where its start tag first stands (-1: nowhere).
// Every value of a reply is read through here, so the text is searched once
// for the tag and once for its end, not again for each step.
struct ElementTags
{
    QString start;
    QString end;
    qsizetype at = -1;
};

// A tag made in one allocation: a reply is read a value at a time, so tags
// are made many times for every response, and growing them a piece at a time
// cost more than the search.
QString Tag(QLatin1String open, const QString &name, QLatin1String close)
{
    QString tag;
    tag.reserve(open.size() + name.size() + close.size());
    tag.append(open).append(name).append(close);
    return tag;
}

ElementTags FindElementTags(const QString &name, const QString &text)
{
    ElementTags tags{Tag(QLatin1String("<"), name, QLatin1String(">")),
                     Tag(QLatin1String("</"), name, QLatin1String(">"))};
    tags.at = IndexOfTag(text, tags.start, 0);
    if (tags.at >= 0)
        return tags;

    const qsizetype colon = IndexOfTag(text, Tag(QLatin1String(":"), name, {}), 0);
    if (colon < 0)
        return tags;
    const qsizetype open = text.lastIndexOf(QLatin1Char('<'), colon);
    const qsizetype close = text.indexOf(QLatin1Char('>'), colon);
    if (open < 0 || close < 0)
        return tags;
    // The start tag as written, prefix and attributes kept; the prefix keeps its colon.
    tags.start = text.mid(open, close - open + 1);
    const QString prefix = text.mid(open + 1, colon - open);
    tags.end = QStringLiteral("</") + prefix + name + QLatin1Char('>');
    tags.at = IndexOfTag(text, tags.start, 0);
    return tags;
}

QString ElementXml(const ElementTags &tags, const QString &text)
{
    if (tags.at < 0)
        return {};
    const qsizetype end = IndexOfTag(text, tags.end, tags.at);
    if (end < 0)
        return {};
    return text.mid(tags.at, end + tags.end.size() - tags.at);
}

} // namespace

void GetElementTags(const QString &name, const QString &text, QString &startTag, QString &endTag)
{
    ElementTags tags = FindElementTags(name, text);
    startTag = std::move(tags.start);
    endTag = std::move(tags.end);
}

QString GetElementXml(const QString &name, const QString &text)
{
    return ElementXml(FindElementTags(name, text), text);
}

bool HasElement(const QString &name, const QString &text)
{
    const ElementTags tags = FindElementTags(name, text);
    // An end tag anywhere after the start tag ends the element.
    return tags.at >= 0 && TagStandsFrom(text, tags.end, tags.at);
}

QString GetElementValue(const QString &name,
                        const QString &text,
                        const QString &defaultValue,
                        bool applyAsteriskOption,
                        bool removeAsterisks)
{
    const ElementTags tags = FindElementTags(name, text);
    QString value = ElementXml(tags, text);
    if (!value.isEmpty()) {
        // Every tag of the name goes, so a nested element of the same name
        // leaves only its text.
        value.remove(tags.end, AnyCase);
        value.remove(tags.start, AnyCase);
    }
    if (value.contains(QLatin1Char('&'))) {
        // &amp; last, so "&amp;lt;" reads as the text "&lt;".
        value.replace(QLatin1String("&quot;"), QLatin1String("\""), AnyCase);
        value.replace(QLatin1String("&apos;"), QLatin1String("'"), AnyCase);
        value.replace(QLatin1String("&lt;"), QLatin1String("<"), AnyCase);
        value.replace(QLatin1String("&gt;"), QLatin1String(">"), AnyCase);
        value.replace(QLatin1String("&amp;"), QLatin1String("&"), AnyCase);
    }
    if (value.isEmpty())
        value = defaultValue;
    if (applyAsteriskOption)
        RemoveAsterisks(value, removeAsterisks);
    return value;
}

void RemoveAsterisks(QString &value, bool remove)
{
    if (remove)
        value.remove(QLatin1Char('*'));
}

std::int16_t GetElementInteger(const QString &name, const QString &text, std::int16_t defaultValue)
{
    const QString value = GetElementValue(name, text).trimmed();
    if (value.isEmpty())
        return defaultValue;
    bool ok = false;
    const double number = QLocale::c().toDouble(value, &ok);
    if (!ok || !std::isfinite(number))
        return defaultValue;
    // The current rounding mode rounds a half to the even neighbour.
    const double whole = std::nearbyint(number);
    if (whole < std::numeric_limits<std::int16_t>::min()
        || whole > std::numeric_limits<std::int16_t>::max())
        return defaultValue;
    return static_cast<std::int16_t>(whole);
}

bool GetElementBoolean(const QString &name, const QString &text, bool defaultValue)
{
    return ReadElementBoolean(GetElementValue(name, text), defaultValue);
}

bool ReadElementBoolean(const QString &value, bool defaultValue)
{
    if (value.isEmpty())
        return defaultValue;
    return value.contains(QLatin1Char('1')) || value.contains(QLatin1Char('t'), AnyCase);
}

QDateTime GetElementDate(const QString &name, const QString &text)
{
    return ReadElementDate(GetElementValue(name, text));
}

std::optional<QDate> ReadDigitElementDay(QStringView value)
{
    // As ReadElementDate reads it: no "T" (a time), the first ten
    // characters the date.
    if (value.contains(u'T', AnyCase))
        return std::nullopt;
    return ReadDigitDate(value);
}

std::optional<QDateTime> ReadDigitElementDate(QStringView value)
{
    // A date not in the calendar is no date.
    const auto date = ReadDigitElementDay(value);
    if (!date)
        return std::nullopt;
    return date->isValid() ? QDateTime(*date, QTime(0, 0)) : QDateTime();
}

QDateTime ReadElementDate(const QString &text)
{
    QString value = text;
    if (value.isEmpty())
        return {};

    if (!value.contains(QLatin1Char('T'), AnyCase)) {
        const QDate date = ReadDate(value.left(10));
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    }

    value.replace(QLatin1Char('T'), QLatin1Char(' '));
    if (value.size() <= DateTimeLength)
        return ReadLocalDateTime(value);

    if (value.contains(QLatin1Char('Z'), AnyCase)) {
        value.remove(QLatin1Char('Z'));
        const qsizetype fraction = value.indexOf(QLatin1Char('.'));
        if (fraction >= 0)
            value.truncate(fraction);
        return ToLocal(ReadUtcDateTime(value));
    }
    return ReadWithOffset(value);
}

DelimitedString GetElementList(const QString &name, const QString &text)
{
    DelimitedString elements;
    elements.SetDelimiter(QStringLiteral("~#~"));
    QString startTag;
    QString endTag;
    GetElementTags(name, text, startTag, endTag);
    qsizetype from = 0;
    while (from < text.size() - 1) {
        const qsizetype start = IndexOfTag(text, startTag, from);
        if (start < 0)
            break;
        const qsizetype end = IndexOfTag(text, endTag, start);
        if (end < 0)
            break;
        from = end + endTag.size();
        elements.Add(text.mid(start, from - start));
    }
    return elements;
}

QString EscapeXmlText(const QString &text)
{
    // Most values hold none of the five: they are returned as they are,
    // without a pass of replacing for each.
    const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == u'&' || c == u'"' || c == u'\'' || c == u'<' || c == u'>';
    });
    if (plain)
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    escaped.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return escaped;
}

namespace {

// Calls found with the position and length (1 or 2) of each character that
// XML 1.0 forbids, until it returns false.
template<typename Found>
void ForEachXmlForbidden(const QString &text, Found found)
{
    const qsizetype size = text.size();
    for (qsizetype index = 0; index < size; ++index) {
        const char16_t unit = text.at(index).unicode();
        if (QChar::isHighSurrogate(unit) && index + 1 < size
            && QChar::isLowSurrogate(text.at(index + 1).unicode())) {
            ++index;
            continue;
        }
        const bool forbidden = (unit < 0x20 && unit != 0x09 && unit != 0x0A && unit != 0x0D)
                               || unit == 0xFFFE || unit == 0xFFFF || QChar::isSurrogate(unit);
        if (forbidden && !found(index))
            return;
    }
}

} // namespace

bool IsXmlText(const QString &text)
{
    bool clean = true;
    ForEachXmlForbidden(text, [&clean](qsizetype) {
        clean = false;
        return false;
    });
    return clean;
}

QString ShowingXmlForbiddenAsQuestionMarks(const QString &text)
{
    QString shown = text;
    ForEachXmlForbidden(text, [&shown](qsizetype index) {
        shown[index] = QLatin1Char('?');
        return true;
    });
    return shown;
}

QString MaskPasswordElements(const QString &text)
{
    static const QRegularExpression startTag(
        QStringLiteral("<((?:[A-Za-z_][\\w.-]*:)?(?:Password|NewPassword|ConfirmedPassword))"
                       "(?:\\s[^>]*)?>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QString Mask = QStringLiteral("**********");

    QString masked;
    masked.reserve(text.size());
    qsizetype from = 0;
    QRegularExpressionMatch match = startTag.match(text, from);
    while (match.hasMatch()) {
        const qsizetype contentStart = match.capturedEnd();
        masked += QStringView(text).sliced(from, contentStart - from);
        masked += Mask;
        const QString endTag = QStringLiteral("</") + match.captured(1) + QLatin1Char('>');
        const qsizetype end = text.indexOf(endTag, contentStart, Qt::CaseInsensitive);
        if (end < 0)
            return masked;
        from = end;
        match = startTag.match(text, from);
    }
    masked += QStringView(text).sliced(from);
    return masked;
}

} // namespace Quarn

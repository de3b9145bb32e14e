#include "link/ReplyElement.h"

#include "foundation/XMLUtils.h"

#include <algorithm>

namespace Quarn {

namespace {

bool IsAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool IsPlainNameCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
           || c == u'_' || c == u'-' || c == u'.';
}

char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// A character of the text against one of an ASCII tag, as the tag searches
// compare them: ASCII letters by their lower case, anything else by case
// folding.
bool SameCharacter(QChar inText, QChar inTag)
{
    if (inText == inTag)
        return true;
    if (inText.unicode() < 0x80)
        return AsciiLower(inText.unicode()) == AsciiLower(inTag.unicode());
    return inText.toCaseFolded() == inTag.toCaseFolded();
}

} // namespace

quint32 ReplyElement::NameKey(QStringView name, bool closing)
{
    // Made of the length and the first and last letters, in lower case:
    // names that share them are told apart by comparing them whole.
    if (name.isEmpty())
        return closing ? 1u : 0u;
    return (static_cast<quint32>(name.size()) << 17)
           ^ (static_cast<quint32>(AsciiLower(name.front().unicode())) << 9)
           ^ (static_cast<quint32>(AsciiLower(name.back().unicode())) << 1) ^ (closing ? 1u : 0u);
}

ReplyElement::ReplyElement(const QString &text, bool indexed)
{
    Read(text, indexed);
}

void ReplyElement::Read(const QString &text, bool indexed)
{
    m_text = text;
    m_indexed = false;
    m_tags.clear();
    m_colons.clear();
    m_firstOfBucket.fill(-1);
    if (!indexed)
        return;
    const qsizetype size = m_text.size();
    const QChar *const characters = m_text.constData();
    // A tag takes a dozen characters or more.
    m_tags.reserve(static_cast<std::size_t>(size / 12 + 4));
    // The last tag of each bucket so far, which the next one of the bucket
    // follows: each chain runs in text order.
    std::array<int, Buckets> lastOfBucket;
    lastOfBucket.fill(-1);
    for (qsizetype at = m_text.indexOf(QLatin1Char('<')); at >= 0;
         at = m_text.indexOf(QLatin1Char('<'), at + 1)) {
        Tag tag{at, 0, at + 1, 0, false};
        if (tag.name < size && characters[tag.name].unicode() == u'/') {
            tag.closing = true;
            ++tag.name;
        }
        qsizetype position = tag.name;
        while (position < size && IsPlainNameCharacter(characters[position].unicode()))
            ++position;
        // An empty element written "<Name/>" matches no start or end tag the
        // searches look for; anything else but a name and ">" after "<" is a
        // form only the searches read.
        const bool empty = !tag.closing && position + 1 < size
                           && characters[position].unicode() == u'/'
                           && characters[position + 1].unicode() == u'>';
        if (empty)
            ++position;
        if (position == tag.name || position == size || characters[position].unicode() != u'>') {
            m_tags.clear();
            m_firstOfBucket.fill(-1);
            return;
        }
        tag.length = empty ? 0 : position - tag.name;
        tag.after = position + 1;
        const int index = static_cast<int>(m_tags.size());
        // An empty element's tag matches no name: it is in no bucket.
        if (tag.length > 0) {
            tag.key = NameKey(QStringView(characters + tag.name, tag.length), tag.closing);
            const std::size_t bucket = BucketOf(tag.key);
            if (lastOfBucket[bucket] < 0)
                m_firstOfBucket[bucket] = index;
            else
                m_tags[static_cast<std::size_t>(lastOfBucket[bucket])].next = index;
            lastOfBucket[bucket] = index;
        }
        m_tags.push_back(tag);
        at = position;
    }
    for (qsizetype at = m_text.indexOf(QLatin1Char(':')); at >= 0;
         at = m_text.indexOf(QLatin1Char(':'), at + 1))
        m_colons.push_back(at);
    m_indexed = true;
}

bool ReplyElement::SameName(const Tag &tag, const QString &name) const
{
    if (tag.length == 0 || tag.length != name.size())
        return false;
    for (qsizetype index = 0; index < tag.length; ++index) {
        if (AsciiLower(m_text.at(tag.name + index).unicode())
            != AsciiLower(name.at(index).unicode()))
            return false;
    }
    return true;
}

bool ReplyElement::PrefixedFormMayStand(const QString &name, Scope scope) const
{
    for (const qsizetype colon : m_colons) {
        if (colon < scope.begin)
            continue;
        if (colon + 1 + name.size() > scope.end)
            break;
        qsizetype matched = 0;
        while (matched < name.size()
               && SameCharacter(m_text.at(colon + 1 + matched), name.at(matched)))
            ++matched;
        if (matched == name.size())
            return true;
    }
    return false;
}

int ReplyElement::Following(int tag, quint32 key, const QString &name) const
{
    while (tag >= 0) {
        const Tag &candidate = m_tags[static_cast<std::size_t>(tag)];
        if (candidate.key == key && SameName(candidate, name))
            return tag;
        tag = candidate.next;
    }
    return -1;
}

ReplyElement::Located ReplyElement::Locate(const QString &name, Scope scope) const
{
    if (!m_indexed || name.isEmpty() || !IsAscii(name))
        return {};
    // The first start tag of the name in the scope, then the first end tag
    // of the name after it: the tags of the name's bucket in text order.
    const quint32 startKey = NameKey(name, false);
    int start = Following(FirstOfBucket(startKey), startKey, name);
    while (start >= 0 && m_tags[static_cast<std::size_t>(start)].at < scope.begin)
        start = Following(m_tags[static_cast<std::size_t>(start)].next, startKey, name);
    if (start < 0 || m_tags[static_cast<std::size_t>(start)].after > scope.end)
        return {PrefixedFormMayStand(name, scope) ? Found::Unsure : Found::Absent, {}, {-1, -1}};
    const quint32 endKey = NameKey(name, true);
    int end = Following(FirstOfBucket(endKey), endKey, name);
    while (end >= 0 && end <= start)
        end = Following(m_tags[static_cast<std::size_t>(end)].next, endKey, name);
    if (end >= 0 && m_tags[static_cast<std::size_t>(end)].after <= scope.end) {
        const Tag &startTag = m_tags[static_cast<std::size_t>(start)];
        const Tag &endTag = m_tags[static_cast<std::size_t>(end)];
        Located located{Found::Element, {startTag.at, endTag.after}, {-1, -1}};
        if (end == start + 1)
            located.inner = {startTag.after, endTag.at};
        return located;
    }
    // A start tag without its end tag reads as absent.
    return {Found::Absent, {}, {-1, -1}};
}

QString ReplyElement::LeafValue(const QString &name, const Located &located) const
{
    // Without a tag or an entity inside, the search's value is the text
    // between the tags as it stands.
    if (located.inner.begin >= 0) {
        const QStringView inner = QStringView(m_text).sliced(
            located.inner.begin, located.inner.end - located.inner.begin);
        // An empty value is the search's default, the null text.
        if (!inner.contains(u'&'))
            return inner.isEmpty() ? QString() : inner.toString();
    }
    return GetElementValue(name, Text(located.element));
}

ReplyElement::Scope ReplyElement::Child(const QString &name, Scope scope) const
{
    const Located located = Locate(name, scope);
    switch (located.found) {
    case Found::Element:
        return located.element;
    case Found::Absent:
        return {};
    case Found::Unsure:
        break;
    }
    const QString within = Text(scope);
    const QString xml = GetElementXml(name, within);
    if (xml.isEmpty())
        return {};
    // No exact copy of the element can stand before its first start tag.
    const qsizetype at = scope.begin + within.indexOf(xml);
    return {at, at + xml.size()};
}

QString ReplyElement::Value(const QString &name,
                            Scope scope,
                            bool applyAsteriskOption,
                            bool removeAsterisks) const
{
    const Located located = Locate(name, scope);
    switch (located.found) {
    case Found::Element: {
        // The element read alone reads as it does within its scope.
        QString value = LeafValue(name, located);
        if (applyAsteriskOption)
            RemoveAsterisks(value, removeAsterisks);
        return value;
    }
    case Found::Absent:
        // The search's default: the null text, which no asterisk option alters.
        return QString();
    case Found::Unsure:
        break;
    }
    return GetElementValue(name, Text(scope), QString(), applyAsteriskOption, removeAsterisks);
}

QDateTime ReplyElement::Date(const QString &name, Scope scope) const
{
    const Located located = Locate(name, scope);
    switch (located.found) {
    case Found::Element:
        // The usual date in digits is read where it stands, without a copy.
        if (located.inner.begin >= 0) {
            const QStringView inner = QStringView(m_text).sliced(
                located.inner.begin, located.inner.end - located.inner.begin);
            if (!inner.contains(u'&')) {
                if (const auto date = ReadDigitElementDate(inner))
                    return *date;
            }
        }
        return ReadElementDate(LeafValue(name, located));
    case Found::Absent:
        return {};
    case Found::Unsure:
        break;
    }
    return GetElementDate(name, Text(scope));
}

QDate ReplyElement::Day(const QString &name, Scope scope, DayMemo *memo) const
{
    const Located located = Locate(name, scope);
    if (located.found == Found::Absent)
        return {};
    if (located.found == Found::Element && located.inner.begin >= 0) {
        const QStringView inner = QStringView(m_text).sliced(
            located.inner.begin, located.inner.end - located.inner.begin);
        if (!inner.contains(u'&')) {
            if (const auto day = ReadDigitElementDay(inner))
                return *day;
            // Any other text between the tags alone is read as it stands,
            // the same text to the same day.
            if (memo) {
                if (memo->text.isNull() || memo->text != inner) {
                    memo->day = Date(name, scope).date();
                    memo->text = inner.toString();
                }
                return memo->day;
            }
        }
    }
    return Date(name, scope).date();
}

bool ReplyElement::Boolean(const QString &name, Scope scope, bool defaultValue) const
{
    const Located located = Locate(name, scope);
    switch (located.found) {
    case Found::Element:
        return ReadElementBoolean(LeafValue(name, located), defaultValue);
    case Found::Absent:
        return defaultValue;
    case Found::Unsure:
        break;
    }
    return GetElementBoolean(name, Text(scope), defaultValue);
}

} // namespace Quarn

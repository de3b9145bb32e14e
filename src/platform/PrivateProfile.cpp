/*
 * Keeps a settings file as a list of lines and works out their meaning afresh for each question,
 * so comments and unknown text survive a save. Load fills the list; Classify and SectionSpans then
 * turn it into sections and entries for readers and changers alike. Value and KeyNames look only
 * in the first section of a name, while the removers go through all of them. Changes touch the
 * list and set m_changed, without which Save writes nothing, and a new Load drops them.
 */
#include "platform/PrivateProfile.h"

#include "platform/OwnFiles.h"
#include "platform/SaveFileWhole.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace Quarn {

namespace {

// Unlike QString::trimmed, takes off nothing but blanks and tabs: a no-break space at either end
// stays part of the name or value.
QString TrimBlanksAndTabs(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    auto isBlank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    while (first < last && isBlank(text.at(first)))
        ++first;
    while (last > first && isBlank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first).toString();
}

// What one line of the file holds.
struct Line
{
    enum class Kind { Other, Section, Entry } kind = Kind::Other;
    QString name;
    QString value;
};

Line Classify(const QString &text)
{
    const QString trimmed = TrimBlanksAndTabs(text);
    Line line;
    if (trimmed.startsWith(QLatin1Char('['))) {
        line.kind = Line::Kind::Section;
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        // In "[ab] x" the bracket closes at 3, so two characters from 1 give "ab" and the rest is
        // ignored. Without a closing bracket, -1 takes everything to the end.
        line.name = TrimBlanksAndTabs(QStringView(trimmed).mid(1, close < 0 ? -1 : close - 1));
    } else if (!trimmed.startsWith(QLatin1Char(';'))) {
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        // The first "=" splits: "a = b=c" holds "b=c" under "a". A line beginning with "=" has no
        // name and stays Other.
        if (equals > 0) {
            line.kind = Line::Kind::Entry;
            line.name = TrimBlanksAndTabs(QStringView(trimmed).left(equals));
            line.value = TrimBlanksAndTabs(QStringView(trimmed).mid(equals + 1));
        }
    }
    return line;
}

bool SameName(const QString &left, const QString &right)
{
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

bool HasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// The lines of a section: from its header (first) to the line before the
// next header (end, exclusive).
struct Span
{
    qsizetype first = -1;
    qsizetype end = -1;
};

// For "A", the lines "[A]", "x=1", "[B]", "[a]" give {0, 2} and {3, 4}. An end of -1 marks a span
// still open, which the next header of any name closes. The indexes hold only until the list
// changes.
QList<Span> SectionSpans(const QStringList &lines, const QString &section)
{
    QList<Span> spans;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line line = Classify(lines.at(i));
        if (line.kind != Line::Kind::Section)
            continue;
        if (!spans.isEmpty() && spans.last().end < 0)
            spans.last().end = i;
        if (SameName(line.name, section))
            spans.append({i, -1});
    }
    if (!spans.isEmpty() && spans.last().end < 0)
        spans.last().end = lines.size();
    return spans;
}

} // namespace

PrivateProfile::PrivateProfile(const QString &path)
    : m_path(path)
{}

bool PrivateProfile::Load()
{
    m_lines.clear();
    m_changed = false;
    m_error.clear();
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("No settings file was named");
        return false;
    }
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("Cannot read the settings file %1: %2")
                      .arg(QDir::toNativeSeparators(m_path), file.errorString());
        return false;
    }
    QByteArray bytes = file.readAll();
    // readAll gives back what it got even when reading breaks off; without this check a later Save
    // could write the shortened settings back.
    if (file.error() != QFileDevice::NoError) {
        m_error = QStringLiteral("Cannot read the settings file %1: %2")
                      .arg(QDir::toNativeSeparators(m_path), file.errorString());
        return false;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // One bad sequence sends the whole file this way. Each byte is a Latin-1 character, so this
    // reading cannot fail.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    m_lines = text.split(QLatin1Char('\n'));
    // The last line break leaves an empty piece after it; kept, it would add a blank line at each
    // save, as Save ends every line itself.
    if (!m_lines.isEmpty() && m_lines.constLast().isEmpty())
        m_lines.removeLast();
    for (QString &line : m_lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return true;
}

bool PrivateProfile::Save()
{
    if (!m_changed)
        return true;
    // A new file is readable by its owner only; one found keeps its mode. A
    // link at the name is replaced, never written through.
    WholeFile file(m_path, OwnerOnlyFileMode, WholeFile::FoundMode::Kept);
    if (const QString failure = file.Open(); !failure.isEmpty()) {
        m_error = failure;
        return false;
    }
    QByteArray bytes;
    for (const QString &line : std::as_const(m_lines))
        bytes += line.toUtf8() + '\n';
    if (file.write(bytes) != bytes.size()) {
        m_error = file.errorString();
        return false;
    }
    if (const QString failure = file.Commit(); !failure.isEmpty()) {
        m_error = failure;
        return false;
    }
    // Reached only after a successful Commit: a failed save keeps the mark, so another call tries
    // again.
    m_changed = false;
    return true;
}

QStringList PrivateProfile::SectionNames() const
{
    QStringList names;
    for (const QString &text : m_lines) {
        const Line line = Classify(text);
        if (line.kind == Line::Kind::Section && !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    }
    return names;
}

QStringList PrivateProfile::KeyNames(const QString &section) const
{
    QStringList names;
    const QList<Span> spans = SectionSpans(m_lines, section);
    if (spans.isEmpty())
        return names;
    for (qsizetype i = spans.first().first + 1; i < spans.first().end; ++i) {
        const Line line = Classify(m_lines.at(i));
        if (line.kind == Line::Kind::Entry && !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    }
    return names;
}

std::optional<QString> PrivateProfile::Value(const QString &section, const QString &key) const
{
    const QList<Span> spans = SectionSpans(m_lines, section);
    if (spans.isEmpty())
        return std::nullopt;
    for (qsizetype i = spans.first().first + 1; i < spans.first().end; ++i) {
        const Line line = Classify(m_lines.at(i));
        if (line.kind == Line::Kind::Entry && SameName(line.name, key))
            return line.value;
    }
    return std::nullopt;
}

bool PrivateProfile::SetValue(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = TrimBlanksAndTabs(section);
    const QString keyName = TrimBlanksAndTabs(key);
    // Refuses what Classify would read back differently: a key "[x" would become a header, ";x" a
    // comment, and "a=b" would end at "a". Checked before the list is touched.
    if (sectionName.isEmpty() || keyName.isEmpty() || HasLineBreak(section) || HasLineBreak(key)
        || HasLineBreak(value) || sectionName.contains(QLatin1Char(']'))
        || keyName.contains(QLatin1Char('=')) || keyName.startsWith(QLatin1Char('['))
        || keyName.startsWith(QLatin1Char(';'))) {
        m_error = QStringLiteral("The name or value cannot be written to a settings file");
        return false;
    }
    const QString entry = keyName + QLatin1Char('=') + value;
    const QList<Span> spans = SectionSpans(m_lines, sectionName);
    m_changed = true;
    if (spans.isEmpty()) {
        if (!m_lines.isEmpty() && !TrimBlanksAndTabs(m_lines.constLast()).isEmpty())
            m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + sectionName + QLatin1Char(']'));
        m_lines.append(entry);
        return true;
    }
    const Span span = spans.first();
    qsizetype insertAt = span.first + 1;
    for (qsizetype i = span.first + 1; i < span.end; ++i) {
        const Line line = Classify(m_lines.at(i));
        if (line.kind == Line::Kind::Entry && SameName(line.name, keyName)) {
            m_lines[i] = entry;
            return true;
        }
        // A new key goes after the last line with text, ahead of the blank lines before the next
        // header: in "[A]", "x=1", "", "[B]" it lands at 2.
        if (!TrimBlanksAndTabs(m_lines.at(i)).isEmpty())
            insertAt = i + 1;
    }
    m_lines.insert(insertAt, entry);
    return true;
}

void PrivateProfile::RemoveKey(const QString &section, const QString &key)
{
    const QList<Span> spans = SectionSpans(m_lines, TrimBlanksAndTabs(section));
    // Backwards, since taking a line out moves only those after it, and the earlier spans stay
    // right. Every duplicate goes, or a later one would become the one read.
    for (auto span = spans.crbegin(); span != spans.crend(); ++span) {
        for (qsizetype i = span->end - 1; i > span->first; --i) {
            const Line line = Classify(m_lines.at(i));
            if (line.kind == Line::Kind::Entry && SameName(line.name, TrimBlanksAndTabs(key))) {
                m_lines.removeAt(i);
                m_changed = true;
            }
        }
    }
}

void PrivateProfile::RemoveSection(const QString &section)
{
    const QList<Span> spans = SectionSpans(m_lines, TrimBlanksAndTabs(section));
    for (auto span = spans.crbegin(); span != spans.crend(); ++span) {
        // Comments and blank lines up to the next header go too.
        m_lines.remove(span->first, span->end - span->first);
        m_changed = true;
    }
}

} // namespace Quarn

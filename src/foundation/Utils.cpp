/*
 * Small helpers that turn paths, dates, counts and values that may be null into text, and texts
 * into keys that ignore letter case. FormatDateOrBlank and NullToEmpty both answer null with an
 * empty text and rely on DateFromValue for dates. The functions keep no state between calls.
 */
#include "foundation/Utils.h"

#include "foundation/DateText.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/ProgramFolder.h"
#include "platform/SystemServices.h"

#include <QLocale>

#include <algorithm>

namespace Quarn {

QString ResolvePath(const QString &path, const QString &baseFolder)
{
    const QString base = StripTrailingBackslash(baseFolder);
    if (path.isEmpty())
        return base;
    if (!path.startsWith(u'+'))
        return NormalisePath(path);
    const QString inside = StripBothBackslashes(path.mid(1));
    // An empty base gets no separator, since a "/" in front would make a relative path start at
    // the root. With the base "C:/App", "+Quarn.MDB" gives "C:/App/Quarn.MDB".
    if (base.isEmpty() || base.endsWith(u'/'))
        return base + inside;
    return base + u'/' + inside;
}

QString ResolveAppPath(const QString &path)
{
    return ResolvePath(path, ProgramFolder());
}

QString ComputerName()
{
    return MachineName();
}

QString FormatDateOrBlank(const QVariant &value, const QString &format)
{
    if (value.isNull())
        return QString();
    if (const auto date = DateFromValue(value))
        return FormatDateText(*date, format);
    return value.toString();
}

QVariant NullSubstitute(const QVariant &value,
                        const QVariant &ifNull,
                        const std::optional<QVariant> &ifNotNull)
{
    if (value.isNull())
        return ifNull;
    // The test is on the optional, not on its content: an ifNotNull holding a null value still
    // replaces the value.
    return ifNotNull ? *ifNotNull : value;
}

QString NullToEmpty(const QVariant &value)
{
    if (value.isNull())
        return QString();
    const int type = value.metaType().id();
    if (type == QMetaType::QDateTime || type == QMetaType::QDate) {
        if (const auto date = DateFromValue(value))
            return GeneralDateText(*date);
    }
    return value.toString();
}

void AppendDigits(QString &text, qint64 value, int digits)
{
    const qsizetype at = text.size();
    text.resize(at + digits);
    QChar *out = text.data() + at;
    // Filled from the right, so digits that do not fit drop off the front: 1234 in 2 digits gives
    // "34", 7 in 3 gives "007".
    for (int index = digits - 1; index >= 0; --index, value /= 10)
        out[index] = QChar(static_cast<char16_t>(u'0' + value % 10));
}

int DecimalDigits(qint64 value)
{
    int digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

QString CaseKey(const QString &text)
{
    const auto needsFolding = [](QChar c) {
        return c.unicode() >= 0x80 || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    };
    // A text returned unchanged must equal the key its other spellings get below: "AB1" stays,
    // while "ab1" is raised to "AB1".
    if (std::none_of(text.cbegin(), text.cend(), needsFolding))
        return text;
    // The folding in capitals: a folding holds no capital of ASCII, so
    // writing its small ASCII letters as capitals keeps foldings apart.
    QString key = text.toCaseFolded();
    for (QChar &c : key) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return key;
}

QString CountText(const QString &noun, qint64 count)
{
    const QString plural =
        noun.endsWith(u'y') ? noun.left(noun.size() - 1) + QStringLiteral("ies") : noun + u's';
    if (count == 0)
        return QStringLiteral("No ") + plural;
    if (count == 1)
        return QStringLiteral("1 ") + noun;
    // A negative count also ends here and takes the plural.
    return QLocale().toString(count) + u' ' + plural;
}

} // namespace Quarn

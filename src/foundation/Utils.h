#pragma once

#include <QHashFunctions>
#include <QString>
#include <QVariant>

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace Quarn {

// A configured path against a base folder: an empty path is the base folder;
// "+" followed by a path is that path inside the base folder; any other path
// stays as it is. "\" is taken as "/".
QString ResolvePath(const QString &path, const QString &baseFolder);
// ResolvePath against the program folder (ProgramFolder): the rule behind the
// configured import, export and report folders and the database "+Quarn.MDB".
QString ResolveAppPath(const QString &path);

// The computer's network name; an empty text when it cannot be read.
QString ComputerName();

// An empty text for null, else the value written with the date pattern
// ("dd/mm/yyyy"; see FormatDateText). A value that is no date gives its own text.
QString FormatDateOrBlank(const QVariant &value, const QString &format);

// For null: ifNull (an empty text when not given). Otherwise: ifNotNull when
// given, else the value itself.
QVariant NullSubstitute(const QVariant &value,
                        const QVariant &ifNull = QString(),
                        const std::optional<QVariant> &ifNotNull = std::nullopt);

// The value as text (a date in the general date text); an empty text for null.
QString NullToEmpty(const QVariant &value);

// "No Vehicle Enquiries", "1 Vehicle Enquiry", "1,234 Vehicle Enquiries":
// a noun ending in a small "y" makes its plural in "ies", any other adds "s".
QString CountText(const QString &noun, qint64 count);

// Appends the last `digits` decimal digits of a value that is not negative,
// noughts in front: dates, time stamps and keys are written by position this
// way, without the locale's formatting, for every row that takes one.
void AppendDigits(QString &text, qint64 value, int digits);
// How many decimal digits a value that is not negative has (one for 0).
int DecimalDigits(qint64 value);

// The key a text is known by whatever its letter case: two texts have the
// same key exactly when their case foldings are the same. A text holding no
// small letter and nothing beyond ASCII (keys, marks and references mostly
// are so) is its own key, with no copy made.
QString CaseKey(const QString &text);

// The hash of the program's working tables of texts: keys, marks and
// references held while a list is read, imported or saved. Qt's own tables
// hash a text under a seed chosen for the run, which the platform's Qt
// computes several times slower than its unseeded hash, and an import looks
// up each line's key and mark several times over. A table holds at most a
// batch of the program's own records.
struct TextHash
{
    std::size_t operator()(const QString &text) const noexcept { return qHash(text, 0); }
};
template<typename Value>
using TextMap = std::unordered_map<QString, Value, TextHash>;
using TextSet = std::unordered_set<QString, TextHash>;

} // namespace Quarn

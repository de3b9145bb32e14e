#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

namespace Quarn {

// A list of text fields read from and written back into one line: delimited
// (fields between a delimiter, those holding it enclosed in a quote
// character) or fixed-width (each field a given number of characters). Fields
// are addressed from 1. Errors are AppErrors numbered 0x80040201 whose source
// names the member.
class DelimitedString
{
public:
    // Numbers of the conversion errors raised for a width or a value that
    // cannot be converted.
    static constexpr std::int32_t TypeMismatch = 13;
    static constexpr std::int32_t Overflow = 6;

    bool AlwaysAddQuote() const { return m_alwaysQuote; }
    void SetAlwaysAddQuote(bool alwaysQuote) { m_alwaysQuote = alwaysQuote; }

    QString SortDelimiter() const { return m_sortDelimiter; }
    void SetSortDelimiter(const QString &sortDelimiter) { m_sortDelimiter = sortDelimiter; }

    // The line Source would give with another delimiter (empty: fixed-width);
    // the list itself is unchanged.
    QString GetSourceWithAltDelimiter(const QString &altDelimiter) const;

    // Keeps the line: it is joined with the old delimiter and split again with
    // the new one. The empty delimiter selects fixed-width mode and needs
    // field widths.
    void SetDelimiter(const QString &delimiter);
    QString Delimiter() const { return m_delimiter; }

    QString Source() const;
    void SetSource(const QString &line);
    // The fields as cut, and fields cut from a line before by a list set up
    // alike: a reader that looks at a line twice cuts it once.
    const QStringList &Words() const { return m_fields; }
    void SetWords(QStringList words);

    qsizetype Count() const { return m_fields.size(); }
    double Sum() const;
    bool IsSameNumerically(const DelimitedString &objComp) const;

    // Beyond the last field: the empty text. Below 1: "Invalid Index".
    QString Word(qsizetype index) const;
    // Extends the list with empty fields as needed.
    void SetWord(qsizetype index, const QString &text);
    // Null gives an empty field, any other value its text form.
    void Add(const QVariant &wordToAdd);

    QVariant UserProperty() const { return m_userProperty; }
    void SetUserProperty(const QVariant &value) { m_userProperty = value; }

    // The first character becomes the quote character; an empty text or one
    // beginning with a blank turns quoting off.
    void SetQuoteCharacter(const QString &quoteCharacter);

    void Clear() { m_fields.clear(); }
    // A text removes the first field equal to it (case counts); a number the
    // field at that position. Nothing happens when neither matches.
    void Remove(const QVariant &index);
    // findCompareMethod: 0 exact, 1 without regard to case. 0 when not found.
    qsizetype Find(const QString &stringToFind,
                   qsizetype startAt = 1,
                   std::int16_t findCompareMethod = 0,
                   bool searchWithinString = false) const;
    qsizetype FindNumber(const QVariant &numberToFind, qsizetype startAt = 1) const;
    void Truncate(qsizetype truncateFrom);

    void SetSorted(bool sorted);
    bool Sorted() const { return m_sorted; }
    void SetSortParameters(bool sortDescending, std::int16_t sortCompareMethod);

    void SetFixedPadParams(const QString &stringPadCharacter,
                           const QString &numberPadCharacter,
                           bool isTabLimited);
    std::int32_t FixLengthSize() const { return m_totalWidth; }
    bool FixLengthNotSame() const;
    // Widths from a comma-separated list such as "07,08,20"; a last width 0
    // is added, so a cut line has one (empty) field more than the widths.
    void SetFixedLengthFieldLengths(const QString &fieldLengths, bool dontClearSource = false);
    void SetFixedLengthArray(const QList<std::int16_t> &widths, bool dontClearSource = false);

    // The numeric value of a text: the number it begins with, blanks, tabs
    // and line feeds ignored wherever they stand; 0 when it begins with none.
    static double NumericValue(const QString &text);
    // True when the whole text, blanks around it aside, reads as a number.
    static bool IsNumeric(const QString &text);

private:
    enum class SortType { Text, Numeric, Date };

    bool HasWidths() const { return m_widths.size() >= 2; }
    QString JoinDelimited(const QString &delimiter) const;
    QString JoinFixed() const;
    void SplitDelimited(const QString &line);
    void CutFixed(const QString &line);
    QString SortKey(const QString &field) const;
    void SortWords();
    SortType DetectSortType() const;
    void QuickSortWords(SortType type);
    void ReverseWords();

    QString m_quoteCharacter = QStringLiteral("\"");
    QStringList m_fields;
    QList<std::int16_t> m_widths{0};
    QVariant m_userProperty;
    QString m_delimiter = QStringLiteral(",");
    bool m_sorted = false;
    bool m_sortDescending = false;
    std::int16_t m_sortCompareMethod = 1;
    QChar m_stringPad = QLatin1Char(' ');
    QChar m_numberPad = QLatin1Char(' ');
    bool m_tabLimited = false;
    QString m_sortDelimiter = QStringLiteral("(");
    std::int32_t m_totalWidth = 0;
    std::int32_t m_lastCutLength = 0;
    bool m_alwaysQuote = false;
};

} // namespace Quarn

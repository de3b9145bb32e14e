#pragma once

#include "PdfWords.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

// Checks of a printed report read back from its PDF: that no word covers
// another, that every word lies where printers can print, that values
// printed whole, and that every page has its footer. Each returns the
// faults it found, one line each, so a failing test shows them all.
namespace PdfLayoutChecks {

// The margin of the paper that printers cannot reach: a quarter of an inch,
// the widest that common office printers keep.
inline constexpr double UnprintableMargin = 25.4 / 4;
// The characters boxes are drawn with stand higher in their cells than their
// ink: the top edge's "_" lies at the foot of a cell that starts above it.
inline constexpr double BoxCharacterMargin = 5;
// Glyph boxes of neighbouring words may touch.
inline constexpr double Touching = 0.1;

inline bool IsBoxCharacters(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'|' || c == u'_'; });
}

inline QString Describe(const PdfWord &word)
{
    return QStringLiteral("\"%1\" on page %2 at (%3, %4)-(%5, %6)")
        .arg(word.text)
        .arg(word.page)
        .arg(word.left, 0, 'f', 1)
        .arg(word.top, 0, 'f', 1)
        .arg(word.right, 0, 'f', 1)
        .arg(word.bottom, 0, 'f', 1);
}

// Words (not the characters of boxes) that overlap another word.
inline QStringList Overlaps(const PdfDocument &pdf)
{
    QStringList faults;
    const QList<PdfWord> &words = pdf.Words();
    for (qsizetype i = 0; i < words.size(); ++i) {
        const PdfWord &a = words[i];
        if (IsBoxCharacters(a.text))
            continue;
        for (qsizetype j = i + 1; j < words.size(); ++j) {
            const PdfWord &b = words[j];
            if (b.page != a.page || IsBoxCharacters(b.text))
                continue;
            const double across = std::min(a.right, b.right) - std::max(a.left, b.left);
            const double down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
            if (across > Touching && down > Touching)
                faults.append(Describe(a) + QStringLiteral(" overlaps ") + Describe(b));
        }
    }
    return faults;
}

// Words that reach into the margin printers cannot print.
inline QStringList OutsidePrintableArea(const PdfDocument &pdf)
{
    QStringList faults;
    for (const PdfWord &word : pdf.Words()) {
        const double margin = IsBoxCharacters(word.text) ? BoxCharacterMargin : UnprintableMargin;
        const QSizeF paper = pdf.PageSize(word.page);
        if (word.left < margin || word.top < margin || word.right > paper.width() - margin
            || word.bottom > paper.height() - margin)
            faults.append(Describe(word) + QStringLiteral(" is outside the printable area"));
    }
    return faults;
}

// The baseline of a word, from its box: the box reaches the font's ascent
// above it and its descent below (Liberation Sans: 1854 and 434 of 2048 units
// an em), whatever the size, so words of one line share it even where one of
// them is printed smaller.
inline double Baseline(const PdfWord &word)
{
    constexpr double Ascent = 1854.0 / 2048;
    constexpr double Descent = 434.0 / 2048;
    return (Descent * word.top + Ascent * word.bottom) / (Ascent + Descent);
}

// Everything printed, without blanks, in the order of the words' columns
// (a column number for each word; all 0 for none), then of the lines of each
// page by baseline, each line left to right.
template<class ColumnOf>
QString CharactersInOrder(const PdfDocument &pdf, ColumnOf columnOf)
{
    QList<PdfWord> words;
    for (const PdfWord &word : pdf.Words())
        if (!IsBoxCharacters(word.text))
            words.append(word);
    std::stable_sort(words.begin(), words.end(), [&](const PdfWord &a, const PdfWord &b) {
        if (a.page != b.page)
            return a.page < b.page;
        if (columnOf(a) != columnOf(b))
            return columnOf(a) < columnOf(b);
        if (std::abs(Baseline(a) - Baseline(b)) > 0.3)
            return Baseline(a) < Baseline(b);
        return a.left < b.left;
    });
    QString text;
    for (const PdfWord &word : words)
        text += word.text;
    return text;
}

// Everything printed, in reading order, without blanks: the words of each
// line (by baseline) left to right, the lines from the top of the first page
// down.
inline QString PrintedCharacters(const PdfDocument &pdf)
{
    return CharactersInOrder(pdf, [](const PdfWord &) { return 0; });
}

// Everything printed in the columns of a table whose columns start at the
// given offsets, without blanks: each column's words from the top of a page
// down, so that the lines of a value wrapped in its column follow each
// other even where other columns of the row wrap too.
inline QString ColumnCharacters(const PdfDocument &pdf, QList<double> columnLefts)
{
    std::sort(columnLefts.begin(), columnLefts.end());
    return CharactersInOrder(pdf, [&columnLefts](const PdfWord &word) {
        qsizetype column = 0;
        while (column + 1 < columnLefts.size() && word.left >= columnLefts.at(column + 1) - 0.3)
            ++column;
        return column;
    });
}

// Values not printed whole: every character of a value, blanks aside, must
// be on a page in its order, in reading order or, for a table whose column
// offsets are given, down its column.
inline QStringList MissingValues(const PdfDocument &pdf,
                                 const QStringList &values,
                                 const QList<double> &columnLefts = {})
{
    const QString printed = PrintedCharacters(pdf);
    const QString inColumns =
        columnLefts.isEmpty() ? QString() : ColumnCharacters(pdf, columnLefts);
    QStringList faults;
    for (const QString &value : values) {
        QString wanted = value;
        wanted.remove(QRegularExpression(QStringLiteral("\\s")));
        if (!printed.contains(wanted) && !(!inColumns.isEmpty() && inColumns.contains(wanted)))
            faults.append(QStringLiteral("not printed whole: ") + value);
    }
    return faults;
}

// Pages without the footer's three lines.
inline QStringList PagesWithoutFooter(const PdfDocument &pdf, const QString &title)
{
    QStringList faults;
    for (int page = 1; page <= pdf.PageCount(); ++page) {
        if (pdf.FindLine(QStringLiteral("This page was printed from the QUARN system"), page).page
                != page
            || pdf.FindLine(QStringLiteral("The use of this data is governed"), page).page != page
            || pdf.FindLine(title + QStringLiteral(" printed at"), page).page != page)
            faults.append(QStringLiteral("no footer on page %1").arg(page));
    }
    return faults;
}

} // namespace PdfLayoutChecks

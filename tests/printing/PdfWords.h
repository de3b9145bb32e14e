/*
 * Runs pdftotext on a PDF file and turns its XML output into words with page numbers and boxes, so
 * that tests can check where text was printed. Constructing a PdfDocument does all the work: it
 * reads pages and words in one pass, then gathers the words into lines. After that the object only
 * answers queries. Searches that find nothing return a default value whose page is 0, which no
 * real page has.
 */
#pragma once

#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

// The words of a printed PDF file with their places, read back with poppler's
// pdftotext -bbox, in millimetres from each page's top left corner.
struct PdfWord
{
    int page = 0; // from 1
    QString text;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// The words of one line of a page: those whose tops lie within a quarter of a
// millimetre, left to right.
struct PdfLine
{
    int page = 0;
    // Taken from the line's first word in top order, so it is the smallest top among its words.
    double top = 0;
    QList<PdfWord> words;

    double Left() const { return words.isEmpty() ? 0 : words.first().left; }
    // The right edge of the word that starts furthest right, which relies on the words being
    // sorted by their left edges.
    double Right() const { return words.isEmpty() ? 0 : words.last().right; }
    QString Text() const
    {
        QStringList texts;
        for (const PdfWord &word : words)
            texts.append(word.text);
        return texts.join(QLatin1Char(' '));
    }
};

class PdfDocument
{
public:
    explicit PdfDocument(const QString &path)
    {
        QProcess tool;
        tool.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        // A tool that does not start, runs past a minute or exits with an error leaves the
        // document invalid, with no pages, words or lines.
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            return;
        constexpr double PointsToMm = 25.4 / 72.0;
        QXmlStreamReader xml(tool.readAllStandardOutput());
        int page = 0;
        while (!xml.atEnd()) {
            // False also comes at each closing tag, so the loop goes on until the input ends; this
            // is how it passes from one page to the next.
            if (!xml.readNextStartElement())
                continue;
            if (xml.name() == QLatin1StringView("page")) {
                ++page;
                m_pageSizes.append(QSizeF{
                    xml.attributes().value(QLatin1StringView("width")).toDouble() * PointsToMm,
                    xml.attributes().value(QLatin1StringView("height")).toDouble() * PointsToMm});
            } else if (xml.name() == QLatin1StringView("word")) {
                PdfWord word;
                word.page = page;
                // Taken before readElementText, which moves the reader on to the closing tag,
                // where these attributes are gone.
                const auto attributes = xml.attributes();
                word.left = attributes.value(QLatin1StringView("xMin")).toDouble() * PointsToMm;
                word.top = attributes.value(QLatin1StringView("yMin")).toDouble() * PointsToMm;
                word.right = attributes.value(QLatin1StringView("xMax")).toDouble() * PointsToMm;
                word.bottom = attributes.value(QLatin1StringView("yMax")).toDouble() * PointsToMm;
                word.text = xml.readElementText();
                m_words.append(word);
            }
        }
        m_valid = true;
        GroupLines();
    }

    bool IsValid() const { return m_valid; }
    int PageCount() const { return static_cast<int>(m_pageSizes.size()); }
    // Pages count from 1 and the list from 0. A page out of range gives an invalid size of -1 by
    // -1.
    QSizeF PageSize(int page) const { return m_pageSizes.value(page - 1); }
    const QList<PdfWord> &Words() const { return m_words; }
    const QList<PdfLine> &Lines() const { return m_lines; }

    QList<PdfLine> LinesOfPage(int page) const
    {
        QList<PdfLine> lines;
        for (const PdfLine &line : m_lines)
            if (line.page == page)
                lines.append(line);
        return lines;
    }

    // The first line, in page and top order, whose text begins with the
    // given text; an empty line (page 0) when none does.
    PdfLine FindLine(const QString &start, int page = 0) const
    {
        for (const PdfLine &line : m_lines)
            if ((page == 0 || line.page == page) && line.Text().startsWith(start))
                return line;
        return {};
    }
    // Every line of the page, in order, as text.
    QStringList TextOfPage(int page) const
    {
        QStringList texts;
        for (const PdfLine &line : LinesOfPage(page))
            texts.append(line.Text());
        return texts;
    }
    // The first word equal to the text on the page (any page for 0).
    PdfWord FindWord(const QString &text, int page = 0) const
    {
        // Goes through the words in the order pdftotext wrote them, which need not be their order
        // on the page.
        for (const PdfWord &word : m_words)
            if ((page == 0 || word.page == page) && word.text == text)
                return word;
        return {};
    }
    int CountWords(const QString &text) const
    {
        // Counts over all pages, and only exact matches: "Total:" does not count as "Total".
        return static_cast<int>(std::count_if(
            m_words.begin(), m_words.end(), [&](const PdfWord &w) { return w.text == text; }));
    }

private:
    void GroupLines()
    {
        // A copy is sorted, so Words() keeps pdftotext's order.
        QList<PdfWord> sorted = m_words;
        std::stable_sort(sorted.begin(), sorted.end(), [](const PdfWord &a, const PdfWord &b) {
            return a.page != b.page ? a.page < b.page : a.top < b.top;
        });
        for (const PdfWord &word : sorted) {
            // Each word is compared with the line's first top, not with the word before it, so a
            // line cannot drift downwards: with tops 10.0, 10.2 and 10.3, the second joins the
            // first and the third starts a new line.
            if (m_lines.isEmpty() || m_lines.last().page != word.page
                || std::abs(m_lines.last().top - word.top) > 0.25)
                m_lines.append(PdfLine{word.page, word.top, {}});
            m_lines.last().words.append(word);
        }
        // Within a line the words still stand by top: one at top 10.0, left 50 comes before one at
        // top 10.1, left 20 until this sort puts them in reading order.
        for (PdfLine &line : m_lines)
            std::stable_sort(line.words.begin(),
                             line.words.end(),
                             [](const PdfWord &a, const PdfWord &b) { return a.left < b.left; });
    }

    bool m_valid = false;
    QList<QSizeF> m_pageSizes;
    QList<PdfWord> m_words;
    QList<PdfLine> m_lines;
};

#pragma once

#include "printing/ReportGroupState.h"
#include "printing/TextFit.h"

#include <QImage>
#include <QPageLayout>
#include <QString>

#include <optional>
#include <vector>

namespace Quarn {

class ReportSurface;

// What every page of a report shows besides its body.
struct ReportHeading
{
    QString partyName; // the enquiring party, under the title
    QString dateRange; // the period, top right; empty prints nothing
    QImage logo;       // drawn at its own size, top left
};

// The page layout every report body uses: page set-up, the page header and
// footer, text and line primitives, boxes, the column table and the group
// breaks of the list reports. Positions are millimetres on the surface and
// every procedure reads and moves the surface's current position. The weight
// of the font is sticky: it changes only where a procedure is given a bold
// argument, and then holds for everything printed afterwards.
class ReportLayout
{
public:
    ReportLayout(ReportSurface &surface, ReportHeading heading);

    ReportSurface &Surface() { return m_surface; }

    // Orientation, font, margins; every body runs it before its first output.
    // Reads the reports' font reduction and box style from the settings.
    void SetUpPage(QPageLayout::Orientation orientation);
    double PageTop() const { return m_pageTop; }
    double PageBottom() const { return m_pageBottom; }
    double PageLeft() const { return m_pageLeft; }
    double PageRight() const { return m_pageRight; }
    double BodyBottom() const { return m_bodyBottom; }
    double Indent() const { return m_indent; }

    void PrintPageHeader(const QString &title);
    // At the foot of the page; page 0 prints no page number.
    void PrintPageFooter(const QString &title, qint32 page);

    // Prints the text where the position is (at x when given) and stays on
    // the line; the weight changes only when bold is given.
    void PrintText(const QString &text,
                   std::optional<double> x = std::nullopt,
                   std::optional<bool> bold = std::nullopt);
    // The same, then down 1.2 times the text's height and back to the left
    // margin.
    void PrintLine(const QString &text,
                   std::optional<double> x = std::nullopt,
                   std::optional<bool> bold = std::nullopt);
    // No text: only the weight (when given) and one line down.
    void PrintLine(std::optional<bool> bold = std::nullopt);
    double GetLineHeight(bool bold);
    // Prints the text so that it ends `width` to the right of the position.
    void PrintRightAligned(const QString &text, double width);

    // Prints a value fitted to its column, from x and `width` wide (see
    // FitTextToColumn), in the current weight unless bold is given: a wrapped
    // value's lines one under another, a shrunk one on the baseline of the
    // line. The position stays on the value's last line, just after it, as
    // PrintText leaves it. Returns the number of lines printed.
    int PrintFitted(const QString &text,
                    double x,
                    double width,
                    TextFit fit,
                    std::optional<bool> bold = std::nullopt);
    // The height the value's lines take, in the given weight.
    double FittedHeight(const QString &text, double width, TextFit fit, bool bold);
    // A line of the body across the page from the position to the right
    // margin, shrunk to fit, then one line down.
    void PrintFittedLine(const QString &text, std::optional<bool> bold = std::nullopt);

    // The label in bold at labelX, shrunk to end before valueX; then the
    // value in regular weight at valueX, fitted to valueWidth (no value:
    // empty text); then down below the value's last line.
    void PrintLabelAndValue(const QString &label,
                            const std::optional<QString> &value,
                            double labelX,
                            double valueX,
                            double valueWidth,
                            TextFit fit);
    // The height of that row.
    double LabelAndValueHeight(const QString &value, double valueWidth, TextFit fit);
    void PrintSectionHeading(const QString &text);
    // How far down a section heading moves the position.
    double SectionHeadingHeight();
    void PrintHeadingText(const QString &text);
    // The outline of a box; leaves the position at (x2, y2).
    void DrawBox(double x1, double y1, double x2, double y2);

    // Column 1 starts a new table; columns are added in order 1, 2, 3...
    // A column reaches to the next one, the last to the right margin; a value
    // wider than that is fitted as `fit` says.
    void AddColumn(int number, const QString &caption, double x, TextFit fit = TextFit::Shrink);
    // The value column `number` prints on the next row.
    void SetColumnValue(int number, const QString &value);
    void PrintColumnHeadings();
    // The row of values, as tall as its most wrapped value.
    void PrintColumnValues();
    // How much further down than one line the next row of values reaches.
    double ColumnValuesExtraHeight();

    bool IsNewDay(const ReportGroupState &state) const;
    bool IsNewGroup(const ReportGroupState &state) const;
    bool IsNewSubgroup(const ReportGroupState &state) const;
    // The height of the break lines due before the next record (not its row).
    double GetGroupBreakHeight(const ReportGroupState &state);
    void PrintGroupBreaks(ReportGroupState &state);
    void PrintDaySubtotal(ReportGroupState &state);
    void PrintGroupSubtotal(ReportGroupState &state);
    void PrintSubgroupSubtotal(ReportGroupState &state);
    void PrintGroupHeading(ReportGroupState &state);

private:
    struct Column
    {
        QString caption;
        QString value;
        double x = 0;
        TextFit fit = TextFit::Shrink;
    };

    // The width of a column: to the next column, or to the right margin.
    double ColumnWidth(std::size_t index) const;
    // The fitted value at the position, in the current font; the position
    // stays just after it on its line.
    void PrintFittedLines(const FittedText &fitted, double x);

    void SetFontSize(int points);
    // Draws one edge of a box from characters, each overlapping the one
    // before by a quarter of its size.
    void DrawHorizontalEdge(double x1, double y, double x2, double width, double step);
    void DrawVerticalEdge(double x, double y1, double y2, double height, double step);

    ReportSurface &m_surface;
    ReportHeading m_heading;
    int m_fontReduce = 0;
    bool m_fastPrint = true;
    double m_pageTop = 0;
    double m_pageBottom = 0;
    double m_pageLeft = 0;
    double m_pageRight = 0;
    double m_bodyBottom = 0;
    double m_indent = 0;
    std::vector<Column> m_columns;
};

// Whether two group keys are the same group: letters compared without regard
// to case.
bool SameGroupKey(const QString &a, const QString &b);

} // namespace Quarn

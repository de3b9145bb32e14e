/*
 * Places report text, boxes, tables and group breaks on a ReportSurface by moving its current
 * point and switching its font. SetUpPage must run first, because the margins, the font reduction
 * and the body's lower limit used elsewhere come from it. A table is defined with AddColumn,
 * filled with SetColumnValue and printed row by row. The height methods measure with the same
 * widths and line spacing as the printing methods, so a caller can test for room before it prints.
 * Group breaks work on a ReportGroupState that the caller owns and PrintGroupBreaks moves on.
 */
#include "printing/ReportLayout.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/DateText.h"
#include "foundation/MoneyText.h"
#include "platform/Clock.h"
#include "printing/ReportFormat.h"
#include "printing/ReportSurface.h"
#include "reference/User.h"
#include "store/StartUp.h"

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

// The step from one line to the next, as a multiple of the text height. Measuring and printing
// share it, or the measured heights would drift from the printed ones.
constexpr double LineSpacing = 1.2;
// The room left between a value and the next column or a box's edge.
constexpr double ColumnGap = 1.5;

} // namespace

// Keys that differ only in case belong to one group, which keeps the spelling of its first record.
bool SameGroupKey(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

ReportLayout::ReportLayout(ReportSurface &surface, ReportHeading heading)
    : m_surface(surface)
    , m_heading(std::move(heading))
{}

// The order matters: the font reduction must be known before the first SetFontSize, the
// orientation set before the printable size is read, and the font chosen before the footer's text
// height is measured.
void ReportLayout::SetUpPage(QPageLayout::Orientation orientation)
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    m_fontReduce = settings.FontReduce();
    m_fastPrint = settings.FastPrint();
    m_surface.SetOrientation(orientation);
    m_surface.SetFontName(u"Arial"_s);
    SetFontSize(10);
    const QSizeF printable = m_surface.PrintableSize();
    m_pageTop = 10;
    m_pageLeft = 10;
    m_pageRight = printable.width() - 10;
    m_pageBottom = printable.height() - 10;
    // Leaves three text heights and a gap of 5 for the footer. With a page bottom of 287 and a
    // text height of 4 the body ends at 270, and the footer starts at 275.
    m_bodyBottom = m_pageBottom - 3 * m_surface.TextHeight(u"Q"_s) - 5;
    m_indent = m_pageLeft + 5;
}

void ReportLayout::SetFontSize(int points)
{
    // Callers give the nominal size: with a reduction of 1, 10 becomes 9. Sizes read back from the
    // surface are already reduced and must not pass through here again.
    m_surface.SetFontSize(points - m_fontReduce);
}

void ReportLayout::PrintPageHeader(const QString &title)
{
    m_surface.SetCurrentY(m_pageTop);
    m_surface.DrawPicture(m_heading.logo, m_pageLeft, m_pageTop - 0.5);
    DrawBox(m_pageLeft + 36, m_pageTop, m_pageRight, m_pageTop + 14);
    // DrawBox leaves the current point at the box's lower right corner, so the text has to be
    // brought back to the top.
    m_surface.SetCurrentY(m_pageTop);
    // The title and the period, both bold, share the top line of the box:
    // the title gives way.
    m_surface.SetBold(true);
    const double textLeft = m_pageLeft + 38;
    const double textRight = m_pageRight - ColumnGap;
    double rangeWidth = 0;
    if (!m_heading.dateRange.isEmpty()) {
        SetFontSize(12);
        // Measured at the size and weight the period is printed in, before the font changes to the
        // title's.
        rangeWidth = m_surface.TextWidth(m_heading.dateRange) + 2 * ColumnGap;
    }
    SetFontSize(18);
    // With text from 48 to 198.5 and a period 40 wide, 43 is reserved and the title gets 107.5.
    PrintFitted(title, textLeft, textRight - rangeWidth - textLeft, TextFit::Shrink, true);
    if (!m_heading.dateRange.isEmpty()) {
        SetFontSize(12);
        m_surface.SetCurrentY(m_surface.CurrentY() + 2);
        // The width runs from wherever the title left the current point to the margin, so the
        // period ends at m_pageRight whatever the title's length.
        PrintRightAligned(m_heading.dateRange, m_pageRight - m_surface.CurrentX());
    }
    m_surface.SetCurrentX(textLeft);
    m_surface.SetCurrentY(m_pageTop + 7);
    SetFontSize(14);
    PrintFitted(m_heading.partyName, textLeft, textRight - textLeft, TextFit::Shrink, true);
    PrintLine(true);
    m_surface.SetBold(false);
    SetFontSize(10);
    PrintLine();
}

// The text starts below m_bodyBottom, in the room SetUpPage kept free. A page of 0 leaves out the
// page number and gives the last line the full width.
void ReportLayout::PrintPageFooter(const QString &title, qint32 page)
{
    m_surface.SetCurrentY(m_bodyBottom + 5);
    m_surface.SetCurrentX(m_pageLeft);
    SetFontSize(10);
    PrintFittedLine(u"This page was printed from the QUARN system provided by Ternway Group Ltd "
                    u"and Lumaq UK."_s,
                    false);
    PrintFittedLine(u"The use of this data is governed by your contract with the TORV.  Any misuse "
                    u"may result in prosecution."_s);
    const QDateTime now = Clock::Now();
    // Without a current user the line is still printed, with an empty name.
    const QString userName = CurrentUser ? CurrentUser->UserName() : QString();
    const QString printedBy = title + u" printed at "_s + FormatDateText(now, u"hh:nn"_s)
                              + u" on "_s + FormatDateText(now, u"dd-MMM-yy"_s) + u" by "_s
                              + userName + u" using Quarn Client v"_s + QString(ProgramVersion);
    // The page number ends at the right margin, where every printer can
    // still print it; the line beside it gives way.
    double lineEnd = m_pageRight;
    const QString pageText = page != 0 ? u"Page "_s + QString::number(page) : QString();
    if (page != 0)
        lineEnd -= m_surface.TextWidth(pageText) + 2 * ColumnGap;
    // Kept because fitted text can end on a lower line; the page number belongs beside the first.
    const double y = m_surface.CurrentY();
    PrintFitted(printedBy, m_pageLeft, lineEnd - m_pageLeft, TextFit::Shrink, false);
    if (page != 0) {
        m_surface.SetCurrentY(y);
        m_surface.SetCurrentX(m_pageRight - m_surface.TextWidth(pageText));
        m_surface.Print(pageText);
    }
}

// An absent position prints at the current point, and an absent weight keeps the one in force. A
// weight given here stays in force for later texts.
void ReportLayout::PrintText(const QString &text, std::optional<double> x, std::optional<bool> bold)
{
    if (bold && *bold != m_surface.Bold())
        m_surface.SetBold(*bold);
    if (x)
        m_surface.SetCurrentX(*x);
    m_surface.Print(text);
}

// Ends at the left margin m_pageLeft, not at the table indent. The height is measured after
// printing, so it is that of the weight just set.
void ReportLayout::PrintLine(const QString &text, std::optional<double> x, std::optional<bool> bold)
{
    PrintText(text, x, bold);
    m_surface.SetCurrentY(m_surface.CurrentY() + LineSpacing * m_surface.TextHeight(text));
    m_surface.SetCurrentX(m_pageLeft);
}

// Moves down one line without printing. The weight is set first and stays for what follows, which
// is how PrintColumnHeadings turns bold off for the rows.
void ReportLayout::PrintLine(std::optional<bool> bold)
{
    if (bold)
        m_surface.SetBold(*bold);
    m_surface.SetCurrentY(m_surface.CurrentY() + LineSpacing * m_surface.TextHeight(u"M"_s));
    m_surface.SetCurrentX(m_pageLeft);
}

// Switches the weight just to measure and puts it back, so a caller can ask in the middle of a
// line.
double ReportLayout::GetLineHeight(bool bold)
{
    const bool previous = m_surface.Bold();
    m_surface.SetBold(bold);
    const double height = LineSpacing * m_surface.TextHeight(u"My"_s);
    m_surface.SetBold(previous);
    return height;
}

// The width counts from the current point: at 50 with a width of 60, a text 20 wide starts at 90
// and ends at 110. A text wider than the width starts left of the current point.
void ReportLayout::PrintRightAligned(const QString &text, double width)
{
    m_surface.SetCurrentX(m_surface.CurrentX() + width - m_surface.TextWidth(text));
    m_surface.Print(text);
}

// Returns the number of lines and leaves the current point on the last of them, so the caller ends
// the row with PrintLine. The weight is set before fitting because it changes the text's width.
int ReportLayout::PrintFitted(
    const QString &text, double x, double width, TextFit fit, std::optional<bool> bold)
{
    if (bold && *bold != m_surface.Bold())
        m_surface.SetBold(*bold);
    const FittedText fitted = FitTextToColumn(m_surface, text, width, fit);
    PrintFittedLines(fitted, x);
    return static_cast<int>(fitted.lines.size());
}

void ReportLayout::PrintFittedLines(const FittedText &fitted, double x)
{
    // Taken before any smaller font is set, so shrunk lines keep the normal spacing and
    // FittedHeight stays right.
    const double lineHeight = LineSpacing * m_surface.TextHeight(u"M"_s);
    const double size = m_surface.FontSize();
    for (qsizetype line = 0; line < fitted.lines.size(); ++line) {
        if (line > 0)
            m_surface.SetCurrentY(m_surface.CurrentY() + lineHeight);
        m_surface.SetCurrentX(x);
        if (fitted.points == size) {
            m_surface.Print(fitted.lines.at(line));
        } else {
            // A smaller font on the same baseline as the line's other texts.
            const double ascent = m_surface.Ascent();
            m_surface.SetFontSize(fitted.points);
            const double y = m_surface.CurrentY();
            // With an ascent of 8 for the normal font and 6 for the smaller one, the text moves
            // down by 2 and the baselines meet. The old position and size are restored after each
            // line, so the shift does not add up.
            m_surface.SetCurrentY(y + ascent - m_surface.Ascent());
            m_surface.Print(fitted.lines.at(line));
            m_surface.SetCurrentY(y);
            m_surface.SetFontSize(size);
        }
    }
}

// Includes the step after the last line, which PrintFittedLines leaves to PrintLine: three lines
// at a text height of 4 give 14.4.
double ReportLayout::FittedHeight(const QString &text, double width, TextFit fit, bool bold)
{
    const bool previous = m_surface.Bold();
    m_surface.SetBold(bold);
    const double height = FitTextToColumn(m_surface, text, width, fit).lines.size() * LineSpacing
                          * m_surface.TextHeight(u"M"_s);
    m_surface.SetBold(previous);
    return height;
}

void ReportLayout::PrintFittedLine(const QString &text, std::optional<bool> bold)
{
    // The line starts at the current point and may run to the right margin, so a caller that has
    // moved right gets less width.
    const double x = m_surface.CurrentX();
    PrintFitted(text, x, m_pageRight - x, TextFit::Shrink, bold);
    PrintLine();
}

// The value is printed after the label, so the closing PrintLine steps below the value's last
// line. A missing value prints as empty text and the row keeps its place.
void ReportLayout::PrintLabelAndValue(const QString &label,
                                      const std::optional<QString> &value,
                                      double labelX,
                                      double valueX,
                                      double valueWidth,
                                      TextFit fit)
{
    PrintFitted(label, labelX, valueX - labelX - ColumnGap, TextFit::Shrink, true);
    PrintFitted(value.value_or(QString()), valueX, valueWidth - ColumnGap, fit, false);
    PrintLine();
}

// Must use the same width, gap and weight as the value in PrintLabelAndValue, or the room tested
// would not be the room used.
double ReportLayout::LabelAndValueHeight(const QString &value, double valueWidth, TextFit fit)
{
    return FittedHeight(value, valueWidth - ColumnGap, fit, false);
}

void ReportLayout::PrintSectionHeading(const QString &text)
{
    m_surface.SetCurrentY(m_surface.CurrentY() + 4);
    PrintHeadingText(text);
    m_surface.SetCurrentY(m_surface.CurrentY() + 2);
}

// Adds up what PrintSectionHeading moves down: a text height of 6 at size 14 gives 4 + 7.2 + 2 =
// 13.2. It leaves the font at size 10, whatever it was before.
double ReportLayout::SectionHeadingHeight()
{
    SetFontSize(14);
    const double height = 4 + LineSpacing * m_surface.TextHeight(u"M"_s) + 2;
    SetFontSize(10);
    return height;
}

// Goes back to size 10 afterwards, but the weight stays bold until a later call sets it.
void ReportLayout::PrintHeadingText(const QString &text)
{
    m_surface.SetCurrentX(m_pageLeft);
    SetFontSize(14);
    PrintLine(text, std::nullopt, true);
    SetFontSize(10);
}

void ReportLayout::DrawBox(double x1, double y1, double x2, double y2)
{
    const double height = m_surface.TextHeight(u"|"_s);
    const double width = m_surface.TextWidth(u"_"_s);
    // Neighbouring characters overlap by a quarter of their size, so that the edge looks unbroken.
    const double stepX = width * 25 / 100;
    const double stepY = height * 25 / 100;
    // A font that measures nothing could never finish an edge of characters;
    // such a box is drawn as lines.
    if (!m_fastPrint || stepX <= 0 || stepY <= 0) {
        m_surface.DrawRectangle(x1, y1, x2, y2);
    } else {
        // The underscore sits at the foot of its line, so the text starts one height above the
        // edge it draws.
        DrawHorizontalEdge(x1, y1 - height, x2, width, stepX);
        DrawHorizontalEdge(x1, y2 - height, x2, width, stepX);
        DrawVerticalEdge(x1, y1, y2, height, stepY);
        DrawVerticalEdge(x2, y1, y2, height, stepY);
    }
    m_surface.SetCurrentX(x2);
    m_surface.SetCurrentY(y2);
}

// Relies on Print moving the current point to the end of the bar; stepping back then gives the
// overlap. From 0 to 20 with a width of 4 and a step of 1, bars start at 0.5, 3.5 and so on to
// 15.5. The next, at 18.5, would pass the end, so the last bar is set back to 16.5.
void ReportLayout::DrawHorizontalEdge(double x1, double y, double x2, double width, double step)
{
    const QString bar = u"_"_s;
    m_surface.SetCurrentX(x1 + 0.5);
    m_surface.SetCurrentY(y);
    while (m_surface.CurrentX() < x2) {
        m_surface.Print(bar);
        m_surface.SetCurrentX(m_surface.CurrentX() - step);
        if (m_surface.CurrentX() + width > x2) {
            m_surface.SetCurrentX(x2 - width + 0.5);
            m_surface.Print(bar);
            break;
        }
    }
    m_surface.PrintAndEndLine();
}

// Works like the horizontal edge, but downwards, with each bar ending its line. From 10 to 20 with
// a height of 4 and a step of 1, bars start at 9, 12 and 15; the next would pass 20, so the last
// starts at 16 and ends on the corner.
void ReportLayout::DrawVerticalEdge(double x, double y1, double y2, double height, double step)
{
    const QString bar = u"|"_s;
    m_surface.SetCurrentY(y1 - step);
    while (m_surface.CurrentY() < y2) {
        m_surface.SetCurrentX(x);
        m_surface.PrintAndEndLine(bar);
        m_surface.SetCurrentY(m_surface.CurrentY() - step);
        if (height + m_surface.CurrentY() > y2) {
            m_surface.SetCurrentY(y2 - height);
            m_surface.SetCurrentX(x);
            m_surface.PrintAndEndLine(bar);
            break;
        }
    }
}

// Numbers start at 1, and number 1 begins a new table. Add columns in rising order, since the
// resize drops columns above the given number. The position is relative to m_indent.
void ReportLayout::AddColumn(int number, const QString &caption, double x, TextFit fit)
{
    if (number == 1)
        m_columns.clear();
    m_columns.resize(static_cast<std::size_t>(std::max(number, 1)));
    m_columns[static_cast<std::size_t>(number - 1)] = Column{caption, QString(), x, fit};
}

// A column reaches to the start of the next one, and the last to the right margin, less the gap.
// With columns at 0 and 40 the first is 38.5 wide. The index counts from 0, unlike the column
// numbers.
double ReportLayout::ColumnWidth(std::size_t index) const
{
    const double right =
        index + 1 < m_columns.size() ? m_indent + m_columns[index + 1].x : m_pageRight;
    return right - (m_indent + m_columns[index].x) - ColumnGap;
}

void ReportLayout::SetColumnValue(int number, const QString &value)
{
    // A number without a column raises std::out_of_range instead of writing outside the table.
    m_columns.at(static_cast<std::size_t>(number - 1)).value = value;
}

void ReportLayout::PrintColumnHeadings()
{
    for (std::size_t index = 0; index < m_columns.size(); ++index)
        PrintFitted(m_columns[index].caption,
                    m_indent + m_columns[index].x,
                    ColumnWidth(index),
                    TextFit::Shrink,
                    true);
    PrintLine(false);
}

// Each value starts at the row's top, and the row ends below the longest one. At 100 with lines of
// 4.8, a value of three lines puts the next row at 114.4.
void ReportLayout::PrintColumnValues()
{
    const double top = m_surface.CurrentY();
    double bottom = top;
    for (std::size_t index = 0; index < m_columns.size(); ++index) {
        Column &column = m_columns[index];
        m_surface.SetCurrentY(top);
        PrintFitted(column.value, m_indent + column.x, ColumnWidth(index), column.fit, false);
        bottom = std::max(bottom, m_surface.CurrentY());
        // Emptied so that a column not set for the next record prints blank instead of repeating
        // this value.
        column.value.clear();
    }
    m_surface.SetCurrentY(bottom);
    PrintLine();
}

// Call it between SetColumnValue and PrintColumnValues, which clears the values. A row whose
// longest value takes three lines of 4.8 gives 9.6.
double ReportLayout::ColumnValuesExtraHeight()
{
    const bool previous = m_surface.Bold();
    m_surface.SetBold(false);
    qsizetype lines = 1;
    for (std::size_t index = 0; index < m_columns.size(); ++index)
        lines = std::max(
            lines,
            FitTextToColumn(
                m_surface, m_columns[index].value, ColumnWidth(index), m_columns[index].fit)
                .lines.size());
    // A row of one line is what the page test has always allowed for.
    const double height = lines > 1 ? (lines - 1) * LineSpacing * m_surface.TextHeight(u"M"_s) : 0;
    m_surface.SetBold(previous);
    return height;
}

// Answers whether PrintDaySubtotal would print a line. The first day and a record without a time
// give false.
bool ReportLayout::IsNewDay(const ReportGroupState &state) const
{
    return state.Days == ReportGroupState::DayBreaks::Counting && state.RecordDate.isValid()
           && state.RecordDate.date() != state.CurrentDay;
}

// The first record starts a group without ending one, which a count of -1 shows, so there is no
// subtotal to make room for.
bool ReportLayout::IsNewGroup(const ReportGroupState &state) const
{
    return !SameGroupKey(state.GroupKey, state.NextGroupKey) && state.GroupCount != -1;
}

bool ReportLayout::IsNewSubgroup(const ReportGroupState &state) const
{
    return !SameGroupKey(state.SubgroupKey, state.NextSubgroupKey) && state.SubgroupCount != -1;
}

// Ask before PrintGroupBreaks, which moves the keys on and so removes the difference measured
// here. With lines of 4.8, a change of group and subgroup takes 19.2: two subtotals, a heading and
// the captions. After the last record it takes 9.6.
double ReportLayout::GetGroupBreakHeight(const ReportGroupState &state)
{
    double height = 0;
    if (IsNewDay(state))
        height += GetLineHeight(true);
    const bool newSubgroup = IsNewSubgroup(state);
    const bool newGroup = IsNewGroup(state);
    if (newSubgroup)
        height += GetLineHeight(false);
    if (newGroup)
        height += GetLineHeight(false);
    if ((newSubgroup || newGroup) && state.NextGroupKey != ReportGroupState::EndOfData)
        height += 2 * GetLineHeight(true);
    return height;
}

void ReportLayout::PrintGroupBreaks(ReportGroupState &state)
{
    // The subtotal methods replace the keys in the state, so copies are needed to see whether a
    // group or subgroup has changed and a heading is due.
    const QString groupKey = state.GroupKey;
    const QString subgroupKey = state.SubgroupKey;
    PrintDaySubtotal(state);
    PrintGroupSubtotal(state);
    PrintSubgroupSubtotal(state);
    if ((state.GroupKey != groupKey || state.SubgroupKey != subgroupKey)
        && state.NextGroupKey != ReportGroupState::EndOfData)
        PrintGroupHeading(state);
}

void ReportLayout::PrintDaySubtotal(ReportGroupState &state)
{
    // A record without a time belongs to the day being counted.
    if (state.Days == ReportGroupState::DayBreaks::None || !state.RecordDate.isValid())
        return;
    const QDate day = state.RecordDate.date();
    if (state.Days == ReportGroupState::DayBreaks::NotStarted) {
        // The first dated record only opens its day; there is nothing to total yet.
        state.CurrentDay = day;
        state.Days = ReportGroupState::DayBreaks::Counting;
        return;
    }
    if (day == state.CurrentDay)
        return;
    PrintFittedLine(
        QString::number(state.DayCount) + u" for "_s
            + FormatDateText(QDateTime(state.CurrentDay, QTime(0, 0)), u"dd-MMM-yyyy"_s),
        true);
    state.DayCount = 0;
    state.CurrentDay = day;
}

// Prints the total of the group that ends, then makes the next key current. Setting the count from
// -1 to 0 marks the first group as started, even though no line was printed for it.
void ReportLayout::PrintGroupSubtotal(ReportGroupState &state)
{
    if (SameGroupKey(state.GroupKey, state.NextGroupKey))
        return;
    if (state.GroupCount != -1) {
        QString text;
        if (state.IsResponses)
            text = u"Number of responses for "_s + state.GroupKey + u" : "_s
                   + QString::number(state.GroupCount);
        else if (state.IsCharges)
            text =
                u"Total charge for "_s + state.GroupKey + u" : "_s + PoundsText(state.GroupCharge);
        else
            text = u"Number of enquiries for "_s + state.GroupKey + u" : "_s
                   + QString::number(state.GroupCount) + u", number returned : "_s
                   + QString::number(state.GroupReturned);
        PrintFittedLine(text);
    }
    state.GroupKey = state.NextGroupKey;
    state.GroupCount = 0;
    state.GroupReturned = 0;
    state.GroupCharge = 0;
}

// Follows the same steps as the group subtotal, but on the subgroup's own key and counts, so a
// subgroup can change while its group goes on.
void ReportLayout::PrintSubgroupSubtotal(ReportGroupState &state)
{
    if (SameGroupKey(state.SubgroupKey, state.NextSubgroupKey))
        return;
    if (state.SubgroupCount != -1)
        PrintFittedLine(u"  Number of enquiries for "_s + state.SubgroupKey + u" : "_s
                        + QString::number(state.SubgroupCount) + u", number returned : "_s
                        + QString::number(state.SubgroupReturned));
    state.SubgroupKey = state.NextSubgroupKey;
    state.SubgroupCount = 0;
    state.SubgroupReturned = 0;
}

// An empty group key gives a blank line in place of the heading, even when there is a subgroup
// key. The captions follow in either case.
void ReportLayout::PrintGroupHeading(ReportGroupState &state)
{
    if (!state.GroupKey.isEmpty())
        PrintFittedLine(state.GroupKey + u" - "_s + state.SubgroupKey, true);
    else
        PrintFittedLine(state.GroupKey, true);
    PrintColumnHeadings();
}

} // namespace Quarn

#include "printing/TextFit.h"

#include "printing/ReportSurface.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

const QString CutMark = u"…"_s;
constexpr double ShrinkStep = 0.25; // points

// The longest beginning of the text narrower than the width: at least one
// character, so that a break always moves on.
qsizetype
FittingLength(const ReportSurface &surface, const QString &text, double width, double points)
{
    qsizetype low = 1;
    qsizetype high = text.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (surface.TextWidth(text.left(middle), points) < width)
            low = middle;
        else
            high = middle - 1;
    }
    // Never between the two halves of a surrogate pair.
    if (low < text.size() && text.at(low).isLowSurrogate() && low > 1)
        --low;
    return low;
}

QStringList
WrapLines(const ReportSurface &surface, const QString &text, double width, double points)
{
    QStringList lines;
    QString rest = text;
    while (surface.TextWidth(rest, points) >= width) {
        const qsizetype fits = FittingLength(surface, rest, width, points);
        // The last blank that still fits ends the line; a word wider than
        // the column is broken where the column ends.
        qsizetype end = fits;
        if (fits < rest.size() && !rest.at(fits).isSpace()) {
            const qsizetype blank = rest.lastIndexOf(u' ', fits - 1);
            if (blank > 0)
                end = blank;
        }
        const QString line = rest.left(end);
        qsizetype next = end;
        while (next < rest.size() && rest.at(next) == u' ')
            ++next;
        lines.append(line);
        rest = rest.mid(next);
    }
    if (!rest.isEmpty() || lines.isEmpty())
        lines.append(rest);
    return lines;
}

} // namespace

FittedText
FitTextToColumn(const ReportSurface &surface, const QString &text, double width, TextFit fit)
{
    FittedText fitted;
    fitted.points = surface.FontSize();
    if (surface.TextWidth(text, fitted.points) < width || width <= 0) {
        fitted.lines = QStringList{text};
        return fitted;
    }
    if (fit == TextFit::Wrap) {
        fitted.lines = WrapLines(surface, text, width, fitted.points);
        return fitted;
    }
    const double floor = std::min(FloorPoints, fitted.points);
    double points = fitted.points;
    while (points - ShrinkStep >= floor && surface.TextWidth(text, points) >= width)
        points -= ShrinkStep;
    fitted.points = points;
    if (surface.TextWidth(text, points) < width) {
        fitted.lines = QStringList{text};
        return fitted;
    }
    // Even the floor is too wide: the longest beginning that fits with the
    // mark of the cut.
    const double markWidth = surface.TextWidth(CutMark, points);
    const QString kept =
        text.left(FittingLength(surface, text, std::max(width - markWidth, 0.0), points));
    fitted.lines = QStringList{kept + CutMark};
    fitted.cut = true;
    return fitted;
}

} // namespace Quarn

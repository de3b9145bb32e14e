#pragma once

#include <QString>
#include <QStringList>

namespace Quarn {

class ReportSurface;

// How a value is fitted to its column when it is wider than the column.
enum class TextFit {
    // Broken onto further lines within the column, where the layout has room
    // below (comments, notices, notes, names and addresses).
    Wrap,
    // Kept on its one line in a smaller font, down to FloorPoints; only below
    // that floor is the rest cut off, marked with "…".
    Shrink,
};

// A value as it prints in its column: its lines (one unless wrapped) and the
// font size they print in.
struct FittedText
{
    QStringList lines;
    double points = 0;
    bool cut = false; // the value lost its end, marked with "…"
};

// The smallest font a shrunk value is printed in: below it a value is cut.
inline constexpr double FloorPoints = 6;

// Fits a text to a column `width` millimetres wide, measured in the surface's
// current font and weight. Every character is kept, except where a shrunk
// value cannot fit even at the floor: no line is as wide as the column, so
// nothing crosses into the next column or off the page. Wrapping breaks at
// blanks, and inside a word only when the word alone is wider than the
// column.
FittedText
FitTextToColumn(const ReportSurface &surface, const QString &text, double width, TextFit fit);

} // namespace Quarn

#pragma once

#include <memory>

class QPrinter;

namespace Quarn {

// The printer every report and printed log is drawn on: the system's default
// printer until the user picks another (printer selection), or a test sets
// one that prints to a PDF file. Made on first use, which needs the
// application object of a program with a display.
QPrinter &ApplicationPrinter();
void SetApplicationPrinter(std::unique_ptr<QPrinter> printer);

} // namespace Quarn

#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;

namespace Quarn {

// The printer every report and printed log is drawn on: the system's default
// printer until the user picks another (printer selection), or a test sets
// one that prints to a PDF file. Made on first use, which needs the
// application object of a program with a display.
QPrinter &ApplicationPrinter();
void SetApplicationPrinter(std::unique_ptr<QPrinter> printer);

// The name the user knows the application printer by: its device name, or
// the file it writes when it prints to a file.
QString ApplicationPrinterName();

// The device names of the installed printers, in the system's fixed order.
QStringList InstalledPrinterNames();

} // namespace Quarn

/*
 * Holds one printer in a function-local static, made on the first request, so even asking for its
 * name can create it.
 */
#include "platform/ApplicationPrinter.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace Quarn {

namespace {

std::unique_ptr<QPrinter> &CurrentPrinter()
{
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

} // namespace

QPrinter &ApplicationPrinter()
{
    auto &printer = CurrentPrinter();
    if (!printer)
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer;
}

void SetApplicationPrinter(std::unique_ptr<QPrinter> printer)
{
    // The old printer is destroyed here, ending references handed out earlier; after null, the
    // next request makes a default one.
    CurrentPrinter() = std::move(printer);
}

QString ApplicationPrinterName()
{
    const QPrinter &printer = ApplicationPrinter();
    if (!printer.printerName().isEmpty())
        return printer.printerName();
    return printer.outputFileName();
}

QStringList InstalledPrinterNames()
{
    return QPrinterInfo::availablePrinterNames();
}

} // namespace Quarn

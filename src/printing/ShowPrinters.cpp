#include "printing/ShowPrinters.h"

#include "platform/ApplicationPrinter.h"

#include <QPrintDialog>

namespace Quarn {

namespace {

// The system's print dialog over a copy of the current settings, so that a
// cancelled dialog changes nothing.
class SystemPrinterDialog : public IPrinterDialog
{
public:
    std::optional<PrinterSettings> Choose(QWidget *owner, const PrinterSettings &current) override
    {
        QPrinter printer(QPrinter::HighResolution);
        if (!current.outputFileName.isEmpty())
            printer.setOutputFileName(current.outputFileName);
        else if (!current.printerName.isEmpty())
            printer.setPrinterName(current.printerName);
        printer.setPageOrientation(current.orientation);
        if (current.pageSize.isValid())
            printer.setPageSize(current.pageSize);
        printer.setDuplex(current.duplex);
        QPrintDialog dialog(&printer, owner);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return CurrentPrinterSettings(printer);
    }
};

IPrinterDialog *&InstalledDialog()
{
    static IPrinterDialog *dialog = nullptr;
    return dialog;
}

} // namespace

IPrinterDialog::~IPrinterDialog() = default;

IPrinterDialog *InstallPrinterDialog(IPrinterDialog *dialog)
{
    IPrinterDialog *previous = InstalledDialog();
    InstalledDialog() = dialog;
    return previous;
}

PrinterSettings CurrentPrinterSettings(const QPrinter &printer)
{
    PrinterSettings settings;
    settings.printerName = printer.printerName();
    if (printer.outputFormat() == QPrinter::PdfFormat)
        settings.outputFileName = printer.outputFileName();
    settings.copies = printer.copyCount();
    settings.duplex = printer.duplex();
    settings.orientation = printer.pageLayout().orientation();
    settings.pageSize = printer.pageLayout().pageSize();
    settings.resolution = printer.resolution();
    settings.colorMode = printer.colorMode();
    settings.paperSource = printer.paperSource();
    return settings;
}

QString ChosenInstalledPrinter(const QString &currentName,
                               const QString &chosenName,
                               const QStringList &installedPrinters)
{
    const QString chosen = chosenName.toUpper();
    if (currentName == chosen)
        return QString();
    // The walk does not stop at a match: of two printers with the name, the
    // last becomes current.
    QString found;
    for (const QString &installed : installedPrinters)
        if (installed.toUpper() == chosen)
            found = installed;
    return found;
}

void TakeOverPrinterChoice(QPrinter &printer,
                           const PrinterSettings &chosen,
                           const QStringList &installedPrinters)
{
    if (!chosen.outputFileName.isEmpty()) {
        // Printing to a file is no installed printer: the file is the choice.
        printer.setOutputFileName(chosen.outputFileName);
    } else {
        const QString installed =
            ChosenInstalledPrinter(printer.printerName(), chosen.printerName, installedPrinters);
        if (!installed.isEmpty()) {
            if (printer.outputFormat() == QPrinter::PdfFormat)
                printer.setOutputFileName(QString());
            printer.setPrinterName(installed);
        }
    }
    printer.setCopyCount(chosen.copies);
    printer.setDuplex(chosen.duplex);
    printer.setPageOrientation(chosen.orientation);
    if (chosen.pageSize.isValid())
        printer.setPageSize(chosen.pageSize);
    if (chosen.resolution > 0)
        printer.setResolution(chosen.resolution);
    printer.setColorMode(chosen.colorMode);
    printer.setPaperSource(chosen.paperSource);
}

bool ShowPrinter(QWidget *owner, qint32 flags)
{
    // Every caller shows the full dialog.
    Q_UNUSED(flags);
    SystemPrinterDialog systemDialog;
    IPrinterDialog *dialog = InstalledDialog() ? InstalledDialog() : &systemDialog;
    try {
        QPrinter &printer = ApplicationPrinter();
        const std::optional<PrinterSettings> chosen =
            dialog->Choose(owner, CurrentPrinterSettings(printer));
        if (!chosen)
            return false;
        TakeOverPrinterChoice(printer, *chosen, InstalledPrinterNames());
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace Quarn

#include "printing/ShowPrinters.h"

#include "platform/ApplicationPrinter.h"

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>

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
        // The dialog chooses; what prints, and when, is the caller's.
        if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
            if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
                ok->setText(QStringLiteral("&OK"));
        }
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

// A file chosen in the print dialog, and the settings the application
// printer had before it, to go back to once the file is written.
struct PrintFileChoice
{
    const QPrinter *printer = nullptr; // the printer it was chosen for
    PrinterSettings before;
};

PrintFileChoice &FileChoice()
{
    static PrintFileChoice choice;
    return choice;
}

// True while a file chosen for the application printer waits to be written;
// a printer put in place since knows nothing of it.
bool FileIsChosen()
{
    return FileChoice().printer && FileChoice().printer == &ApplicationPrinter();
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
        const PrinterSettings current = CurrentPrinterSettings(printer);
        const std::optional<PrinterSettings> chosen = dialog->Choose(owner, current);
        if (!chosen)
            return false;
        TakeOverPrinterChoice(printer, *chosen, InstalledPrinterNames());
        if (chosen->outputFileName.isEmpty()) {
            FileChoice().printer = nullptr;
        } else if (!FileIsChosen()) {
            FileChoice() = {&printer, current};
        }
        return true;
    } catch (...) {
        return false;
    }
}

QString ChosenPrintFile()
{
    return FileIsChosen() ? ApplicationPrinter().outputFileName() : QString();
}

void ForgetChosenPrintFile()
{
    if (!FileIsChosen())
        return;
    const PrinterSettings before = FileChoice().before;
    FileChoice().printer = nullptr;
    QPrinter &printer = ApplicationPrinter();
    if (before.outputFileName.isEmpty()) {
        printer.setOutputFileName(QString());
        if (!before.printerName.isEmpty())
            printer.setPrinterName(before.printerName);
    }
    // The printer is already the one before: only its settings come back.
    TakeOverPrinterChoice(printer, before, {});
}

} // namespace Quarn

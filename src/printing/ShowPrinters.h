#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace Quarn {

// What the print dialog shows and returns: a printer and its settings.
struct PrinterSettings
{
    QString printerName;    // the device name; empty when printing to a file
    QString outputFileName; // the PDF file printed to, if any
    int copies = 1;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QPageSize pageSize;
    int resolution = 0; // print quality in dots an inch
    QPrinter::ColorMode colorMode = QPrinter::Color;
    QPrinter::PaperSource paperSource = QPrinter::Auto;
};

// The print dialog: shown modal over the owner, preset with the current
// printer's settings; returns the user's choice, or none when cancelled.
// Tests install their own answers.
class IPrinterDialog
{
public:
    virtual ~IPrinterDialog();
    virtual std::optional<PrinterSettings> Choose(QWidget *owner,
                                                  const PrinterSettings &current) = 0;
};

// Puts a dialog in place for every later ShowPrinter and returns the one it
// replaces; nullptr puts back the system's print dialog. Not owned.
IPrinterDialog *InstallPrinterDialog(IPrinterDialog *dialog);

// Lets the user pick a printer and its settings, preset to the application
// printer; true when the user confirmed and the choice became the
// application printer's for the rest of the run, false when cancelled.
// Choosing prints nothing: the dialog's button says OK, not Print.
// A file chosen in place of a printer is for one print (ForgetChosenPrintFile).
// Every caller passes no flags. Shows no message.
bool ShowPrinter(QWidget *owner, qint32 flags = 0);

// The file chosen in the print dialog for the next print; empty when the
// application printer is a printer (or a file it was given otherwise).
QString ChosenPrintFile();

// Called once a print has written to the chosen file, and when the window
// it was chosen in closes: the application printer goes back to what it was
// before the file was chosen, so that a later print does not write over that
// file or put another report in it. Nothing without a chosen file.
void ForgetChosenPrintFile();

// The application printer's settings as the dialog is preset with them.
PrinterSettings CurrentPrinterSettings(const QPrinter &printer);

// The installed printer a choice makes current: when the current device name
// differs from the chosen name in capitals, the last installed printer whose
// name in capitals is the chosen one; empty when the current printer stays.
QString ChosenInstalledPrinter(const QString &currentName,
                               const QString &chosenName,
                               const QStringList &installedPrinters);

// Makes the choice the printer's: when its device name differs from the
// chosen one, every installed printer whose name in capitals is the chosen
// name in capitals becomes the printer, the last such one winning (none:
// the printer stays); then copies, duplex, orientation, paper, quality,
// colour and paper source are set, each on its own.
void TakeOverPrinterChoice(QPrinter &printer,
                           const PrinterSettings &chosen,
                           const QStringList &installedPrinters);

} // namespace Quarn

#include "printing/ShowPrinters.h"

#include "foundation/AskTellUser.h"
#include "foundation/basCommonDlg.h"
#include "platform/ApplicationPrinter.h"
#include "platform/FolderEntries.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Before Qt's own checks of the dialog (which open the file chosen to print
// to, to learn whether it can be written: a pipe there would hold the program
// for good), the file is judged without opening it, and the question to write
// over it goes through the program's message boxes. False when the dialog is
// to stay open.
bool PrintFileAccepted(const QLineEdit &fileName)
{
    QString path = fileName.text();
    // As Qt's print dialog takes a name without its folder.
    if (QDir::isRelativePath(path))
        path = QDir::homePath() + u'/' + path;
    const QString chooseAnother = u"Please choose a different file name."_s;
    if (const QString refusal = NotPlainFileForWriting(path, LinkAtName::Followed);
        !refusal.isEmpty()) {
        TellUserWarning(refusal + u"; nothing is printed to it."_s, chooseAnother);
        return false;
    }
    const QFileInfo file(path);
    if (file.exists() ? !file.isWritable() : !QFileInfo(file.absolutePath()).isWritable()) {
        TellUserWarning(u"File "_s + path + u" is not writable."_s, chooseAnother);
        return false;
    }
    return !file.exists()
           || AskUser(path + u" already exists."_s,
                      u"Do you want to overwrite it?"_s,
                      MsgBoxStyle::YesNo,
                      MsgBoxAnswer::No)
                  == MsgBoxAnswer::Yes;
}

// Qt's print dialog makes a file dialog of its own for "Print to File" (the
// "..." button), and completes the file name box over a file system model:
// both learn a file's type by opening it, and a named pipe put at a listed
// name would hold the program for good. The model is made to judge by names,
// the button opens the program's own save dialog, which does, and the file
// chosen is judged before Qt's checks, which open it, are let run.
void JudgePrintFilesByName(QPrintDialog &dialog)
{
    const QList<QFileSystemModel *> models = dialog.findChildren<QFileSystemModel *>();
    for (QFileSystemModel *model : models)
        JudgeFilesByName(*model);
    auto *fileName = dialog.findChild<QLineEdit *>(u"filename"_s);
    auto *printers = dialog.findChild<QComboBox *>(u"printers"_s);
    auto *browse = dialog.findChild<QAbstractButton *>(u"fileBrowser"_s);
    if (fileName && printers && browse) {
        QObject::disconnect(browse, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(browse, &QAbstractButton::clicked, &dialog, [&dialog, fileName, printers] {
            const QString chosen = ShowSaveFile(&dialog, u"Print To File ..."_s, fileName->text());
            if (chosen.isEmpty())
                return;
            fileName->setText(chosen);
            // The last printer is Qt's "Print to File (PDF)".
            printers->setCurrentIndex(printers->count() - 1);
        });
    }
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly);
    if (!fileName || !buttons)
        return;
    QObject::disconnect(buttons, &QDialogButtonBox::accepted, &dialog, nullptr);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, fileName] {
        // The file name box is enabled while a file is chosen to print to.
        const bool toFile = fileName->isEnabled();
        if (toFile && !PrintFileAccepted(*fileName))
            return;
        // Qt's checks of a file look at an enabled file name box only.
        fileName->setEnabled(false);
        const bool checked = QMetaObject::invokeMethod(&dialog, "_q_checkFields");
        fileName->setEnabled(toFile);
        if (!checked)
            dialog.accept();
    });
}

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
        JudgePrintFilesByName(dialog);
        // The dialog chooses; what prints, and when, is the caller's.
        if (auto *buttons =
                dialog.findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly)) {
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

#pragma once

#include "foundation/HeldInput.h"
#include "printing/PrintPeriod.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class frmChoosePrintType;
}

class QRadioButton;

namespace Quarn {

class DebitStatement;
class DebitStatements;
class LogLines;
class PrinterOfData;
class VQ3;
class VQ3Enquiries;
class VQ7;
class VQ7Responses;

// The print options dialog, "WHAT TO PRINT": the one place from which
// enquiries, keeper responses and debit statements are printed. A screen
// hands it its current record and its list and shows it modal; the user
// chooses what to print (for responses also a period), may choose another
// printer, and prints. Prints of responses and statements are written to the
// transmission log. The dialog follows the report printer's progress in its
// status line, lets the user cancel, and stays open for a further print.
class frmChoosePrintType : public QDialog
{
    Q_OBJECT

public:
    // What kind of records the dialog prints.
    enum class RecordKind : qint32 { None = 0, Enquiries = 1, Responses = 2, Statements = 3 };

    explicit frmChoosePrintType(QWidget *owner = nullptr);
    ~frmChoosePrintType() override;

    // The screen's current record (none: the option for the selected record
    // is not offered) and its list.
    void SetForVQ3(const std::shared_ptr<VQ3> &current, VQ3Enquiries &list);
    void SetForVQ7(const std::shared_ptr<VQ7> &current, VQ7Responses &list);
    void SetForDebs(const std::shared_ptr<DebitStatement> &current, DebitStatements &list);

    RecordKind Kind() const { return m_recordKind; }
    bool IsPrinting() const { return m_printing; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

private:
    void cmdOk_Click();
    void cmdChangePrinter_Click();
    void cmdCancel_Click();
    void optWhatToPrintVq7_Click();

    // Raises when no record kind was set.
    void Print();
    void PrintChosenDocuments(PrintChoice choice, PeriodIndex index);
    std::unique_ptr<VQ3Enquiries> EnquiriesToPrint(PrintChoice choice, VQ3Enquiries *&list);
    std::unique_ptr<VQ7Responses>
    ResponsesToPrint(PrintChoice choice, const PrintPeriod &period, VQ7Responses *&list);
    std::unique_ptr<DebitStatements>
    StatementsToPrint(PrintChoice choice, const PrintPeriod &period, DebitStatements *&list);
    // The print run's log, begun before it prints and ended after, with
    // a line saying where a stopped print stopped.
    std::unique_ptr<LogLines>
    BeginPrintLog(const QString &processCode, qsizetype count, PrintChoice choice);
    void EndPrintLog(LogLines &log);
    void OnPrintingProgress(qint32 progress,
                            const QString &reportTitle,
                            qint32 rowsToPrint,
                            qint32 rowBeingPrinted,
                            bool &cancelPrinting);
    void UpdateControls();
    // The number of documents a print of that many records makes.
    static qsizetype DocumentsOf(PrintChoice choice, qsizetype records);
    // False when a file the print would write cannot be written (said to the
    // user), or the user would rather not print over files already written
    // to the file chosen for this print.
    bool MayWriteFiles(qsizetype documents);
    // Back to waiting, nothing printed.
    void StopBeforePrinting();
    // Says where the last print went, under the status line, and ends the
    // printer's file choice once the file is written.
    void ShowWherePrinted(const QString &reportTitle);
    void ForgetWherePrinted();
    void ShowPrinterName();
    // The status lines, each broken onto further lines when it is wider than
    // the dialog: nothing of them is cut.
    void SetStatus(const QString &text);
    void ShowStatus();
    // Red, with the number of pages, when the whole list is long.
    static void MarkLongList(QRadioButton *option, qsizetype count);
    PrintChoice ChoiceOfKind() const;
    void SetPrinting(bool printing);

    std::unique_ptr<Ui::frmChoosePrintType> ui;
    RecordKind m_recordKind = RecordKind::None;
    std::shared_ptr<VQ3> m_currentEnquiry;
    VQ3Enquiries *m_enquiries = nullptr;
    std::shared_ptr<VQ7> m_currentResponse;
    VQ7Responses *m_responses = nullptr;
    std::shared_ptr<DebitStatement> m_currentStatement;
    DebitStatements *m_statements = nullptr;
    PrintChoice m_choice = PrintChoice::Selected;
    bool m_printing = false;
    // While printing, its Cancel, Escape and close stop the print at once,
    // even when the print had to wait for the database.
    std::optional<StepControls> m_stopControls;
    QString m_status;
    QString m_printed;
    std::unique_ptr<PrinterOfData> m_printer;
};

} // namespace Quarn

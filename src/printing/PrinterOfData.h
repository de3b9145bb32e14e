#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Quarn {

class DebitStatements;
class ReportSurface;
class VQ3Enquiries;
class VQ7Responses;

// The report printer: prints the system's five reports on the application
// printer and tells its listener how far it has come. The print options
// dialog owns one, sets the party name, the period and the logo every page
// header shows, and calls an entry point with the records the user chose.
// An entry point never raises: a failure is shown to the user, and the
// finishing event comes in any case.
class PrinterOfData
{
public:
    // The stages of the progress event.
    enum Progress : qint32 {
        Preparing = 1, // once per entry point, before anything prints
        Printing = 2,  // once per record, before it prints
        Finished = 3,  // once per entry point, at its end, whatever happened
    };
    // The progress event. The last four arguments are the printer's own
    // members: setting cancelPrinting asks the printer to stop.
    using ProgressListener = std::function<void(qint32 &progress,
                                                QString &reportTitle,
                                                qint32 &rowsToPrint,
                                                qint32 &rowBeingPrinted,
                                                bool &cancelPrinting)>;
    // Makes the page a run draws on; the default draws on the application
    // printer as it is when the run starts.
    using SurfaceFactory = std::function<std::unique_ptr<ReportSurface>()>;

    PrinterOfData();
    explicit PrinterOfData(SurfaceFactory surfaceFactory);
    ~PrinterOfData();
    PrinterOfData(const PrinterOfData &) = delete;
    PrinterOfData &operator=(const PrinterOfData &) = delete;

    void SetPartyName(const QString &value) { m_partyName = value; }
    QString PartyName() const { return m_partyName; }
    void SetDateRange(const QString &value) { m_dateRange = value; }
    QString DateRange() const { return m_dateRange; }
    void SetLogo(const QImage &logo) { m_logo = logo; }
    void SetPrintingProgressListener(ProgressListener listener)
    {
        m_listener = std::move(listener);
    }

    // The enquiry list ("Vehicle Enquiries").
    void PrintVehicleEnquiries(const VQ3Enquiries &enquiries);
    // The response summary ("Vehicle Response Summary").
    void PrintVehicleResponseSummary(const VQ7Responses &responses);
    // A page for each response, each its own document ("Vehicle Responses");
    // stops after a response when cancelled.
    void PrintVehicleResponses(const VQ7Responses &responses);
    // A page for each statement, each its own document ("Debit Statement").
    void PrintDebitStatements(const DebitStatements &statements);
    // The statement summary ("Debit Statement Summary").
    void PrintDebitStatementSummary(const DebitStatements &statements);

    // Why the printer a run would use cannot print, told to the user; empty
    // when it can.
    QString UnusablePrinterReason() const;

    // What the last run left: the 1-based number of the next record, the
    // records handed to it, whether it was cancelled.
    qint32 RowBeingPrinted() const { return m_rowBeingPrinted; }
    qint32 RowsToPrint() const { return m_rowsToPrint; }
    bool CancelPrinting() const { return m_cancelPrinting; }

    // Where the last run's documents went: how many were begun, the files
    // they were written to when the printer writes files, else the printer;
    // and whether a cancel stopped it before its last record, after how many
    // records of how many.
    struct Output
    {
        int documents = 0;
        QStringList files;
        QString printerName;
        bool stopped = false;
        int recordsPrinted = 0;
        int recordsToPrint = 0;
    };
    const Output &LastOutput() const { return m_lastOutput; }

private:
    class Run;

    // The steps every entry point takes around its report bodies.
    void RunEntryPoint(const QString &title,
                       qsizetype rows,
                       const QString &errorPrompt,
                       const std::function<void(Run &)> &bodies);
    void RaiseProgress(Progress progress);
    qint32 RecordsPrinted() const;

    SurfaceFactory m_surfaceFactory;
    ProgressListener m_listener;
    QString m_partyName;
    QString m_dateRange;
    QImage m_logo;
    QString m_reportTitle;
    qint32 m_rowsToPrint = 0;
    qint32 m_rowBeingPrinted = 0;
    bool m_cancelPrinting = false;
    qint32 m_recordsPrinted = 0;
    Output m_lastOutput;
};

} // namespace Quarn

/*
 * Wraps the report bodies in one common run: setup, progress events, error handling and a record
 * of what was printed. Each public print method hands RunEntryPoint a title, a record count and a
 * lambda, and RunEntryPoint makes the Run that the lambda draws through. The bodies report back
 * through the Run, which moves the printer's row number and reads its cancel flag, and the
 * listener may set that flag during an event. RunEntryPoint resets this shared state before the
 * first event.
 */
#include "printing/PrinterOfData.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "platform/ApplicationPrinter.h"
#include "printing/DetailReports.h"
#include "printing/ListReports.h"
#include "printing/ReportLayout.h"
#include "printing/ReportProgress.h"
#include "printing/ReportSurface.h"
#include "records/DebitStatements.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7Responses.h"

#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quarn {

// One entry point's run: the page it draws on, its layout, and the progress
// the bodies report through the printer.
class PrinterOfData::Run : public ReportProgress
{
public:
    // The factory must return a surface, since the layout is built on a reference to it.
    Run(PrinterOfData &printer, std::unique_ptr<ReportSurface> surface)
        : m_printer(printer)
        , m_surface(std::move(surface))
        , m_layout(*m_surface,
                   ReportHeading{printer.m_partyName, printer.m_dateRange, printer.m_logo})
    {}

    ReportLayout &Layout() { return m_layout; }
    ReportSurface &Surface() { return *m_surface; }

    void AnnounceRecord() override { m_printer.RaiseProgress(Printing); }
    void NextRecord() override { ++m_printer.m_rowBeingPrinted; }
    bool CancelRequested() const override { return m_printer.m_cancelPrinting; }

private:
    PrinterOfData &m_printer;
    // Declared before m_layout, so it exists when the layout takes its reference and is destroyed
    // after it.
    std::unique_ptr<ReportSurface> m_surface;
    ReportLayout m_layout;
};

PrinterOfData::PrinterOfData()
    : PrinterOfData([] { return std::make_unique<ReportSurface>(ApplicationPrinter()); })
{}

PrinterOfData::PrinterOfData(SurfaceFactory surfaceFactory)
    : m_surfaceFactory(std::move(surfaceFactory))
{}

PrinterOfData::~PrinterOfData() = default;

QString PrinterOfData::UnusablePrinterReason() const
{
    // The surface is made for this question alone and dropped again; the state of the last run
    // stays as it was.
    return m_surfaceFactory()->UnusableReason();
}

void PrinterOfData::RaiseProgress(Progress progress)
{
    if (!m_listener)
        return;
    // The listener takes the stage by reference, so it gets a local copy. The other arguments are
    // members, and what it writes there stays.
    qint32 stage = progress;
    m_listener(stage, m_reportTitle, m_rowsToPrint, m_rowBeingPrinted, m_cancelPrinting);
}

qint32 PrinterOfData::RecordsPrinted() const
{
    // The pages of one record count each record they finish. A list stops
    // at the record whose progress event cancels it, before printing it, and
    // that event has already counted the record as the next one.
    if (m_recordsPrinted >= 0)
        return m_recordsPrinted;
    // With ten records, a cancel at the fourth event leaves the row number at 5, and 5 - 2 gives
    // the three printed. A cancel before the first record leaves it at 1 or 2, for which the
    // result is 0.
    return m_cancelPrinting ? std::max(0, m_rowBeingPrinted - 2) : m_rowsToPrint;
}

void PrinterOfData::RunEntryPoint(const QString &title,
                                  qsizetype rows,
                                  const QString &errorPrompt,
                                  const std::function<void(Run &)> &bodies)
{
    bool finishing = false;
    try {
        // Cleared before the Preparing event, so a cancel set by the listener during that event
        // still stands when the bodies start.
        m_cancelPrinting = false;
        m_reportTitle = title;
        m_rowBeingPrinted = 1;
        m_rowsToPrint = static_cast<qint32>(rows);
        // A negative value makes RecordsPrinted work from the row number. The detail reports set
        // it to 0 and count for themselves.
        m_recordsPrinted = -1;
        m_lastOutput = Output();
        RaiseProgress(Preparing);
        // Without records no surface is made and m_lastOutput stays empty, but both Preparing and
        // Finished are still raised.
        if (rows > 0) {
            Run run(*this, m_surfaceFactory());
            // What was printed is known whatever stops the bodies.
            const auto keepOutput = qScopeGuard([&] {
                // The guard is destroyed before run, which was declared earlier, so the surface
                // can still be read here, even while an exception passes through. It also means
                // the output is filled in before Finished is raised.
                const ReportSurface &surface = run.Surface();
                m_lastOutput = {
                    surface.DocumentsBegun(), surface.FilesWritten(), surface.PrinterName()};
                m_lastOutput.recordsToPrint = m_rowsToPrint;
                m_lastOutput.recordsPrinted = RecordsPrinted();
                // A cancel during the last record cuts nothing short: three printed of three gives
                // false, two of three gives true.
                m_lastOutput.stopped =
                    m_cancelPrinting && m_lastOutput.recordsPrinted < m_rowsToPrint;
            });
            // A printer that cannot be used is said once, and nothing is
            // printed: every step of every page would fail on it alike.
            const QString unusable = run.Surface().UnusableReason();
            if (unusable.isEmpty())
                bodies(run);
            else
                TellUserWarning(errorPrompt, unusable);
        }
        finishing = true;
        RaiseProgress(Finished);
    } catch (...) {
        TellUserWarning(errorPrompt, CurrentAppError().Description());
        // The finishing event comes once: not again when it was what failed.
        if (!finishing) {
            try {
                RaiseProgress(Finished);
            } catch (...) {
                TellUserWarning(errorPrompt, CurrentAppError().Description());
            }
        }
    }
}

void PrinterOfData::PrintVehicleEnquiries(const VQ3Enquiries &enquiries)
{
    RunEntryPoint(u"Vehicle Enquiries"_s,
                  enquiries.Count(),
                  u"Error printing enquiries:"_s,
                  [&](Run &run) { PrintEnquiryList(run.Layout(), run, enquiries); });
}

void PrinterOfData::PrintVehicleResponseSummary(const VQ7Responses &responses)
{
    RunEntryPoint(u"Vehicle Response Summary"_s,
                  responses.Count(),
                  u"Error printing responses:"_s,
                  [&](Run &run) { PrintResponseSummaryList(run.Layout(), run, responses); });
}

void PrinterOfData::PrintVehicleResponses(const VQ7Responses &responses)
{
    RunEntryPoint(
        u"Vehicle Responses"_s, responses.Count(), u"Error printing responses:"_s, [&](Run &run) {
            int document = 0;
            m_recordsPrinted = 0;
            for (const auto &response : responses) {
                // Numbers start at 1 when there are several documents: three responses get 1, 2
                // and 3, while a single one gets 0.
                run.Surface().SetDocumentNumber(responses.Count() > 1 ? ++document : 0);
                PrintResponseDetail(run.Layout(), run, *response);
                // Counted once the detail has returned, so an exception in the third response
                // leaves 2.
                ++m_recordsPrinted;
                if (m_cancelPrinting)
                    break;
            }
        });
}

void PrinterOfData::PrintDebitStatements(const DebitStatements &statements)
{
    RunEntryPoint(
        u"Debit Statement"_s, statements.Count(), u"Error printing statements:"_s, [&](Run &run) {
            int document = 0;
            m_recordsPrinted = 0;
            for (const auto &statement : statements) {
                run.Surface().SetDocumentNumber(statements.Count() > 1 ? ++document : 0);
                PrintStatementDetail(run.Layout(), run, *statement);
                ++m_recordsPrinted;
                // Tested after the count, so a cancel during the second of five statements leaves
                // 2 printed and the run marked as stopped.
                if (m_cancelPrinting)
                    break;
            }
        });
}

void PrinterOfData::PrintDebitStatementSummary(const DebitStatements &statements)
{
    RunEntryPoint(u"Debit Statement Summary"_s,
                  statements.Count(),
                  u"Error printing statement summaries:"_s,
                  [&](Run &run) { PrintStatementSummaryList(run.Layout(), run, statements); });
}

} // namespace Quarn

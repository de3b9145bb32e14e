/*
 * Prints the duplicate report through one QPainter that stays open from construction to End. The
 * constructor sets the page limit, font and line height and draws the first header; Line then adds
 * one record at a time and turns the page when needed. Drawing goes through Text, which places its
 * text at m_y, the current height in millimetres that NewLine moves down. End must be called last,
 * because a printout destroyed before it aborts the print job.
 */
#include "printing/DuplicateReportPrint.h"

#include "foundation/AppError.h"
#include "platform/ApplicationPrinter.h"
#include "records/clsDuplicates.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QStringList>

#include <cmath>
#include <memory>

namespace Quarn {

namespace {

// The report stops a page this far above the foot of the printable area.
constexpr double FootMargin = 18.0;

// The printed form: positions in millimetres from the left and top of the
// printable area, one line after another in the report's font.
class Printout : public IDuplicateReportPrintout
{
public:
    Printout(QPrinter &printer, const QString &startText, const QString &endText)
        : m_printer(printer)
        , m_startText(startText)
        , m_endText(endText)
    {
        // A printable height of 277 mm gives a limit of 259 mm.
        m_pageLimit = std::round(printer.pageRect(QPrinter::Millimeter).height() - FootMargin);
        if (!m_painter.begin(&printer))
            throw AppError(AppErrorBase,
                           QStringLiteral("The printer could not be used."),
                           QStringLiteral("GenerateDuplicateReports"));
        QFont font;
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
        font.setPointSize(10);
        m_painter.setFont(font);
        // The metrics are taken for the printer, so the height comes in its device units and has
        // to be converted before it is added to m_y.
        m_lineHeight = Millimetres(QFontMetricsF(font, &printer).height());
        Header();
    }

    ~Printout() override
    {
        // A report a failure interrupted is abandoned, not printed in part.
        if (m_painter.isActive()) {
            m_printer.abort();
            m_painter.end();
        }
    }

    void Line(const clsDuplicate &line) override
    {
        // The test comes before drawing, so a record that starts just above the limit runs into
        // the foot margin. With 4 mm lines the header ends at 24 mm and each record takes 8; under
        // a limit of 259 the record at 256 still prints and the next one turns the page.
        if (m_y >= m_pageLimit) {
            if (!m_printer.newPage())
                throw AppError(AppErrorBase,
                               QStringLiteral("The printer refused a new page."),
                               QStringLiteral("GenerateDuplicateReports"));
            m_y = 0;
            Header();
        }
        Columns({line.DupVRM(),
                 line.DupEventDate(),
                 line.DupReferenceNumber(),
                 line.PrevEventDate(),
                 line.PrevReferenceNumber()});
        NewLine();
        NewLine();
    }

    void End() override
    {
        if (!m_painter.end())
            throw AppError(AppErrorBase,
                           QStringLiteral("The report could not be printed."),
                           QStringLiteral("GenerateDuplicateReports"));
    }

private:
    void Header()
    {
        Text(50, QStringLiteral("TORV Vehicle Keeper Information - Duplcate VRMs"));
        NewLine();
        Text(30,
             QStringLiteral("Duplicate Report For Period ") + m_startText + QStringLiteral(" to ")
                 + m_endText);
        NewLine();
        NewLine();
        Text(50, QStringLiteral("Duplicate Request"));
        Text(120, QStringLiteral("Previous Request"));
        NewLine();
        Columns({QStringLiteral("VRM"),
                 QStringLiteral("Event Date"),
                 QStringLiteral("Ref Number"),
                 QStringLiteral("Event Date"),
                 QStringLiteral("Ref Number")});
        NewLine();
        NewLine();
    }

    // Takes at most five texts, one for each position.
    void Columns(const QStringList &texts)
    {
        static constexpr double positions[] = {5, 40, 75, 110, 145};
        for (int index = 0; index < texts.size(); ++index)
            Text(positions[index], texts.at(index));
    }

    void Text(double x, const QString &text)
    {
        const QFontMetricsF metrics(m_painter.font(), &m_printer);
        // drawText takes the baseline, so the ascent is added to make m_y the top of the line.
        m_painter.drawText(QPointF(Device(x), Device(m_y) + metrics.ascent()), text);
    }

    void NewLine() { m_y += m_lineHeight; }

    // Resolution is in dots per inch and an inch is 25.4 mm: at 300 dpi, 50.8 mm becomes 600
    // units.
    double Device(double millimetres) const { return millimetres * m_printer.resolution() / 25.4; }
    double Millimetres(double device) const { return device * 25.4 / m_printer.resolution(); }

    QPrinter &m_printer;
    const QString m_startText;
    const QString m_endText;
    QPainter m_painter;
    double m_pageLimit = 0;
    double m_lineHeight = 0;
    double m_y = 0;
};

} // namespace

void InstallDuplicateReportPrinting()
{
    SetDuplicateReportPrintoutFactory([](const QString &startText, const QString &endText) {
        // The printer is asked for anew with each printout, not once at installation.
        return std::unique_ptr<IDuplicateReportPrintout>(
            std::make_unique<Printout>(ApplicationPrinter(), startText, endText));
    });
}

} // namespace Quarn

/*
 * Prints a title, today's date and a series of headed lists in portrait on the application's
 * printer. PrintLog starts the painter and drives one LogPage, which tracks the height reached,
 * wraps each text to the printable width and breaks pages.
 */
#include "screens/control/LogPrinting.h"

#include "foundation/AppError.h"
#include "platform/ApplicationPrinter.h"
#include "platform/Clock.h"
#include "printing/ShowPrinters.h"
#include "screens/control/LogLists.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QScopeGuard>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

constexpr double MillimetresPerInch = 25.4;
constexpr double FirstPageTopMm = 30.0;
constexpr double LaterPageTopMm = 15.0;

// Writes lines down the printable area of the pages.
class LogPage
{
public:
    LogPage(QPrinter &printer, QPainter &painter)
        : m_printer(printer)
        , m_painter(painter)
        , m_dotsPerMm(printer.resolution() / MillimetresPerInch)
        , m_area(printer.pageLayout().paintRectPixels(printer.resolution()))
        , m_y(FirstPageTopMm * m_dotsPerMm)
    {}

    void SetFont(int pointSize, bool bold)
    {
        QFont font(u"Arial"_s, pointSize);
        font.setBold(bold);
        m_painter.setFont(font);
    }

    void PrintLine(const QString &text)
    {
        // Measured for the printer, so that widths are in the same dots as the printable area.
        const QFontMetricsF metrics(m_painter.font(), &m_printer);
        QStringList lines = WrapListText(text, m_area.width(), [&metrics](const QString &part) {
            return metrics.horizontalAdvance(part);
        });
        // An empty text wraps to no lines; one empty line keeps its height on the page.
        if (lines.isEmpty())
            lines.append(QString());
        for (const QString &line : std::as_const(lines)) {
            if (m_y + metrics.height() > m_area.height()) {
                if (!m_printer.newPage())
                    throw AppError(AppErrorBase, u"The printer could not start a new page"_s);
                m_y = LaterPageTopMm * m_dotsPerMm;
            }
            // drawText takes the baseline, while m_y is the top of the line.
            m_painter.drawText(QPointF(0, m_y + metrics.ascent()), line);
            m_y += metrics.lineSpacing();
        }
    }

    // Leaves the page break to the next PrintLine, so a gap at the end starts no empty page.
    void SkipLine() { m_y += QFontMetricsF(m_painter.font(), &m_printer).lineSpacing(); }

private:
    QPrinter &m_printer;
    QPainter &m_painter;
    // Must stay declared before m_y, whose initializer uses it. At 600 dots per inch it is about
    // 23.6, which puts the first line near 709.
    double m_dotsPerMm;
    QRect m_area;
    double m_y;
};

} // namespace

// Lines already wrapped for the screen stay broken there; PrintLine can only cut them further.
PrintedLogList PrintedList(const QString &heading, const LogListView *list)
{
    return {heading, list->Lines()};
}

void PrintLog(const QString &title, const QList<PrintedLogList> &lists)
{
    QPrinter &printer = ApplicationPrinter();
    const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    printer.setPageOrientation(QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(&printer)) {
        // The guard below does not exist yet, so this path restores the orientation itself.
        printer.setPageOrientation(orientation);
        throw AppError(AppErrorBase, u"The printer could not be started"_s);
    }
    // The printer is handed back as it was found, printed or not.
    const auto handBack = qScopeGuard([&] {
        painter.end();
        printer.setPageOrientation(orientation);
        // A file chosen for the log is not where the next report goes.
        ForgetChosenPrintFile();
    });
    {
        // Made once the page is portrait, because the constructor reads the printable area a
        // single time.
        LogPage page(printer, painter);
        page.SetFont(18, true);
        page.PrintLine(title);
        page.SetFont(12, false);
        page.PrintLine(QLocale().toString(Clock::Today(), u"dddd dd MMMM yyyy"_s));
        page.SkipLine();
        for (const PrintedLogList &list : lists) {
            // A list without lines loses its heading too; one holding "No items" is printed.
            if (list.lines.isEmpty())
                continue;
            page.SetFont(14, true);
            page.PrintLine(list.heading);
            page.SetFont(12, false);
            for (const QString &line : list.lines)
                page.PrintLine(line);
            page.SkipLine();
        }
    }
}

} // namespace Quarn

/*
 * Draws text, pictures and boxes on a QPrinter through one QPainter that is opened by the first
 * output and closed by EndDoc. Positions and measures are kept in millimetres and converted with
 * the printer's resolution at each drawing call. The font lives in m_font and is copied to the
 * painter when one is open, so it can be set and measured before a document begins and carries
 * over to the next. In a numbered run the printer's file name is changed for each document and put
 * back when that document ends or fails to begin.
 */
#include "printing/ReportSurface.h"

#include "foundation/AppError.h"
#include "platform/FolderEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPrinter>
#include <QPrinterInfo>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

const QString SurfaceSource = u"Printer"_s;

// Why a file could not be written, as the end of a sentence; empty when no
// cause can be seen.
QString WhyNotWritten(const QString &path)
{
    const QFileInfo file(path);
    // A folder at the path itself is reported before the parent folder is looked at, so the
    // message names the nearer cause.
    if (file.isDir())
        return u": "_s + WhyFileCannotBeWritten(file);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return u": its folder does not exist"_s;
    if (!folder.isWritable())
        return u": its folder may not be written"_s;
    if (const QString why = WhyFileCannotBeWritten(file); !why.isEmpty())
        return u": "_s + why;
    return QString();
}

} // namespace

QString WhyFileCannotBeWritten(const QFileInfo &file)
{
    // exists() follows links and is false for a link whose target is gone; the second test keeps
    // such a link from passing as a free name.
    if (!file.exists() && !file.isSymLink())
        return QString();
    if (file.isDir())
        return u"a folder of that name stands there"_s;
    struct stat status
    {};
    // stat looks at the entry without opening it, so a pipe cannot block here. It fails for a link
    // without a target, which gets the general wording.
    if (!file.isFile())
        return ::stat(QFile::encodeName(file.filePath()).constData(), &status) == 0
                   ? EntryKindInWords(status.st_mode) + u" of that name stands there"_s
                   : u"something that is not a file stands there"_s;
    if (!file.isWritable())
        return u"the file may not be written"_s;
    return QString();
}

QString DocumentFileName(const QString &path, int number)
{
    if (number <= 0)
        return path;
    const QFileInfo file(path);
    const QString suffix = file.suffix();
    // For "out/report.pdf" and number 2 the stem is the first 14 - 3 - 1 = 10 characters,
    // "out/report", and the result "out/report-2.pdf". Only the last suffix counts: "a.tar.gz"
    // becomes "a.tar-2.gz".
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    const QString numbered = stem + u'-' + QString::number(number);
    return suffix.isEmpty() ? numbered : numbered + u'.' + suffix;
}

ReportSurface::ReportSurface(QPrinter &printer)
    : m_printer(printer)
{
    // The report's positions are measured from the paper's corner, not from
    // the edge of a printable area that differs between printers.
    m_printer.setFullPage(true);
    m_font.setFamilies({u"Arial"_s, u"Liberation Sans"_s});
    m_font.setPointSizeF(10);
}

ReportSurface::~ReportSurface()
{
    // The document is ended here, not left to the painter's own destructor, because that would run
    // after the file name is set back, and QPrinter takes no new file name while it is printing.
    if (m_painter.isActive())
        m_painter.end();
    if (!m_runFileName.isEmpty())
        m_printer.setOutputFileName(m_runFileName);
}

void ReportSurface::SetOrientation(QPageLayout::Orientation orientation)
{
    if (m_painter.isActive()) {
        // A page of another orientation inside an open document.
        if (!m_printer.setPageOrientation(orientation))
            throw AppError(AppErrorOffset::General,
                           u"The printer refused the page orientation."_s,
                           SurfaceSource);
        return;
    }
    m_printer.setPageOrientation(orientation);
}

QSizeF ReportSurface::PrintableSize() const
{
    // The full sheet without margins, to match the full-page mode set in the constructor.
    return m_printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
}

void ReportSurface::SetFontName(const QString &family)
{
    m_font.setFamilies({family, u"Liberation Sans"_s});
    if (m_painter.isActive())
        m_painter.setFont(m_font);
}

void ReportSurface::SetFontSize(double points)
{
    // Checked before m_font is touched, so a refused size leaves the former one in force.
    if (points <= 0)
        throw AppError(AppErrorOffset::General, u"Invalid font size."_s, SurfaceSource);
    m_font.setPointSizeF(points);
    if (m_painter.isActive())
        m_painter.setFont(m_font);
}

void ReportSurface::SetBold(bool bold)
{
    m_font.setBold(bold);
    if (m_painter.isActive())
        m_painter.setFont(m_font);
}

double ReportSurface::TextWidth(const QString &text) const
{
    // Measured for the printer, not the screen, and without Painter(), so that measuring never
    // begins a document.
    return ToMillimetres(QFontMetricsF(m_font, &m_printer).horizontalAdvance(text));
}

double ReportSurface::TextWidth(const QString &text, double points) const
{
    QFont font = m_font;
    font.setPointSizeF(points);
    return ToMillimetres(QFontMetricsF(font, &m_printer).horizontalAdvance(text));
}

double ReportSurface::TextHeight(const QString &text) const
{
    // One line of the font, whatever the text holds.
    Q_UNUSED(text);
    return ToMillimetres(QFontMetricsF(m_font, &m_printer).height());
}

double ReportSurface::Ascent() const
{
    return ToMillimetres(QFontMetricsF(m_font, &m_printer).ascent());
}

void ReportSurface::Print(const QString &text)
{
    // Fetched even for empty text: printing nothing still begins the document.
    QPainter &painter = Painter();
    if (!text.isEmpty()) {
        const QFontMetricsF metrics(m_font, &m_printer);
        // drawText places the baseline, so the ascent is added to make the current position the
        // top of the text.
        painter.drawText(QPointF(ToDevice(m_x), ToDevice(m_y) + metrics.ascent()), text);
    }
    m_x += TextWidth(text);
}

void ReportSurface::PrintAndEndLine(const QString &text)
{
    Print(text);
    m_y += TextHeight(text);
    // Back to the paper's edge, not to a margin; a caller that has a margin must set the position
    // again.
    m_x = 0;
}

void ReportSurface::DrawPicture(const QImage &picture, double x, double y)
{
    if (picture.isNull())
        return;
    // 402 dots at 11811 per metre come to 34.04 mm. A picture without a resolution is taken at 96
    // dots an inch.
    const double widthMm = picture.dotsPerMeterX() > 0
                               ? picture.width() * 1000.0 / picture.dotsPerMeterX()
                               : picture.width() * 25.4 / 96.0;
    const double heightMm = picture.dotsPerMeterY() > 0
                                ? picture.height() * 1000.0 / picture.dotsPerMeterY()
                                : picture.height() * 25.4 / 96.0;
    Painter().drawImage(QRectF(ToDevice(x), ToDevice(y), ToDevice(widthMm), ToDevice(heightMm)),
                        picture);
}

void ReportSurface::DrawRectangle(double x1, double y1, double x2, double y2)
{
    QPainter &painter = Painter();
    QPen pen(Qt::black);
    pen.setWidthF(ToDevice(0.25));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(
        QRectF(QPointF(ToDevice(x1), ToDevice(y1)), QPointF(ToDevice(x2), ToDevice(y2))));
}

void ReportSurface::NewPage()
{
    // Begins the document if none is open, since the printer can only add a page to one under way.
    // The current position is left as it was.
    Painter();
    if (!m_printer.newPage())
        throw AppError(
            AppErrorOffset::General, u"The printer refused a new page."_s, SurfaceSource);
}

void ReportSurface::EndDoc()
{
    const bool wasActive = m_painter.isActive();
    const bool ended = !wasActive || m_painter.end();
    // The name goes back before the error is raised, so that a failed document does not leave its
    // numbered name for the next one to build on.
    if (!m_runFileName.isEmpty()) {
        m_printer.setOutputFileName(m_runFileName);
        m_runFileName.clear();
    }
    if (!ended)
        throw AppError(
            AppErrorOffset::General, u"The document could not be printed."_s, SurfaceSource);
}

QString ReportSurface::UnusableReason() const
{
    if (m_printer.outputFormat() == QPrinter::PdfFormat) {
        const QString file = OutputFileName();
        // Without a printer installed, Qt's printer falls back to writing a
        // file it has no name for.
        if (file.isEmpty())
            return m_printer.printerName().isEmpty()
                       ? u"No printer is installed."_s
                       : u"The printer "_s + m_printer.printerName() + u" cannot be used."_s;
        const QFileInfo folder(QFileInfo(file).absolutePath());
        if (!folder.isDir() || !folder.isWritable())
            return u"The printer cannot write the file "_s + file + u"."_s;
        return QString();
    }
    if (m_printer.printerName().isEmpty())
        return u"No printer is installed."_s;
    const QPrinterInfo info = QPrinterInfo::printerInfo(m_printer.printerName());
    if (!m_printer.isValid() || info.isNull() || info.state() == QPrinter::Error)
        return u"The printer "_s + m_printer.printerName() + u" cannot be used."_s;
    return QString();
}

QString ReportSurface::OutputFileName() const
{
    // While document 2 of "out.pdf" is open the printer holds "out-2.pdf", but this still answers
    // "out.pdf".
    return m_runFileName.isEmpty() ? m_printer.outputFileName() : m_runFileName;
}

QString ReportSurface::PrinterName() const
{
    return m_printer.outputFormat() == QPrinter::PdfFormat ? QString() : m_printer.printerName();
}

QPainter &ReportSurface::Painter()
{
    if (!m_painter.isActive())
        BeginDocument();
    return m_painter;
}

void ReportSurface::BeginDocument()
{
    // Each number is applied to the run's own name: "out.pdf" gives "out-1.pdf", then "out-2.pdf".
    // Were the name not restored in between, the second would be "out-1-2.pdf". With number 0
    // m_runFileName stays empty, which tells the other methods that there is nothing to restore.
    if (m_documentNumber > 0 && !m_printer.outputFileName().isEmpty()) {
        m_runFileName = m_printer.outputFileName();
        m_printer.setOutputFileName(DocumentFileName(m_runFileName, m_documentNumber));
    }
    // Kept because the printer's name is reset before the error below is worded.
    const QString attempted = m_printer.outputFileName();
    const bool toFile = m_printer.outputFormat() == QPrinter::PdfFormat;
    // Qt's printer opens the file by its name: a named pipe there would hold
    // the program until someone read it, and a device is no file to write.
    // What stands at the name is looked at first, without opening it.
    const QString whyNot = toFile ? WhyNotWritten(attempted) : QString();
    // The painter is begun only when no obstacle was found. If begin itself fails, the cause is
    // looked for once more for the message.
    if (!whyNot.isEmpty() || !m_painter.begin(&m_printer)) {
        if (!m_runFileName.isEmpty()) {
            m_printer.setOutputFileName(m_runFileName);
            m_runFileName.clear();
        }
        if (toFile)
            throw AppError(AppErrorOffset::General,
                           u"The printer could not write the file "_s
                               + QDir::toNativeSeparators(attempted)
                               + (whyNot.isEmpty() ? WhyNotWritten(attempted) : whyNot) + u"."_s,
                           DocumentNotBegunSource);
        throw AppError(
            AppErrorOffset::General, u"The printer could not be used."_s, DocumentNotBegunSource);
    }
    // Counted and listed only once the document is open, so a failed attempt leaves no trace in
    // either.
    ++m_documentsBegun;
    if (m_printer.outputFormat() == QPrinter::PdfFormat)
        m_filesWritten.append(m_printer.outputFileName());
    // A newly begun painter has the device's default font and pen, so what was set beforehand is
    // handed over here.
    m_painter.setFont(m_font);
    m_painter.setPen(Qt::black);
}

double ReportSurface::ToDevice(double millimetres) const
{
    // At 600 dots an inch, 12.7 mm is 300 device units; ToMillimetres is the inverse.
    return millimetres * m_printer.resolution() / 25.4;
}

double ReportSurface::ToMillimetres(double device) const
{
    return device * 25.4 / m_printer.resolution();
}

} // namespace Quarn

#pragma once

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QFileInfo;
class QPrinter;

namespace Quarn {

// The page a report draws on: the application printer measured in
// millimetres from the paper's top left corner, with a current position that
// every text moves, a font whose size and weight stay until changed, and a
// document that starts with the first output and ends with EndDoc. Text is
// placed by the top of its cell, as the reports' positions are given.
//
// A printer that writes a PDF file can number its documents: a run that sends
// several documents gives each its own file instead of overwriting one.
class ReportSurface
{
public:
    explicit ReportSurface(QPrinter &printer);
    virtual ~ReportSurface();
    ReportSurface(const ReportSurface &) = delete;
    ReportSurface &operator=(const ReportSurface &) = delete;

    // Page set-up, taken while no document is open.
    virtual void SetOrientation(QPageLayout::Orientation orientation);
    // The width and height of the paper in the current orientation.
    virtual QSizeF PrintableSize() const;

    virtual void SetFontName(const QString &family);
    virtual void SetFontSize(double points);
    virtual void SetBold(bool bold);
    bool Bold() const { return m_font.bold(); }
    double FontSize() const { return m_font.pointSizeF(); }

    double CurrentX() const { return m_x; }
    double CurrentY() const { return m_y; }
    void SetCurrentX(double x) { m_x = x; }
    void SetCurrentY(double y) { m_y = y; }

    // Measures in the current font.
    virtual double TextWidth(const QString &text) const;
    // The width of the text in the current font at another size.
    double TextWidth(const QString &text, double points) const;
    virtual double TextHeight(const QString &text) const;
    // From the top of a text's cell down to its baseline.
    double Ascent() const;

    // Prints at the current position and stays on the line, just after the
    // text.
    virtual void Print(const QString &text);
    // Prints and ends the line: down one text height, back to the left edge.
    virtual void PrintAndEndLine(const QString &text = QString());
    // A picture at its own size with its top left corner at the point.
    virtual void DrawPicture(const QImage &picture, double x, double y);
    virtual void DrawRectangle(double x1, double y1, double x2, double y2);
    virtual void NewPage();
    // Ends the document, so that the pages made are printed; nothing when no
    // document was started.
    virtual void EndDoc();

    // Why no document can be printed on this printer, told to the user: no
    // printer installed, or the printer named cannot be used; empty when it
    // can be used. Asked once before a report starts, so that an unusable
    // printer is reported once instead of at every step of every page.
    virtual QString UnusableReason() const;

    // The number of the next document of a run that sends several (1, 2,
    // ...), or 0 for a run of one: a printer writing a PDF file then writes
    // document n to the file's name with "-n" before its extension.
    void SetDocumentNumber(int number) { m_documentNumber = number; }
    // The file the printer writes, when it writes one; empty otherwise.
    QString OutputFileName() const;

    // What the surface has printed: the number of documents begun, and the
    // files they went to when the printer writes files.
    int DocumentsBegun() const { return m_documentsBegun; }
    const QStringList &FilesWritten() const { return m_filesWritten; }
    // The printer's device name; empty when it writes a file.
    QString PrinterName() const;

protected:
    QPainter &Painter();

private:
    void BeginDocument();
    double ToDevice(double millimetres) const;
    double ToMillimetres(double device) const;

    QPrinter &m_printer;
    QPainter m_painter;
    QFont m_font;
    double m_x = 0;
    double m_y = 0;
    int m_documentNumber = 0;
    QString m_runFileName; // the file name the printer had before numbering
    int m_documentsBegun = 0;
    QStringList m_filesWritten;
};

// The file document `number` of a run goes to when the printer writes `file`:
// the file itself for a run of one document (number 0), else the file's name
// with "-number" before its extension.
QString DocumentFileName(const QString &file, int number);

// Why a print cannot write its file at that name, for what stands there (a
// folder, no file, a file that may not be written); empty when nothing
// stands in the way.
QString WhyFileCannotBeWritten(const QFileInfo &file);

// The source of the error a document raises when it cannot be begun: every
// later step of that document would fail alike, so it is given up whole.
inline const QString DocumentNotBegunSource = QStringLiteral("Printer document");

} // namespace Quarn

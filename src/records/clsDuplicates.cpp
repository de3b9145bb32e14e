#include "records/clsDuplicates.h"

#include "foundation/AppError.h"
#include "foundation/Utils.h"
#include "platform/ApplicationPrinter.h"
#include "platform/Clock.h"
#include "platform/SaveFileWhole.h"
#include "records/VQ3Enquiries.h"
#include "store/KeyedCollection.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Quarn {

namespace {

// The report stops a page this far above the foot of the printable area.
constexpr double FootMargin = 18.0;

QString EventDateText(const QVariant &date)
{
    return date.isNull() ? QString() : date.toDate().toString(QStringLiteral("yyyyMMdd"));
}

// A field of the report file: between double quotes, a quote inside doubled.
QString CsvField(const QString &value)
{
    QString field = value;
    field.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString CsvRecord(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted << CsvField(field);
    return quoted.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

// A new file for the report: its own name, or, when a report of the same
// second is already there, that name with "_2", "_3"... before ".csv".
QString FreeFileName(const QString &folder, const QString &baseName)
{
    const QDir directory(folder);
    QString name = baseName + QLatin1String(".csv");
    for (int number = 2; QFileInfo::exists(directory.filePath(name)); ++number)
        name = baseName + QLatin1Char('_') + QString::number(number) + QLatin1String(".csv");
    return directory.filePath(name);
}

// The printed form: positions in millimetres from the left and top of the
// printable area, one line after another in the report's font.
class ReportPage
{
public:
    explicit ReportPage(QPrinter &printer)
        : m_printer(printer)
    {
        m_pageLimit = std::round(printer.pageRect(QPrinter::Millimeter).height() - FootMargin);
        if (!m_painter.begin(&printer))
            throw AppError(AppErrorBase,
                           QStringLiteral("The printer could not be used."),
                           QStringLiteral("GenerateDuplicateReports"));
        QFont font;
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
        font.setPointSize(10);
        m_painter.setFont(font);
        m_lineHeight = Millimetres(QFontMetricsF(font, &printer).height());
    }

    ~ReportPage()
    {
        // A report a failure interrupted is abandoned, not printed in part.
        if (m_painter.isActive()) {
            m_printer.abort();
            m_painter.end();
        }
    }

    void Header(const QString &startText, const QString &endText)
    {
        Text(50, QStringLiteral("TORV Vehicle Keeper Information - Duplcate VRMs"));
        NewLine();
        Text(30,
             QStringLiteral("Duplicate Report For Period ") + startText + QStringLiteral(" to ")
                 + endText);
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

    void Line(const clsDuplicate &line, const QString &startText, const QString &endText)
    {
        if (m_y >= m_pageLimit) {
            if (!m_printer.newPage())
                throw AppError(AppErrorBase,
                               QStringLiteral("The printer refused a new page."),
                               QStringLiteral("GenerateDuplicateReports"));
            m_y = 0;
            Header(startText, endText);
        }
        Columns({line.DupVRM(),
                 line.DupEventDate(),
                 line.DupReferenceNumber(),
                 line.PrevEventDate(),
                 line.PrevReferenceNumber()});
        NewLine();
        NewLine();
    }

    void End()
    {
        if (!m_painter.end())
            throw AppError(AppErrorBase,
                           QStringLiteral("The report could not be printed."),
                           QStringLiteral("GenerateDuplicateReports"));
    }

private:
    void Columns(const QStringList &texts)
    {
        static constexpr double positions[] = {5, 40, 75, 110, 145};
        for (int index = 0; index < texts.size(); ++index)
            Text(positions[index], texts.at(index));
    }

    void Text(double x, const QString &text)
    {
        const QFontMetricsF metrics(m_painter.font(), &m_printer);
        m_painter.drawText(QPointF(Device(x), Device(m_y) + metrics.ascent()), text);
    }

    void NewLine() { m_y += m_lineHeight; }

    double Device(double millimetres) const { return millimetres * m_printer.resolution() / 25.4; }
    double Millimetres(double device) const { return device * 25.4 / m_printer.resolution(); }

    QPrinter &m_printer;
    QPainter m_painter;
    double m_pageLimit = 0;
    double m_lineHeight = 0;
    double m_y = 0;
};

} // namespace

const RecordDefinition &clsDuplicate::Definition()
{
    static const RecordDefinition definition{"clsDuplicate",
                                             IdColumn,
                                             KeyRule::Given,
                                             ColumnsOf<ColumnCount>({
                                                 {.Name = "ID", .Compare = Comparison::NoCase},
                                                 {.Name = "DupEventDate"},
                                                 {.Name = "DupVRM"},
                                                 {.Name = "DupReferenceNumber"},
                                                 {.Name = "PrevEventDate"},
                                                 {.Name = "PrevReferenceNumber"},
                                             })};
    return definition;
}

clsDuplicate::clsDuplicate()
    : StoredRecord(Definition())
{}

bool clsDuplicates::IsDirty() const
{
    return std::any_of(
        m_lines.begin(), m_lines.end(), [](const Pointer &line) { return line->IsDirty(); });
}

bool clsDuplicates::IsNew() const
{
    return std::any_of(
        m_lines.begin(), m_lines.end(), [](const Pointer &line) { return line->IsNew(); });
}

clsDuplicates::Pointer clsDuplicates::Item(qsizetype position) const
{
    if (position < 1 || position > Count())
        throw CollectionPositionError();
    return m_lines[static_cast<std::size_t>(position - 1)];
}

void clsDuplicates::Remove(qsizetype position)
{
    if (position >= 1 && position <= Count())
        m_lines.erase(m_lines.begin() + (position - 1));
}

void clsDuplicates::AddFromVQ3Duplicates(const VQ3Enquiries &earlier, const VQ3 &duplicate)
{
    for (const auto &enquiry : earlier) {
        auto line = std::make_shared<clsDuplicate>();
        line->SetDupVRM(duplicate.VRM());
        line->SetDupEventDate(EventDateText(duplicate.DateOfEvent()));
        line->SetDupReferenceNumber(duplicate.EnquiryReference());
        line->SetPrevEventDate(EventDateText(enquiry->DateOfEvent()));
        line->SetPrevReferenceNumber(enquiry->EnquiryReference());
        Add(line);
    }
}

void clsDuplicates::AddFromVQ3Duplicate(const VQ3 &duplicate)
{
    auto line = std::make_shared<clsDuplicate>();
    line->SetDupVRM(duplicate.VRM());
    line->SetDupEventDate(EventDateText(duplicate.DateOfEvent()));
    line->SetDupReferenceNumber(duplicate.EnquiryReference());
    Add(line);
}

void clsDuplicates::Add(Pointer duplicate)
{
    m_lines.push_back(std::move(duplicate));
}

void clsDuplicates::GenerateDuplicateReports(LogLines &log, SysParameters &sysParams) const
{
    const bool parametersWereClean = !sysParams.IsDirty();
    const QVariant previousEnd = sysParams.TimeOfLastDuplicate();
    // Written under a temporary name and renamed once complete, as the
    // exports are: a failure leaves no report in part.
    QSaveFile file;
    QString committedPath;
    try {
        log.AddToLog(LogLines::DetailLevel, QStringLiteral("Writing %1 duplicates").arg(Count()));
        const QDateTime reportTime = Clock::Now();
        const QDateTime start = previousEnd.isNull() ? reportTime : previousEnd.toDateTime();
        const QString periodForm = QStringLiteral("dd/MM/yy HH:mm");
        const QString startText = start.toString(periodForm);
        const QString endText = reportTime.toString(periodForm);

        std::optional<ReportPage> page;
        if (sysParams.DuplicatesToPrint()) {
            log.AddToLog(LogLines::DetailLevel, QStringLiteral("Printing 1st page header"));
            page.emplace(ApplicationPrinter());
            page->Header(startText, endText);
        }
        const auto write = [&file](const QStringList &fields) {
            const QByteArray record = CsvRecord(fields).toUtf8();
            if (file.write(record) != record.size())
                throw AppError(AppErrorBase,
                               file.errorString() + QStringLiteral(": ") + file.fileName(),
                               QStringLiteral("GenerateDuplicateReports"));
        };
        if (sysParams.DuplicatesToFile()) {
            const QString path =
                FreeFileName(ResolveAppPath(sysParams.DuplicateReportPath()),
                             QStringLiteral("Duplicate_")
                                 + reportTime.toString(QStringLiteral("yyyyMMdd-HHmmss")));
            log.AddToLog(LogLines::DetailLevel, QStringLiteral("Writing to: ") + path);
            file.setFileName(path);
            if (!file.open(QIODevice::WriteOnly))
                throw AppError(AppErrorBase,
                               file.errorString() + QStringLiteral(": ") + path,
                               QStringLiteral("GenerateDuplicateReports"));
            write({QStringLiteral("Duplicate Report For Period ") + startText
                   + QStringLiteral(" to ") + endText});
            write({QStringLiteral("VRM"),
                   QStringLiteral("Event Date"),
                   QStringLiteral("Ref Number"),
                   QStringLiteral("Event Date"),
                   QStringLiteral("Ref Number")});
        }
        for (const Pointer &line : m_lines) {
            if (page)
                page->Line(*line, startText, endText);
            if (file.isOpen())
                write({line->DupVRM(),
                       line->DupEventDate(),
                       line->DupReferenceNumber(),
                       line->PrevEventDate(),
                       line->PrevReferenceNumber()});
        }
        if (page)
            page->End();
        if (file.isOpen()) {
            if (!CommitWhole(file))
                throw AppError(AppErrorBase,
                               file.errorString() + QStringLiteral(": ") + file.fileName(),
                               QStringLiteral("GenerateDuplicateReports"));
            committedPath = file.fileName();
        }

        const QDateTime end(reportTime.date(),
                            QTime(reportTime.time().hour(), reportTime.time().minute()));
        sysParams.SetTimeOfLastDuplicate(end);
        sysParams.Apply();
        log.AddToLog(LogLines::DetailLevel, QStringLiteral("Duplicates written"));
    } catch (...) {
        const AppError error = CurrentAppError();
        log.AddToLog(LogLines::ErrorLevel,
                     QStringLiteral("Writing/Printing duplicates failed. Error:")
                         + error.Description());
        if (file.isOpen())
            file.cancelWriting();
        // The period is not stored, so the next report covers it again:
        // this one goes, so that no duplicate is reported in two files.
        if (!committedPath.isEmpty())
            QFile::remove(committedPath);
        if (parametersWereClean)
            sysParams.CancelEdit();
        else
            sysParams.SetTimeOfLastDuplicate(previousEnd);
    }
}

} // namespace Quarn

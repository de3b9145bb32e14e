/*
 * Collects the lines of a duplicate-enquiry report and puts them out as a printout, a CSV file or
 * both. The two AddFrom methods turn enquiries into lines, which GenerateDuplicateReports later
 * hands in list order to each output the parameters ask for. The printer is reached through a
 * factory shared by the whole program, which must be installed before a printed report is asked
 * for. The end of the reported period is saved only after the outputs have succeeded, and it
 * becomes the start of the next report's period.
 */
#include "records/clsDuplicates.h"

#include "foundation/AppError.h"
#include "foundation/Utils.h"
#include "platform/Clock.h"
#include "platform/OwnFiles.h"
#include "platform/SaveFileWhole.h"
#include "records/VQ3Enquiries.h"
#include "store/KeyedCollection.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace Quarn {

namespace {

DuplicateReportPrintoutFactory &PrintoutFactory()
{
    // Built on the first call and returned by reference, so the setter's assignment replaces the
    // one factory that later printouts use. It starts empty.
    static DuplicateReportPrintoutFactory factory;
    return factory;
}

QString EventDateText(const QVariant &date)
{
    // A null date becomes an empty text; 5 March 2024 becomes "20240305".
    return date.isNull() ? QString() : date.toDate().toString(QStringLiteral("yyyyMMdd"));
}

// A field of the report file: between double quotes, a quote inside doubled.
QString CsvField(const QString &value)
{
    QString field = value;
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // too: 5" wide becomes "5"" wide".
    field.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString CsvRecord(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted << CsvField(field);
    // An empty field still gives a pair of quotes, so the columns after it keep their places, as
    // in a line without an earlier enquiry.
    return quoted.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

// A new file for the report: its own name, or, when a report of the same
// second (or anything else, a link too) is already there, that name with
// "_2", "_3"... before ".csv".
QString FreeFileName(const QString &folder, const QString &baseName)
{
    const QDir directory(folder);
    QString name = baseName + QLatin1String(".csv");
    // With Duplicate_20240305-140507.csv taken, the loop tries Duplicate_20240305-140507_2.csv,
    // then _3, until a name is free.
    for (int number = 2; EntryExists(directory.filePath(name)); ++number)
        name = baseName + QLatin1Char('_') + QString::number(number) + QLatin1String(".csv");
    return directory.filePath(name);
}

} // namespace

const RecordDefinition &clsDuplicate::Definition()
{
    // The entries stand in the order of the Column enum, by whose values the accessors name their
    // fields; a column added to one must be added at the same place in the other.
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

IDuplicateReportPrintout::~IDuplicateReportPrintout() = default;

void SetDuplicateReportPrintoutFactory(DuplicateReportPrintoutFactory factory)
{
    PrintoutFactory() = std::move(factory);
}

std::unique_ptr<IDuplicateReportPrintout> MakeDuplicateReportPrintout(const QString &startText,
                                                                      const QString &endText)
{
    // Calling an empty std::function would throw std::bad_function_call; this test gives an
    // AppError with a readable text instead, which GenerateDuplicateReports logs.
    if (!PrintoutFactory())
        throw AppError(AppErrorBase,
                       QStringLiteral("The printer could not be used."),
                       QStringLiteral("GenerateDuplicateReports"));
    return PrintoutFactory()(startText, endText);
}

bool clsDuplicates::IsDirty() const
{
    // An empty report is not dirty, since any_of over no lines is false.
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
    // Positions run from 1 to Count(): 1 gives m_lines[0], while 0 and Count() + 1 raise. The
    // pointer returned shares the held line, so changes through it show in the report.
    if (position < 1 || position > Count())
        throw CollectionPositionError();
    return m_lines[static_cast<std::size_t>(position - 1)];
}

void clsDuplicates::Remove(qsizetype position)
{
    // Later lines move up by one: after Remove(2) on three lines, the former third is at position
    // 2.
    if (position >= 1 && position <= Count())
        m_lines.erase(m_lines.begin() + (position - 1));
}

void clsDuplicates::AddFromVQ3Duplicates(const VQ3Enquiries &earlier, const VQ3 &duplicate)
{
    // An empty collection adds no line at all; AddFromVQ3Duplicate is the call that reports a
    // duplicate with no earlier enquiry. Three earlier enquiries give three lines with the same
    // Dup fields.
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
    // Both values are read before anything is changed, because the failure branch needs them to
    // choose and carry out its undo.
    const bool parametersWereClean = !sysParams.IsDirty();
    const QVariant previousEnd = sysParams.TimeOfLastDuplicate();
    // Written under a temporary name and renamed once complete, as the
    // exports are: a failure leaves no report in part.
    std::optional<WholeFile> file;
    // Set only once the file has its final name, so that the failure branch removes no file but
    // this report's own.
    QString committedPath;
    try {
        log.AddToLog(LogLines::DetailLevel, QStringLiteral("Writing %1 duplicates").arg(Count()));
        const QDateTime reportTime = Clock::Now();
        // With no earlier report on record, the period starts and ends at the report time.
        const QDateTime start = previousEnd.isNull() ? reportTime : previousEnd.toDateTime();
        const QString periodForm = QStringLiteral("dd/MM/yy HH:mm");
        const QString startText = start.toString(periodForm);
        const QString endText = reportTime.toString(periodForm);

        // Declared inside the try so that an exception destroys it before the handler runs, which
        // abandons a printout not yet ended.
        std::unique_ptr<IDuplicateReportPrintout> printout;
        if (sysParams.DuplicatesToPrint()) {
            log.AddToLog(LogLines::DetailLevel, QStringLiteral("Printing 1st page header"));
            printout = MakeDuplicateReportPrintout(startText, endText);
        }
        // Captures the optional by reference, as the file is created later; it must not be called
        // before the emplace below. A short write counts as a failure.
        const auto write = [&file](const QStringList &fields) {
            const QByteArray record = CsvRecord(fields).toUtf8();
            if (file->write(record) != record.size())
                throw AppError(AppErrorBase,
                               file->errorString() + QStringLiteral(": ") + file->Target(),
                               QStringLiteral("GenerateDuplicateReports"));
        };
        if (sysParams.DuplicatesToFile()) {
            const QString path =
                FreeFileName(ResolveAppPath(sysParams.DuplicateReportPath()),
                             QStringLiteral("Duplicate_")
                                 + reportTime.toString(QStringLiteral("yyyyMMdd-HHmmss")));
            log.AddToLog(LogLines::DetailLevel, QStringLiteral("Writing to: ") + path);
            file.emplace(path, GroupReadFileMode);
            // Open and Commit report failure as a text, empty on success.
            if (const QString failure = file->Open(); !failure.isEmpty())
                throw AppError(AppErrorBase, failure, QStringLiteral("GenerateDuplicateReports"));
            write({QStringLiteral("Duplicate Report For Period ") + startText
                   + QStringLiteral(" to ") + endText});
            write({QStringLiteral("VRM"),
                   QStringLiteral("Event Date"),
                   QStringLiteral("Ref Number"),
                   QStringLiteral("Event Date"),
                   QStringLiteral("Ref Number")});
        }
        for (const Pointer &line : m_lines) {
            if (printout)
                printout->Line(*line);
            if (file)
                write({line->DupVRM(),
                       line->DupEventDate(),
                       line->DupReferenceNumber(),
                       line->PrevEventDate(),
                       line->PrevReferenceNumber()});
        }
        // The printout ends before the file is committed, so a printer failure here leaves no
        // finished file.
        if (printout)
            printout->End();
        if (file) {
            if (const QString failure = file->Commit(); !failure.isEmpty())
                throw AppError(AppErrorBase, failure, QStringLiteral("GenerateDuplicateReports"));
            committedPath = file->Target();
        }

        // Seconds are dropped to match the minute shown in the report: 14:05:37 is stored as
        // 14:05:00, and the next period starts at 14:05.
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
        if (file)
            file->Cancel();
        // The period is not stored, so the next report covers it again:
        // this one goes, so that no duplicate is reported in two files.
        if (!committedPath.isEmpty())
            (void)RemoveEntry(committedPath);
        // Parameters that were unchanged on entry can drop all edits. Otherwise the caller has
        // unsaved changes of its own, so only the time is put back.
        if (parametersWereClean)
            sysParams.CancelEdit();
        else
            sysParams.SetTimeOfLastDuplicate(previousEnd);
    }
}

} // namespace Quarn

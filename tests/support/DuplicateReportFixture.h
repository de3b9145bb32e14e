/*
 * Gives a duplicate-report test its surroundings for as long as one struct lives: a program folder
 * named in the environment, a new database with its parameters loaded, a log already begun, and a
 * printer that writes a PDF into that folder. A test chooses the outputs with Switches, makes its
 * report, then looks at the PDF, the log texts or the stored time. The environment variable
 * belongs to the whole process, so only one fixture should live at a time.
 */
#pragma once

#include "FreshDatabase.h"
#include "platform/ApplicationPrinter.h"
#include "records/VQ3.h"
#include "records/clsDuplicates.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace Quarn {

// What the duplicate-report tests share: the time a report is made, the
// enquiries its lines come from, and a program folder, a database and a PDF
// printer of one test's own. The printout a test installs is removed after it.

inline const QDateTime DuplicateReportTime(QDate(2016, 5, 20), QTime(13, 45, 12));

inline std::shared_ptr<VQ3>
DuplicateTestEnquiry(const QString &vrm, const QDate &date, const QString &reference)
{
    auto enquiry = std::make_shared<VQ3>();
    enquiry->SetVRM(vrm);
    enquiry->SetDateOfEvent(date);
    enquiry->SetEnquiryReference(reference);
    return enquiry;
}

struct DuplicateReportFixture
{
    DuplicateReportFixture()
        : database(fresh.Connect())
    {
        qputenv("QUARN_PROGRAM_FOLDER", programFolder.path().toUtf8());
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setOutputFileName(PdfPath());
        SetApplicationPrinter(std::move(printer));
        params.SetDataSource(database);
        params.Load();
        log.BeginLogging(
            QStringLiteral("QIMP"), QStringLiteral("Import"), QStringLiteral("tester"));
    }
    // The body runs before the members are destroyed, so the PDF's folder still exists while the
    // printer is taken away.
    ~DuplicateReportFixture()
    {
        SetDuplicateReportPrintoutFactory({});
        SetApplicationPrinter(nullptr);
        qunsetenv("QUARN_PROGRAM_FOLDER");
    }

    QString PdfPath() const { return programFolder.filePath(QStringLiteral("report.pdf")); }
    // A call without a path also replaces the path an earlier call set.
    void Switches(bool toPrint, bool toFile, const QString &path = QString())
    {
        params.SetDuplicatesToPrint(toPrint);
        params.SetDuplicatesToFile(toFile);
        params.SetDuplicateReportPath(path);
        params.Apply();
    }
    QStringList LogTexts() const
    {
        QStringList texts;
        for (const auto &line : log)
            texts << QString::number(line->EventCode()) + QLatin1Char(' ') + line->EventText();
        // The first line is left out, so a log of one line gives an empty list.
        return texts.mid(1);
    }
    QVariant StoredTimeOfLastDuplicate()
    {
        return QueryValue(*database, "SELECT TimeOfLastDuplicate FROM System_Parameters");
    }

    // The order counts: fresh must be built before database, which connects to its file.
    QTemporaryDir programFolder;
    FreshDatabase fresh;
    std::shared_ptr<CDataBase> database;
    SysParameters params;
    LogLines log;
};

} // namespace Quarn

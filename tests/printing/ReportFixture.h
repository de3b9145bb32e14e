#pragma once

#include "PdfWords.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "platform/ApplicationPrinter.h"
#include "platform/Clock.h"
#include "printing/ReportSurface.h"
#include "records/DebitStatement.h"
#include "records/VQ3.h"
#include "records/VQ7.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// Reports printed to PDF files in a folder of their own, on a fixed day, with
// the settings a test writes.
class ReportFixture
{
public:
    ReportFixture()
    {
        Quarn::Clock::SetNow(QDateTime(QDate(2016, 6, 14), QTime(10, 30)));
        UseSettings({});
        UsePdfPrinter(QStringLiteral("report.pdf"));
    }
    ~ReportFixture()
    {
        Quarn::Clock::Reset();
        Quarn::SetApplicationPrinter(nullptr);
        Quarn::ApplicationSettings::Instance().SetV2IniLocation(QString());
        Quarn::ApplicationSettings::Instance().Load();
    }

    QString Folder() const { return m_folder.path(); }
    QString PdfPath(const QString &name = QStringLiteral("report.pdf")) const
    {
        return m_folder.filePath(name);
    }

    // The application printer writes this PDF file, A4 unless said.
    void UsePdfPrinter(const QString &name, QPageSize::PageSizeId paper = QPageSize::A4)
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(PdfPath(name));
        printer->setPageSize(QPageSize(paper));
        Quarn::SetApplicationPrinter(std::move(printer));
    }

    // The [V2] keys of the settings file, such as "FontReduce=3".
    void UseSettings(const QStringList &v2Keys)
    {
        const QString path = m_folder.filePath(QStringLiteral("Quarn.ini"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write("[V2]\r\n");
            for (const QString &key : v2Keys)
                file.write((key + QStringLiteral("\r\n")).toUtf8());
        }
        file.close();
        auto &settings = Quarn::ApplicationSettings::Instance();
        settings.SetV2IniLocation(path);
        settings.Load();
    }

    // Pictures of the pages, for a person to look at: set
    // QUARN_REPORT_PICTURES to a folder and the test leaves them there.
    static void KeepPicture(const QString &pdf, const QString &name)
    {
        const QString folder = qEnvironmentVariable("QUARN_REPORT_PICTURES");
        if (folder.isEmpty())
            return;
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"),
                           QStringLiteral("-r"),
                           QStringLiteral("80"),
                           pdf,
                           QDir(folder).filePath(name)});
    }

private:
    QTemporaryDir m_folder;
};

// Line heights of the reports' font (Arial, or Liberation Sans with the same
// metrics: ascent and descent together 2288 of 2048 units an em) at a size in
// points, as the reports advance: 1.2 times the text's height.
inline double TextHeightMm(double points)
{
    return points * 25.4 / 72.0 * 2288.0 / 2048.0;
}
inline double LineHeightMm(double points)
{
    return 1.2 * TextHeightMm(points);
}

inline std::shared_ptr<Quarn::VQ3> MakeEnquiry(const QString &enquirer,
                                               const QString &reason,
                                               const QString &vrm,
                                               bool returned = false)
{
    auto enquiry = std::make_shared<Quarn::VQ3>();
    enquiry->SetEnquirerName(enquirer);
    enquiry->SetEnquiryCodeDesc(reason);
    enquiry->SetVRM(vrm);
    enquiry->SetDateOfEvent(QDate(2016, 6, 1));
    enquiry->SetDateOfEnquiry(QDate(2016, 6, 2));
    enquiry->SetEnquiryReference(QStringLiteral("REF-") + vrm);
    if (returned) {
        enquiry->SetWhenSent(QDateTime(QDate(2016, 6, 3), QTime(9, 5)));
        enquiry->SetResponseReceived(1);
    }
    return enquiry;
}

// The application printer with a fault: printing the given text, or
// measuring it, fails the first `failures` times.
class FailingSurface : public Quarn::ReportSurface
{
public:
    FailingSurface(const QString &failingText, int failures, bool whenMeasured = false)
        : ReportSurface(Quarn::ApplicationPrinter())
        , m_failingText(failingText)
        , m_failures(failures)
        , m_whenMeasured(whenMeasured)
    {}

    void Print(const QString &text) override
    {
        if (!m_whenMeasured)
            Fail(text);
        ReportSurface::Print(text);
    }
    double TextHeight(const QString &text) const override
    {
        if (m_whenMeasured)
            Fail(text);
        return ReportSurface::TextHeight(text);
    }

    static inline const QString Fault = QStringLiteral("The printer is out of paper");

private:
    void Fail(const QString &text) const
    {
        if (text == m_failingText && m_failures > 0) {
            --m_failures;
            throw Quarn::AppError(Quarn::AppErrorOffset::General, Fault);
        }
    }

    QString m_failingText;
    mutable int m_failures;
    bool m_whenMeasured;
};

// The text of the question a failed step asks, for the list reports or the
// pages of one record.
inline QString PrintErrorQuestion(const QString &abortChoice)
{
    return QStringLiteral("An error has occurred while printing\r") + FailingSurface::Fault
           + QStringLiteral("\rYou may:\rCorrect the problem and press Retry\rIgnore the problem "
                            "and continue printing\r")
           + abortChoice;
}

#include "printing/DetailReports.h"

#include "link/TorvUtils.h"
#include "printing/PrintSteps.h"
#include "printing/ReportFormat.h"
#include "printing/ReportLayout.h"
#include "printing/ReportProgress.h"
#include "printing/ReportSurface.h"
#include "records/DebitStatement.h"
#include "records/OxaMessageErrors.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7.h"
#include "records/VQ7Responses.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

constexpr int MaximumCommentLines = 5;
constexpr qsizetype FullCommentLine = 100; // a line holding more is cut

// Draws a page of one record step by step, each step guarded.
class DetailPage
{
public:
    DetailPage(ReportLayout &layout, ReportProgress &progress)
        : m_layout(layout)
        , m_surface(layout.Surface())
        , m_progress(progress)
        , m_steps(u"Abort the print process"_s)
    {}

    // Page set-up, the progress event and the header.
    void Open(const QString &title)
    {
        m_steps.Run([&] { m_layout.SetUpPage(QPageLayout::Portrait); });
        m_steps.Run([&] { m_progress.AnnounceRecord(); });
        m_steps.Run([&] { m_progress.NextRecord(); });
        m_steps.Run([&] { m_layout.PrintPageHeader(title); });
        m_left = std::floor(m_layout.PageLeft());
    }

    void Footer(const QString &title)
    {
        m_steps.Run([&] { m_layout.PrintPageFooter(title, 0); });
    }

    // The document ends on every path, and a failure to end it is ignored.
    void Close()
    {
        try {
            m_surface.EndDoc();
        } catch (...) {
        }
    }

    // The section heading; the section top is the position it leaves.
    void Section(const QString &heading)
    {
        m_steps.Run([&] { m_layout.PrintSectionHeading(heading); });
        m_steps.Run([&] { m_top = m_surface.CurrentY(); });
    }

    void Row(const QString &label, const QString &value, double labelX, double valueX)
    {
        m_steps.Run([&] { m_layout.PrintLabelAndValue(label, value, labelX, valueX); });
    }
    // A row whose value is worked out as the row prints, so a failure there
    // is the row's.
    void
    Row(const QString &label, const std::function<QString()> &value, double labelX, double valueX)
    {
        m_steps.Run([&] { m_layout.PrintLabelAndValue(label, value(), labelX, valueX); });
    }

    void Line(const QString &text, std::optional<bool> bold = std::nullopt)
    {
        m_steps.Run([&] { m_layout.PrintLine(text, m_left, bold); });
    }
    void EmptyLine()
    {
        m_steps.Run([&] { m_layout.PrintLine(); });
    }

    void Box(double x1, double y1, double x2, double y2)
    {
        m_steps.Run([&] { m_layout.DrawBox(x1, y1, x2, y2); });
    }
    // A box around the section from its top to just below the position.
    void BoxToPosition(double right)
    {
        double bottom = 0;
        m_steps.Run([&] { bottom = m_surface.CurrentY(); });
        Box(m_left - 2, m_top - 2, right, bottom + 2);
    }

    void TakeBottom(double extra = 0)
    {
        m_steps.Run([&] { m_bottom = m_surface.CurrentY() + extra; });
    }
    void BackToTop()
    {
        m_steps.Run([&] { m_surface.SetCurrentY(m_top); });
    }
    void ToBottom()
    {
        m_steps.Run([&] { m_surface.SetCurrentY(m_bottom); });
    }

    bool Test(const std::function<bool()> &test) { return m_steps.Test(test); }
    void Run(const std::function<void()> &step) { m_steps.Run(step); }
    bool Aborted() const { return m_steps.Aborted(); }

    double Left() const { return m_left; }
    double Right() const { return m_layout.PageRight(); }
    double Top() const { return m_top; }
    double Bottom() const { return m_bottom; }
    ReportSurface &Surface() { return m_surface; }

private:
    ReportLayout &m_layout;
    ReportSurface &m_surface;
    ReportProgress &m_progress;
    PrintSteps m_steps;
    double m_left = 10;
    double m_top = 0;
    double m_bottom = 0;
};

QString KeeperTitleOfCode(const QString &code)
{
    static const QHash<QString, QString> titles{
        {u"1"_s, u"Mr."_s},
        {u"2"_s, u"Mrs."_s},
        {u"3"_s, u"Miss"_s},
        {u"5"_s, u"Official name"_s},
        {u"7"_s, u"Pseudo name"_s},
    };
    return titles.value(code, code);
}

void PrintKeeperDetails(DetailPage &page, const VQ7 &response)
{
    constexpr double ValueX = 50;
    const double left = page.Left();
    page.Section(u"Keeper Details"_s);
    QString keeperTitle;
    QString keeperName;
    if (page.Test([&] { return !response.CompanyName().isEmpty(); })) {
        page.Row(u"Company"_s, response.CompanyName(), left, ValueX);
    } else if (page.Test([&] { return !response.OtherName().isEmpty(); })) {
        page.Row(u"Other name"_s, response.OtherName(), left, ValueX);
    } else {
        if (page.Test([&] { return !response.Title().isEmpty(); })) {
            if (page.Test(
                    [&] { return response.Title().compare(u"other"_s, Qt::CaseInsensitive) == 0; }))
                page.Run([&] { keeperTitle.clear(); });
            else
                page.Run([&] { keeperTitle = response.Title(); });
        } else if (page.Test([&] { return !response.KeeperTitleCode().isEmpty(); })) {
            page.Run([&] { keeperTitle = KeeperTitleOfCode(response.KeeperTitleCode()); });
        }
        if (page.Test([&] { return !response.KeeperName1().isEmpty(); })) {
            page.Run([&] { keeperName = response.KeeperName1(); });
            if (page.Test([&] { return !response.KeeperName2().isEmpty(); }))
                page.Run([&] { keeperName += u", "_s + response.KeeperName2(); });
        } else {
            page.Run([&] { keeperName = response.KeeperName2(); });
        }
        if (page.Test([&] { return keeperName.isEmpty(); }))
            page.Run([&] { keeperTitle.clear(); });
        page.Row(u"Title"_s, keeperTitle, left, ValueX);
        page.Row(u"Name"_s, keeperName, left, ValueX);
    }

    const bool hasKeeper = page.Test([&] {
        return !response.CompanyName().isEmpty() || !response.OtherName().isEmpty()
               || !keeperName.isEmpty();
    });
    const auto value = [hasKeeper](const QString &text) {
        return hasKeeper ? text : QString();
    };
    page.Row(u"Address"_s, value(response.KeeperAddress1()), left, ValueX);
    page.Row(QString(), value(response.KeeperAddress2()), left, ValueX);
    page.Row(QString(), value(response.KeeperAddress3()), left, ValueX);
    page.Row(QString(), value(response.KeeperAddress4()), left, ValueX);
    page.Row(u"Town"_s, value(response.KeeperPostTown()), left, ValueX);
    page.Row(u"Post code"_s, value(response.KeeperPostCode()), left, ValueX);
    page.Row(
        u"Previous Keepers"_s, value(QString::number(response.NumberOfKeepers())), left, ValueX);
    page.Row(u"Last Keeper Changed"_s,
             value(FormatReportDate(response.DateLastKeeperChange(), u"dd/mm/yyyy"_s)),
             left,
             ValueX);
    page.BoxToPosition(page.Right());
}

} // namespace

QString FitTextToWidth(const ReportSurface &surface, const QString &text, double width)
{
    if (surface.TextWidth(text) < width)
        return text;
    QString fitted;
    for (const QChar character : text) {
        const QString longer = fitted + character;
        if (surface.TextWidth(longer) >= width)
            break;
        fitted = longer;
    }
    return fitted;
}

QStringList CommentLines(const QString &comment)
{
    // The full stop marks the end of the text and is never printed.
    const QString work = comment + u'.';
    QStringList lines;
    QString line;
    int cuts = 0;
    for (qsizetype i = 0; i < work.size(); ++i) {
        const QChar c = work.at(i);
        const bool last = i == work.size() - 1;
        const bool full = line.size() > FullCommentLine;
        if (c == u'\r' || last || full) {
            if (cuts < MaximumCommentLines)
                lines.append(line);
            line.clear();
            ++cuts;
            // A character that only found the line full begins the next one.
            if (c == u'\r' || last)
                continue;
        }
        if (c.unicode() > 31)
            line += c;
    }
    return lines;
}

void PrintResponseDetail(ReportLayout &layout, ReportProgress &progress, const VQ7 &response)
{
    const QString title = u"QUARN Vehicle Response"_s;
    constexpr double LeftValueX = 50;
    constexpr double RightLabelX = 100;
    constexpr double RightValueX = 150;
    constexpr double CutWidth = RightLabelX - LeftValueX - 5;
    DetailPage page(layout, progress);
    page.Open(title);
    const double left = page.Left();
    const double right = page.Right();
    ReportSurface &surface = page.Surface();

    page.Section(u"Enquiry Details"_s);
    page.Row(u"VRM"_s, response.VRM(), left, LeftValueX);
    page.Row(u"Date of Event"_s, GeneralReportDate(response.DateOfEvent()), left, LeftValueX);
    page.Row(u"Enquiry Reference"_s, response.EnquiryReference(), left, LeftValueX);
    page.Row(
        u"Enquirer"_s,
        [&] { return FitTextToWidth(surface, response.EnquirerName(), CutWidth); },
        left,
        LeftValueX);
    page.Row(
        u"Reason"_s,
        [&] { return FitTextToWidth(surface, response.EnquiryCodeDesc(), CutWidth); },
        left,
        LeftValueX);
    page.TakeBottom();
    page.BackToTop();
    page.Row(u"Date of Response"_s,
             GeneralReportDate(response.DateOfResponse()),
             RightLabelX,
             RightValueX);
    page.Row(
        u"When Prepared"_s, GeneralReportDate(response.WhenPrepared()), RightLabelX, RightValueX);
    page.Row(u"When Received"_s,
             FormatReportDate(response.WhenReceived(), u"dd/mm/yyyy hh:nn"_s),
             RightLabelX,
             RightValueX);
    page.Box(left - 2, page.Top() - 2, right, page.Bottom() + 2);
    page.Box(RightLabelX - 2, page.Top() - 2, right, page.Bottom() + 2);

    if (page.Test([&] { return !response.TORVERRCode().isEmpty(); })) {
        page.Section(u"TORV Notices"_s);
        if (page.Test([&] { return response.TORVERRCode() == u"X"_s; })) {
            const OxaMessageErrors &errors = response.GetErrors();
            const qsizetype count = errors.Count();
            for (qsizetype position = 1; position <= count && !page.Aborted(); ++position)
                page.Line(errors.Item(position)->Description(), false);
        } else {
            page.Line(ResponseCodeDescription(response.TORVERRCode()), false);
        }
        page.BoxToPosition(right);
    }

    page.Section(u"Vehicle Details"_s);
    page.Row(u"Vehicle Make"_s, response.Make(), left, LeftValueX);
    page.Row(u"Vehicle Model"_s, response.Model(), left, LeftValueX);
    page.Row(u"Vehicle Colour"_s, response.Colour(), left, LeftValueX);
    page.Row(u"Engine Capacity"_s, response.EngineCapacity(), left, LeftValueX);
    page.Row(u"VIN"_s, response.VIN(), left, LeftValueX);
    page.TakeBottom(2);
    page.BackToTop();
    page.Row(u"Seating Capacity"_s, response.SeatingCapacity(), RightLabelX, RightValueX);
    page.Row(u"Taxation Category"_s, response.TaxationCategory(), RightLabelX, RightValueX);
    page.Box(left - 2, page.Top() - 2, right, page.Bottom());
    page.ToBottom();

    const QString dateForm = u"dd/mm/yyyy"_s;
    page.Section(u"Vehicle Dates"_s);
    page.Row(u"First Registered"_s,
             FormatReportDate(response.DateFirstRegistered(), dateForm),
             left,
             LeftValueX);
    page.Row(u"License Expiry Date"_s,
             FormatReportDate(response.DateOfLicenseExpiry(), dateForm),
             left,
             LeftValueX);
    page.BackToTop();
    page.Row(u"Date of Export"_s,
             FormatReportDate(response.DateofExport(), dateForm),
             RightLabelX,
             RightValueX);
    page.Row(u"Date of Scrapping"_s,
             FormatReportDate(response.DateofScrap(), dateForm),
             RightLabelX,
             RightValueX);
    page.Row(u"Date of Theft"_s,
             FormatReportDate(response.DateOfTheft(), dateForm),
             RightLabelX,
             RightValueX);
    page.Row(u"Date of Recovery"_s,
             FormatReportDate(response.DateOfRecovery(), dateForm),
             RightLabelX,
             RightValueX);
    page.BoxToPosition(right);

    PrintKeeperDetails(page, response);

    page.Section(u"Comments"_s);
    QStringList comment;
    page.Run([&] { comment = CommentLines(response.Comment()); });
    for (const QString &line : std::as_const(comment))
        page.Line(line);
    page.BoxToPosition(right);

    page.Footer(title);
    page.Close();
}

void PrintStatementDetail(ReportLayout &layout,
                          ReportProgress &progress,
                          const DebitStatement &statement)
{
    const QString title = u"QUARN Debit Statement"_s;
    DetailPage page(layout, progress);
    page.Open(title);
    const double left = page.Left();
    const double valueX = left + 100;
    const double right = page.Right() + 2;
    const auto row = [&](const QString &label, const QString &value) {
        page.Row(label, value, left, valueX);
    };
    const QString wholeNumber = u"###,###,##0"_s;
    const QString currency = u"currency"_s;

    page.Section(u"Statement"_s);
    row(u"When Prepared"_s, GeneralReportDate(statement.WhenPrepared()));
    row(u"When Received"_s, FormatReportDate(statement.WhenReceived(), u"dd/MM/yyyy  hh:nn"_s));
    row(u"Reference"_s, statement.DEBSTAReference());
    row(u"Enquirier"_s, statement.EnquirerName());
    page.BoxToPosition(right);

    page.Section(u"Period"_s);
    row(u"Issue Date"_s, GeneralReportDate(statement.IssueDate()));
    row(u"Transaction Date"_s, GeneralReportDate(statement.TransactionDate()));
    row(u"Start of Charge Period"_s, GeneralReportDate(statement.ChargePeriodStart()));
    row(u"End of Charge Period"_s, GeneralReportDate(statement.ChargePeriodEnd()));
    page.BoxToPosition(right);

    page.Section(u"Enquiries and Charges"_s);
    row(u"Number of enquiries"_s, FormatNumberText(statement.NumberOfCharges(), 0, wholeNumber));
    row(u"Charge per enquiry"_s, FormatAmountText(statement.RateOfCharge(), currency));
    row(u"Total Charge"_s, FormatAmountText(statement.TotalAmountOfCharge(), currency));
    page.EmptyLine();
    row(u"Amount of Debit"_s, FormatAmountText(statement.TotalAmountOfDebit(), currency));
    page.EmptyLine();
    // Every enquirer's enquiries and responses of the test mode in the period.
    const auto dateOrNull = [](const QDate &date) {
        return date.isValid() ? QVariant(date) : QVariant();
    };
    qint32 sent = 0;
    qint32 received = 0;
    page.Run([&] {
        sent = CountEnquiriesSentInPeriod(dateOrNull(statement.ChargePeriodStart()),
                                          dateOrNull(statement.ChargePeriodEnd()));
    });
    page.Run([&] {
        received = CountResponsesReceivedInPeriod(dateOrNull(statement.ChargePeriodStart()),
                                                  dateOrNull(statement.ChargePeriodEnd()));
    });
    row(u"Number of enquiries sent in this period"_s, FormatNumberText(sent, 0, wholeNumber));
    row(u"Number of responses received in this period"_s,
        FormatNumberText(received, 0, wholeNumber));
    row(u"Difference between enquiries and charges"_s,
        FormatNumberText(
            std::abs(static_cast<qint64>(sent) - statement.NumberOfCharges()), 0, wholeNumber));
    page.BoxToPosition(right);

    page.Section(u"Account Details"_s);
    row(u"Your Bank Account Number"_s, statement.TPBankAccountNumber());
    row(u"Your Bank Account Name"_s, statement.TPBankAccountName());
    row(u"Your Bank Sort Code"_s, statement.TPBankSortCode());
    page.EmptyLine();
    row(u"TORV Bank Account Number"_s, statement.TORVBankAccountNumber());
    row(u"TORV Bank Account Name"_s, statement.TORVBankAccountName());
    row(u"TORV Bank Sort Code"_s, statement.TORVBankSortCode());
    page.BoxToPosition(right);

    if (page.Test([&] { return !progress.CancelRequested(); }))
        page.Footer(title);
    page.Close();
}

} // namespace Quarn

#include "printing/DetailReports.h"

#include "foundation/MoneyText.h"
#include "foundation/TrimBlanks.h"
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

// One row of a section: a label and its value, and how the value fits its
// column.
struct DetailRow
{
    QString label;
    QString value;
    TextFit fit = TextFit::Shrink;
};

// Draws the pages of one record step by step, each step guarded. A record
// that runs past the foot of the body goes on on a new page, which repeats
// the report's heading and says whose record continues; every page gets the
// footer.
class DetailPage
{
public:
    DetailPage(ReportLayout &layout, ReportProgress &progress)
        : m_layout(layout)
        , m_surface(layout.Surface())
        , m_progress(progress)
        , m_steps(u"Abort the print process"_s)
    {}

    // Page set-up, the progress event and the header. The identity names
    // the record on the pages it continues on.
    void Open(const QString &title, const QString &identity)
    {
        m_title = title;
        m_identity = identity;
        m_steps.Run([&] { m_layout.SetUpPage(QPageLayout::Portrait); });
        m_steps.Run([&] { m_progress.AnnounceRecord(); });
        m_steps.Run([&] { m_progress.NextRecord(); });
        m_steps.Run([&] { m_layout.PrintPageHeader(title); });
        m_steps.Run([&] { m_pageBodyTop = m_surface.CurrentY(); });
        m_left = std::floor(m_layout.PageLeft());
    }

    void Footer()
    {
        m_steps.Run([&] { m_layout.PrintPageFooter(m_title, 0); });
    }

    // The document ends on every path, and a failure to end it is ignored.
    void Close()
    {
        try {
            m_surface.EndDoc();
        } catch (...) {
        }
    }

    // The section heading; the section top is the position it leaves. Its
    // box reaches to boxRight. A section of two columns side by side is
    // kept on one page: `keepTogether` is the height of its taller column,
    // and its rows do not break. Otherwise a page break may fall before any
    // row, and the heading is kept with the first one.
    void Section(const QString &heading, double boxRight, double keepTogether = 0)
    {
        m_inSection = false;
        double headingHeight = 0;
        m_steps.Run([&] { headingHeight = m_layout.SectionHeadingHeight(); });
        const double firstRow = keepTogether > 0 ? keepTogether : LineHeight();
        KeepRoomFor(headingHeight + firstRow);
        m_heading = heading;
        m_boxRight = boxRight;
        m_breakable = keepTogether <= 0;
        m_steps.Run([&] { m_layout.PrintSectionHeading(heading); });
        m_steps.Run([&] { m_top = m_surface.CurrentY(); });
        m_inSection = true;
    }

    void Row(const DetailRow &row, double labelX, double valueX, double valueRight)
    {
        if (m_breakable) {
            double height = 0;
            m_steps.Run([&] {
                height = m_layout.LabelAndValueHeight(row.value, valueRight - valueX, row.fit);
            });
            KeepRoomFor(height);
        }
        m_steps.Run([&] {
            m_layout.PrintLabelAndValue(
                row.label, row.value, labelX, valueX, valueRight - valueX, row.fit);
        });
    }
    void Rows(const std::vector<DetailRow> &rows, double labelX, double valueX, double valueRight)
    {
        for (const DetailRow &row : rows)
            Row(row, labelX, valueX, valueRight);
    }
    // The height the rows take, for a section kept together.
    double RowsHeight(const std::vector<DetailRow> &rows, double valueX, double valueRight)
    {
        double height = 0;
        for (const DetailRow &row : rows)
            m_steps.Run([&] {
                height += m_layout.LabelAndValueHeight(row.value, valueRight - valueX, row.fit);
            });
        return height;
    }

    // A line of text across the section, wrapped within its box.
    void Line(const QString &text, std::optional<bool> bold = std::nullopt)
    {
        const double width = m_boxRight - m_left - TextGap;
        double height = 0;
        m_steps.Run([&] {
            height =
                m_layout.FittedHeight(text, width, TextFit::Wrap, bold.value_or(m_surface.Bold()));
        });
        KeepRoomFor(height);
        m_steps.Run([&] {
            m_layout.PrintFitted(text, m_left, width, TextFit::Wrap, bold);
            m_layout.PrintLine();
        });
    }
    void EmptyLine()
    {
        KeepRoomFor(LineHeight());
        m_steps.Run([&] { m_layout.PrintLine(); });
    }

    void Box(double x1, double y1, double x2, double y2)
    {
        m_steps.Run([&] { m_layout.DrawBox(x1, y1, x2, y2); });
    }
    // A box around the section from its top to just below the position.
    void BoxToPosition()
    {
        double bottom = 0;
        m_steps.Run([&] { bottom = m_surface.CurrentY(); });
        Box(m_left - 2, m_top - 2, m_boxRight, bottom + 2);
        m_inSection = false;
    }
    void EndSection() { m_inSection = false; }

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

private:
    // The room kept between a value and a box's edge.
    static constexpr double TextGap = 1.5;

    double LineHeight()
    {
        return m_steps.Value<double>([&] { return m_layout.GetLineHeight(false); }, 0);
    }

    // Goes on on a new page when the next `height` would run past the foot
    // of the body.
    void KeepRoomFor(double height)
    {
        if (m_steps.Test([&] {
                return m_surface.CurrentY() + height > m_layout.BodyBottom()
                       && m_surface.CurrentY() > m_pageBodyTop;
            }))
            ContinueOnNewPage();
    }

    // Closes the open section's box and the page, and starts the next page
    // with the header, the record's identity and the open section's heading.
    void ContinueOnNewPage()
    {
        if (m_inSection) {
            double bottom = 0;
            m_steps.Run([&] { bottom = m_surface.CurrentY(); });
            Box(m_left - 2, m_top - 2, m_boxRight, bottom + 2);
        }
        Footer();
        m_steps.Run([&] { m_surface.NewPage(); });
        m_steps.Run([&] { m_layout.PrintPageHeader(m_title); });
        m_steps.Run([&] {
            m_surface.SetCurrentY(m_surface.CurrentY() + 4);
            m_surface.SetCurrentX(m_left);
            m_layout.PrintFittedLine(m_identity + u" (continued)"_s, true);
        });
        m_steps.Run([&] { m_pageBodyTop = m_surface.CurrentY(); });
        if (m_inSection) {
            m_steps.Run([&] { m_layout.PrintSectionHeading(m_heading); });
            m_steps.Run([&] { m_top = m_surface.CurrentY(); });
        }
        m_steps.Run([&] { m_pageBodyTop = m_surface.CurrentY(); });
    }

    ReportLayout &m_layout;
    ReportSurface &m_surface;
    ReportProgress &m_progress;
    PrintSteps m_steps;
    QString m_title;
    QString m_identity;
    QString m_heading;
    double m_left = 10;
    double m_boxRight = 0;
    double m_top = 0;
    double m_bottom = 0;
    // Where the body of a continued page starts: what does not fit below it
    // would not fit on any page, and prints where it is.
    double m_pageBodyTop = 0;
    bool m_inSection = false;
    bool m_breakable = true;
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
    // Names and addresses have the width of the page below them: they wrap.
    constexpr double ValueX = 50;
    const double left = page.Left();
    const double right = page.Right();
    const auto row = [&](const QString &label, const QString &value) {
        page.Row(DetailRow{label, value, TextFit::Wrap}, left, ValueX, right);
    };
    page.Section(u"Keeper Details"_s, right);
    QString keeperTitle;
    QString keeperName;
    if (page.Test([&] { return !response.CompanyName().isEmpty(); })) {
        row(u"Company"_s, response.CompanyName());
    } else if (page.Test([&] { return !response.OtherName().isEmpty(); })) {
        row(u"Other name"_s, response.OtherName());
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
        row(u"Title"_s, keeperTitle);
        row(u"Name"_s, keeperName);
    }

    const bool hasKeeper = page.Test([&] {
        return !response.CompanyName().isEmpty() || !response.OtherName().isEmpty()
               || !keeperName.isEmpty();
    });
    const auto value = [hasKeeper](const QString &text) {
        return hasKeeper ? text : QString();
    };
    row(u"Address"_s, value(response.KeeperAddress1()));
    row(QString(), value(response.KeeperAddress2()));
    row(QString(), value(response.KeeperAddress3()));
    row(QString(), value(response.KeeperAddress4()));
    row(u"Town"_s, value(response.KeeperPostTown()));
    row(u"Post code"_s, value(response.KeeperPostCode()));
    row(u"Previous Keepers"_s, value(QString::number(response.NumberOfKeepers())));
    row(u"Last Keeper Changed"_s,
        value(FormatReportDate(response.DateLastKeeperChange(), u"dd/mm/yyyy"_s)));
    page.BoxToPosition();
}

} // namespace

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
    constexpr double Divider = 98;
    constexpr double RightLabelX = 100;
    constexpr double RightValueX = 150;
    DetailPage page(layout, progress);
    // A response without a reference, or with blanks for one, is named by
    // its VRM alone.
    QString identity = u"VRM "_s + response.VRM();
    const QString reference = TrimBlanks(response.EnquiryReference());
    if (!reference.isEmpty())
        identity += u", reference "_s + reference;
    page.Open(title, identity);
    const double left = page.Left();
    const double right = page.Right();
    // The left column's values end at the line between the columns, the
    // right column's at the box.
    const auto leftRows = [&](const std::vector<DetailRow> &rows) {
        page.Rows(rows, left, LeftValueX, Divider);
    };
    const auto rightRows = [&](const std::vector<DetailRow> &rows) {
        page.Rows(rows, RightLabelX, RightValueX, right);
    };
    const auto columnsHeight = [&](const std::vector<DetailRow> &leftColumn,
                                   const std::vector<DetailRow> &rightColumn) {
        return std::max(page.RowsHeight(leftColumn, LeftValueX, Divider),
                        page.RowsHeight(rightColumn, RightValueX, right));
    };

    // The enquirer and the reason have the rows below the right column's
    // last to wrap into.
    const std::vector<DetailRow> enquiry{
        {u"VRM"_s, response.VRM()},
        {u"Date of Event"_s, GeneralReportDate(response.DateOfEvent())},
        {u"Enquiry Reference"_s, response.EnquiryReference()},
        {u"Enquirer"_s, response.EnquirerName(), TextFit::Wrap},
        {u"Reason"_s, response.EnquiryCodeDesc(), TextFit::Wrap},
    };
    const std::vector<DetailRow> answer{
        {u"Date of Response"_s, GeneralReportDate(response.DateOfResponse())},
        {u"When Prepared"_s, GeneralReportDate(response.WhenPrepared())},
        {u"When Received"_s, FormatReportDate(response.WhenReceived(), u"dd/mm/yyyy hh:nn"_s)},
    };
    page.Section(u"Enquiry Details"_s, right, columnsHeight(enquiry, answer));
    leftRows(enquiry);
    page.TakeBottom();
    page.BackToTop();
    rightRows(answer);
    page.Box(left - 2, page.Top() - 2, right, page.Bottom() + 2);
    page.Box(Divider, page.Top() - 2, right, page.Bottom() + 2);
    page.EndSection();

    if (page.Test([&] { return !response.TORVERRCode().isEmpty(); })) {
        page.Section(u"TORV Notices"_s, right);
        if (page.Test([&] { return response.TORVERRCode() == u"X"_s; })) {
            const OxaMessageErrors &errors = response.GetErrors();
            const qsizetype count = errors.Count();
            for (qsizetype position = 1; position <= count && !page.Aborted(); ++position)
                page.Line(errors.Item(position)->Description(), false);
        } else {
            page.Line(ResponseCodeDescription(response.TORVERRCode()), false);
        }
        page.BoxToPosition();
    }

    // The make, model and colour are names of any length: they wrap within
    // the left column, as the enquirer does, and the section grows.
    const std::vector<DetailRow> vehicle{
        {u"Vehicle Make"_s, response.Make(), TextFit::Wrap},
        {u"Vehicle Model"_s, response.Model(), TextFit::Wrap},
        {u"Vehicle Colour"_s, response.Colour(), TextFit::Wrap},
        {u"Engine Capacity"_s, response.EngineCapacity()},
        {u"VIN"_s, response.VIN()},
    };
    const std::vector<DetailRow> capacity{
        {u"Seating Capacity"_s, response.SeatingCapacity()},
        {u"Taxation Category"_s, response.TaxationCategory()},
    };
    page.Section(u"Vehicle Details"_s, right, columnsHeight(vehicle, capacity) + 2);
    leftRows(vehicle);
    page.TakeBottom(2);
    page.BackToTop();
    rightRows(capacity);
    page.Box(left - 2, page.Top() - 2, right, page.Bottom());
    page.ToBottom();
    page.EndSection();

    const QString dateForm = u"dd/mm/yyyy"_s;
    const std::vector<DetailRow> registration{
        {u"First Registered"_s, FormatReportDate(response.DateFirstRegistered(), dateForm)},
        {u"License Expiry Date"_s, FormatReportDate(response.DateOfLicenseExpiry(), dateForm)},
    };
    const std::vector<DetailRow> events{
        {u"Date of Export"_s, FormatReportDate(response.DateofExport(), dateForm)},
        {u"Date of Scrapping"_s, FormatReportDate(response.DateofScrap(), dateForm)},
        {u"Date of Theft"_s, FormatReportDate(response.DateOfTheft(), dateForm)},
        {u"Date of Recovery"_s, FormatReportDate(response.DateOfRecovery(), dateForm)},
    };
    page.Section(u"Vehicle Dates"_s, right, columnsHeight(registration, events));
    leftRows(registration);
    page.BackToTop();
    rightRows(events);
    page.BoxToPosition();

    PrintKeeperDetails(page, response);

    page.Section(u"Comments"_s, right);
    QStringList comment;
    page.Run([&] { comment = CommentLines(response.Comment()); });
    for (const QString &line : std::as_const(comment))
        page.Line(line);
    page.BoxToPosition();

    page.Footer();
    page.Close();
}

void PrintStatementDetail(ReportLayout &layout,
                          ReportProgress &progress,
                          const DebitStatement &statement)
{
    const QString title = u"QUARN Debit Statement"_s;
    DetailPage page(layout, progress);
    page.Open(title,
              statement.DEBSTAReference().isEmpty()
                  ? u"Statement"_s
                  : u"Statement "_s + statement.DEBSTAReference());
    const double left = page.Left();
    const double valueX = left + 100;
    const double right = page.Right() + 2;
    const auto row = [&](const QString &label, const QString &value) {
        page.Row(DetailRow{label, value, TextFit::Shrink}, left, valueX, right);
    };
    const QString wholeNumber = u"###,###,##0"_s;

    page.Section(u"Statement"_s, right);
    row(u"When Prepared"_s, GeneralReportDate(statement.WhenPrepared()));
    row(u"When Received"_s, FormatReportDate(statement.WhenReceived(), u"dd/MM/yyyy  hh:nn"_s));
    row(u"Reference"_s, statement.DEBSTAReference());
    row(u"Enquirier"_s, statement.EnquirerName());
    page.BoxToPosition();

    page.Section(u"Period"_s, right);
    row(u"Issue Date"_s, GeneralReportDate(statement.IssueDate()));
    row(u"Transaction Date"_s, GeneralReportDate(statement.TransactionDate()));
    row(u"Start of Charge Period"_s, GeneralReportDate(statement.ChargePeriodStart()));
    row(u"End of Charge Period"_s, GeneralReportDate(statement.ChargePeriodEnd()));
    page.BoxToPosition();

    page.Section(u"Enquiries and Charges"_s, right);
    row(u"Number of enquiries"_s, FormatNumberText(statement.NumberOfCharges(), 0, wholeNumber));
    row(u"Charge per enquiry"_s, PoundsText(statement.RateOfCharge()));
    row(u"Total Charge"_s, PoundsText(statement.TotalAmountOfCharge()));
    page.EmptyLine();
    row(u"Amount of Debit"_s, PoundsText(statement.TotalAmountOfDebit()));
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
    page.BoxToPosition();

    page.Section(u"Account Details"_s, right);
    row(u"Your Bank Account Number"_s, statement.TPBankAccountNumber());
    row(u"Your Bank Account Name"_s, statement.TPBankAccountName());
    row(u"Your Bank Sort Code"_s, statement.TPBankSortCode());
    page.EmptyLine();
    row(u"TORV Bank Account Number"_s, statement.TORVBankAccountNumber());
    row(u"TORV Bank Account Name"_s, statement.TORVBankAccountName());
    row(u"TORV Bank Sort Code"_s, statement.TORVBankSortCode());
    page.BoxToPosition();

    if (page.Test([&] { return !progress.CancelRequested(); }))
        page.Footer();
    page.Close();
}

} // namespace Quarn

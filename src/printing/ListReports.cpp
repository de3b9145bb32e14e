/*
 * Prints three list reports through one routine, RunListReport, which is driven by a
 * ListReportKind holding the columns and callbacks in which the reports differ. The print
 * functions at the end each build their kind and pass it on with the list. A ReportGroupState
 * links the two sides: the callbacks write the next record's keys and the counts into it, and the
 * layout reads it to measure and print group breaks. For a record the order is keys, column
 * values, page test, group breaks, row, count. The work on the page runs as PrintSteps, so a
 * failure asks the user and an Abort turns the remaining steps into nothing.
 */
#include "printing/ListReports.h"

#include "foundation/DateText.h"
#include "foundation/MoneyText.h"
#include "link/TorvUtils.h"
#include "platform/Clock.h"
#include "printing/PrintSteps.h"
#include "printing/ReportFormat.h"
#include "printing/ReportLayout.h"
#include "printing/ReportProgress.h"
#include "printing/ReportSurface.h"
#include "records/DebitStatements.h"
#include "records/OxaMessageErrors.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7Responses.h"

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

// What tells one list report apart from the others: its title, its columns
// with the value each prints, how it groups and counts, and whether a new
// page starts when the next lines would reach the foot of the body or only
// when they would pass it.
template<class Record>
struct ListReportKind
{
    // One printed column: x goes to the layout as the column's position, and value is called for
    // each record to get the text. Columns that name no fit use Shrink.
    struct Column
    {
        QString caption;
        double x = 0;
        std::function<QString(const Record &)> value;
        TextFit fit = TextFit::Shrink;
    };

    QString title;
    std::vector<Column> columns;
    bool newPageWhenReached = false;
    // Runs once, before the first page header and before keys are set.
    std::function<void(ReportGroupState &)> startState;
    // Only stores what the coming record belongs to; the counts still describe the rows already
    // printed.
    std::function<void(ReportGroupState &, const Record &)> setKeys;
    std::function<void(ReportGroupState &, const Record &)> count;
    // Stands in for setKeys after the last record, so that the closing group break has keys to
    // compare with.
    std::function<void(ReportGroupState &)> setEndKeys;
    std::function<void(ReportLayout &, const ReportGroupState &)> printTotals; // may be empty
};

// The items of List must be pointer-like, as each is dereferenced to a Record. Rows come out in
// the list's own order, for nothing here sorts them.
template<class List, class Record>
void RunListReport(ReportLayout &layout,
                   ReportProgress &progress,
                   const List &list,
                   const ListReportKind<Record> &kind)
{
    ReportSurface &surface = layout.Surface();
    PrintSteps steps(u"Abort the printing"_s);
    // Lives for one report. The steps capture it by reference, so a step that is run again by
    // Retry sees the state as its failed attempt left it.
    ReportGroupState state;

    steps.Run([&] { layout.SetUpPage(QPageLayout::Landscape); });
    for (std::size_t index = 0; index < kind.columns.size(); ++index)
        steps.Run([&] {
            // The layout numbers columns from 1, so index 0 becomes column 1. SetColumnValue below
            // must use the same numbering. Each column is a step of its own, so ignoring a failure
            // in one still adds the others.
            layout.AddColumn(static_cast<int>(index + 1),
                             kind.columns[index].caption,
                             kind.columns[index].x,
                             kind.columns[index].fit);
        });
    steps.Run([&] { kind.startState(state); });
    steps.Run([&] { layout.PrintPageHeader(kind.title); });

    // A row whose values wrap onto further lines counts those lines too, so
    // that it ends above the footer.
    const auto breaksPage = [&](bool whenReached) {
        // If measuring fails and the user chooses Ignore, Test gives true and a new page starts;
        // after Abort it gives false.
        return steps.Test([&] {
            const double end = surface.CurrentY() + layout.GetGroupBreakHeight(state)
                               + layout.ColumnValuesExtraHeight();
            // With the body bottom at 190, an end of exactly 190 breaks the page when whenReached
            // is true and stays on it when false; 191 breaks it in both cases.
            return whenReached ? end >= layout.BodyBottom() : end > layout.BodyBottom();
        });
    };
    // The footer is printed before NewPage and the number raised after it, so the first page's
    // footer carries 1 and the next one's 2.
    const auto startNewPage = [&] {
        steps.Run([&] { layout.PrintPageFooter(kind.title, state.Page); });
        steps.Run([&] { surface.NewPage(); });
        steps.Run([&] { ++state.Page; });
        steps.Run([&] { layout.PrintPageHeader(kind.title); });
        // The heading and captions of the group that goes on.
        steps.Run([&] { layout.PrintGroupHeading(state); });
    };

    // Set only by a cancel. After an Abort it stays false, and the closing block is entered but
    // its steps do nothing.
    bool cancelled = false;
    for (const auto &item : list) {
        if (steps.Aborted())
            break;
        const Record &record = *item;
        steps.Run([&] { progress.AnnounceRecord(); });
        steps.Run([&] { progress.NextRecord(); });
        // Tested before the keys are set, so the record just announced leaves no trace in the
        // state or on the page.
        if (progress.CancelRequested()) {
            cancelled = true;
            break;
        }
        // Must come before the page test, because GetGroupBreakHeight works from the state that
        // holds these keys.
        steps.Run([&] { kind.setKeys(state, record); });
        // The values are known before the page test, which needs the row's
        // height.
        for (std::size_t index = 0; index < kind.columns.size(); ++index)
            steps.Run([&] {
                layout.SetColumnValue(static_cast<int>(index + 1),
                                      kind.columns[index].value(record));
            });
        if (breaksPage(kind.newPageWhenReached))
            startNewPage();
        steps.Run([&] { layout.PrintGroupBreaks(state); });
        steps.Run([&] { layout.PrintColumnValues(); });
        // Counted after PrintGroupBreaks, so the subtotals of a group that ends here leave out the
        // record that opens the next one. A row whose printing was ignored is still counted.
        steps.Run([&] { kind.count(state, record); });
    }

    // A cancelled report gets no closing subtotals, totals or last footer; it goes straight to
    // EndDoc.
    if (!cancelled) {
        steps.Run([&] { kind.setEndKeys(state); });
        // The closing lines may end exactly at the body bottom in all the reports, whatever the
        // kind says for its rows.
        if (breaksPage(false))
            startNewPage();
        steps.Run([&] { layout.PrintGroupBreaks(state); });
        // Calling an empty std::function throws, so a kind without totals is passed over here.
        if (kind.printTotals)
            steps.Run([&] { kind.printTotals(layout, state); });
        steps.Run([&] { layout.PrintPageFooter(kind.title, state.Page); });
    }

    // The pages made so far are printed, whatever stopped the report.
    try {
        // Called directly and not as a step, since Run does nothing after an Abort. An exception
        // from it is dropped without a question.
        surface.EndDoc();
    } catch (...) {
    }
}

// The part of the start state that the kinds share. Page 1 is what the first footer prints, and
// the two counts start at -1, below any number of rows a group can hold.
void StartGroups(ReportGroupState &state)
{
    state.Page = 1;
    state.GroupCount = -1;
    state.SubgroupCount = -1;
}

// Gives an empty text rather than "N", so that only the rows that are set stand out in the column.
QString Flag(bool set)
{
    return set ? u"Y"_s : QString();
}

// A value that holds no date becomes a null QDateTime instead of an error.
QDateTime DateTimeOf(const QVariant &value)
{
    return DateFromValue(value).value_or(QDateTime());
}

// Groups by enquirer and, inside that, by enquiry code description. It is the only kind here that
// sets subgroup keys and prints totals.
ListReportKind<VQ3> EnquiryListKind()
{
    ListReportKind<VQ3> kind;
    kind.title = u"QUARN Enquiries"_s;
    kind.columns = {
        {u"VRM"_s,
         0,
         [](const VQ3 &e) {
             return e.VRM();
         }},
        {u"Date of Event"_s,
         30,
         [](const VQ3 &e) {
             return FormatReportDate(e.DateOfEvent(), u"dd/mm/yyyy"_s);
         }},
        {u"Date of Enquiry"_s,
         60,
         [](const VQ3 &e) {
             return FormatReportDate(e.DateOfEnquiry(), u"dd/mm/yyyy"_s);
         }},
        {u"HC"_s,
         90,
         [](const VQ3 &e) {
             return Flag(e.HardcopyResponse());
         }},
        {u"Enquiry Reference"_s,
         100,
         [](const VQ3 &e) {
             return e.EnquiryReference();
         }},
        {u"Sent"_s,
         180,
         [](const VQ3 &e) {
             return FormatReportDate(e.WhenSent(), u"dd/mm/yyyy  hh:mm"_s);
         }},
        {u"Received"_s,
         240,
         [](const VQ3 &e) {
             return Flag(e.ResponseReceived() != 0);
         }},
    };
    kind.newPageWhenReached = true;
    kind.startState = [](ReportGroupState &state) {
        StartGroups(state);
        state.IsResponses = false;
        state.IsCharges = false;
        state.Days = ReportGroupState::DayBreaks::None;
    };
    kind.setKeys = [](ReportGroupState &state, const VQ3 &enquiry) {
        state.NextGroupKey = enquiry.EnquirerName();
        state.NextSubgroupKey = enquiry.EnquiryCodeDesc();
    };
    kind.count = [](ReportGroupState &state, const VQ3 &enquiry) {
        ++state.GroupCount;
        ++state.SubgroupCount;
        ++state.TotalCount;
        // The same test as the "Received" column, so the returned counts agree with the rows
        // marked Y.
        if (enquiry.ResponseReceived() != 0) {
            ++state.GroupReturned;
            ++state.SubgroupReturned;
            ++state.TotalReturned;
        }
    };
    // Both keys change, so the last subgroup is closed as well as the last group.
    kind.setEndKeys = [](ReportGroupState &state) {
        state.NextGroupKey = ReportGroupState::EndOfData;
        state.NextSubgroupKey = ReportGroupState::EndOfData;
    };
    kind.printTotals = [](ReportLayout &layout, const ReportGroupState &state) {
        // With a TotalCount of 5 and a TotalReturned of 3 the line reads "Total number enquiries :
        // 5, number returned : 3".
        layout.PrintFittedLine(u"Total number enquiries : "_s + QString::number(state.TotalCount)
                                   + u", number returned : "_s
                                   + QString::number(state.TotalReturned),
                               true);
    };
    return kind;
}

// Explains a response's code: nothing for an empty code, the description of the first error for
// "X", and the code's own description for others.
QString ResponseNote(const VQ7 &response)
{
    const QString code = response.TORVERRCode();
    if (code.isEmpty())
        return QString();
    if (code == u"X"_s) {
        const OxaMessageErrors &errors = response.GetErrors();
        // Items are numbered from 1. An "X" response without errors gets an empty note.
        return errors.Count() >= 1 ? errors.Item(1)->Description() : QString();
    }
    return ResponseCodeDescription(code);
}

// Groups by enquirer and also counts by day, using RecordDate to tell the days apart.
ListReportKind<VQ7> ResponseSummaryKind()
{
    ListReportKind<VQ7> kind;
    kind.title = u"QUARN Response Summary"_s;
    kind.columns = {
        {u"Date Received"_s,
         0,
         [](const VQ7 &r) {
             return FormatReportDate(r.WhenReceived(), u"dd/mm/yyyy"_s);
         }},
        {u"VRM"_s,
         30,
         [](const VQ7 &r) {
             return r.VRM();
         }},
        // Makes and models are names of any length: they wrap, as notes do.
        {u"Make"_s, 60, [](const VQ7 &r) { return r.Make(); }, TextFit::Wrap},
        {u"Model"_s, 100, [](const VQ7 &r) { return r.Model(); }, TextFit::Wrap},
        {u"Note"_s, 160, ResponseNote, TextFit::Wrap},
    };
    kind.newPageWhenReached = false;
    kind.startState = [](ReportGroupState &state) {
        StartGroups(state);
        state.IsResponses = true;
        state.IsCharges = false;
        state.Days = ReportGroupState::DayBreaks::NotStarted;
    };
    kind.setKeys = [](ReportGroupState &state, const VQ7 &response) {
        state.NextGroupKey = response.EnquirerName();
        state.RecordDate = DateTimeOf(response.WhenReceived());
    };
    kind.count = [](ReportGroupState &state, const VQ7 &) {
        ++state.GroupCount;
        ++state.TotalCount;
        ++state.DayCount;
    };
    kind.setEndKeys = [](ReportGroupState &state) {
        // If today is 14 June this gives 15 June at 00:00, which differs from the day of a
        // response received up to today.
        state.NextGroupKey = ReportGroupState::EndOfData;
        // A day after today, so the last day's line is printed.
        state.RecordDate = QDateTime(Clock::Today().addDays(1), QTime(0, 0));
    };
    return kind;
}

// Groups by enquirer and sums the charges of each group; it sets no subgroup keys.
ListReportKind<DebitStatement> StatementSummaryKind()
{
    ListReportKind<DebitStatement> kind;
    kind.title = u"QUARN Debit Summary"_s;
    kind.columns = {
        {u"Start of period"_s,
         0,
         [](const DebitStatement &s) {
             return FormatReportDate(s.ChargePeriodStart(), u"dd/mm/yyyy"_s);
         }},
        {u"End of period"_s,
         50,
         [](const DebitStatement &s) {
             return FormatReportDate(s.ChargePeriodEnd(), u"dd/mm/yyyy"_s);
         }},
        {u"Number of Charges"_s,
         80,
         [](const DebitStatement &s) {
             return FormatNumberText(s.NumberOfCharges(), 0, u"#,##0"_s);
         }},
        {u"Charge (£)"_s,
         130,
         [](const DebitStatement &s) {
             return PoundsFigures(s.TotalAmountOfCharge());
         }},
    };
    kind.newPageWhenReached = false;
    kind.startState = [](ReportGroupState &state) {
        StartGroups(state);
        state.IsResponses = false;
        state.IsCharges = true;
        state.Days = ReportGroupState::DayBreaks::NotStarted;
    };
    kind.setKeys = [](ReportGroupState &state, const DebitStatement &statement) {
        // Statements without an enquirer name are keyed by their reference, so they do not all
        // fall into one nameless group.
        state.NextGroupKey = statement.EnquirerName().isEmpty() ? statement.DEBSTAReference()
                                                                : statement.EnquirerName();
    };
    kind.count = [](ReportGroupState &state, const DebitStatement &statement) {
        ++state.GroupCount;
        ++state.TotalCount;
        state.GroupCharge += statement.TotalAmountOfCharge();
    };
    kind.setEndKeys = [](ReportGroupState &state) {
        state.NextGroupKey = ReportGroupState::EndOfData;
    };
    return kind;
}

} // namespace

void PrintEnquiryList(ReportLayout &layout, ReportProgress &progress, const VQ3Enquiries &enquiries)
{
    // The temporary kind lives until RunListReport returns, which is as long as its callbacks are
    // needed.
    RunListReport(layout, progress, enquiries, EnquiryListKind());
}

void PrintResponseSummaryList(ReportLayout &layout,
                              ReportProgress &progress,
                              const VQ7Responses &responses)
{
    RunListReport(layout, progress, responses, ResponseSummaryKind());
}

void PrintStatementSummaryList(ReportLayout &layout,
                               ReportProgress &progress,
                               const DebitStatements &statements)
{
    RunListReport(layout, progress, statements, StatementSummaryKind());
}

} // namespace Quarn

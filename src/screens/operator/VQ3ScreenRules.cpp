/*
 * Decides, without touching a widget, what the enquiry screen shows: which controls are live in a
 * mode, which conditions a search option sets, how headings and dates read, and which message ends
 * an import. The screen passes in the facts, today's date or the import's tally and gets back
 * plain values to apply. Only the sort directions object keeps state between calls, so the order
 * of calls matters for it alone.
 */
#include "screens/operator/VQ3ScreenRules.h"

#include "foundation/DateText.h"
#include "foundation/clsDate.h"
#include "store/TransmissionResults.h"

#include <QVariant>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

QString DayMonthYear(const QDate &date)
{
    return FormatDateText(QDateTime(date, QTime(0, 0)), u"dd/mm/yyyy"_s);
}

} // namespace

// Starts from the defaults of VQ3ControlStates and lets each mode set what it needs, so a field
// that a case leaves out keeps its default. That is how Edit and Add switch off edit, delete,
// print and import: those four default to false and only View sets them. A new field therefore
// needs a default that suits the modes that don't mention it.
VQ3ControlStates EditModeStates(VQ3EditMode mode, const VQ3EditFacts &facts)
{
    VQ3ControlStates states;
    switch (mode) {
    case VQ3EditMode::View:
        states.addCaption = u"&Add New Enquiry"_s;
        states.editVisible = true;
        states.editEnabled = facts.currentUnsent;
        states.deleteEnabled = facts.currentUnsent;
        states.saveVisible = false;
        states.defaultButton = VQ3DefaultButton::Add;
        states.printEnabled = facts.listHasEnquiries;
        states.importEnabled = true;
        states.listEnabled = true;
        states.entryEditable = false;
        states.skipVRMValidationEnabled = false;
        break;
    case VQ3EditMode::Edit:
        states.addCaption = u"Cancel &Edit"_s;
        states.editVisible = false;
        states.saveVisible = true;
        // With no current enquiry, or one that is new, the caption is "Save Enquiry"; only an
        // existing enquiry gives "Save Changes". View leaves the caption unset, so the hidden
        // button keeps the text it had.
        states.saveCaption =
            !facts.hasCurrent || facts.currentIsNew ? u"&Save Enquiry"_s : u"&Save Changes"_s;
        states.defaultButton = VQ3DefaultButton::Save;
        states.clearErrorsEnabled = facts.currentHasErrors;
        states.listEnabled = false;
        states.entryEditable = true;
        states.skipVRMValidationEnabled = true;
        break;
    case VQ3EditMode::Add:
        states.addCaption = u"Cancel &Add"_s;
        states.editVisible = false;
        states.saveVisible = true;
        states.saveCaption = u"&Save Enquiry"_s;
        states.defaultButton = VQ3DefaultButton::Save;
        states.listEnabled = false;
        states.entryEditable = true;
        states.skipVRMValidationEnabled = true;
        break;
    }
    // Must follow the switch, because it overrides what View has just set: an unsent enquiry would
    // otherwise leave edit and delete enabled for a user without enquirers.
    if (!facts.userHasEnquirers) {
        states.addEnabled = false;
        states.editEnabled = false;
        states.deleteEnabled = false;
        states.importEnabled = false;
    }
    return states;
}

// The error condition has three states: true, false and not set. Only the fall-through result
// leaves it unset, so that a list of all enquiries is not narrowed by errors either way. The same
// result answers a number outside the enum, should a button index be cast to one.
VQ3SearchFilter SearchFilter(VQ3SearchOption option)
{
    switch (option) {
    case VQ3SearchOption::WaitingToBeSent:
        return {.waitingToBeSent = true, .withErrors = false, .waitingResponse = false};
    case VQ3SearchOption::WithErrors:
        return {.waitingToBeSent = false, .withErrors = true, .waitingResponse = false};
    case VQ3SearchOption::AwaitingResponse:
        return {.waitingToBeSent = false, .withErrors = false, .waitingResponse = true};
    case VQ3SearchOption::AllEnquiries:
        break;
    }
    return {.waitingToBeSent = false, .withErrors = std::nullopt, .waitingResponse = false};
}

QString SearchOptionCaption(VQ3SearchOption option)
{
    switch (option) {
    case VQ3SearchOption::WaitingToBeSent:
        return u"Enquiries waiting to be sent"_s;
    case VQ3SearchOption::WithErrors:
        return u"Enquiries with errors"_s;
    case VQ3SearchOption::AwaitingResponse:
        return u"Enquiries awaiting response"_s;
    case VQ3SearchOption::AllEnquiries:
        break;
    }
    return u"All Enquiries"_s;
}

// At most one heading gets a direction. VrmDescending gives "VRM (Z..A)" beside a plain "Date of
// Event", and DateOfEventThenVrm leaves both plain.
VQ3GridHeadings GridHeadings(VQ3Enquiries::SortOrder order)
{
    VQ3GridHeadings headings{u"VRM"_s, u"Date of Event"_s};
    switch (order) {
    case VQ3Enquiries::SortOrder::VrmAscending:
        headings.vrm += u" (A..Z)"_s;
        break;
    case VQ3Enquiries::SortOrder::VrmDescending:
        headings.vrm += u" (Z..A)"_s;
        break;
    case VQ3Enquiries::SortOrder::DateOfEventAscending:
        headings.dateOfEvent += u" (A..Z)"_s;
        break;
    case VQ3Enquiries::SortOrder::DateOfEventDescending:
        headings.dateOfEvent += u" (Z..A)"_s;
        break;
    case VQ3Enquiries::SortOrder::DateOfEventThenVrm:
        break;
    }
    return headings;
}

// Takes the order from the flag before turning it, so successive calls give VrmDescending,
// VrmAscending, VrmDescending. Each call uses up a direction: call it once for each sort, not to
// find out the present order. The date column's flag is left alone.
VQ3Enquiries::SortOrder VQ3SortDirections::NextVrmSort()
{
    const auto order = m_vrmAscending ? VQ3Enquiries::SortOrder::VrmAscending
                                      : VQ3Enquiries::SortOrder::VrmDescending;
    m_vrmAscending = !m_vrmAscending;
    return order;
}

VQ3Enquiries::SortOrder VQ3SortDirections::NextDateOfEventSort()
{
    const auto order = m_dateAscending ? VQ3Enquiries::SortOrder::DateOfEventAscending
                                       : VQ3Enquiries::SortOrder::DateOfEventDescending;
    m_dateAscending = !m_dateAscending;
    return order;
}

QString NormaliseDateText(const QString &text, const QDate &today)
{
    if (const auto recognised = DateFromValue(QVariant(text))) {
        const QDate date = recognised->date();
        const int twoDigits = date.year() % 100;
        // The typed century is dropped: 1949 has the two digits 49 and becomes 2049, while 2050
        // has 50 and becomes 1950. A 29 February survives the move, since a shift by whole
        // centuries keeps the remainder by 4 and a year ending in 00 becomes 2000, itself a leap
        // year.
        const QDate centuryChosen(
            (twoDigits >= 50 ? 1900 : 2000) + twoDigits, date.month(), date.day());
        return DayMonthYear(centuryChosen.isValid() ? centuryChosen : date);
    }
    // Reached only when the first reader finds no date. The century rule is not applied to a date
    // found here. Only a text of no length counts as empty, so one made of blanks goes to the
    // parser instead of becoming today.
    if (!text.isEmpty()) {
        clsDate parser;
        parser.SetsDate(text);
        if (!parser.strDate().isEmpty())
            return DayMonthYear(parser.sysDate().date());
        return text;
    }
    return DayMonthYear(today);
}

// Names are compared exactly, case included. A duplicate enquiry has no box of its own and leads
// to the reference box; a name not listed gives None.
VQ3EntryField FieldInError(const QString &fieldName)
{
    if (fieldName == u"VRM"_s)
        return VQ3EntryField::VRM;
    if (fieldName == u"EnquiryReference"_s || fieldName == u"ExactDuplicateEnquiry"_s)
        return VQ3EntryField::Reference;
    if (fieldName == u"DateOfEvent"_s)
        return VQ3EntryField::DateOfEvent;
    if (fieldName == u"DateOfEnquiry"_s)
        return VQ3EntryField::DateOfEnquiry;
    if (fieldName == u"EnquirerId"_s)
        return VQ3EntryField::Enquirer;
    if (fieldName == u"EnquiryCode"_s)
        return VQ3EntryField::Reason;
    if (fieldName == u"WhenEntered"_s)
        return VQ3EntryField::WhenEntered;
    return VQ3EntryField::None;
}

QString ClientValidationErrorCodes()
{
    return u"OX500,OX501,OX502,OX503,OX504,OX505,OX506,OX508,OX509,OX507"_s;
}

namespace {

// Warnings are tested before the imported count, so they decide the kind even if that count is
// zero. With 5 imported and 2 warnings the prompt is "5 Enquiries imported" and the detail speaks
// of the 2 with errors.
VQ3ImportReport ImportOutcome(const TransmissionResults &results)
{
    if (results.VQ3ImportWarnings() > 0)
        return {VQ3ReportKind::Warning,
                QString::number(results.VQ3sImported()) + u" Enquiries imported"_s,
                QString::number(results.VQ3ImportWarnings())
                    + u" Enquiries were imported but have errors"_s};
    if (results.VQ3sImported() <= 0)
        return {VQ3ReportKind::Information, u"No Enquiries were imported"_s, QString()};
    return {VQ3ReportKind::Information,
            QString::number(results.VQ3sImported()) + u" Enquiries imported successfully"_s,
            QString()};
}

} // namespace

// Cancellation outranks a fatal error, and both outrank the tally. Those two early results carry
// neither the archive folder nor the file warnings.
VQ3ImportReport ImportReport(const TransmissionResults &results,
                             const QString &archivedTo,
                             const QStringList &fileWarnings)
{
    if (results.UserCancelled())
        return {VQ3ReportKind::Information, u"Import Cancelled"_s, QString()};
    if (!results.FatalVQ3ImportErrorMessage().isEmpty()) {
        // A failure names the last line read after a colon; one that came
        // before any line was read (a database another program held) has
        // none to name, and a colon alone would end the box.
        QString fatal = results.FatalVQ3ImportErrorMessage();
        if (fatal.endsWith(QLatin1Char(':')))
            fatal.chop(1);
        return {VQ3ReportKind::Warning, u"Error reported while importing Enquiries"_s, fatal};
    }
    VQ3ImportReport report = ImportOutcome(results);
    QStringList details;
    if (!report.detail.isEmpty())
        details << report.detail;
    if (!archivedTo.isEmpty())
        details << u"The file has been moved to "_s + archivedTo;
    if (!fileWarnings.isEmpty()) {
        report.kind = VQ3ReportKind::Warning;
        // Takes "successfully" out of the prompt, which would contradict a warning: "3 Enquiries
        // imported successfully" becomes "3 Enquiries imported". With none imported the earlier
        // prompt stands.
        if (results.VQ3sImported() > 0)
            report.prompt = QString::number(results.VQ3sImported()) + u" Enquiries imported"_s;
        details << fileWarnings;
    }
    report.detail = details.join(u"\r\n"_s);
    return report;
}

// The name is only as fine as one second, so two calls within the same second give the same name.
// 5 March 2024 at 14:07:09 gives "240305140709.$$$".
QString MarkerFileName(const QDateTime &now)
{
    return now.toString(u"yyMMddHHmmss"_s) + u".$$$"_s;
}

// The extension is expected without its dot: "txt" gives "*.txt".
QString ImportFilePattern(const QString &importFileType)
{
    return u"*."_s + importFileType;
}

} // namespace Quarn

#pragma once

#include "records/VQ3Enquiries.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace Quarn {

class TransmissionResults;

// The decisions of the vehicle enquiries screen that need no window.

// ------------------------------------------------------------ edit modes

enum class VQ3EditMode : int {
    View = 0,
    Edit = 1,
    Add = 2,
};

// What the state of the controls depends on besides the mode.
struct VQ3EditFacts
{
    bool hasCurrent = false;
    bool currentIsNew = false;
    // Neither prepared nor sent.
    bool currentUnsent = false;
    bool currentHasErrors = false;
    bool listHasEnquiries = false;
    bool userHasEnquirers = false;
};

enum class VQ3DefaultButton {
    Add,
    Save,
};

// The enabled, shown and captioned state of the screen's controls in a mode.
struct VQ3ControlStates
{
    QString addCaption;
    bool addEnabled = true;
    bool editVisible = true;
    bool editEnabled = false;
    bool deleteEnabled = false;
    bool saveVisible = false;
    // Nothing: the caption stays as it is.
    std::optional<QString> saveCaption;
    VQ3DefaultButton defaultButton = VQ3DefaultButton::Add;
    bool clearErrorsEnabled = false;
    bool printEnabled = false;
    bool importEnabled = false;
    // The grid and both search frames.
    bool listEnabled = true;
    // VRM, date of event, reference, date of enquiry and when entered.
    bool entryEditable = false;
    bool skipVRMValidationEnabled = false;
};

VQ3ControlStates EditModeStates(VQ3EditMode mode, const VQ3EditFacts &facts);

// ------------------------------------------------------------ the list

// The search options, numbered as the option buttons are.
enum class VQ3SearchOption : int {
    WaitingToBeSent = 0,
    WithErrors = 1,
    AwaitingResponse = 2,
    AllEnquiries = 3,
};

// The conditions of the list that a search option chooses.
struct VQ3SearchFilter
{
    bool waitingToBeSent = false;
    std::optional<bool> withErrors;
    bool waitingResponse = false;
};

VQ3SearchFilter SearchFilter(VQ3SearchOption option);
// The option button's caption, which the list frame takes.
QString SearchOptionCaption(VQ3SearchOption option);

struct VQ3GridHeadings
{
    QString vrm;
    QString dateOfEvent;
};

// The headings over the VRM and date-of-event columns: the sorted column's
// heading names its direction.
VQ3GridHeadings GridHeadings(VQ3Enquiries::SortOrder order);

// The direction of the next sort by each column: the first sort of a column
// is descending, and each sort by it turns its direction for the next.
// Ties are ordered by the other column, ascending.
class VQ3SortDirections
{
public:
    VQ3Enquiries::SortOrder NextVrmSort();
    VQ3Enquiries::SortOrder NextDateOfEventSort();

private:
    bool m_vrmAscending = false;
    bool m_dateAscending = false;
};

// ------------------------------------------------------------ entry

// A date box's text as it reads once the operator leaves it: a text read as
// a date is written "dd/mm/yyyy" with its century taken from its two-digit
// year (50 to 99 the 1900s, 00 to 49 the 2000s, a four-digit year included);
// any other text that the free-form reader takes becomes that date; an empty
// box becomes today; anything else stays as typed.
QString NormaliseDateText(const QString &text, const QDate &today);

// The box of the field that the enquiry validation names last.
enum class VQ3EntryField {
    None,
    VRM,
    Reference,
    DateOfEvent,
    DateOfEnquiry,
    Enquirer,
    Reason,
    WhenEntered,
};
VQ3EntryField FieldInError(const QString &fieldName);

// The client validation's error codes, which a save replaces.
QString ClientValidationErrorCodes();

// ------------------------------------------------------------ import

enum class VQ3ReportKind {
    Information,
    Warning,
};

struct VQ3ImportReport
{
    VQ3ReportKind kind = VQ3ReportKind::Information;
    QString prompt;
    QString detail;
};

// The message that ends an import from the screen, from its tally, where
// the imported file was archived (empty when it was not) and the warnings
// about the file itself (it stays in its folder; a line of it was stored
// before it was complete), which make it a warning.
VQ3ImportReport ImportReport(const TransmissionResults &results,
                             const QString &archivedTo,
                             const QStringList &fileWarnings = {});

// The name of the marker file that an import puts in the enquirer's import
// folder while the operator chooses a file: "YYMMDDhhmmss.$$$".
QString MarkerFileName(const QDateTime &now);

// The pattern of the import files the operator chooses from: "*." and the
// import file extension.
QString ImportFilePattern(const QString &importFileType);

} // namespace Quarn

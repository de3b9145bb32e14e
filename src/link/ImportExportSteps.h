#pragma once

#include <functional>

namespace Quarn {

class LogLines;
class TransmissionResults;

// The steps of a transmission run that live above the server link: the
// enquiry file import before the sending, the export of the keeper responses
// after their collection and the export of the debit statements at the end.
// The program installs them at start-up (src/app); tests install their own.
// A step that is not installed is skipped, so until then a run imports and
// exports nothing.
//
// Every step is given the run's log (a run already begun: write lines into
// it, never begin or end it) and the run's tally, which it only adds to.
// The run decides when a step is called (running mode, AutomateImport, the
// fatal texts of earlier steps); a step still checks what it itself needs.
// The communications lock is held and no database transaction is open while
// a step runs; a step that writes to the database commits or rolls back its
// own transactions before it returns.
struct ImportExportSteps
{
    using Step = std::function<void(LogLines &log, TransmissionResults &results)>;

    // Imports the waiting enquiry files of each permitted enquirer of the
    // logged-on user. It does the work in the automatic running mode, and in
    // the interactive mode only when the setting AutomateImport is on
    // (otherwise it returns at once). It merges each enquirer's tally into
    // the results and stops at the first fatal error; an enquirer without an
    // import folder gives a warning line (level 128). An unexpected error
    // shows the warning box "Unable to run equiry file import because:" with
    // its description as detail line and records the description as the
    // import's fatal text (AppendFatalVQ3ImportErrorMessage). Never raises:
    // a fatal import text stops the run before anything is sent.
    Step RunEnquiryFileImport;

    // Writes the keeper responses not yet exported to a new file in each
    // permitted enquirer's export folder: in the interactive mode with
    // AutomateImport on, the responses marked for automatic export
    // (ForAutoExport); in the automatic mode, the others; in any other case
    // nothing. An error is logged at level 256 and recorded as the response
    // export's fatal text (AppendFatalVQ7ExportErrorMessage)
    // " Error exporting VQ7s (ExportVQ7s) " followed by the description.
    // Never raises: a fatal export text stops the run before the statements
    // are collected.
    Step ExportVQ7s;

    // Writes each permitted enquirer's exportable debit statements to a new
    // file in its export folder and saves their exported marks, one database
    // transaction per enquirer. An error rolls that enquirer's transaction
    // back and is raised again with the source "Export DebitStatements"; the
    // run records it ("Error running ... Export:" and the description) as its
    // fatal text. Called in the automatic mode only, also after a failed
    // statement collection.
    Step ExportDebs;

    // The program-wide steps; none until installed.
    static const ImportExportSteps &Current();
    static void Install(ImportExportSteps steps);
    static void Reset();
};

} // namespace Quarn

#pragma once

#include <QString>

namespace Quarn {

class LogLines;
class TransmissionResults;

// The first step of an import-and-transmission run: imports the waiting
// enquiry files of every enquirer the logged-on user deals with, in the
// automatic running mode, or in the interactive mode when the installation
// automates the import; otherwise does nothing. Counts, warnings and fatal
// texts go into results; a fatal one stops the run, and the transmission
// then sends nothing. Lines go into the run the caller has begun. Raises
// nothing: an error ends the run with a warning box and a fatal text.
void RunEnquiryFileImport(LogLines &log, TransmissionResults &results);

// Imports each "VQ3*.<ImportFileType>" file of the folder (regular files
// only, names matched without regard to case) for the enquirer, then deletes
// it, its folder then written to the disk (automatic running mode), or
// moves it into the folder's "Archive" (interactive, ArchiveImportedFile). A file that is locked is skipped; a file that failed or
// was cancelled stays. Stops at the first fatal error or cancel. Errors
// that are not the files' own are raised.
void ImportEnquiryFolder(const QString &folder,
                         const QString &enquirerId,
                         LogLines &log,
                         TransmissionResults &results);

// The subfolder of an import folder that holds the files imported by hand.
extern const QString ArchiveFolderName;

// Moves an imported file into the "Archive" subfolder of its own folder
// (made when missing), in place of a file of that name there, and on the
// disk at once, so that no later run imports it again. Gives the file's new
// path; on a failure, an empty text, the file where it was, and the failure
// logged and appended to the fatal import message of results.
QString ArchiveImportedFile(const QString &file, LogLines &log, TransmissionResults &results);

} // namespace Quarn

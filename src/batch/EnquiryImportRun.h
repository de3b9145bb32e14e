#pragma once

#include "batch/EnquiryImport.h"

#include <QString>

namespace Quarn {

class LogLines;
class ReadOnceFile;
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
// moves it into the folder's "Archive" (interactive, ArchiveImportedFile);
// files a stopped run left imported go first (PutAwayFilesLeftImported). A
// file that is locked is skipped; a link, a pipe or anything else that is no
// plain file at a listed name is refused with a warning, never followed or
// waited on; a file that failed or was cancelled stays. A file imported in
// part (still being written) or that changed while it was read stays too,
// with a warning, which an unattended run also names beside its summary.
// A folder another installation imports (HoldImportFolder) is left to it,
// with one warning that names it. Stops at the first fatal error or cancel.
// Errors that are not the files' own are raised.
void ImportEnquiryFolder(const QString &folder,
                         const QString &enquirerId,
                         LogLines &log,
                         TransmissionResults &results);

// After the import of the file has stored its enquiries and read all of it
// (outcome Whole): the file leaves its import folder (deleted in the
// automatic running mode, else moved into its "Archive" by
// ArchiveImportedFile), then its record as imported goes. Gives the archived
// path; empty when the file was deleted or stays, or on a failure, which is
// logged and appended to the fatal import message of results (the record
// then stays, and the next import puts the file away). A file written to
// since it was read stays (outcome ReadInPart, with the warning), as
// ArchiveImportedFile says.
QString PutImportedFileAway(ReadOnceFile &file,
                            ImportedFileOutcome &outcome,
                            LogLines &log,
                            TransmissionResults &results);

// Puts away each file whose enquiries an earlier import stored but that did
// not leave its folder then, when it still holds the very bytes imported
// and nobody writes it any more (as far as can be told: ReadOnceFile::
// WritingState): one a stopped run left (a crash, an archive that could
// not be used) as that run began to put it away, one left on purpose
// (still being written then) as this run's mode puts away a file it
// imported, deleted by an unattended run, moved into "Archive" by an
// interactive one. Forgets the records of files gone or changed since,
// which are imported as new files. Runs before every import, so that no
// such file is imported twice; a folder given limits it to that folder's
// files. Failures as PutImportedFileAway.
void PutAwayFilesLeftImported(LogLines &log,
                              TransmissionResults &results,
                              const QString &folder = QString());

// The subfolder of an import folder that holds the files imported by hand.
extern const QString ArchiveFolderName;

// Moves an imported file into the "Archive" subfolder of its own folder
// (made when missing), in place of a file of that name there, and on the
// disk at once, so that no later run imports it again. The move goes
// through the descriptors of the two folders: a link, a file or anything
// else at "Archive" is refused with the reason, which names the file that
// every import now stops at and what to do. Gives the file's new
// path; on a failure, an empty text, the file where it was, and the failure
// logged and appended to the fatal import message of results.
//
// The very last step before the move, after the archive's write test and
// the file's flush, makes sure that the file still holds exactly the bytes
// read (outcome's size and time of change): a file written to since stays
// where it is, with its record, and the next import reads on after the
// lines stored. That is no failure: outcome becomes ReadInPart, and the
// warning is logged and added to its warnings.
QString ArchiveImportedFile(ReadOnceFile &file,
                            ImportedFileOutcome &outcome,
                            LogLines &log,
                            TransmissionResults &results);

} // namespace Quarn

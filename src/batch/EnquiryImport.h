#pragma once

#include "batch/ImportLineLayout.h"
#include "batch/ImportWindows.h"

#include <QString>

#include <memory>

namespace Quarn {

class LogLines;
class ReadOnceFile;
class TransmissionResults;

// Imports one enquiry file: one enquiry a line, in Windows-1252. Each line
// becomes an enquiry, takes the enquirer's defaults and is validated; in
// the interactive running mode the operator decides about enquiries with
// errors and near duplicates (through the import-warning dialog), in any
// other mode the system parameters decide and nothing waits. The enquiries
// accepted are saved in one transaction, after the last line.
//
// progress: shown while the file is read and destroyed at the end; nothing
// for none. autoImport marks the enquiries as taken by an interactive run's
// automated import. defaultEnquirerId: the enquirer of lines without one.
// The outcome is in results: a fatal import message (nothing saved),
// UserCancelled (nothing saved), or neither (saved and counted). Lines go
// into the run the caller has begun. Raises nothing.
//
// The file is read once, as a stream, through the descriptor it was opened
// by (ReadOnceFile); the digest of its bytes is recorded with its enquiries
// (ImportedFiles.h). A file another program wrote to while it was read
// (after the last read it no longer holds exactly the bytes read, or its
// time of change moved) gives false: none of its enquiries are kept, it is
// logged as a warning, and the fatal import message says so
// (ChangedImportFileText), so that the file stays for a later import. True
// otherwise.
bool ImportVQ3FromFile(ReadOnceFile &file,
                       std::unique_ptr<IProgressWindow> progress,
                       LogLines &log,
                       bool autoImport,
                       TransmissionResults &results,
                       const QString &defaultEnquirerId);

// The same for the file at the path, opened as ReadOnceFile::AtPath opens
// it; a file that cannot be opened so (a link, a pipe, a locked file) is a
// fatal import message that says why.
bool ImportVQ3FromFile(const QString &path,
                       std::unique_ptr<IProgressWindow> progress,
                       LogLines &log,
                       bool autoImport,
                       TransmissionResults &results,
                       const QString &defaultEnquirerId);

// Why none of the file's enquiries were kept: it changed while it was read.
QString ChangedImportFileText(const QString &path);

// Why the file was not opened for its import, naming it.
QString ImportFileRefusal(const ReadOnceFile &file);

} // namespace Quarn

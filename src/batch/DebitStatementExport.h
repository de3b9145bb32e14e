#pragma once

#include <QString>

#include <memory>

namespace Quarn {

class DebitStatements;
class ExportFile;
class IProgressWindow;
class LogLines;
class TransmissionResults;

// The statement export step of a transmission run: for each enquirer the
// logged-on user may deal with (by name), its statements not yet exported go
// into a new file named by MakeExportFileName in the enquirer's export
// folder, and are marked exported; the file takes its name only once the
// marks are committed, and a file left by an interrupted export is finished
// or removed first (PendingExportFile). An enquirer without an export
// folder, or whose folder has no free file name, gives a warning line. An
// error outside the file writing rolls the enquirer's marks back, removes the
// file written for it (its statements stay unexported, so the next run
// sends them) and is raised again with the source "Export DebitStatements".
void ExportDebs(LogLines &log, TransmissionResults &results);

// The export of the debit statements screen: the enquirers' (a comma-joined
// id text) statements not yet exported, to the file the operator chose
// (which must not exist), with the progress window, writing into the log
// run the caller has begun. Never raises: an error is logged and recorded
// as " Error exporting DEBs " and its text, and the file is removed when its
// statements could not be marked.
void ExportDebsToFile(const QString &filePath,
                      std::unique_ptr<IProgressWindow> progress,
                      LogLines &log,
                      TransmissionResults &results,
                      const QString &enquirerIds);

// Writes the statements of the list one line each, in the layout and form of
// the system parameters, into the file's temporary name (ExportPartPath),
// and marks them exported today in memory; the caller saves the marks and
// then puts the file in place when it returns true (every statement
// written). A cancel in the progress window or an error leaves no file; an
// error is logged and recorded as the stage's fatal text. The counts go into
// the results when the file is complete, and written then holds the file,
// still held by its descriptor at its temporary name, for putting that very
// file in place (or discarding it).
bool ExportDebsToOXAFileInt(DebitStatements &statements,
                            const QString &filePath,
                            std::unique_ptr<IProgressWindow> progress,
                            LogLines &log,
                            TransmissionResults &results,
                            std::unique_ptr<ExportFile> &written);

} // namespace Quarn

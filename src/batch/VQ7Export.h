#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace Quarn {

class IProgressWindow;
class LogLines;
class SysParameters;
class TransmissionResults;

// Which keeper responses an export writes: those of the current test mode
// not yet exported whose auto-export mark is the one given and whose
// enquirer is one of the ids or none, in the order of their enquirer.
struct VQ7ExportSelection
{
    QStringList EnquirerIds;
    bool ForAutoExport = false;
};

// The response export step of a transmission run: for each enquirer the
// logged-on user may deal with (by name), the responses not yet exported go
// into a new file named by MakeExportFileName in the enquirer's export
// folder. In the interactive running mode with AutomateImport on it writes
// the responses marked for automatic export, in the automatic mode the
// others, in any other case nothing. An enquirer without an export folder,
// or whose folder has no free file name, gives a warning line and is
// skipped. Writes into the run already begun in the log; never raises: an
// error is logged and recorded as the response export's fatal text, and
// stops the step.
void ExportVQ7s(LogLines &log, TransmissionResults &results);

// The export of the keeper responses screen: the enquirers' (a comma-joined
// id text) responses not yet exported and not marked for automatic export,
// to the file the operator chose (which must not exist), with the progress
// window. The log is begun ("VQ7AEX") when it has no run yet, and left for
// the caller to end. Never raises.
void ExportVQ7sToFile(const QString &filePath,
                      std::unique_ptr<IProgressWindow> progress,
                      LogLines &log,
                      TransmissionResults &results,
                      const QString &enquirerIds);

// Writes the selected responses into the file one line each (the bespoke
// layout when BespokeImportFormat is on, else the standard layout of the
// system parameters), and marks them exported today once the file is
// complete, in one transaction with their reading; the file takes its name
// only once the marks are committed (PendingExportFile), so a crash at any
// step leaves every response in exactly one file after the next export.
// True when every response was written and marked. A cancel in the progress window or any error
// leaves no file and no response marked; an error is logged and recorded as
// the stage's fatal text. The counts go into the results only for a
// complete export.
bool ExportVQ7sToOXAFileInt(const VQ7ExportSelection &selection,
                            const QString &filePath,
                            std::unique_ptr<IProgressWindow> progress,
                            LogLines &log,
                            TransmissionResults &results,
                            const SysParameters &parameters);

} // namespace Quarn

#pragma once

#include <QString>

#include <functional>

namespace Quarn {

class CommonDialog;
class TransmissionResults;

// What the response and statement screens share when they export an
// enquirer's records into a file the operator chooses.

// The save dialog, titled as given, with the filter of the export file type,
// starting in the folder (resolved, "+" meaning the program folder) with the
// generated name proposed; a folder that is missing is said first, and the
// operator may choose another or export nothing (the results then say the
// user cancelled). Returns the path to export into, or an empty text:
// the dialog was cancelled; the chosen name holds no plain file (a pipe, a
// device, a folder: recordFatal is given what stands there, which is left as
// it is); the chosen file exists and the operator would not have it
// overwritten (the results then say the user cancelled); or it could not be
// deleted (recordFatal is given "Could not delete the file: " and the
// reason).
QString ChooseExportFile(CommonDialog &dialog,
                         const QString &title,
                         const QString &folder,
                         const QString &fileName,
                         TransmissionResults &results,
                         const std::function<void(const QString &)> &recordFatal);

// The outcome of an export as the operator is told it: the fatal texts in a
// warning, else a cancel, else that nothing was exported (noneExported), else
// the count followed by exportedSuffix.
void ReportFileExport(const QString &fatalText,
                      qint32 exported,
                      bool cancelled,
                      const QString &noneExported,
                      const QString &exportedSuffix);

} // namespace Quarn

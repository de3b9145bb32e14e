#pragma once

#include "screens/admin/AdminChecks.h"

#include <QString>
#include <QStringList>

namespace Quarn {

// The record save files of Admin Functions: every enquiry, keeper response
// or debit statement of the current test mode, of every enquirer, as
// tab-separated lines that a spreadsheet program reads.

// The heading line and one line per record, in the load order; no record
// lines when there are no records.
struct RecordFileContent
{
    QString Heading;
    QStringList Lines;
};
RecordFileContent LoadRecordFileContent(RecordFileType type);

// Writes the title, heading and record lines, each ended by carriage return
// and line feed, in the system's code page; an existing file is replaced.
// Raises on failure, leaving no half-written file.
void WriteRecordFile(const QString &path, const QString &title, const RecordFileContent &content);

// "VQ3AEX", "VQ7AEX" or "DEBAEX": the process code of a save's log run.
QString RecordFileProcessCode(RecordFileType type);
// The title of the folder question.
QString RecordFileFolderPrompt(RecordFileType type);
// The summary line's beginning, followed by the file's path.
QString RecordFileSummary(RecordFileType type);

} // namespace Quarn

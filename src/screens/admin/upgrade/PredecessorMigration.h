#pragma once

#include <QString>

namespace Quarn {

class TextLogFile;
class WorkInProgress;

// The working copy of the predecessor's database in the program folder.
inline constexpr char WorkingCopyName[] = "OXA2.MDB";

// Takes the data of the working copy "+OXA2.MDB" over into CurrentDatabase,
// in one transaction: the transmission log, the enquiries that are neither
// waiting to be sent nor awaiting a response (after asking, when there are
// such), every response and statement, the administrator's name and
// password, the system parameters and the server account's user name.
// CurrentDatabase must be set up, single-user; the settings must hold the
// merged settings. Every step is written to the log and shown in the
// progress window. A failure, or No to the question, rolls everything back
// and is raised again with the source "DoAnyChangesV3". The working copy is
// only read, a batch of rows at a time: memory stays bounded however many
// rows it holds.
void DoAnyChangesV3(TextLogFile &log, WorkInProgress &progress);

// The rows of the working copy's tables read at a time.
inline constexpr qsizetype PredecessorBatchRows = 1000;

// The same, reading batchRows rows at a time.
void DoAnyChangesV3InBatches(TextLogFile &log, WorkInProgress &progress, qsizetype batchRows);

// Writes the message to the log and shows it in the progress window.
void ReportProgress(const QString &message, TextLogFile &log, WorkInProgress &progress);

} // namespace Quarn

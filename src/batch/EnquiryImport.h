#pragma once

#include "batch/ImportLineLayout.h"
#include "batch/ImportWindows.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace Quarn {

class LogLines;
class ReadOnceFile;
class TransmissionResults;

// What an import left of its file, besides the enquiries it stored.
struct ImportedFileOutcome
{
    enum class State {
        // Every byte of it was read: it may leave its folder, while it still
        // holds exactly those bytes (size, modifiedMs).
        Whole,
        // It grew while it was read, or after its enquiries were stored,
        // another program opened it for writing, or its last line has no
        // line end yet: those of its whole lines read are stored with its
        // record, and it stays, for the next import to read on after them.
        ReadInPart,
        // What was read of it changed (shortened, rewritten): none of its
        // enquiries were kept, and it stays, to be imported as a new file.
        Changed,
        // It was not read: another installation imports its folder
        // (HoldImportFolder), another run imports it now, or nothing can
        // keep two runs from importing it at once there
        // (ReadOnceFile::ClaimForImport). It stays, for a later run.
        NotTaken,
    };
    State state = State::Whole;
    // The bytes read, and the file's time of change after they were read.
    qint64 size = 0;
    qint64 modifiedMs = 0;
    // What was logged as a warning about the file itself (it stays; a line
    // stored before it was complete has been completed since), for the
    // run's own line and the operator's box.
    QStringList warnings;
};

// Imports one enquiry file: one enquiry a line, in Windows-1252. Each line
// becomes an enquiry, takes the enquirer's defaults and is validated; in
// the interactive running mode the operator decides about enquiries with
// errors and near duplicates (through the import-warning dialog), in any
// other mode the system parameters decide and nothing waits. The enquiries
// accepted are saved in one transaction, after the last line.
//
// progress: shown from the start, while the file settles and while it is
// read, and destroyed at the end; nothing for none. autoImport marks the
// enquiries as taken by an interactive run's automated import.
// defaultEnquirerId: the enquirer of lines without one. The outcome is in
// results: a fatal import message (nothing saved), UserCancelled (nothing
// saved), or neither (saved and counted). Lines go into the run the caller
// has begun. Raises nothing.
//
// A file still being written is read once its size has stayed the same for
// 400 ms; the operator may cancel the wait. One that has not settled after
// 5 s is imported in part, as one that grows while it is read, and so is one
// that another program opens for writing while it is imported, or that no
// lease proves finished and that changed within the quiet time
// (ReadOnceFile::WritingState). A last line without its line end is not
// finished: it is imported only once nobody has the file open for writing
// and the file has not changed for two minutes; until then the whole lines
// before it are stored and the file stays (ReadInPart). The file is
// read once, as a stream, through the descriptor it was opened by
// (ReadOnceFile), and recorded with its enquiries (ImportedFiles.h): the end
// of the lines read and the digest of the bytes up to there. A file that grew while it was read is imported in part: the
// whole lines read are stored, and it stays (ReadInPart). A file with a
// record whose stored start it still begins with is read on after that
// start, in the layout of its own first line; a line whose start was stored
// before its line break was written is not imported again once completed,
// and a warning names it. A file that changed otherwise keeps nothing
// (Changed).
ImportedFileOutcome ImportVQ3FromFile(ReadOnceFile &file,
                                      std::unique_ptr<IProgressWindow> progress,
                                      LogLines &log,
                                      bool autoImport,
                                      TransmissionResults &results,
                                      const QString &defaultEnquirerId);

// The same for the file at the path, opened as ReadOnceFile::AtPath opens
// it; a file that cannot be opened so (a link, a pipe, a locked file) is a
// fatal import message that says why.
ImportedFileOutcome ImportVQ3FromFile(const QString &path,
                                      std::unique_ptr<IProgressWindow> progress,
                                      LogLines &log,
                                      bool autoImport,
                                      TransmissionResults &results,
                                      const QString &defaultEnquirerId);

// A line of the log about a file says what happened and what follows
// within the first characters the log keeps (Transmission_Log.Event_Text,
// 255): the file named by its name in the text, and its whole path, however
// long, at the end: "<text> File: <path>".
QString PathLast(const QString &text, const QString &path);

// Logs a warning of the import, and names it where the scheduler looks (an
// unattended run's standard error), as the run's summary counts it.
void LogImportWarning(LogLines &log, const QString &text);

// Why none of the file's enquiries were kept: it changed while it was read.
QString ChangedImportFileText(const QString &path);

// Why it stays in its folder although enquiries of it were stored: it grew
// while it was read.
QString ReadInPartText(const QString &path);

// Why it stays in its folder although enquiries of it were stored: its
// last line has no line end, and the file may still be written.
QString LastLineWaitsText(const QString &path);

// Why it stays in its folder although enquiries of it were stored: another
// program opened it for writing while it was imported.
QString WriterCameText(const QString &path);

// Why it stays in its folder although enquiries of it were stored: no
// lease proves that nobody writes it, and this computer has not yet seen it
// unchanged for the quiet time.
QString MayStillBeWrittenText(const QString &path);

// Why it was not read (ImportedFileOutcome::NotTaken): what holds its
// folder's claim (holder, where this computer can tell; else a run on
// another computer), or why the claim could not be had (why).
QString FolderClaimedText(const QString &path, const QString &holder = QString());
QString NoClaimText(const QString &path, const QString &why);

// Why the file was not opened for its import, naming it, and when the next
// run takes it.
QString ImportFileRefusal(const ReadOnceFile &file);

} // namespace Quarn

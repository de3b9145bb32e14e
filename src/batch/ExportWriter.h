#pragma once

#include "batch/ExportFile.h"
#include "batch/PendingExportFiles.h"
#include "foundation/AppError.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Quarn {

class IProgressWindow;
class LogLines;
class Sql;

// What the response and the statement export writers share: the progress
// window, the file and its pending record, the record counter, the
// operator's cancel, and the clean-up after which a failed or cancelled
// export has left no file.
//
// The order of an export: ReserveFile (outside any transaction); in the
// transaction that reads the rows: the lines, CloseFile, RecordRows,
// MarkFileWritten, commit; in the next: the marks (MarkRowsExported, or the
// rows' own save), MarkFileReady, commit; then PutFileInPlace; Finish in
// every case.
// Shows an export's progress window, when there is one, before the export
// first reads the database: a wait for it shows there, under the Cancel that
// stops the export. True when the operator has cancelled by now.
void ShowExportProgress(IProgressWindow *progress, const QString &caption, const QString &path);
bool ExportCancelled(const IProgressWindow *progress);

class ExportWriter
{
public:
    ~ExportWriter();
    // procedure names the writer in the texts of a failed clean-up;
    // appendFatal records a text as the export stage's fatal error.
    ExportWriter(QString procedure,
                 const QString &path,
                 std::unique_ptr<IProgressWindow> progress,
                 LogLines &log,
                 std::function<void(const QString &)> appendFatal);

    // Brings the progress window, when there is one, to the front and lets
    // the events run once; ShowExportProgress has given it its texts. A
    // Cancel pressed since stays: the first NextRecord stops.
    void Start();
    // Counts one more of total records; with a progress window moves its
    // bar and lets the events run once. False when the operator asked to
    // cancel (the window's status is not empty).
    bool NextRecord(qint64 total);
    qint32 Counter() const { return m_counter; }
    ExportFile &File() { return *m_file; }
    // The written file, for a caller that puts it in place itself; the
    // writer no longer discards it.
    std::unique_ptr<ExportFile> TakeFile() { return std::move(m_file); }

    // Records the file as pending, committed at once.
    void ReserveFile(ExportedRows rows);
    // The written file's contents on the disk.
    void CloseFile() { m_file->Close(); }
    // In the transaction that read the rows, once the file is closed: the
    // keys and time stamps of the rows the file holds, then the digest of
    // its bytes.
    void RecordRows(const Sql &keysAndStampsQuery);
    void MarkFileWritten();
    // In the next transaction: marks the rows recorded exported on the day,
    // those unchanged since, of the rows rowsCondition selects; how many
    // (PendingExportFile::MarkRowsExported).
    qint32 MarkRowsExported(const QDate &day, const Sql &rowsCondition);
    // In that transaction, after the marks.
    void MarkFileReady();
    // After the marks are committed: the file takes its name. When it does
    // not, its rows' marks are given back and the failure is raised
    // (PendingExportFile::PutInPlace).
    void PutFileInPlace();
    // Whether a file with lines took its name.
    bool FileInPlace() const { return m_inPlace; }

    // The clean-up, after an error (given) or a cancel as much as after
    // success: after an error or a cancel before the marks were committed,
    // removes the written file and its record; logs and records the error, closes the progress window
    // (at 100 first). Returns true only when neither an error nor a cancel
    // came. A failure of the clean-up itself is shown and recorded too.
    bool Finish(const std::optional<AppError> &error, bool cancelled);

private:
    QString m_procedure;
    std::unique_ptr<IProgressWindow> m_progress;
    LogLines &m_log;
    std::function<void(const QString &)> m_appendFatal;
    std::unique_ptr<ExportFile> m_file;
    std::unique_ptr<PendingExportFile> m_pending;
    bool m_marksCommitted = false;
    bool m_inPlace = false;
    qint32 m_counter = 0;
};

} // namespace Quarn

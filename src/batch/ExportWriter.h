#pragma once

#include "batch/ExportFile.h"
#include "foundation/AppError.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Quarn {

class IProgressWindow;
class LogLines;

// What the response and the statement export writers share: the progress
// window, the file, the record counter, the operator's cancel, and the
// clean-up after which a failed or cancelled export has left no file.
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

    // Shows the progress window, when there is one, with the caption, the
    // path and an empty status, and lets the events run once.
    void Start(const QString &caption);
    // Counts one more of total records; with a progress window moves its
    // bar and lets the events run once. False when the operator asked to
    // cancel (the window's status is not empty).
    bool NextRecord(qint64 total);
    qint32 Counter() const { return m_counter; }
    ExportFile &File() { return m_file; }

    // The clean-up, after an error (given) or a cancel as much as after
    // success: drops an unfinished file, deletes the file this export put in
    // place unless it succeeded, logs and records the error, closes the
    // progress window (at 100 first). Returns true only when neither an error nor a cancel
    // came. A failure of the clean-up itself is shown and recorded too.
    bool Finish(const std::optional<AppError> &error, bool cancelled);

private:
    QString m_procedure;
    std::unique_ptr<IProgressWindow> m_progress;
    LogLines &m_log;
    std::function<void(const QString &)> m_appendFatal;
    ExportFile m_file;
    qint32 m_counter = 0;
};

} // namespace Quarn

/*
 * Carries one export from its reserved file through to clean-up, passing the file and its pending
 * record along while it counts records and watches for a cancel. ReserveFile has to come first,
 * since the later steps use the pending record without checking for it. A file without lines skips
 * the recording and marking steps, yet PutFileInPlace still hands it to the pending record. Finish
 * chooses its clean-up by whether the marks were already committed.
 */
#include "batch/ExportWriter.h"

#include "batch/ImportWindows.h"
#include "batch/PendingExportFiles.h"
#include "foundation/AskTellUser.h"
#include "foundation/PreservePointer.h"
#include "foundation/basDiskFunctions1.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"

namespace Quarn {

ExportWriter::ExportWriter(QString procedure,
                           const QString &path,
                           std::unique_ptr<IProgressWindow> progress,
                           LogLines &log,
                           std::function<void(const QString &)> appendFatal)
    : m_procedure(std::move(procedure))
    , m_progress(std::move(progress))
    , m_log(log)
    , m_appendFatal(std::move(appendFatal))
    , m_file(std::make_unique<ExportFile>(path))
{}

// Defined here because the header only declares IProgressWindow, and deleting one through its
// unique_ptr needs the full type.
ExportWriter::~ExportWriter() = default;

void ExportWriter::ReserveFile(ExportedRows rows)
{
    m_pending = std::make_unique<PendingExportFile>(*CurrentDatabase, m_file->Path(), rows);
}

void ExportWriter::RecordRows(const Sql &keysAndStampsQuery)
{
    if (m_file->HasLines())
        m_pending->RecordRows(keysAndStampsQuery);
}

void ExportWriter::MarkFileWritten()
{
    if (m_file->HasLines())
        m_pending->MarkWritten(*m_file);
}

qint32 ExportWriter::MarkRowsExported(const QDate &day, const Sql &rowsCondition)
{
    return m_file->HasLines() ? m_pending->MarkRowsExported(day, rowsCondition) : 0;
}

void ExportWriter::MarkFileReady()
{
    if (m_file->HasLines())
        m_pending->MarkReady();
}

void ExportWriter::PutFileInPlace()
{
    // Set before the file is moved, so that if PutInPlace throws, Finish neither discards the file
    // nor abandons its record: the marks are in the database by then.
    m_marksCommitted = true;
    if (const QString leftover = m_pending->PutInPlace(*m_file); !leftover.isEmpty())
        m_log.AddEchoedWarning(leftover);
    m_inPlace = m_file->HasLines();
}

void ShowExportProgress(IProgressWindow *progress, const QString &caption, const QString &path)
{
    if (!progress)
        return;
    progress->SetCaption(caption);
    progress->SetInfo(QStringLiteral("Exporting ") + path);
    // Any status text counts as a cancel, so it is emptied before events run; clearing it later
    // would lose a Cancel pressed meanwhile.
    progress->SetStatus(QString());
    progress->ShowModeless();
    LetMessagesRun();
}

bool ExportCancelled(const IProgressWindow *progress)
{
    return progress && !progress->Status().isEmpty();
}

void ExportWriter::Start()
{
    if (!m_progress)
        return;
    m_progress->ShowModeless();
    LetMessagesRun();
}

bool ExportWriter::NextRecord(qint64 total)
{
    ++m_counter;
    if (!m_progress)
        return true;
    // Record 3 of 8 gives 37.5; a total of 0 gives 100 without dividing, and records beyond the
    // total stay at 100.
    m_progress->SetProgress(total > 0 ? qMin(100.0, 100.0 * m_counter / total) : 100.0);
    LetMessagesRun();
    return m_progress->Status().isEmpty();
}

bool ExportWriter::Finish(const std::optional<AppError> &error, bool cancelled)
{
    try {
        if ((error || cancelled) && !m_marksCommitted) {
            // Null once TakeFile has handed the file over.
            if (m_file)
                m_file->Discard();
            if (m_pending)
                m_pending->Abandon();
        }
        if (error) {
            m_log.AddToLog(LogLines::ErrorLevel, error->Description());
            m_appendFatal(error->Description());
        }
        if (m_progress) {
            m_progress->SetProgress(100);
            m_progress.reset();
        }
    } catch (...) {
        const QString text = CurrentAppError().Description();
        const QString prompt = QStringLiteral("Error reported in error handler of ") + m_procedure
                               + QStringLiteral(".  Data is probably unreliable");
        TellUserError(prompt + QLatin1Char('.'), text);
        m_appendFatal(prompt + QStringLiteral(": ") + text);
        // False even when the export itself had succeeded.
        return false;
    }
    return !error && !cancelled;
}

} // namespace Quarn

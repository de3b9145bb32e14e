#include "batch/PendingExportFiles.h"

#include "batch/ExportFile.h"
#include "foundation/AppError.h"
#include "foundation/CrashTestStop.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/OwnFiles.h"
#include "platform/SaveFileWhole.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/RecordSet.h"
#include "store/Transaction.h"

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString Source = u"PendingExportFile"_s;

[[noreturn]] void RaiseFileError(const QString &path,
                                 const QString &reason,
                                 std::source_location where = std::source_location::current())
{
    throw AppError(static_cast<std::int32_t>(FileErrorNumber::PathFileAccess),
                   u"Path/File access error: %1 (%2)"_s.arg(path, reason),
                   Source,
                   where);
}

// The written file takes its name in one step, on the disk before the
// record of it goes; a file of that name is replaced (the name was free when
// the export chose it, or the operator chose to replace it).
void Rename(const QString &from, const QString &to)
{
    if (const QString failure = RenameDurably(from, to); !failure.isEmpty())
        RaiseFileError(to, failure);
}

void Remove(const QString &path)
{
    if (const QString failure = RemoveEntry(path); !failure.isEmpty())
        RaiseFileError(path, failure);
}

void Forget(CDataBase &database, const QString &path)
{
    database.Execute("DELETE FROM PENDING_EXPORT_FILES WHERE FilePath=" + Sql::Text(path));
}

} // namespace

QString ExportPartPath(const QString &path)
{
    return path + u".part"_s;
}

PendingExportFile::PendingExportFile(CDataBase &database, QString path)
    : m_database(database)
    , m_path(std::move(path))
{
    if (m_database.IsInTransaction())
        throw AppError(AppErrorBase,
                       u"An export file can only be recorded outside any transaction."_s,
                       Source);
    m_database.Execute("INSERT OR REPLACE INTO PENDING_EXPORT_FILES (FilePath, Ready) VALUES ("
                       + Sql::Text(m_path) + ", 0)");
}

void PendingExportFile::MarkReady()
{
    m_database.Execute("UPDATE PENDING_EXPORT_FILES SET Ready=1 WHERE FilePath="
                       + Sql::Text(m_path));
    m_ready = true;
}

void PendingExportFile::PutInPlace(const WrittenFile &written,
                                   const std::function<void()> &giveMarksBack)
{
    StopAtExportStepWhenAsked("marked");
    if (m_ready) {
        const QString part = ExportPartPath(m_path);
        // The rename itself refuses a link, a pipe or nothing at the name,
        // each with its reason; another plain file is refused here.
        const QString failure =
            written.StandsAt(part) || !IsPlainFileEntry(part)
                ? RenameDurably(part, m_path)
                : part + u" is not the file this export wrote; it is not put in place"_s;
        if (!failure.isEmpty()) {
            // Rows that no file holds wait for the next export.
            if (!written.StandsAt(part) && !written.StandsAt(m_path)) {
                Transaction giveBack(m_database);
                giveMarksBack();
                Forget(m_database, m_path);
                giveBack.Commit();
            }
            RaiseFileError(m_path, failure);
        }
    }
    StopAtExportStepWhenAsked("in-place");
    Forget(m_database, m_path);
}

void PendingExportFile::Abandon()
{
    Remove(ExportPartPath(m_path));
    Forget(m_database, m_path);
}

void FinishPendingExportFiles(CDataBase &database, LogLines &log)
{
    QList<QPair<QString, bool>> pending;
    {
        auto rows = database.OpenRecordSet("SELECT FilePath, Ready FROM PENDING_EXPORT_FILES");
        for (; rows->HasRow(); rows->MoveNext())
            pending.append({rows->Value(0).toString(), rows->Value(1).toLongLong() != 0});
        database.CloseRecordSet(rows);
    }
    for (const auto &[path, ready] : std::as_const(pending)) {
        const QString part = ExportPartPath(path);
        if (IsPlainFileEntry(part)) {
            if (ready) {
                Rename(part, path);
                log.AddToLog(LogLines::DetailLevel,
                             u"Export file put in place after an interrupted export: "_s + path);
            } else {
                Remove(part);
                log.AddToLog(LogLines::DetailLevel,
                             u"Unfinished export file removed after an interrupted export: "_s
                                 + part);
            }
        } else if (ready && !IsPlainFileEntry(path)) {
            // The marks were committed for a file no one can be given now:
            // said, so that someone can look for the rows.
            log.AddToLog(LogLines::WarningLevel,
                         part
                             + u" was not put in place after an interrupted export: it is gone or "
                               "no plain file any more, and the rows it held stay marked "
                               "exported."_s);
        }
        Forget(database, path);
    }
}

void StopAtExportStepWhenAsked(const char *step)
{
    StopAtStepWhenAsked("QUARN_EXPORT_STOP_AT", step);
}

} // namespace Quarn

/*
 * Logs one run and queries the stored log. BeginLogging stores the start line, whose key gives the
 * run number, and keeps it as m_header; RunLine copies run, user, computer and process from it
 * into every later line. Added lines pass through the list, the signal, the echo and the counters,
 * and are saved in chunks or at the end by EndLogging. The loads replace the same list that a run
 * fills, so a logger in the middle of a run must not be used for them.
 */
#include "store/LogLines.h"

#include "foundation/AskTellUser.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/FolderEntries.h"
#include "platform/OwnFiles.h"
#include "platform/SaveFileWhole.h"
#include "store/RunErrorEcho.h"

#include <optional>
#include <utility>

namespace Quarn {

LogLines::LogLines(QObject *parent)
    : QObject(parent)
{}

void LogLines::PrepareForAdd(LogLine &line)
{
    // Count is taken before the line joins the list, so the first new line becomes NW1 and the one
    // after four held lines NW5. The LogId of the object passed in is overwritten; a line already
    // stored keeps its own.
    if (line.IsNew())
        line.SetLogId(QStringLiteral("NW") + QString::number(Count() + 1));
}

std::shared_ptr<LogLine> LogLines::Find(const QString &logId) const
{
    // Walks the lines instead of asking the key index, which ignores case and still holds the key
    // a line had when it was added: a line added as NW2 and saved since has another LogId.
    for (const auto &line : *this) {
        if (line->LogId() == logId)
            return line;
    }
    return {};
}

// Needs m_header, which the callers check first. The line is only built here: nothing is added to
// the list, counted or echoed.
std::shared_ptr<LogLine> LogLines::RunLine(qint32 level, const QString &text) const
{
    auto line = std::make_shared<LogLine>();
    line->SetEventCode(level);
    line->SetEventText(text);
    line->SetRunNumber(m_header->RunNumber());
    line->SetUserName(m_header->UserName());
    line->SetComputerName(m_header->ComputerName());
    line->SetProcessCode(m_header->ProcessCode());
    line->SetTimeOfEvent(SqlStorage::NowToTheSecond());
    return line;
}

void LogLines::BeginLogging(const QString &processCode,
                            const QString &processDesc,
                            const QString &userName)
{
    m_header = std::make_shared<LogLine>();
    m_warningCount = 0;
    m_errorCount = 0;
    m_fatalCount = 0;
    m_letSavedLinesGo = false;
    m_workDone = false;
    m_whatItDid.clear();
    m_lastStep = {};
    m_lastStepNotMadeMeans.clear();
    m_saveAt = HeldLinesChunk;
    Clear();

    LogLine &start = *m_header;
    start.SetDataSource(DataSource());
    start.SetEventCode(StartLevel);
    start.SetEventText(processDesc);
    start.SetUserName(userName);
    start.SetComputerName(ComputerName());
    start.SetProcessCode(processCode);
    start.SetTimeOfEvent(SqlStorage::NowToTheSecond());
    if (DataSource()) {
        // The first Apply stores the row and gives it its LogId; only then can the run number be
        // read, and the second Apply writes it into the same row. A one-character prefix followed
        // by 0000123 gives run 123.
        start.Apply();
        // The key's prefix is one character; the rest numbers the run.
        start.SetRunNumber(start.LogId().mid(1).toInt());
        start.Apply();
    }
    // Added after the saving, so that a stored start line is held under its real key. Without a
    // data source it is still new and becomes NW1.
    Add(m_header);
    emit LogLineAdded(m_header, StartLine);
}

void LogLines::AddToLog(qint32 eventCode, const QString &message)
{
    AddLine(eventCode, message, false);
}

void LogLines::AddEchoedWarning(const QString &message)
{
    AddLine(WarningLevel, message, true);
}

void LogLines::AddLine(qint32 eventCode, const QString &message, bool echoed)
{
    if (!m_header)
        return;
    // A file name that is not valid UTF-8 is told by its bytes.
    auto line = RunLine(eventCode, LegibleFileNames(message));
    Add(line);
    emit LogLineAdded(line, AddedLine);
    if (echoed)
        EchoRunWarning(*line);
    else
        EchoRunLine(*line);
    // The counts are kept apart from the list, so that the summary still covers lines that were
    // saved and let go.
    switch (eventCode) {
    case WarningLevel:
        ++m_warningCount;
        break;
    case ErrorLevel:
        ++m_errorCount;
        break;
    case FatalLevel:
        ++m_fatalCount;
        break;
    default:
        break;
    }
    // Comes last because it may empty the list: the receivers of the signal above still find the
    // line held.
    SaveAndLetGoWhenMany();
}

// The start line counts as held, so the first save is tried when 999 further lines have joined it.
// Without a data source the list just grows.
void LogLines::SaveAndLetGoWhenMany()
{
    // A line added inside an open transaction waits: a rollback of that
    // transaction would take the saved lines with it once they are let go.
    if (Count() < m_saveAt || !DataSource() || DataSource()->IsInTransaction())
        return;
    // Copies are saved, so that a failed save leaves the lines held exactly
    // as they were, to be saved later: logging never stops the work it logs.
    KeyedCollection<LogLine> saving;
    // A plain collection, not a LogLines: its PrepareForAdd does nothing, so the copies keep the
    // LogIds they come with.
    saving.SetDataSource(DataSource());
    saving.Reserve(Count());
    for (const auto &line : *this)
        saving.Add(std::make_shared<LogLine>(*line));
    try {
        saving.Apply();
    } catch (const AppError &) {
        // A save that fails at 1000 held lines is tried again at 2000, not at each line in
        // between.
        m_saveAt = Count() + HeldLinesChunk;
        return;
    }
    // Only the list is emptied. m_header and the counts stay, so the run goes on, and its next
    // line is NW1 again.
    Clear();
    m_letSavedLinesGo = true;
    m_saveAt = HeldLinesChunk;
}

void LogLines::EndLogging()
{
    if (!m_header)
        return;
    auto line = RunLine(EndLevel, m_header->EventText());
    Add(line);
    emit LogLineAdded(line, EndLine);
    // Both are taken out of the members before anything can fail, so the step is gone from the
    // logger whatever happens below, and a second EndLogging cannot make it again.
    const std::function<void()> lastStep = std::exchange(m_lastStep, {});
    const QString lastStepNotMadeMeans = std::exchange(m_lastStepNotMadeMeans, {});
    if (DataSource()) {
        // Declared outside the try so that it still exists in the catch below, where the lines to
        // tell are asked for.
        std::optional<RunLogSaving> saving;
        if (m_workDone)
            saving.emplace(*m_header,
                           m_warningCount,
                           m_errorCount,
                           m_fatalCount,
                           m_whatItDid,
                           lastStep ? lastStepNotMadeMeans : QString());
        try {
            Apply();
        } catch (const AppError &error) {
            const QStringList told = RunLogNotSavedLines(error.Description());
            for (const QString &said : told)
                WriteRunErrorEcho(said);
            if (told.isEmpty()) {
                // This fatal line is echoed but not added, since the list could not be saved. The
                // summary counts it through the + 1, while m_fatalCount itself stays as it was.
                EchoRunLine(*RunLine(FatalLevel,
                                     QStringLiteral("The log of this run was not saved: ")
                                         + error.Description()));
                EchoRunSummary(*m_header, m_warningCount, m_errorCount, m_fatalCount + 1);
            }
            // Leaves before the last step, which is therefore never made for a run whose log was
            // not saved.
            throw;
        }
    }
    // Reached without a data source too, as there was then no save that could fail.
    if (lastStep) {
        const RunLogSaving recording(*m_header,
                                     m_warningCount,
                                     m_errorCount,
                                     m_fatalCount,
                                     m_workDone ? m_whatItDid : QString(),
                                     lastStepNotMadeMeans,
                                     true);
        try {
            lastStep();
        } catch (...) {
            // Whoever catches it tells of the failure, after the summary.
            EchoRunSummary(*m_header, m_warningCount, m_errorCount, m_fatalCount);
            throw;
        }
    }
    EchoRunSummary(*m_header, m_warningCount, m_errorCount, m_fatalCount);
}

void LogLines::SetWorkDone(const QString &whatItDid)
{
    m_workDone = true;
    m_whatItDid = whatItDid;
}

void LogLines::SetLastStep(std::function<void()> step, const QString &notMadeMeans)
{
    m_lastStep = std::move(step);
    m_lastStepNotMadeMeans = notMadeMeans;
}

qint32 LogLines::CountWithoutLoading()
{
    return CountWithoutLoadingInternal(Sql());
}

// The clause is appended as it stands and so brings its own WHERE. Without a data source
// Database() raises error 91.
qint32 LogLines::CountWithoutLoadingInternal(const Sql &whereClause)
{
    CDataBase &database = Database();
    auto rows = database.OpenRecordSet("SELECT COUNT(*) AS Number_Of_Lines FROM Transmission_Log "
                                       + whereClause);
    const qint32 count = rows->HasRow() ? rows->Value(0).toInt() : 0;
    database.CloseRecordSet(rows);
    return count;
}

qint32 LogLines::RemoveLogLines(const QDate &timeOfEventDateOlderThan)
{
    // The limit is midnight at the start of the day: for 10 March a line of 9 March 23:59:59 goes
    // and one of 10 March 00:00:00 stays. A line with a Null time matches no comparison and stays
    // too.
    const Sql condition = " WHERE Time_Of_Event < "
                          + Sql::DateTime(QDateTime(timeOfEventDateOlderThan, QTime(0, 0))) + " ";
    const qint32 count = CountWithoutLoadingInternal(condition);
    if (count > 0)
        Database().Execute("DELETE FROM Transmission_Log " + condition);
    return count;
}

qint32 LogLines::GetLastRunNumber()
{
    CDataBase &database = Database();
    auto rows =
        database.OpenRecordSet("SELECT max(Run_Number) AS MRun_Number FROM Transmission_Log ");
    // On an empty table max still gives one row, holding Null, which toInt turns into 0.
    const qint32 run = rows->HasRow() ? rows->Value(0).toInt() : 0;
    database.CloseRecordSet(rows);
    return run;
}

void LogLines::LoadMostRecent()
{
    LoadBySQL("SELECT * From Transmission_Log where Run_Number=" + Sql::Integer(GetLastRunNumber())
              + " ORDER BY LogId");
    // The start line is stored before the others of its run, so the order by LogId puts it first.
    // When nothing was loaded the header stays what it was.
    if (Count() > 0)
        m_header = Item(1);
}

// The run must be another object, because LoadBySQL empties this list before the held lines are
// copied. This list needs a data source of its own for the query.
void LogLines::LoadWholeRun(const LogLines &run)
{
    if (!run.m_header) {
        Clear();
        return;
    }
    // The lines held follow every line let go; those of them already saved
    // are taken from memory too, where their text is whole.
    const auto firstSaved =
        std::find_if(run.begin(), run.end(), [](const auto &line) { return !line->IsNew(); });
    Sql condition = " where Run_Number=" + Sql::Integer(run.m_header->RunNumber());
    // Stops the query before the first held line that is stored, which would otherwise come twice.
    // With 1000 lines let go and 5 held and saved, the query gives the 1000 and the loop below
    // adds the 5.
    if (firstSaved != run.end())
        condition = condition + " and LogId<" + Sql::Text((*firstSaved)->LogId());
    LoadBySQL("SELECT * From Transmission_Log" + condition + " ORDER BY LogId");
    // Copies are added because Add renames new lines: after 1000 loaded rows a held NW1 becomes
    // NW1001 here, while the other logger keeps its NW1.
    for (const auto &line : run)
        Add(std::make_shared<LogLine>(*line));
    m_header = Count() > 0 ? Item(1) : run.m_header;
}

// The times of a run are whole seconds, so later than one second before the start means from the
// start on: 10 March 00:00:00 asks for times after 9 March 23:59:59.
void LogLines::LoadFromDate(const QDateTime &startDate)
{
    // "The day before, 23:59:59" for a date alone: the second before the start.
    LoadBySQL("SELECT * From Transmission_Log where Time_of_Event>"
              + Sql::DateTime(startDate.addSecs(-1)) + " ORDER BY LogId");
}

void LogLines::Load()
{
    LoadBySQL("SELECT * From Transmission_Log ORDER BY LogId");
}

void SaveLogToFile(const LogLines &logLines)
{
    QString path;
    // Every failure inside is raised as an AppError, so that one catch tells the user and the
    // success message is reached only after Commit.
    try {
        path = StripTrailingBackslash(ResolveAppPath(QStringLiteral("+"))) + QStringLiteral("/Log-")
               + Clock::Now().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".log");
        if (const QString refusal = NotPlainFileForWriting(path); !refusal.isEmpty())
            throw AppError(AppErrorBase, refusal + QStringLiteral("; it is not written over."));
        WholeFile file(path, GroupReadFileMode);
        if (const QString failure = file.Open(); !failure.isEmpty())
            throw AppError(AppErrorBase, failure);
        for (const auto &line : logLines)
            file.write((line->ToString(QStringLiteral("\t")) + QLatin1Char('\n')).toUtf8());
        if (const QString failure = file.Commit(); !failure.isEmpty())
            throw AppError(AppErrorBase, failure);
    } catch (const AppError &error) {
        TellUserWarning(QStringLiteral("Error saving log file"), error.Description());
        return;
    }
    TellUser(QStringLiteral("Log saved to: "), path, MsgBoxStyle::Information);
}

} // namespace Quarn

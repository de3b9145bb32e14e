#pragma once

#include "store/KeyedCollection.h"
#include "store/LogLine.h"

#include <QDate>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>

namespace Quarn {

// The transmission log, as the logger of one run and as queries over the
// whole log. A run's start line is saved at once (it numbers the run); every
// other line is held until EndLogging saves them in one transaction, or
// until HeldLinesChunk lines are held: then, between transactions, they are
// saved and let go, so that a run of a million replies holds no more than a
// chunk. Without a data source a run lives in memory only.
class LogLines : public QObject, public KeyedCollection<LogLine>
{
    Q_OBJECT

public:
    // When a line came, as LogLineAdded reports it.
    enum AddedWhen { StartLine = 0, AddedLine = 1, EndLine = 2 };
    static constexpr qint32 StartLevel = 8;
    static constexpr qint32 EndLevel = 16;
    static constexpr qint32 InformationLevel = 32;
    static constexpr qint32 DetailLevel = 64;
    static constexpr qint32 WarningLevel = 128;
    static constexpr qint32 ErrorLevel = 256;
    static constexpr qint32 FatalLevel = 512;
    static constexpr qsizetype HeldLinesChunk = 1000;

    explicit LogLines(QObject *parent = nullptr);

    // The first line held whose LogId is exactly the value.
    std::shared_ptr<LogLine> Find(const QString &logId) const;
    // Rows of the whole table, without loading them.
    qint32 CountWithoutLoading();
    // The same under a condition, such as " WHERE Time_Of_Event < ?".
    qint32 CountWithoutLoadingInternal(const Sql &whereClause);
    // Deletes every line logged before the day (its time of day plays no
    // part) and returns how many there were. Opens no transaction of its own.
    qint32 RemoveLogLines(const QDate &timeOfEventDateOlderThan);
    // The start line of the current run (or of the run last loaded), if any.
    std::shared_ptr<LogLine> GetLogHeader() const { return m_header; }

    void
    BeginLogging(const QString &processCode, const QString &processDesc, const QString &userName);
    // A line of the current run; nothing without a run begun.
    void AddToLog(qint32 eventCode, const QString &message);
    // A warning of the current run that an unattended run's output on
    // standard error names as well, as it does errors: its summary counts
    // every warning, and one that says what to check must not be counted
    // unnamed there.
    void AddEchoedWarning(const QString &message);
    // Whether lines of the current run were saved and let go: the run's
    // whole log is then in the database only.
    bool LetSavedLinesGo() const { return m_letSavedLinesGo; }
    // The run's work is done, as whatItDid says ("3 Vehicle Enquiries sent,
    // ..."): all that is left is the save of its log, which EndLogging makes.
    // Should that save not be made, what the run prints says so, not that
    // its work was lost. A new run forgets it.
    void SetWorkDone(const QString &whatItDid);
    // A step EndLogging makes once the log is saved and before the summary
    // (the record of a scheduled run in its schedule's row), so that the
    // summary still follows the last step that can fail; notMadeMeans says
    // what it means for the next run should the step not be made. A new run
    // forgets it.
    void SetLastStep(std::function<void()> step, const QString &notMadeMeans);
    // The end line, then the run is saved, then the last step is made; then
    // its summary is echoed, after the last step that can fail. A save that
    // fails is echoed as the run's fatal error, counted in the summary, and
    // raised again; so is a last step that fails, after the summary.
    void EndLogging();

    qint32 ErrorCount() const { return m_errorCount; }
    qint32 WarningCount() const { return m_warningCount; }
    qint32 FatalCount() const { return m_fatalCount; }
    qint32 AllErrorsCount() const { return m_errorCount + m_fatalCount; }

    // The highest run number in the table, 0 when there is none.
    qint32 GetLastRunNumber();
    // The lines of the latest run; its start line becomes the header.
    void LoadMostRecent();
    // The whole run of another logger: what it let go from the database, the
    // lines it still holds (whole texts, saved or not) from it.
    void LoadWholeRun(const LogLines &run);
    // The lines logged from that moment on (a date alone: from its midnight).
    void LoadFromDate(const QDateTime &startDate);
    void Load();
    using KeyedCollection<LogLine>::LoadBySQL;

signals:
    void LogLineAdded(const std::shared_ptr<LogLine> &logLine, int addedWhen);

protected:
    // A line not yet saved is held under "NW" and its place in the list.
    void PrepareForAdd(LogLine &line) override;

private:
    std::shared_ptr<LogLine> RunLine(qint32 level, const QString &text) const;
    void AddLine(qint32 eventCode, const QString &message, bool echoed);
    void SaveAndLetGoWhenMany();

    std::shared_ptr<LogLine> m_header;
    qint32 m_warningCount = 0;
    qint32 m_errorCount = 0;
    qint32 m_fatalCount = 0;
    bool m_letSavedLinesGo = false;
    bool m_workDone = false;
    QString m_whatItDid;
    std::function<void()> m_lastStep;
    QString m_lastStepNotMadeMeans;
    // Held lines at which the next save is tried; a failed save is tried
    // again a chunk later, and EndLogging reports a failure that lasts.
    qsizetype m_saveAt = HeldLinesChunk;
};

// Writes the lines as loaded to "Log-<yyyymmddhhmmss>.log" in the program
// folder, one tab-separated line each, and tells the user where; a failure
// is shown as a warning.
void SaveLogToFile(const LogLines &logLines);

} // namespace Quarn

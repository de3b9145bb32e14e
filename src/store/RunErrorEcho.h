#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace Quarn {

class LogLine;
class TransmissionResults;

// What an unattended program tells the system's scheduler on standard error
// beside its transmission log, so that a cron mail or a service's journal
// shows why a run failed: every line of level error or fatal of every run,
// the warnings that say what to check (LogLines::AddEchoedWarning), and each
// run's summary when it ends. Passwords never appear in it.
//
// The program turns it on at its start; a line is echoed only while the
// running mode is automatic, so an interactive run, and a program that never
// turned it on (the tests of the libraries), write nothing.
void EchoRunErrors(bool on);

// Whether a line of level error or fatal added now is echoed.
bool RunErrorsEchoed();
// A line of the program's own that the scheduler must see, written where
// the echoed lines go whether the echo is on or not, as one line whatever
// the text holds (a line break shows as "\n").
void WriteRunErrorEcho(const QString &line);

// Where echoed lines go: standard error, unless a test gives a function.
void SetRunErrorEchoOutput(std::function<void(const QString &line)> write);

// Texts masked in every echoed line, besides the password elements of
// request and reply documents: the passwords the program holds.
void SetRunErrorEchoSecrets(const QStringList &secrets);

// Called by the run logger for each line it adds and each run it ends.
void EchoRunLine(const LogLine &line);
// A warning echoed under the same rule as errors (LogLines::AddEchoedWarning).
void EchoRunWarning(const LogLine &line);
void EchoRunSummary(const LogLine &startLine,
                    qint32 warningCount,
                    qint32 errorCount,
                    qint32 fatalCount);

// The last steps of a run: the save of its log, then, for a run its
// schedule started, the record of the run in the schedule's row, after
// which its summary is echoed. While one lasts, RunLogNotSavedLines gives
// the lines that end the program should the wait for the database run out
// before the step is done. The start line and the counts are the run's own;
// whatItDid says what the run stored, sent and exported (empty for a run
// whose work was not done, for which only the record is told of);
// unrecorded, for a scheduled run, what it means for its next run that the
// record is not made; logSaved, that the log is saved and the record is
// under way.
class RunLogSaving
{
public:
    RunLogSaving(const LogLine &startLine,
                 qint32 warningCount,
                 qint32 errorCount,
                 qint32 fatalCount,
                 const QString &whatItDid,
                 const QString &unrecorded = {},
                 bool logSaved = false);
    ~RunLogSaving();
    RunLogSaving(const RunLogSaving &) = delete;
    RunLogSaving &operator=(const RunLogSaving &) = delete;
};

// A line of level fatal that says what the run did and what of it was not
// saved (inUse, or the error, saying why), and the summary that counts it:
// empty unless a RunLogSaving is under way and lines are echoed.
QStringList RunLogNotSavedLines(const QString &why);

// What a run that fills a tally did, and why it failed when it did, since
// some failures (the communications lock held by another computer) are
// logged as warnings: echoed under the same rule as the lines.
void EchoRunResults(const LogLine &startLine, const TransmissionResults &results);

// "2026-12-15 11:30:00 AUTOEXEC run 57 F: text": the line as echoed.
QString RunErrorEchoText(const LogLine &line);
// "2026-12-15 11:30:05 AUTOEXEC run 57 ended (Immediate execution in
// AutoExecute): No warnings, 1 error, 1 fatal error".
QString RunSummaryEchoText(const LogLine &startLine,
                           qint32 warningCount,
                           qint32 errorCount,
                           qint32 fatalCount);

// "2026-12-15 11:30:05 AUTOEXEC run 57 results: 3 Vehicle Enquiries sent,
// No Vehicle Responses received, No Debit Statements received; failed:
// text", the failure only when the tally holds a fatal error.
QString RunResultsEchoText(const LogLine &startLine, const TransmissionResults &results);
// The fatal texts of the tally, one for each cause, whole (a line break in a
// file's name stays inside its text), in the order of its steps.
QStringList RunFailures(const TransmissionResults &results);

} // namespace Quarn

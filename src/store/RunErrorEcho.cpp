/*
 * Builds and writes the one-line messages about a run that go to standard error, or to a function
 * set in its place. The echo functions first ask whether echoing is on and the program runs
 * automatically, then build a text with its secrets masked, and pass it on to be flattened to one
 * line and written. The switch, the output and the secrets are one state shared by the whole
 * program. A second shared record describes the run whose log is being saved; it is filled and
 * cleared by the lifetime of a RunLogSaving, and the closing lines are made from it.
 */
#include "store/RunErrorEcho.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/Utils.h"
#include "foundation/XMLUtils.h"
#include "platform/Clock.h"
#include "store/LogLine.h"
#include "store/LogLines.h"
#include "store/TransmissionResults.h"

#include <cstdio>
#include <memory>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

struct EchoState
{
    bool on = false;
    std::function<void(const QString &)> write;
    QStringList secrets;
};

EchoState &State()
{
    // Made on first use, so the setters may be called at any point of the program's start.
    static EchoState state;
    return state;
}

QString Masked(const QString &text)
{
    QString masked = MaskPasswordElements(text);
    for (const QString &secret : std::as_const(State().secrets)) {
        // Replacing an empty string would put asterisks between all the characters of the text.
        if (!secret.isEmpty())
            masked.replace(secret, u"********"_s);
    }
    return masked;
}

QString Prefix(const QDateTime &time, const LogLine &line)
{
    // A line without a valid time of its own is stamped with the present one.
    const QDateTime when = time.isValid() ? time : Clock::Now();
    return when.toString(u"yyyy-MM-dd HH:mm:ss"_s) + QLatin1Char(' ') + line.ProcessCode()
           + u" run "_s + QString::number(line.RunNumber());
}

} // namespace

bool RunErrorsEchoed()
{
    // Asked again for each line, so a change of the running mode takes effect from the next one.
    return State().on
           && ApplicationSettings::Instance().ProgramRunningMode() == RunningMode::Automatic;
}

namespace {

// One line whatever the text carries: a line break (or any other control
// character) inside a file name or a server's text shows as an escape, so
// that nothing a run reads can begin a line of its own in the scheduler's
// output.
QString OneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code == u'\n')
            line += u"\\n"_s;
        else if (code == u'\r')
            line += u"\\r"_s;
        else if ((code < 0x20 && code != u'\t') || code == 0x7F || code == 0x85 || code == 0x2028
                 || code == 0x2029)
            line += u"\\u"_s + QString::number(code, 16).rightJustified(4, u'0');
        else
            line += character;
    }
    return line;
}

} // namespace

// Neither the switch nor the secrets are looked at here: the echo functions ask the one, and the
// functions that build their texts mask the other. Masking thus sees the text before its control
// characters become escapes, so a secret holding one still matches.
void WriteRunErrorEcho(const QString &text)
{
    const QString line = OneLine(text);
    if (State().write) {
        // The function is given the line without its closing line break.
        State().write(line);
        return;
    }
    // Whole lines, at once: the scheduler's file may be shared with other
    // output of the run.
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void EchoRunErrors(bool on)
{
    State().on = on;
}

void SetRunErrorEchoOutput(std::function<void(const QString &line)> write)
{
    // An empty function brings standard error back, as WriteRunErrorEcho tests for one before each
    // line.
    State().write = std::move(write);
}

void SetRunErrorEchoSecrets(const QStringList &secrets)
{
    State().secrets = secrets;
}

QString RunErrorEchoText(const LogLine &line)
{
    return Prefix(line.TimeOfEvent().toDateTime(), line) + QLatin1Char(' ')
           + LogLevelName(line.EventCode()) + u": "_s + Masked(line.EventText());
}

QString RunSummaryEchoText(const LogLine &startLine,
                           qint32 warningCount,
                           qint32 errorCount,
                           qint32 fatalCount)
{
    // The start line names the run, but the time is the present one, as the summary marks the
    // run's end.
    return Prefix(Clock::Now(), startLine) + u" ended ("_s + Masked(startLine.EventText())
           + u"): "_s + CountText(u"warning"_s, warningCount) + u", "_s
           + CountText(u"error"_s, errorCount) + u", "_s + CountText(u"fatal error"_s, fatalCount);
}

void EchoRunLine(const LogLine &line)
{
    if (line.EventCode() != LogLines::ErrorLevel && line.EventCode() != LogLines::FatalLevel)
        return;
    if (RunErrorsEchoed())
        WriteRunErrorEcho(RunErrorEchoText(line));
}

// The level is not tested here, so the caller chooses which warnings are worth echoing.
void EchoRunWarning(const LogLine &line)
{
    if (RunErrorsEchoed())
        WriteRunErrorEcho(RunErrorEchoText(line));
}

void EchoRunSummary(const LogLine &startLine,
                    qint32 warningCount,
                    qint32 errorCount,
                    qint32 fatalCount)
{
    if (RunErrorsEchoed())
        WriteRunErrorEcho(RunSummaryEchoText(startLine, warningCount, errorCount, fatalCount));
}

QString RunResultsEchoText(const LogLine &startLine, const TransmissionResults &results)
{
    QString text = Prefix(Clock::Now(), startLine) + u" results: "_s
                   + CountText(u"Vehicle Enquiry"_s, results.VQ3sSent()) + u" sent, "_s
                   + CountText(u"Vehicle Response"_s, results.VQ7sReceived()) + u" received, "_s
                   + CountText(u"Debit Statement"_s, results.DebsReceived()) + u" received"_s;
    // The failures are added only for a tally with fatal errors, joined by " / " so that several
    // causes stay in one line.
    if (!results.HaveFatalErrors())
        return text;
    return text + u"; failed: "_s + Masked(RunFailures(results).join(u" / "_s));
}

QStringList RunFailures(const TransmissionResults &results)
{
    return results.FatalTexts();
}

namespace {

struct LogSaveUnderWay
{
    // Also tells whether a save is under way: null means none, and the other fields then hold
    // nothing of use.
    std::unique_ptr<LogLine> startLine;
    qint32 warningCount = 0;
    qint32 errorCount = 0;
    qint32 fatalCount = 0;
    QString whatItDid;
    QString unrecorded;
    bool logSaved = false;
};

LogSaveUnderWay &SaveUnderWay()
{
    static LogSaveUnderWay save;
    return save;
}

} // namespace

// There is one record for the whole program, so a second object made while another lives replaces
// its values, and the end of either clears the record. The start line is copied, so the record
// does not depend on the caller's object.
RunLogSaving::RunLogSaving(const LogLine &startLine,
                           qint32 warningCount,
                           qint32 errorCount,
                           qint32 fatalCount,
                           const QString &whatItDid,
                           const QString &unrecorded,
                           bool logSaved)
{
    LogSaveUnderWay &save = SaveUnderWay();
    save.startLine = std::make_unique<LogLine>(startLine);
    save.warningCount = warningCount;
    save.errorCount = errorCount;
    save.fatalCount = fatalCount;
    save.whatItDid = whatItDid;
    save.unrecorded = unrecorded;
    save.logSaved = logSaved;
}

RunLogSaving::~RunLogSaving()
{
    // Dropping the start line is enough to end the save; the next constructor sets the remaining
    // fields anew.
    SaveUnderWay().startLine.reset();
}

// Only returns the lines; writing them is left to the caller.
QStringList RunLogNotSavedLines(const QString &why)
{
    const LogSaveUnderWay &save = SaveUnderWay();
    if (!save.startLine || !RunErrorsEchoed())
        return {};
    const LogLine &start = *save.startLine;
    // Ends the reason with exactly one full stop where it had one or none, as another sentence
    // follows it.
    const QString because = why + (why.endsWith(QLatin1Char('.')) ? QString() : u"."_s);
    QString notSaved;
    // With the log saved, only the record in the schedule is missing. A run that gave no account
    // of its work is then said to have had its log saved, with no claim that its work was done.
    if (save.logSaved) {
        notSaved = (save.whatItDid.isEmpty() ? u"This run's log was saved"_s
                                             : u"This run's work was done ("_s + save.whatItDid
                                                   + u") and its log was saved"_s)
                   + u", but the run was not recorded in its schedule: "_s + because + u' '
                   + save.unrecorded;
    } else {
        notSaved =
            u"This run's work was done ("_s + save.whatItDid + u"), but its log was not saved: "_s
            + because
            + u" Nothing else is lost and nothing needs to be done again: only this "
              "run's lines are missing from the transmission log (its warnings and "
              "errors are the lines above), and "_s
            + (save.unrecorded.isEmpty()
                   ? u"the next run goes on as usual."_s
                   : u"the run is not recorded in its schedule either: "_s + save.unrecorded);
    }
    // The whole message is masked, since the reason comes from outside. The summary counts one
    // fatal error more than the run did, for the line made here: a run with none ends with "1
    // fatal error".
    return {Prefix(Clock::Now(), start) + QLatin1Char(' ') + LogLevelName(LogLines::FatalLevel)
                + u": "_s + Masked(notSaved),
            RunSummaryEchoText(start, save.warningCount, save.errorCount, save.fatalCount + 1)};
}

void EchoRunResults(const LogLine &startLine, const TransmissionResults &results)
{
    if (RunErrorsEchoed())
        WriteRunErrorEcho(RunResultsEchoText(startLine, results));
}

} // namespace Quarn

#include "batch/DatabaseRoutines.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/CrashTestStop.h"
#include "foundation/GlobalDeclarations.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/WorkInProgress.h"
#include "link/LinkLog.h"
#include "platform/Clock.h"
#include "records/DebitStatements.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7Responses.h"
#include "store/CDataBase.h"
#include "store/DatabaseError.h"
#include "store/LogLines.h"
#include "store/RunErrorEcho.h"
#include "store/SysParameters.h"
#include "store/Transaction.h"

#include <QFileInfo>
#include <QLocale>

#include <functional>
#include <limits>

namespace Quarn {

namespace {

const QString ProcessCode = QStringLiteral("TBLMAINT");

// What a category step says in the work-in-progress window and the log, and
// how it reports its failure.
struct Category
{
    QString Code;
    QString Progress;
    QString Removing;
    QString FailurePrompt;
    QString FailureLine;
};

const Category EnquiryCategory{QStringLiteral("VQ3"),
                               QStringLiteral("Enquiry maintenance in progress"),
                               QStringLiteral("Removing Enquiry (VQ3) records older than "),
                               QStringLiteral("An error occurred while attempting to delete old "
                                              "enquiries."),
                               QStringLiteral("Error removing VQ3: ")};
const Category ResponseCategory{QStringLiteral("VQ7"),
                                QStringLiteral("Response maintenance in progress"),
                                QStringLiteral("Removing Responses (VQ7) records older than "),
                                QStringLiteral("An error occurred while attempting to delete old "
                                               "enquiry responses."),
                                QStringLiteral("Error reported removing VQ7s ")};
const Category StatementCategory{
    QStringLiteral("DEB"),
    QStringLiteral("Debit Statement maintenance in progress"),
    QStringLiteral("Removing Debit statement records older than "),
    QStringLiteral("An error occurred while attempting to delete old Debit "
                   "Statements."),
    QStringLiteral("Error reported removing Debit Statements ")};
const Category LogCategory{
    QStringLiteral("LOG"),
    QStringLiteral("Response maintenance in progress"),
    QStringLiteral("Removing Log lines older than "),
    QStringLiteral("An error occurred while attempting to delete old transmission "
                   "log events."),
    QStringLiteral("Error reported removing log lines ")};

AppError TypeMismatch(std::source_location where = std::source_location::current())
{
    return AppError(13, QStringLiteral("Type mismatch"), QStringLiteral("DatabaseRoutines"), where);
}

// A term as a whole number from 0 to 32767: a negative one would put the
// cut-off in the future and remove current data.
qint16 TermValue(const QVariant &term)
{
    if (!term.isValid())
        return 0;
    bool ok = false;
    const qlonglong value = term.typeId() == QMetaType::QString
                                ? term.toString().trimmed().toLongLong(&ok)
                                : term.toLongLong(&ok);
    if (!ok || term.typeId() == QMetaType::Bool)
        throw TypeMismatch();
    if (value < 0)
        throw AppError(AppErrorBase,
                       QStringLiteral("A retention term cannot be below 0"),
                       QStringLiteral("DatabaseRoutines"));
    if (value > std::numeric_limits<qint16>::max())
        throw AppError(6, QStringLiteral("Overflow"), QStringLiteral("DatabaseRoutines"));
    return static_cast<qint16>(value);
}

QDateTime CutOff(const std::optional<RetentionTerm> &given, const Category &category)
{
    if (given)
        return GetMaintenanceCutOffDate(given->Period, given->Term);
    return GetMaintenanceCutOffDate(std::nullopt, std::nullopt, category.Code);
}

// The three-letter English month of the log, whatever the computer's language.
QString CutOffText(const QDateTime &cutOff)
{
    return QLocale::c().toString(cutOff, QStringLiteral("dd-MMM-yyyy"));
}

bool IsTestMode()
{
    return ApplicationSettings::Instance().RunInTestMode();
}

// Whether nobody is there to answer a question: the automatic running mode,
// or an unattended run asked for (by the settings or by either switch,
// "/immediate" alone included) before the log-on screen has decided it.
bool Unattended()
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    return settings.ProgramRunningMode() == RunningMode::Automatic || settings.IsInAutoExecuteMode()
           || settings.IsInAutoExecuteModeImmediateExecute();
}

// A category step's failure, from inside its catch block: its box and its
// error line.
void ReportCategoryFailure(const Category &category, LogLines &log)
{
    const AppError error = CurrentAppError();
    TellUserWarning(category.FailurePrompt,
                    error.NumberText() + QStringLiteral(" - ") + error.Description());
    log.AddToLog(LogLines::ErrorLevel, category.FailureLine + error.Description());
}

// One category step: its messages, its work in a transaction of its own,
// and its failure reported without stopping the run. A database another
// program holds past the wait is raised: the maintenance is passed over.
bool RunCategory(const Category &category,
                 const std::optional<RetentionTerm> &given,
                 WorkInProgress &progress,
                 LogLines &log,
                 const std::function<void(const QDateTime &cutOff)> &remove)
{
    try {
        progress.UpdateMessage(category.Progress);
        const QDateTime cutOff = CutOff(given, category);
        log.AddToLog(LogLines::DetailLevel, category.Removing + CutOffText(cutOff));
        remove(cutOff);
        return true;
    } catch (const DatabaseError &error) {
        // Held past the wait: every later step would meet the same holder.
        if (error.IsBusy())
            throw;
        ReportCategoryFailure(category, log);
        return false;
    } catch (...) {
        ReportCategoryFailure(category, log);
        return false;
    }
}

bool RemoveOldEnquiries(const std::optional<RetentionTerm> &given,
                        WorkInProgress &progress,
                        LogLines &log)
{
    return RunCategory(EnquiryCategory, given, progress, log, [&log](const QDateTime &cutOff) {
        const QDate day = cutOff.date();
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(CurrentDatabase, IsTestMode());
        // Whether to remove the incomplete ones is settled before the
        // transaction, so that no question waits while it holds the database.
        const qint32 incomplete = enquiries.CountIncompleteEnquiries(day);
        const QString action = ApplicationSettings::Instance().RemoveNonResponsesAction();
        QString decision = action.toUpper();
        bool asked = false;
        if (incomplete > 0 && decision != QLatin1String("YES") && decision != QLatin1String("NO")) {
            asked = true;
            decision = QStringLiteral("NO");
            if (!Unattended()) {
                const MsgBoxAnswer answer =
                    AskUser(QString::number(incomplete)
                                + QStringLiteral(" enquiries with no TORV response and an entry "
                                                 "date prior to ")
                                + CutOffText(cutOff),
                            QStringLiteral("have been found. Do you want to remove these?"),
                            MsgBoxStyle::YesNo,
                            MsgBoxAnswer::No);
                if (answer == MsgBoxAnswer::Yes)
                    decision = QStringLiteral("YES");
            }
        }
        const bool removeIncomplete = incomplete > 0 && decision == QLatin1String("YES");

        Transaction transaction(*CurrentDatabase);
        const qint32 complete = enquiries.RemoveCompleteEnquiries(day);
        const qint32 removedIncomplete =
            removeIncomplete ? enquiries.RemoveIncompleteEnquiries(day) : 0;
        transaction.Commit();

        log.AddToLog(LogLines::InformationLevel,
                     QString::number(complete) + QStringLiteral(" complete Enquiries removed"));
        log.AddToLog(LogLines::DetailLevel,
                     QString::number(incomplete) + QStringLiteral(" incomplete Enquiries found"));
        if (incomplete > 0) {
            log.AddToLog(LogLines::DetailLevel,
                         QStringLiteral("Removal action for incomplete enquiries is: ") + action);
            if (asked)
                log.AddToLog(LogLines::DetailLevel,
                             QStringLiteral("User elected to remove: ") + decision);
            if (removeIncomplete)
                log.AddToLog(LogLines::InformationLevel,
                             QString::number(removedIncomplete)
                                 + QStringLiteral(" incomplete Enquiries removed"));
        }
        log.AddToLog(LogLines::InformationLevel,
                     QString::number(complete + removedIncomplete)
                         + QStringLiteral(" Enquiries removed"));
    });
}

// A step that removes one set of rows and logs their number.
bool RemoveOld(const Category &category,
               const std::optional<RetentionTerm> &given,
               WorkInProgress &progress,
               LogLines &log,
               const QString &removedText,
               const std::function<qint32(const QDate &)> &remove)
{
    return RunCategory(category, given, progress, log, [&](const QDateTime &cutOff) {
        Transaction transaction(*CurrentDatabase);
        const qint32 removed = remove(cutOff.date());
        transaction.Commit();
        log.AddToLog(LogLines::InformationLevel, QString::number(removed) + removedText);
    });
}

// Saves the lines the run holds, outside any category's transaction.
void SaveLines(LogLines &log)
{
    if (log.DataSource())
        log.Apply();
}

// Where SQLite puts the copy a compaction makes: the first of the folders
// it looks at that exists and can be written.
QString CompactionCopyFolder()
{
    QStringList candidates;
    for (const char *variable : {"SQLITE_TMPDIR", "TMPDIR"})
        candidates << qEnvironmentVariable(variable);
    candidates << QStringLiteral("/var/tmp") << QStringLiteral("/usr/tmp")
               << QStringLiteral("/tmp");
    for (const QString &folder : std::as_const(candidates)) {
        const QFileInfo info(folder);
        if (!folder.isEmpty() && info.isDir() && info.isWritable())
            return folder;
    }
    return QStringLiteral(".");
}

// A compaction that failed for another cause than a holder: it comes after
// the removals were committed and leaves them, is an error line of the run
// (so the run's summary counts it) and says what room a compaction needs,
// since a full disk is its usual cause; the folders come last, as they may
// be long. Returns its text.
QString
CompactionFailure(LogLines &log, const AppError &error, const QString &database, qint64 size)
{
    const QString megabytes = QString::number((size + 1048575) / 1048576);
    const QString failure =
        QStringLiteral("The database could not be compacted (") + error.Description()
        + QStringLiteral("); the removals stay, and the next maintenance compacts again. "
                         "Compacting needs free room of about the size of the database (")
        + megabytes + QStringLiteral(" MB) twice: for its copy in the temporary folder ")
        + CompactionCopyFolder() + QStringLiteral(", and for its journal in the folder ")
        + QFileInfo(database).absolutePath() + QLatin1Char('.');
    log.AddToLog(LogLines::ErrorLevel, failure);
    return failure;
}

// Compacts the database and opens the connection again either way. Returns
// the failure, empty when the database was compacted; a database another
// program holds past the wait is raised (DatabaseError, busy): the file is
// sound as it is, and only its compaction waits for a later run.
QString Compact(LogLines &log)
{
    const QString database = CurrentDatabase->Source();
    const qint64 size = QFileInfo(database).size();
    const auto connectAgain = [] {
        try {
            CurrentDatabase->Connect();
        } catch (...) {
            // The error of the compaction is the one to report; the next
            // step that needs the database says the rest.
        }
    };
    try {
        CurrentDatabase->Compact(CDataBase::WhenHeld::OnlyRaise);
        CurrentDatabase->Connect();
        log.AddToLog(LogLines::DetailLevel, QStringLiteral("Compacting done"));
        return QString();
    } catch (const DatabaseError &error) {
        if (error.IsBusy()) {
            const DatabaseError held = error;
            connectAgain();
            throw held;
        }
        const AppError failed = error;
        connectAgain();
        return CompactionFailure(log, failed, database, size);
    } catch (...) {
        const AppError error = CurrentAppError();
        connectAgain();
        return CompactionFailure(log, error, database, size);
    }
}

// The line of a maintenance passed over because another program held the
// database past the wait: what was not done and what does it later first,
// then the database and its holder (the path may be long).
QString PassedOverText(bool removalsDone, const QString &inUse)
{
    QString held = inUse;
    if (!held.isEmpty())
        held[0] = held[0].toUpper();
    if (removalsDone)
        return QStringLiteral("The database has not been compacted, as another program held it; "
                              "nothing is lost, and the next maintenance compacts it. ")
               + held;
    return QStringLiteral("Table maintenance was passed over, as another program held the "
                          "database; the old rows stay until the next maintenance, which "
                          "removes them and compacts the database. ")
           + held;
}

// A maintenance passed over: one warning line, named on an unattended
// run's standard error too, or else a box. A run of its own is ended, so
// that its lines are kept once the database is free (passed over again, not
// waited for, when it is not), and, as after any failure, not handed back;
// the caller's run stays open, its lines held until it ends.
void PassOver(LogLines &log, bool ownRun, const QString &text)
{
    log.AddEchoedWarning(text);
    if (!RunErrorsEchoed())
        TellUser(
            QStringLiteral("Table maintenance was not finished."), text, MsgBoxStyle::Information);
    if (!ownRun)
        return;
    try {
        const CDataBase::WaitRanOutOnlyRaises leftForLater(*CurrentDatabase);
        log.EndLogging();
    } catch (...) {
        // What was passed over has been told; the lines of the run go.
    }
}

bool MaintenanceFailed(const AppError &error)
{
    TellUser(QStringLiteral("Table maintenance failed because:"),
             error.Description(),
             MsgBoxStyle::Information);
    return false;
}

} // namespace

bool RunTableMaintenance(const MaintenanceRetention &retention,
                         std::shared_ptr<LogLines> &run,
                         bool skipCompaction)
{
    WorkInProgress progress;
    std::shared_ptr<LogLines> log = run;
    const bool ownRun = !log;
    bool removalsDone = false;
    try {
        // Old rows and the compaction can wait for a later run: a database
        // another program holds past the wait passes them over, whatever
        // work the run did before them.
        const CDataBase::WaitRanOutOnlyRaises leftForLater(*CurrentDatabase);
        progress.Show(QStringLiteral("Data maintenance in progress"));
        if (ownRun) {
            log = std::make_shared<LogLines>();
            log->SetDataSource(CurrentDatabase);
            log->BeginLogging(ProcessCode, ProcessDescription(ProcessCode), ProcessUserName());
        } else {
            log->AddToLog(LogLines::DetailLevel, ProcessDescription(ProcessCode));
        }
        log->AddToLog(LogLines::DetailLevel,
                      QStringLiteral("Maintenance running in ") + RunningModeName()
                          + QStringLiteral(" mode"));
        // What the run's lines held before the maintenance is saved first.
        SaveLines(*log);

        const bool enquiries = RemoveOldEnquiries(retention.Enquiries, progress, *log);
        SaveLines(*log);
        const bool responses = RemoveOld(ResponseCategory,
                                         retention.Responses,
                                         progress,
                                         *log,
                                         QStringLiteral(" Responses (VQ7) removed"),
                                         [](const QDate &day) {
                                             VQ7Responses list;
                                             list.SetDataSource(CurrentDatabase, IsTestMode());
                                             return list.RemoveResponses(day, false);
                                         });
        SaveLines(*log);
        const bool statements = RemoveOld(StatementCategory,
                                          retention.Statements,
                                          progress,
                                          *log,
                                          QStringLiteral(" Debit statements removed"),
                                          [](const QDate &day) {
                                              DebitStatements list;
                                              list.SetDataSource(CurrentDatabase, IsTestMode());
                                              return list.RemoveStatements(day);
                                          });
        SaveLines(*log);
        const bool logLines = RemoveOld(LogCategory,
                                        retention.LogLines,
                                        progress,
                                        *log,
                                        QStringLiteral(" Log lines removed"),
                                        [](const QDate &day) {
                                            LogLines lines;
                                            lines.SetDataSource(CurrentDatabase);
                                            return lines.RemoveLogLines(day);
                                        });
        SaveLines(*log);
        removalsDone = true;

        QString compactionFailure;
        if (!skipCompaction) {
            log->AddToLog(LogLines::DetailLevel, QStringLiteral("Compacting the database"));
            SaveLines(*log);
            StopOrPauseAtStep("maintenance-compacting");
            compactionFailure = Compact(*log);
        }
        if (ownRun) {
            log->EndLogging();
            run = log;
        } else {
            SaveLines(*log);
        }
        progress.Hide();
        if (!compactionFailure.isEmpty()) {
            // An unattended run's error line has said it on standard error;
            // its box would only say it there again.
            if (!RunErrorsEchoed())
                TellUser(QStringLiteral("Table maintenance failed because:"),
                         compactionFailure,
                         MsgBoxStyle::Information);
            return false;
        }
        return enquiries && responses && statements && logLines;
    } catch (const DatabaseError &error) {
        if (!error.IsBusy() || !log || !log->GetLogHeader())
            return MaintenanceFailed(error);
        PassOver(*log, ownRun, PassedOverText(removalsDone, error.Description()));
        return false;
    } catch (...) {
        return MaintenanceFailed(CurrentAppError());
    }
}

QDateTime GetMaintenanceCutOffDate(const std::optional<QString> &period,
                                   const std::optional<QVariant> &term,
                                   const std::optional<QString> &category)
{
    QString unit;
    qint16 units = 0;
    if (!period && !term && category) {
        GetMaintenanceSettings(*category, unit, units);
    } else {
        unit = period.value_or(QString());
        units = term ? TermValue(*term) : 0;
    }
    if (units == 0)
        units = 1;
    const QDateTime now = Clock::Now();
    const QString upper = unit.toUpper();
    if (upper == QLatin1String("DAY"))
        return now.addDays(-units);
    if (upper == QLatin1String("WEEK"))
        return now.addDays(-7 * units);
    return now.addMonths(-units);
}

void GetMaintenanceSettings(const QString &category, QString &period, qint16 &term)
{
    SysParameters parameters;
    parameters.SetDataSource(CurrentDatabase);
    parameters.Load();
    if (category == QLatin1String("VQ3")) {
        period = parameters.VQ3MaintenancePeriod();
        term = parameters.VQ3MaintenanceTerm();
    } else if (category == QLatin1String("VQ7")) {
        period = parameters.VQ7MaintenancePeriod();
        term = parameters.VQ7MaintenanceTerm();
    } else if (category == QLatin1String("DEB")) {
        period = parameters.DEBMaintenancePeriod();
        term = parameters.DEBMaintenanceTerm();
    } else if (category == QLatin1String("LOG")) {
        period = parameters.TransLogMaintenancePeriod();
        term = parameters.TransLogMaintenanceTerm();
    }
}

qint32 CountOldEnquiries()
{
    try {
        const QDate day =
            GetMaintenanceCutOffDate(std::nullopt, std::nullopt, EnquiryCategory.Code).date();
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(CurrentDatabase, IsTestMode());
        return enquiries.CountCompleteEnquiries(day) + enquiries.CountIncompleteEnquiries(day);
    } catch (...) {
        TellUserWarning(QStringLiteral("Unable to count the enquiries old enough to be cleared"),
                        CurrentAppError().Description());
        return 0;
    }
}

qint32 CountOldResponses()
{
    try {
        const QDate day =
            GetMaintenanceCutOffDate(std::nullopt, std::nullopt, ResponseCategory.Code).date();
        VQ7Responses responses;
        responses.SetDataSource(CurrentDatabase, IsTestMode());
        return responses.RemoveResponses(day, true);
    } catch (...) {
        TellUserWarning(QStringLiteral("Unable to count the responses old enough to be cleared"),
                        CurrentAppError().Description());
        return 0;
    }
}

} // namespace Quarn

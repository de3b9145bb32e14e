#include "batch/DatabaseRoutines.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/GlobalDeclarations.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/WorkInProgress.h"
#include "link/LinkLog.h"
#include "platform/Clock.h"
#include "records/DebitStatements.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7Responses.h"
#include "store/CDataBase.h"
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

// One category step: its messages, its work in a transaction of its own,
// and its failure reported without stopping the run.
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
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUserWarning(category.FailurePrompt,
                        error.NumberText() + QStringLiteral(" - ") + error.Description());
        log.AddToLog(LogLines::ErrorLevel, category.FailureLine + error.Description());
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

// The compaction comes after the removals were committed: its failure
// leaves them, is an error line of the run (so the run's summary counts
// it) and says what room a compaction needs, since a full disk is its
// usual cause. The connection is opened again either way. Returns the
// failure, empty when the database was compacted.
QString Compact(LogLines &log)
{
    const QString database = CurrentDatabase->Source();
    const qint64 size = QFileInfo(database).size();
    try {
        CurrentDatabase->Compact();
        CurrentDatabase->Connect();
        log.AddToLog(LogLines::DetailLevel, QStringLiteral("Compacting done"));
        return QString();
    } catch (...) {
        const AppError error = CurrentAppError();
        try {
            CurrentDatabase->Connect();
        } catch (...) {
            // The error of the compaction is the one to report; the next
            // step that needs the database says the rest.
        }
        const QString megabytes = QString::number((size + 1048575) / 1048576);
        const QString failure =
            QStringLiteral("The database could not be compacted: ") + error.Description()
            + QStringLiteral(". Compacting needs free room of about the size of the database (")
            + megabytes + QStringLiteral(" MB) twice: in the temporary folder ")
            + CompactionCopyFolder() + QStringLiteral(" for its copy, and in the folder ")
            + QFileInfo(database).absolutePath()
            + QStringLiteral(" for its journal. The removals stay; the next maintenance compacts "
                             "again.");
        log.AddToLog(LogLines::ErrorLevel, failure);
        return failure;
    }
}

} // namespace

bool RunTableMaintenance(const MaintenanceRetention &retention,
                         std::shared_ptr<LogLines> &run,
                         bool skipCompaction)
{
    WorkInProgress progress;
    try {
        progress.Show(QStringLiteral("Data maintenance in progress"));
        std::shared_ptr<LogLines> log = run;
        const bool ownRun = !log;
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

        QString compactionFailure;
        if (!skipCompaction) {
            log->AddToLog(LogLines::DetailLevel, QStringLiteral("Compacting the database"));
            SaveLines(*log);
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
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUser(QStringLiteral("Table maintenance failed because:"),
                 error.Description(),
                 MsgBoxStyle::Information);
        return false;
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
        TellUserWarning(QStringLiteral("Unable to get VQ3 Maintenance counts"),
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
        TellUserWarning(QStringLiteral("Unable to get VQ7 Maintenance counts"),
                        CurrentAppError().Description());
        return 0;
    }
}

} // namespace Quarn

#include "store/StartUp.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/TextLogFile.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/ProgramFolder.h"
#include "platform/RunningCopyLock.h"
#include "store/CDataBase.h"
#include "store/CommsLock.h"
#include "store/DatabaseInitialisation.h"
#include "store/DatabaseSchema.h"
#include "store/LogLines.h"
#include "store/TestModeSnapshot.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString LineBreak = QStringLiteral("\n");
const QString OxaUpgradeMarker = QStringLiteral("2.x");

struct StartUpState
{
    QString clientVersionText;
    QString upgradeMarker;
    std::unique_ptr<TextLogFile> upgradeLog;
};

StartUpState &State()
{
    static StartUpState state;
    return state;
}

// The switches are found anywhere in the command line, in any case, as the
// program has always read them.
class CommandLine
{
public:
    explicit CommandLine(const QStringList &arguments)
        : m_text(arguments.join(QLatin1Char(' ')))
    {}
    bool Has(const char *switchText) const
    {
        return m_text.contains(QLatin1String(switchText), Qt::CaseInsensitive);
    }

private:
    QString m_text;
};

// Null when another copy holds the program folder, or when the lock cannot
// be had at all (refusal says why and what to do): no copy runs without it.
std::shared_ptr<RunningCopyLock> TakeRunningCopyLock(bool &anotherCopyRuns, QString &refusal)
{
    auto lock = std::make_shared<RunningCopyLock>(ProgramFolderFile(RunningCopyLockName));
    switch (lock->Take()) {
    case RunningCopyLock::Outcome::Held:
        return lock;
    case RunningCopyLock::Outcome::HeldByAnotherCopy:
        anotherCopyRuns = true;
        return {};
    case RunningCopyLock::Outcome::Refused:
        refusal = lock->Refusal();
        return {};
    }
    return {};
}

// Why the database cannot tell its set-up yet, naming the file, and what to
// do; empty when the failure is of another kind, which the database
// initialisation reports.
QString WhyCannotTell(sqlite3 *handle, int result, const QString &path)
{
    const QString nothingChanged = u" Nothing was changed. Start Quarn at the screen once"_s;
    if (result == SQLITE_READONLY_ROLLBACK
        || ((result & 0xff) == SQLITE_READONLY && QFileInfo::exists(path + u"-journal"_s)))
        return u"the database "_s + path
               + u" was left half-written by a program that stopped in the middle of a change ("_s
               + path + u"-journal)."_s + nothingChanged
               + u": it puts that change back, and later starts go on."_s;
    const int primary = result & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return u"the database "_s + path + u" is in use by another program ("_s
               + QString::fromUtf8(sqlite3_errmsg(handle)) + u")."_s + nothingChanged
               + u" when that program is done with it."_s;
    return QString();
}

// What the database the settings name records of its set-up, read without
// writing anything (not even a journal), waiting for a writer as long as the
// program's connection does. A change left half-done by a writer that
// stopped cannot be undone by a reader: the database cannot tell yet.
StoredSetup ReadStoredSetup()
{
    const QString path = DatabasePath();
    const QByteArray name = QFile::encodeName(path);
    sqlite3 *handle = nullptr;
    StoredSetup setup;
    int result = sqlite3_open_v2(name.constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    if (result == SQLITE_OK) {
        sqlite3_extended_result_codes(handle, 1);
        sqlite3_busy_timeout(handle, CDataBase::DefaultBusyTimeoutMilliseconds);
        sqlite3_stmt *statement = nullptr;
        result = sqlite3_prepare_v2(handle,
                                    "SELECT SetupComplete FROM System_Parameters ORDER BY SysId "
                                    "LIMIT 1",
                                    -1,
                                    &statement,
                                    nullptr);
        if (result == SQLITE_OK)
            result = sqlite3_step(statement);
        if (result == SQLITE_ROW)
            setup.reading = sqlite3_column_type(statement, 0) != SQLITE_NULL
                                    && sqlite3_column_int64(statement, 0) != 0
                                ? StoredSetup::Reading::Complete
                                : StoredSetup::Reading::NotComplete;
        else if (result == SQLITE_DONE)
            setup.reading = StoredSetup::Reading::NotComplete;
        sqlite3_finalize(statement);
    }
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        setup.why = WhyCannotTell(handle, result, path);
        if (!setup.why.isEmpty())
            setup.reading = StoredSetup::Reading::CannotTell;
    }
    sqlite3_close_v2(handle);
    return setup;
}

void AskInstallMode(const StartupServices &services)
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    if (settings.ProgramInstallMode() != InstallMode::NotChosen || !UpgradeMarker().isEmpty())
        return;
    const MsgBoxAnswer answer = AskUser(
        QStringLiteral("Is this the first installation of QUARN on your network?") + LineBreak,
        QStringLiteral("YES: This is the first installation") + LineBreak
            + QStringLiteral("NO:  I have already installed a Server"),
        MsgBoxStyle::YesNo,
        MsgBoxAnswer::Yes);
    // Yes leaves the choice between standalone and server to the set-up wizard.
    if (answer == MsgBoxAnswer::Yes)
        return;
    if (AskClientInstallMode(services, true) == InstallMode::NotChosen)
        throw AppError(AppErrorBase,
                       QStringLiteral("Initialisation cancelled - no install mode selected."));
}

void ChooseHelpFile(const StartupServices &services)
{
    QString helpFile = ApplicationSettings::Instance().HelpFile();
    if (helpFile.isEmpty()) {
        // The program folder's own help file first (`make run` refreshes
        // one there), else the one installed beside the program, which an
        // update of the installation keeps current.
        const QString name = QStringLiteral("Quarn.qch");
        for (const QString &compiled :
             {ProgramFolderFile(name), QCoreApplication::applicationDirPath() + u'/' + name}) {
            if (FileExists(compiled)) {
                helpFile = compiled;
                break;
            }
        }
    }
    if (services.SetHelpFile)
        services.SetHelpFile(helpFile);
}

// The upgrade log cannot say why it was not written; the transmission log,
// where the administrator looks, does.
void LogUpgradeLogRefused(const QString &failure)
{
    LogLines log;
    log.SetDataSource(CurrentDatabase);
    log.BeginLogging(
        QStringLiteral("UPGRADE"), QStringLiteral("Upgrade log not written"), QString());
    log.AddToLog(LogLines::ErrorLevel,
                 QStringLiteral("The upgrade log was not written: ") + failure);
    log.EndLogging();
    TellUserWarning(QStringLiteral("The upgrade log was not written:"), failure);
}

// Says where the upgrade log of this start is, for the administrator to
// read what it did.
void TellWhereUpgradeLogIs()
{
    TextLogFile &log = UpgradeLog();
    if (!log.IsOpen())
        return;
    log.CloseLogFile();
    if (const QString failure = log.WriteFailure(); !failure.isEmpty()) {
        LogUpgradeLogRefused(failure);
        return;
    }
    // An unattended start, by the settings or by a switch, has nobody to
    // tell; the log stays in the program folder.
    if (ApplicationSettings::Instance().ProgramRunningMode() == RunningMode::Automatic)
        return;
    const QString prompt = UpgradeMarker() == OxaUpgradeMarker
                               ? QStringLiteral("Upgrade from a version of OXA has been done.")
                               : QStringLiteral("This start has written to the upgrade log.");
    TellUser(prompt,
             QStringLiteral("The upgrade log is ") + log.GetPathAndName(),
             MsgBoxStyle::Information);
}

// Clears the administration lock whoever holds it, and leaves a run in the
// transmission log that says who held it and which computer cleared it.
void UnlockAdministration()
{
    CommsLock lock;
    lock.SetDataSource(CurrentDatabase);
    lock.Load(CommsLockType::Administration);
    const QString heldBy = lock.LockedBy();
    const QString heldOn = lock.ComputerName();
    lock.ForceClearLock(CommsLockType::Administration);

    const QString computer = ComputerName();
    LogLines log;
    log.SetDataSource(CurrentDatabase);
    log.BeginLogging(
        QStringLiteral("UNLOCK"), QStringLiteral("Administration lock cleared"), QString());
    const QString holder = heldBy.isEmpty()
                               ? QStringLiteral("The administration lock, which nobody held,")
                               : QStringLiteral("The administration lock held by ") + heldBy
                                     + QStringLiteral(" on ") + heldOn + QLatin1Char(',');
    log.AddToLog(LogLines::InformationLevel,
                 holder + QStringLiteral(" was cleared with /unlockadmin on the computer ")
                     + computer);
    log.EndLogging();
}

// What the start did to finish an interrupted switch out of test mode, in
// the transmission log, where the administrator looks.
void LogFinishedTestModeSwitch(const QStringList &lines)
{
    LogLines log;
    log.SetDataSource(CurrentDatabase);
    log.BeginLogging(
        QStringLiteral("TESTMODE"), QStringLiteral("Test mode switch finished"), QString());
    for (const QString &line : lines)
        log.AddToLog(LogLines::InformationLevel, line);
    log.EndLogging();
}

} // namespace

QString ClientVersionText()
{
    return State().clientVersionText;
}

QString UpgradeMarker()
{
    return State().upgradeMarker;
}

void SetUpgradeMarker(const QString &marker)
{
    State().upgradeMarker = marker;
}

TextLogFile &UpgradeLog()
{
    auto &log = State().upgradeLog;
    if (!log) {
        log = std::make_unique<TextLogFile>();
        log->SetDatedPathAndName(StripTrailingBackslash(ProgramFolder()),
                                 QStringLiteral("QuarnUpgradeLog") + ProgramVersion);
    }
    return *log;
}

void OpenUpgradeLog()
{
    TextLogFile &log = UpgradeLog();
    if (!log.IsOpen())
        log.OpenLogFile();
}

void ReleaseUpgradeLog()
{
    auto &log = State().upgradeLog;
    if (log && log->IsOpen())
        log->CloseLogFile();
    log.reset();
}

InstallMode AskClientInstallMode(const StartupServices &services, bool allowClientConfigOnly)
{
    if (!services.AskClientInstallMode)
        return InstallMode::NotChosen;
    return services.AskClientInstallMode(allowClientConfigOnly);
}

void InitialiseApplication(const StartupServices &services)
{
    struct UpgradeLogRelease
    {
        ~UpgradeLogRelease() { ReleaseUpgradeLog(); }
    } release;
    try {
        State().clientVersionText = QStringLiteral("Quarn v") + ProgramVersion
                                    + QStringLiteral(" DB v") + DatabaseSchema::SchemaVersion;
        ReleaseUpgradeLog();
        (void)UpgradeLog();
        GetInitialTestMode();

        if (ApplicationSettings::Instance().V2UpgradeResult() == 0) {
            TakeTestModeSnapshot();
            if (services.UpgradeFromPreviousVersion)
                services.UpgradeFromPreviousVersion();
        }
        AskInstallMode(services);
        InitialiseDatabaseAndDoAnyChanges(services);
        ChooseHelpFile(services);
        TellWhereUpgradeLogIs();
    } catch (...) {
        const AppError error = CurrentAppError();
        throw AppError(error.Number(),
                       error.Description(),
                       QStringLiteral("Initialise Application"),
                       error.Where());
    }
}

StartOutcome Main(const StartupServices &services, const QStringList &arguments)
{
    StartOutcome outcome;
    SetUpgradeMarker(QString());
    const CommandLine commandLine(arguments);
    bool splashShown = false;
    ApplicationSettings &settings = ApplicationSettings::Instance();
    // The unattended switches come before anything that can report an
    // error: from here on nobody is asked anything, every box goes to the
    // log with its default answer. A later Load keeps them. The log-on
    // screen decides the running mode afresh.
    if (commandLine.Has("/autostart")) {
        settings.SetIsInAutoExecuteMode(true);
        settings.SetBypassLogonSecurity(true);
    }
    if (commandLine.Has("/immediate")) {
        settings.SetIsInAutoExecuteModeImmediateExecute(true);
        settings.SetBypassLogonSecurity(true);
    }
    settings.SetProgramRunningMode(settings.IsInAutoExecuteMode()
                                           || settings.IsInAutoExecuteModeImmediateExecute()
                                       ? RunningMode::Automatic
                                       : RunningMode::Undecided);
    try {
        // First: it may put the settings file and the database back.
        const QStringList finishedSwitch = FinishLeavingTestMode();
        settings.KeepUnattendedRunFlags(false);
        settings.Load();
        if (settings.IsNew())
            throw AppError(AppErrorBase,
                           QStringLiteral("Unable to load the INI file for the program"));

        // The settings' own Options may ask for the unattended run too: as a
        // switch does, before anything can report an error, and for the whole
        // start, whatever later reloads the settings.
        settings.KeepUnattendedRunFlags(true);
        const bool unattended =
            settings.IsInAutoExecuteMode() || settings.IsInAutoExecuteModeImmediateExecute();
        if (unattended)
            settings.SetProgramRunningMode(RunningMode::Automatic);
        if (services.StartModeKnown)
            services.StartModeKnown(unattended);

        if (!settings.AllowMultipleInstances()) {
            bool anotherCopyRuns = false;
            QString refusal;
            outcome.RunningCopy = TakeRunningCopyLock(anotherCopyRuns, refusal);
            if (anotherCopyRuns) {
                TellUserWarning(QStringLiteral("Quarn is already running."));
                return outcome;
            }
            if (!refusal.isEmpty()) {
                TellUserError(refusal);
                outcome.Failed = true;
                return outcome;
            }
        }

        // A put-back of the predecessor that an earlier start could not
        // finish comes before anything else this copy does; until it
        // finishes, no start goes further. Finished, it has settled the
        // take-over, so the settings read again let the predecessor be.
        if (services.FinishPendingPutBack) {
            bool finished = false;
            try {
                finished = services.FinishPendingPutBack();
            } catch (...) {
                // It has said which file stands where, and what to do.
                outcome.Failed = true;
                return outcome;
            }
            if (finished)
                settings.Load();
        }

        // Whether this start can go on where nobody may answer is settled
        // before it writes anything: a start that would wait for an answer
        // (set-up, the first start's questions, a log-on by hand) or cannot
        // read the set-up it depends on only reads, so that the
        // administrator's first start finds the installation as it was.
        if (services.RefuseStartNobodyCanAnswer && (unattended || NobodySeesThisStart())
            && services.RefuseStartNobodyCanAnswer(ReadStoredSetup())) {
            outcome.Failed = true;
            return outcome;
        }

        if (services.ShowSplash) {
            services.ShowSplash();
            splashShown = true;
        }

        if (commandLine.Has("/setclient")) {
            settings.SetProgramInstallMode(InstallMode::NotChosen);
            settings.Apply();
        }

        InitialiseApplication(services);
        if (!finishedSwitch.isEmpty())
            LogFinishedTestModeSwitch(finishedSwitch);

        if (commandLine.Has("/unlockadmin"))
            UnlockAdministration();

        if (splashShown) {
            if (services.SplashGoAway)
                services.SplashGoAway(false);
            outcome.HandedToSplash = true;
        }
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUserError(error.Description(), error.Source());
        outcome.Failed = true;
        if (UpgradeMarker() == OxaUpgradeMarker && services.ReinstatePreviousVersion) {
            try {
                services.ReinstatePreviousVersion(error.Description());
            } catch (...) {
                // It has told the user; the start has failed either way.
            }
        }
        // Last, so that the splash cannot go while the reinstatement still
        // asks or tells the user something.
        if (splashShown) {
            if (services.SplashGoAway)
                services.SplashGoAway(true);
            outcome.HandedToSplash = true;
        }
    }
    return outcome;
}

} // namespace Quarn

#include "store/StartUp.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/IProperty.h"
#include "foundation/TextLogFile.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/Accounts.h"
#include "platform/ProgramFolder.h"
#include "platform/RunningCopyLock.h"
#include "platform/SaveFileWhole.h"
#include "store/CDataBase.h"
#include "store/CommsLock.h"
#include "store/DatabaseInitialisation.h"
#include "store/DatabaseSchema.h"
#include "store/LogLines.h"
#include "store/StoredSetupReading.h"
#include "store/TestModeSnapshot.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString LineBreak = QStringLiteral("\n");
const QString OxaUpgradeMarker = QStringLiteral("2.x");
// The source of every failure of InitialiseApplication, for the log.
const QString InitialiseApplicationSource = QStringLiteral("Initialise Application");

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
// Returns what was cleared, in words.
QString UnlockAdministration()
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
                                     + QStringLiteral(" on ") + heldOn;
    const QString cleared =
        holder + QStringLiteral(" was cleared with /unlockadmin on the computer ") + computer;
    log.AddToLog(LogLines::InformationLevel, cleared);
    log.EndLogging();
    return cleared;
}

// A settings file that is there but cannot be read is no missing one: the
// refusal names it, the system's reason and what to do.
AppError SettingsFileRefusal()
{
    const QString text = u"Unable to load the INI file for the program"_s;
    const QString path = ProgramSettingsFile();
    // A folder named wrongly (a mistyped QUARN_PROGRAM_FOLDER) shows in the
    // path.
    if (IsMissingFile(path)) {
        const QString named = qEnvironmentVariable("QUARN_PROGRAM_FOLDER");
        return AppError(AppErrorBase,
                        text,
                        path + u" does not exist: put the program's settings file there"_s
                            + (named.isEmpty()
                                   ? u"."_s
                                   : u", or name the folder that holds it in QUARN_PROGRAM_FOLDER "
                                     "(now \""_s
                                         + named + u"\")."_s));
    }
    const QString reason = FileReadRefusal(path);
    if (reason.isEmpty())
        return AppError(AppErrorBase, text);
    const QFileInfo file(path);
    if (file.exists() && !file.isFile())
        return AppError(AppErrorBase,
                        text,
                        path
                            + u" is not a file: put the program's settings file back at that "
                              "name."_s);
    const QString account = ThisAccountName();
    const QString owner = OwnerOf(path);
    const bool othersFile = !owner.isEmpty() && owner != account;
    return AppError(AppErrorBase,
                    text,
                    path + u" cannot be read by the account "_s + account + u" ("_s + reason
                        + u")"_s
                        + (othersFile ? u"; it belongs to the account "_s + owner : QString())
                        + u". Give the account "_s + account
                        + u" read and write access to it and to the folder "_s + file.absolutePath()
                        + (othersFile ? u", or start Quarn as "_s + owner : QString()) + u"."_s);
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

// Before set-up is complete, the unattended run the settings' Options ask
// for is set aside for this start. A database that cannot be read leaves
// them: the unattended start then ends with the line that says why.
void SetAsideOptionsBeforeSetup(ApplicationSettings &settings)
{
    if (!settings.IsInAutoExecuteMode() && !settings.IsInAutoExecuteModeImmediateExecute())
        return;
    if (ReadStoredSetup().reading != StoredSetup::Reading::NotComplete)
        return;
    settings.SetIsInAutoExecuteMode(false);
    settings.SetIsInAutoExecuteModeImmediateExecute(false);
    settings.SetBypassLogonSecurity(false);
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
        throw AppError(
            error.Number(), error.Description(), InitialiseApplicationSource, error.Where());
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
    const bool switchedUnattended = commandLine.Has("/autostart") || commandLine.Has("/immediate");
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
            throw SettingsFileRefusal();

        // The settings' own Options may ask for the unattended run too: as a
        // switch does, before anything can report an error, and for the whole
        // start, whatever later reloads the settings.
        settings.KeepUnattendedRunFlags(true);
        if (!switchedUnattended && !NobodySeesThisStart()) {
            // Unattended Options take effect only on a set-up installation:
            // set-up needs the person who can see this start, whatever the
            // Options say (a predecessor's, merged by its take-over, among
            // them). A start nobody sees keeps them, and ends with its line.
            SetAsideOptionsBeforeSetup(settings);
        }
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
                // A switch that asks for work this start cannot do has
                // failed: the lock it was to clear stays held.
                if (commandLine.Has("/unlockadmin")) {
                    TellUserError(
                        u"Quarn is already running. The administration lock was not cleared: "
                        "/unlockadmin clears it only in a start that runs, and another copy of "
                        "Quarn runs on "_s
                        + StripTrailingBackslash(ProgramFolder())
                        + u". Start Quarn with /unlockadmin again once that copy has ended."_s);
                    outcome.Failed = true;
                    return outcome;
                }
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
        // finish, or a take-over it left before the predecessor was out of
        // use, comes before anything else this copy does; until it finishes,
        // no start goes further (nor while a copy beside this one is at it). Finished, it has settled the take-over or undone it, so
        // the settings read again are this installation's own.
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
        if (services.RefuseStartNobodyCanAnswer
            && services.RefuseStartNobodyCanAnswer(&ReadStoredSetup)) {
            outcome.Failed = true;
            return outcome;
        }

        // What whole-file writes of an earlier copy left in the program
        // folder when it was stopped at their rename: a name such as the
        // take-over's record may not be written again for a long time.
        RemoveUnfinishedWholeFilesIn(ProgramFolder());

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
            outcome.UnlockedAdministration = UnlockAdministration();

        if (splashShown) {
            if (services.SplashGoAway)
                services.SplashGoAway(false);
            outcome.HandedToSplash = true;
        }
    } catch (...) {
        const AppError error = CurrentAppError();
        // The settings file's refusal says what to do in its second line;
        // the step any other failure came from is the program's own
        // business, not the operator's.
        if (error.Source() == InitialiseApplicationSource)
            TellUserError(QStringLiteral("Quarn could not start."), error.Description());
        else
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

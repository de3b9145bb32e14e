#include "store/TestModeSnapshot.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/CrashTestStop.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/OwnFiles.h"
#include "platform/ProgramFolder.h"
#include "platform/SaveFileWhole.h"

#include <QFileInfo>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

QString WriteIntent()
{
    WholeFile intent(LeavingTestModeIntent(), OwnerOnlyFileMode);
    if (QString failure = intent.Open(); !failure.isEmpty())
        return failure;
    if (intent.write("Leaving test mode: the snapshot files are being put back.\n") < 0)
        return u"Could not write "_s + intent.Target() + u": "_s + intent.errorString();
    return intent.Commit();
}

// The replacements and deletions, each done only when the one before
// succeeded. Each step can be done again: a snapshot is deleted only after
// both replacements, so a start that finds the intent repeats the
// replacements whose snapshot is still there.
struct PutBack
{
    QString failure;
    QStringList done;
};

PutBack PutSnapshotFilesBack()
{
    PutBack result;
    const auto step = [&result](const QString &failure, const QString &done = QString()) {
        if (!failure.isEmpty())
            result.failure = failure;
        else if (!done.isEmpty())
            result.done << done;
        return failure.isEmpty();
    };
    const QString databaseSnapshot = TestModeDatabaseSnapshot();
    const QString settingsSnapshot = TestModeSettingsSnapshot();
    // A link at a snapshot's name is none of the program's: nothing is put
    // back from it, and it goes with the snapshots.
    if (IsPlainFileEntry(databaseSnapshot)
        && !step(ReplaceWithCopy(databaseSnapshot, InstallationDatabaseFile()),
                 u"The database was put back from "_s + databaseSnapshot))
        return result;
    StopAtStepWhenAsked("QUARN_STOP_AT", "test-mode-between-replacements");
    if (IsPlainFileEntry(settingsSnapshot)
        && !step(ReplaceWithCopy(settingsSnapshot, InstallationSettingsFile()),
                 u"The settings file was put back from "_s + settingsSnapshot))
        return result;
    for (const QString &snapshot : {databaseSnapshot, settingsSnapshot}) {
        if ((IsPlainFileEntry(snapshot) || IsLinkEntry(snapshot))
            && !step(DeleteFileChecked(snapshot),
                     u"The snapshot "_s + snapshot + u" was deleted"_s))
            return result;
    }
    // The deletions are on the disk before the intent goes.
    if (step(SyncFolder(ProgramFolder())) && step(DeleteFileChecked(LeavingTestModeIntent())))
        step(SyncFolder(ProgramFolder()));
    return result;
}

} // namespace

QString TestModeDatabaseSnapshot()
{
    return ProgramFolderFile(u"QUARN.MDB.vg.MDB"_s);
}

QString TestModeSettingsSnapshot()
{
    return ProgramFolderFile(u"QUARN.INI.vg"_s);
}

QString InstallationDatabaseFile()
{
    return ProgramFolderFile(u"QUARN.MDB"_s);
}

QString InstallationSettingsFile()
{
    return ProgramFolderFile(u"QUARN.INI"_s);
}

QString LeavingTestModeIntent()
{
    return ProgramFolderFile(u"QUARN.vg.leaving"_s);
}

void TakeTestModeSnapshot()
{
    const ApplicationSettings &settings = ApplicationSettings::Instance();
    if (!settings.RunInTestMode() || settings.ProgramInstallMode() == InstallMode::Client)
        return;
    const QString databaseSnapshot = TestModeDatabaseSnapshot();
    if (IsPlainFileEntry(databaseSnapshot))
        return;
    // The names are fixed whatever the settings say; an installation that
    // has no file of such a name has nothing of it to keep.
    const auto keep = [](const QString &file, const QString &snapshot) {
        if (!QFileInfo::exists(file))
            return;
        if (const QString failure = ReplaceWithCopy(file, snapshot); !failure.isEmpty())
            throw AppError(AppErrorBase, failure);
    };
    keep(InstallationSettingsFile(), TestModeSettingsSnapshot());
    keep(InstallationDatabaseFile(), databaseSnapshot);
}

QString PutTestModeSnapshotBack()
{
    if (const QString failure = WriteIntent(); !failure.isEmpty())
        return failure;
    return PutSnapshotFilesBack().failure;
}

QStringList FinishLeavingTestMode()
{
    // Only the program's own intent counts: a link at its name, left by
    // whoever else can write the folder, does not put the snapshots back.
    if (!IsPlainFileEntry(LeavingTestModeIntent()))
        return {};
    PutBack result = PutSnapshotFilesBack();
    if (!result.failure.isEmpty())
        throw AppError(AppErrorBase,
                       u"There were problems setting the files back to before test mode: "_s
                           + result.failure);
    result.done.prepend(u"The switch out of test mode, interrupted before it was complete, "
                        "has been finished"_s);
    return result.done;
}

} // namespace Quarn
